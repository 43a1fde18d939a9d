// For every command of both parts: a line stored by its page, loaded into the page created
// afresh by Modify and stored again, gives the same bytes.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor/edit_command.h"
#include "editor_test_util.h"

namespace orc::editor {
namespace {

using namespace scenario;
using Setup = std::function<void(PageSet&)>;

const FixedClock kClock({2026, 12, 15, 8, 9, 10}, {2026, 12, 15, 7, 9, 10});

struct Variant {
  int32_t code;
  const char* name;
  Setup setup;  // null: the page's defaults
};

const Setup kDownRemote = [](PageSet& s) {
  auto& p = s.downRemote;
  p.port.Type("2121");
  p.sourceFile.text = std::string(254, 's');
  p.localFile.text = "C:\\dl\\file.bin";
  p.remoteAddress.Type(std::string(79, 'r'));
  p.deleteRemote.checked = true;
};
const Setup kContextFile = [](PageSet& s) {
  s.loadContext.ChooseContextFile();
  s.loadContext.path.Type("/ctx/base.Ctx");
};
const Setup kRegStatsSender = [](PageSet& s) {
  auto& p = s.regStatsSender;
  p.fileName.Type("gen.csv");
  p.connections.Set(4, true);
  p.connections.Set(9, true);
  p.stats[0] = p.stats[10] = p.stats[14] = true;
  p.rttSummary.checked = true;
  p.activity.checked = true;
};
const Setup kRegStatsReceiver = [](PageSet& s) {
  auto& p = s.regStatsReceiver;
  p.fileName.Type("ans.csv");
  p.connections.All();
  p.stats[12] = true;
  p.activity.checked = true;
};
const Setup kRepeat = [](PageSet& s) { s.repeat.counter.Edit("250"); };
const Setup kColumns = [](PageSet& s) {
  auto& p = s.selectColumns;
  for (int i = 0; i < p.Limit(); ++i) {
    p.SelectAvailable(static_cast<int>(p.available.size()) - 1);
    p.Add();
  }
  p.SelectChosen(2);
  p.MoveUp();
};
const Setup kInterface = [](PageSet& s) {
  s.selectInterface.connections.Set(7, true);
  s.selectInterface.ipv6 = true;
  s.selectInterface.localAddress.Type("fe80::1");
};
const Setup kFileMode = [](PageSet& s) { s.setFileMode.rename = true; };
const Setup kTyka1 = [](PageSet& s) {
  auto& p = s.setGps;
  p.SelectDevice(1);
  p.SelectComPort(5);
  p.ClickSavePosition();
  p.positionPeriod.Type("99");
  p.ClickWaitSynchro();
  p.waitValue.Type("15");
};
const Setup kTyka3 = [](PageSet& s) {
  s.setGps.SelectDevice(3);
  s.setGps.ntpAddress.SetParts(10, 20, 30, 40);
};
const Setup kSniffer = [](PageSet& s) {
  s.setSniffer.fileName.text = "cap.Trc";
  s.setSniffer.headersOnly.checked = true;
};
const Setup kRefresh = [](PageSet& s) { s.setDelay.refreshTime.Edit("60"); };
const Setup kSampling = [](PageSet& s) {
  s.setDelay.ChooseSamplingPeriod();
  s.setDelay.samplingPeriod.Edit("1");
};
const Setup kKairo = [](PageSet& s) { s.setKairo.Choose(2); };
const Setup kStartVolume = [](PageSet& s) {
  auto& p = s.startCnx;
  p.connections.Set(1, true);
  p.connections.Set(16, true);
  p.address.Type(std::string(90, 'h'));
  p.port.Edit("65535");
  p.protocol.Select(1);
  p.ClickVolume();
  p.volume.Edit("5");
  p.volumeUnit.Select(4);
  p.throughput.ClickBox();
  p.throughput.value.Edit("999999");
  p.throughput.dataSize.Edit("1500");
  p.dscp.Edit("3F");
};
const Setup kStartDuration = [](PageSet& s) {
  auto& p = s.startCnx;
  p.connections.Set(2, true);
  p.ClickDuration();
  p.duration.Set(23, 59, 59);
  p.throughput.ClickBox();
  p.throughput.value.Edit("64");
  p.throughput.ChooseDelayAdjustable();
  p.throughput.interPacketDelay.Edit("0");
  p.dscp.KillFocus();
};
const Setup kStartPlain = [](PageSet& s) {
  auto& p = s.startCnx;
  p.connections.Set(8, true);
  p.throughput.dataSize.Edit("64");
  p.throughput.interPacketDelay.Edit("9999");
  p.dscp.Edit("0");
};
const Setup kStop = [](PageSet& s) { s.stopCnx.connections.All(); };
const Setup kWaitDate = [](PageSet& s) {
  s.wait.date.Set(2030, 2, 28);
  s.wait.time.Set(23, 0, 1);
};
const Setup kWaitPeriod = [](PageSet& s) {
  s.wait.ChooseKind(CComWait::KIND_PERIOD);
  s.wait.days.Edit("99");
  s.wait.periodTime.Set(0, 0, 1);
};
const Setup kWaitDuration = [](PageSet& s) {
  s.wait.ChooseKind(CComWait::KIND_DURATION);
  s.wait.duration.Set(2, 3, 4);
};
const Setup kLaunch = [](PageSet& s) { s.ipExtra.commandLine.Type(std::string(254, 'x')); };
Setup SetCnxMode(int index) {
  return [index](PageSet& s) {
    auto& p = s.setCnx;
    p.connections.Set(3, true);
    p.address.Type("peer.example");
    p.port.Edit("9");
    p.protocol.Select(2);
    p.SelectReceiveMode(index);
    p.modeFile.text = "mode.dat";
    if (index == 5) {
      p.throughput.ClickBox();
      p.throughput.value.Edit("8");
      p.throughput.dataSize.Edit("65535");
    }
  };
}

std::vector<Variant> Variants() {
  std::vector<Variant> v = {
      {G_DOWNLOAD_REMOTE, "download", kDownRemote},
      {G_LOAD_CONTEXT, "new context", nullptr},
      {G_LOAD_CONTEXT, "context file", kContextFile},
      {G_REGISTER_STATS, "register statistics", kRegStatsSender},
      {G_REPEAT, "repeat", kRepeat},
      {G_SELECT_COLUMNS, "columns", kColumns},
      {G_SELECT_COLUMNS, "no columns", nullptr},
      {G_SELECT_INTERFACE, "interface", kInterface},
      {G_SET_FILE_MODE, "rename", kFileMode},
      {G_SET_FILE_MODE, "overwrite", nullptr},
      {G_SET_TIME_DEVICE, "no device", nullptr},
      {G_SET_TIME_DEVICE, "Tyka1", kTyka1},
      {G_SET_TIME_DEVICE, "Tyka3", kTyka3},
      {G_SET_SNIFFER, "sniffer", kSniffer},
      {G_SET_SPECIFIC, "refresh", kRefresh},
      {G_SET_SPECIFIC, "sampling", kSampling},
      {G_SET_KAIRO, "LPT2", kKairo},
      {G_SET_AND_START, "volume", kStartVolume},
      {G_SET_AND_START, "duration", kStartDuration},
      {G_SET_AND_START, "plain", kStartPlain},
      {G_STOP_CONNECTIONS, "stop", kStop},
      {G_WAIT, "date and time", kWaitDate},
      {G_WAIT, "period", kWaitPeriod},
      {G_WAIT, "duration", kWaitDuration},
      {G_LAUNCH_APPLICATION, "launch", kLaunch},
      {A_DOWNLOAD_REMOTE, "download", kDownRemote},
      {A_LOAD_CONTEXT, "context file", kContextFile},
      {A_REGISTER_STATS, "register statistics", kRegStatsReceiver},
      {A_REPEAT, "repeat", kRepeat},
      {A_SELECT_COLUMNS, "columns", kColumns},
      {A_SELECT_INTERFACE, "interface", kInterface},
      {A_SET_FILE_MODE, "rename", kFileMode},
      {A_SET_TIME_DEVICE, "Tyka1", kTyka1},
      {A_SET_TIME_DEVICE, "Tyka3", kTyka3},
      {A_SET_SNIFFER, "sniffer", kSniffer},
      {A_SET_SPECIFIC, "sampling", kSampling},
      {A_SET_KAIRO, "LPT2", kKairo},
      {A_WAIT, "date and time", kWaitDate},
      {A_WAIT, "period", kWaitPeriod},
      {A_WAIT, "duration", kWaitDuration},
      {A_LAUNCH_APPLICATION, "launch", kLaunch},
  };
  for (int index = 0; index < 7; ++index) {
    v.push_back({A_SET_CONNECTIONS, kReceiveModeItems[index], SetCnxMode(index)});
  }
  // Commands without parameters.
  for (int32_t code : {0, 2, 14, 15, 16, 17, 18, 20, 21, 22, 25, 27, 39, 40, 41, 42, 43, 44, 45}) {
    v.push_back({code, "no parameters", nullptr});
  }
  return v;
}

TEST(RoundTripTest, EveryCommandStoresLoadsAndStoresTheSameBytes) {
  test::RecordingSink sink;
  CEditCommand dlg(&sink, kClock);
  PageSet& pages = dlg.Pages();
  bool seen[48] = {};
  for (const Variant& v : Variants()) {
    const bool generator = IsGeneratorCode(v.code);
    ScenarioPart part(generator);
    const std::string label = std::to_string(v.code) + " " + v.name;
    ASSERT_TRUE(dlg.Open(EDIT_INSERT_BEFORE, 0, part));
    ASSERT_TRUE(dlg.SelectCommand(generator ? v.code : v.code - kAnsweringCodeBase)) << label;
    if (v.setup) v.setup(pages);
    ASSERT_TRUE(dlg.Commit("line " + label).ApplyTo(part, &sink)) << label;
    const CommandLine stored = part.At(0);
    EXPECT_EQ(stored.nCommand, v.code) << label;
    EXPECT_EQ(stored.bGenerator, generator ? 1 : 0) << label;

    ASSERT_TRUE(dlg.Open(EDIT_MODIFY, 0, part));
    ASSERT_TRUE(dlg.Commit().ApplyTo(part, &sink)) << label;
    EXPECT_TRUE(test::SameBytes(part.At(0), stored)) << label;
    EXPECT_TRUE(sink.all.empty()) << label << ": " << sink.all.front().text;
    sink.Clear();
    seen[v.code] = true;
  }
  for (int code = 0; code < 48; ++code) EXPECT_TRUE(seen[code]) << "code " << code;
}

// Kind 30 keeps its time; the date, which it ignores, becomes the one the page shows: the
// current UTC date.
TEST(RoundTripTest, TimeOfDayWaitTakesTheCurrentDate) {
  const FixedClock clock({2026, 12, 15, 0, 30, 0}, {2026, 12, 14, 23, 30, 0});
  CEditCommand dlg(nullptr, clock);
  ScenarioPart part(false);
  CommandLine line = test::Bytes().I32(0, A_WAIT).I32(4, 30).I32(8, 1).I32(12, 2011).I32(16, 2)
                         .I32(20, 6).I32(24, 7).I32(28, 8).Line();
  part.AppendLoaded(line);
  ASSERT_TRUE(dlg.Open(EDIT_MODIFY, 0, part));
  ASSERT_TRUE(dlg.Commit().ApplyTo(part, nullptr));
  const auto p = part.At(0).Get<WaitParams>();
  EXPECT_EQ(std::vector<int>({p.nWaitKind, p.nYear, p.nMonth, p.nDay, p.nHour, p.nMinute, p.nSecond}),
            std::vector<int>({30, 2026, 12, 14, 6, 7, 8}));
}

}  // namespace
}  // namespace orc::editor
