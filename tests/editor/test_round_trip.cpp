// For every command of both parts: a line stored by its page, loaded into the page created
// afresh by Modify and stored again, gives the same bytes; and the same inputs given only
// through the page's generic fields store the same bytes as the page's own operations.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "editor/edit_command.h"
#include "editor_test_util.h"

namespace orc::editor {
namespace {

using namespace scenario;
using Setup = std::function<void(PageSet&)>;

// Local time comes first and UTC second, one hour apart but on the same day, so the default date
// of a page does not depend here on which of the two it reads.
const FixedClock kClock({2026, 12, 15, 8, 9, 10}, {2026, 12, 15, 7, 9, 10});

// One row of the store, load and store test. The name appears only in failure labels; several rows
// may share a code when a command has more than one way to be filled in.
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
// Statistics 0, 10 and 14 are the first, one inside and the last of the sender's fifteen, so both
// ends of the stored array take part.
const Setup kRegStatsSender = [](PageSet& s) {
  auto& p = s.regStatsSender;
  p.fileName.Type("gen.csv");
  p.connections.Set(4, true);
  p.connections.Set(9, true);
  p.stats[0] = p.stats[10] = p.stats[14] = true;
  p.rttSummary.checked = true;
  p.activity.checked = true;
};
// The receiver has thirteen statistics, so 12 is the last index. Its page has no RTT summary box,
// which is why that box is left alone here.
const Setup kRegStatsReceiver = [](PageSet& s) {
  auto& p = s.regStatsReceiver;
  p.fileName.Type("ans.csv");
  p.connections.All();
  p.stats[12] = true;
  p.activity.checked = true;
};
const Setup kRepeat = [](PageSet& s) { s.repeat.counter.Edit("250"); };
// Fills the list exactly to the part's limit, so one setup serves both parts: seven columns for
// the generator and five for the answering part.
const Setup kColumns = [](PageSet& s) {
  auto& p = s.selectColumns;
  for (int i = 0; i < p.Limit(); ++i) {
    // Add takes the selected name out of the available list, so the last index must be worked out
    // again on each pass. With fifteen names the passes select 14, 13 and so on down to 8.
    p.SelectAvailable(static_cast<int>(p.available.size()) - 1);
    p.Add();
  }
  // Swaps the third chosen column with the second: a, b, c becomes a, c, b. The stored order then
  // differs from the order of adding, so a load that rebuilt the list in another order would show.
  p.SelectChosen(2);
  p.MoveUp();
};
const Setup kInterface = [](PageSet& s) {
  s.selectInterface.connections.Set(7, true);
  s.selectInterface.ipv6 = true;
  s.selectInterface.localAddress.Type("fe80::1");
};
const Setup kFileMode = [](PageSet& s) { s.setFileMode.rename = true; };
// Each box is clicked before its value is typed, the same order in which the matching row of
// GenericVariants drives the fields.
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
// Refresh time is the page's initial choice, so only the value is needed. 60 is the top of the
// accepted range of 1 to 60; kSampling uses the bottom.
const Setup kRefresh = [](PageSet& s) { s.setDelay.refreshTime.Edit("60"); };
// The period must be chosen as well as typed, because the page stores only the value of the chosen
// kind and leaves the other at zero.
const Setup kSampling = [](PageSet& s) {
  s.setDelay.ChooseSamplingPeriod();
  s.setDelay.samplingPeriod.Edit("1");
};
const Setup kKairo = [](PageSet& s) { s.setKairo.Choose(2); };
// Takes many fields to an end of their range: connections 1 and 16 are the first and last, 65535
// is the largest 16-bit port, and hexadecimal 3F is 63, the largest value six DSCP bits can hold.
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
// The DSCP field is left without anything typed, so the line gets whatever the page makes of an
// untouched field when it loses the focus. The generic script does the same with Leave.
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
// Ticks neither volume, duration nor throughput, so data size and inter-packet delay are both
// given directly.
const Setup kStartPlain = [](PageSet& s) {
  auto& p = s.startCnx;
  p.connections.Set(8, true);
  p.throughput.dataSize.Edit("64");
  p.throughput.interPacketDelay.Edit("9999");
  p.dscp.Edit("0");
};
const Setup kStop = [](PageSet& s) { s.stopCnx.connections.All(); };
// Chooses no kind, and so relies on date and time being the one a new Wait page starts with.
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
// Makes the setup for one receive mode. The index is captured by value because the returned
// function runs long after this call has ended.
Setup SetCnxMode(int index) {
  return [index](PageSet& s) {
    auto& p = s.setCnx;
    p.connections.Set(3, true);
    p.address.Type("peer.example");
    p.port.Edit("9");
    p.protocol.Select(2);
    p.SelectReceiveMode(index);
    // Set for every mode, though SetCnxScript types the name only for modes 2 and 4. Since both
    // ways must give equal bytes, a name left in the field in another mode must not reach the
    // line.
    p.modeFile.text = "mode.dat";
    if (index == 5) {
      p.throughput.ClickBox();
      p.throughput.value.Edit("8");
      p.throughput.dataSize.Edit("65535");
    }
  };
}

// Every command code needs at least one row here, or the last loop of the round-trip test fails
// for it. Setups shared by both parts must use only what both versions of the page offer.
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
    // With the 15 generator and 14 answering codes that have rows of their own, these 19 make up
    // the 48 codes, 0 to 47.
    v.push_back({code, "no parameters", nullptr});
  }
  // A new command needs a row above, and the size of the seen array in the round-trip test must
  // grow with it.
  return v;
}

// One user action on a page, as a generic widget reports it.
struct Step {
  // The operation decides which members count: kSet reads value, kPress reads chosen, and kLeave
  // needs the id alone.
  enum Op { kSet, kPress, kLeave } op;
  std::string id;
  FieldValue value;
  std::string chosen;

  // Passes on the page's own answer. The test expects true for each step, so an id the page
  // refuses is reported by name instead of being skipped.
  bool RunOn(ParameterPage& page) const {
    switch (op) {
      case kSet: return page.SetValue(id, value);
      case kPress: return page.Press(id, chosen);
      case kLeave: return page.Leave(id);
    }
    // Reached only if op holds none of the three enumerators; it turns such a step into a failure.
    return false;
  }
};
using Script = std::vector<Step>;

Step On(std::string id) { return {Step::kSet, std::move(id), FieldValue::Checked(true), {}}; }
Step Type(std::string id, std::string text) {
  return {Step::kSet, std::move(id), FieldValue::Text(text), {}};
}
// Serves lists and groups of exclusive choices alike: the third port of a list is index 2, and the
// second of two modes is index 1.
Step Pick(std::string id, int index) {
  return {Step::kSet, std::move(id), FieldValue::Index(index), {}};
}
// For values the shorter helpers cannot make, such as dates and times.
Step Put(std::string id, FieldValue value) { return {Step::kSet, std::move(id), value, {}}; }
// For a plain button, chosen stays empty. For "browse" it carries the file name that the file
// dialog would have returned, so no dialog is needed.
Step Press(std::string id, std::string chosen = {}) {
  return {Step::kPress, std::move(id), {}, std::move(chosen)};
}
Step Leave(std::string id) { return {Step::kLeave, std::move(id), {}, {}}; }

// The last available column added `limit` times, then the third chosen one moved up.
Script ColumnsScript(int available, int limit) {
  // The script is built before any page exists, so the list size has to be passed in and the
  // shrinking of the list worked out ahead. For 15 available and a limit of 7 the picks are 14
  // down to 8, the same names kColumns takes.
  Script s;
  for (int i = 0; i < limit; ++i) {
    s.push_back(Pick("available", available - 1 - i));
    s.push_back(Press("add"));
  }
  s.push_back(Pick("chosen", 2));
  s.push_back(Press("moveUp"));
  return s;
}

// Field-by-field twin of SetCnxMode: a change to the values in one needs the same change in the
// other.
Script SetCnxScript(int index) {
  Script s = {On("connection.3"), Type("address", "peer.example"), Type("port", "9"),
              Pick("protocol", 2),  Pick("receiveMode", index)};
  // The file name is shown, and can be typed, in the two file modes only.
  if (index == 2 || index == 4) s.push_back(Type("modeFile", "mode.dat"));
  if (index == 5) {
    // The box is ticked first, as in SetCnxMode, and then the value and the size are typed.
    s.insert(s.end(), {On("throughput.box"), Type("throughput.value", "8"),
                       Type("dataSize", "65535")});
  }
  return s;
}

// The two members describe the same input twice, once as page operations and once as field steps.
// They must be kept in step, since the test compares the lines they produce.
struct GenericVariant {
  int32_t code;
  const char* name;
  Setup api;
  Script fields;
};

// Does not list every command, but must reach every page at least once; the test counts the pages
// it has driven. A null api with an empty script stands for a command left at its defaults.
std::vector<GenericVariant> GenericVariants() {
  std::vector<GenericVariant> v = {
      {G_DOWNLOAD_REMOTE, "download", kDownRemote,
       {Type("port", "2121"), Type("sourceFile", std::string(254, 's')),
        Press("browse", "C:\\dl\\file.bin"), Type("remoteAddress", std::string(79, 'r')),
        On("deleteRemote")}},
      {G_LOAD_CONTEXT, "context file", kContextFile,
       {Pick("mode", 1), Type("path", "/ctx/base.Ctx")}},
      {G_REGISTER_STATS, "register statistics", kRegStatsSender,
       {Type("fileName", "gen.csv"), On("connection.4"), On("connection.9"), On("stat.0"),
        On("stat.10"), On("stat.14"), On("rttSummary"), On("activity")}},
      {A_REGISTER_STATS, "register statistics", kRegStatsReceiver,
       {Type("fileName", "ans.csv"), Press("all"), On("stat.12"), On("activity")}},
      {G_REPEAT, "repeat", kRepeat, {Type("counter", "250")}},
      {G_SELECT_COLUMNS, "columns", kColumns, ColumnsScript(kGeneratorStatCount, 7)},
      {A_SELECT_COLUMNS, "columns", kColumns, ColumnsScript(kAnsweringStatCount, 5)},
      {G_SELECT_INTERFACE, "interface", kInterface,
       {On("connection.7"), Pick("ipVersion", 1), Type("localAddress", "fe80::1")}},
      {G_SET_FILE_MODE, "rename", kFileMode, {Pick("fileMode", 1)}},
      {G_SET_TIME_DEVICE, "Tyka1", kTyka1,
       {Pick("device", 1), Pick("comPort", 5), On("savePosition"), Type("positionPeriod", "99"),
        On("waitSynchro"), Type("waitValue", "15")}},
      {G_SET_TIME_DEVICE, "Tyka3", kTyka3, {Pick("device", 3), Type("ntpAddress", "10.20.30.40")}},
      {G_SET_SNIFFER, "sniffer", kSniffer, {Press("browse", "cap.Trc"), On("headersOnly")}},
      {G_SET_SPECIFIC, "refresh", kRefresh, {Type("refreshTime", "60")}},
      {G_SET_SPECIFIC, "sampling", kSampling, {Pick("period", 1), Type("samplingPeriod", "1")}},
      {G_SET_KAIRO, "LPT2", kKairo, {Pick("lptPort", 2)}},
      {G_SET_AND_START, "volume", kStartVolume,
       {On("connection.1"), On("connection.16"), Type("address", std::string(90, 'h')),
        Type("port", "65535"), Pick("protocol", 1), On("volumeBox"), Type("volume", "5"),
        Pick("volumeUnit", 4), On("throughput.box"), Type("throughput.value", "999999"),
        Type("dataSize", "1500"), Type("dscp", "3F")}},
      {G_SET_AND_START, "duration", kStartDuration,
       {On("connection.2"), On("durationBox"), Put("duration", FieldValue::Time(23, 59, 59)),
        On("throughput.box"), Type("throughput.value", "64"), Pick("throughput.adjust", 1),
        Type("interPacketDelay", "0"), Leave("dscp")}},
      {G_SET_AND_START, "plain", kStartPlain,
       {On("connection.8"), Type("dataSize", "64"), Type("interPacketDelay", "9999"),
        Type("dscp", "0")}},
      {G_STOP_CONNECTIONS, "stop", kStop, {Press("all")}},
      {G_WAIT, "date and time", kWaitDate,
       {Put("date", FieldValue::Date(2030, 2, 28)), Put("time", FieldValue::Time(23, 0, 1))}},
      {G_WAIT, "period", kWaitPeriod,
       {Pick("kind", 1), Type("days", "99"), Put("periodTime", FieldValue::Time(0, 0, 1))}},
      {A_WAIT, "duration", kWaitDuration,
       {Pick("kind", 2), Put("duration", FieldValue::Time(2, 3, 4))}},
      {G_LAUNCH_APPLICATION, "launch", kLaunch, {Type("commandLine", std::string(254, 'x'))}},
      {A_STOP_RECEIVER, "no parameters", nullptr, {}},
  };
  for (int index = 0; index < 7; ++index) {
    v.push_back({A_SET_CONNECTIONS, kReceiveModeItems[index], SetCnxMode(index),
                 SetCnxScript(index)});
  }
  return v;
}

// Each row runs twice, first through the page operations and then through the fields. Both runs
// get a new dialog, part and sink, so nothing left by the first can help the second give equal
// bytes.
TEST(RoundTripTest, GenericFieldsStoreWhatThePageOperationsStore) {
  std::set<size_t> pagesSeen;
  for (const GenericVariant& v : GenericVariants()) {
    const bool generator = IsGeneratorCode(v.code);
    const std::string label = std::to_string(v.code) + " " + v.name;
    CommandLine stored[2];
    for (int viaFields = 0; viaFields < 2; ++viaFields) {
      test::RecordingSink sink;
      CEditCommand dlg(&sink, kClock);
      ScenarioPart part(generator);
      ASSERT_TRUE(dlg.Open(EDIT_INSERT_BEFORE, 0, part));
      // The dialog counts commands from zero within its part, so the base is taken off an
      // answering code first.
      ASSERT_TRUE(dlg.SelectCommand(generator ? v.code : v.code - kAnsweringCodeBase)) << label;
      ParameterPage& page = *dlg.Page();
      if (viaFields == 0) {
        if (v.api) v.api(dlg.Pages());
      } else {
        // A refused step is recorded but does not stop the script, so one run can show all the
        // steps that fail.
        for (const Step& step : v.fields) EXPECT_TRUE(step.RunOn(page)) << label << ": " << step.id;
      }
      // The edit is never applied to the part; the line it carries is compared directly.
      const LineEdit edit = dlg.Commit();
      ASSERT_TRUE(edit) << label << (viaFields ? " through the fields" : "");
      EXPECT_TRUE(sink.all.empty()) << label;
      stored[viaFields] = edit.line;
      const auto all = dlg.Pages().All();
      // A page is known by its position in All(), found by comparing addresses. Commands that
      // share a page add the same number, so the set counts pages and not commands.
      pagesSeen.insert(static_cast<size_t>(std::find(all.begin(), all.end(), &page) - all.begin()));
    }
    EXPECT_TRUE(test::SameBytes(stored[1], stored[0])) << label;
  }
  EXPECT_EQ(pagesSeen.size(), PageSet::kPageCount) << "every page is driven through its fields";
}

// One dialog serves all the variants, unlike in the test above, so values left behind by an
// earlier command would also show up here. Only the part is new each time.
TEST(RoundTripTest, EveryCommandStoresLoadsAndStoresTheSameBytes) {
  test::RecordingSink sink;
  CEditCommand dlg(&sink, kClock);
  PageSet& pages = dlg.Pages();
  // Indexed by command code, so it needs one slot for each code from 0 to 47.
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
    // No text is given this time, so whatever the first commit put into the line must come back
    // from the loaded line.
    ASSERT_TRUE(dlg.Commit().ApplyTo(part, &sink)) << label;
    EXPECT_TRUE(test::SameBytes(part.At(0), stored)) << label;
    // The message text is read only when the check fails, and then the list has at least one
    // entry, so front() is valid.
    EXPECT_TRUE(sink.all.empty()) << label << ": " << sink.all.front().text;
    // Keeps a message from one variant from failing the ones after it.
    sink.Clear();
    seen[v.code] = true;
  }
  for (int code = 0; code < 48; ++code) EXPECT_TRUE(seen[code]) << "code " << code;
}

// Kind 30 keeps its time; the date, which it ignores, becomes the one the page shows: the
// current UTC date.
TEST(RoundTripTest, TimeOfDayWaitTakesTheCurrentDate) {
  // Local time is half past midnight on the 15th while UTC is still on the 14th. The expected day
  // 14 therefore shows that the page uses the UTC date.
  const FixedClock clock({2026, 12, 15, 0, 30, 0}, {2026, 12, 14, 23, 30, 0});
  CEditCommand dlg(nullptr, clock);
  ScenarioPart part(false);
  // Offset 4 holds kind 30, offsets 8 to 16 a date in 2011 that must be replaced, and offsets 20
  // to 28 the time 06:07:08 that must survive.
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
