/*
 * Drives the pages that hold the parameters of device commands by acting on their fields directly,
 * then looks at the messages, the enabled flags or the stored bytes. Create comes first and puts a
 * page in its default state. Check tables pair a setup with the messages expected, in order, and
 * the verdict. Store tests compare the command line with one built by Bytes at fixed offsets, and
 * load tests send such a line back through LoadParams into the fields.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor/device_pages.h"
#include "editor_test_util.h"

namespace orc::editor {
namespace {

using namespace scenario;
using test::Bytes;
using test::Msg;
using test::RecordingSink;
using test::RunCheckCases;
using test::SameBytes;

const Msg kPeriod{0, "Use an integer between 1 and 99 to specify the refresh time"};
const Msg kWait{0, "Use an integer between 1 and 999 to specify the synchronization timeout."};
const Msg kAddress{0, "Please specify a valid IP Address"};

// An index of -1 means that nothing is picked in the list. The page returns false and keeps the
// earlier choice, so later checks and stores still see a real device and port.
TEST(SetGpsTest, NoSelectionIsRefusedAndChangesNothing) {
  CComSetGPS p(nullptr);
  p.Create();
  ASSERT_TRUE(p.SelectDevice(3));
  EXPECT_FALSE(p.SelectDevice(-1));
  EXPECT_EQ(p.device.selected, 3) << "the NTP address check must still apply";
  ASSERT_TRUE(p.SelectDevice(1));
  const int port = p.comPort.selected;
  EXPECT_FALSE(p.SelectComPort(-1));
  EXPECT_EQ(p.comPort.selected, port);
}

TEST(SetGpsTest, Checks) {
  using P = CComSetGPS;
  // The save-position box is ticked before the period is typed because the period is checked only
  // while that box is on. The lambda keeps the pointer, not the text, so the argument must outlive
  // the setup, as string literals do.
  auto tyka1Gps = [](const char* period) {
    return [period](P& p) {
      p.SelectDevice(1);
      p.ClickSavePosition();
      p.positionPeriod.Type(period);
    };
  };
  // A part of -1 leaves that field of the address blank. The numbers are captured by value because
  // the setup runs after this call has returned.
  auto ntp = [](int a, int b, int c, int d) {
    return [=](P& p) {
      p.SelectDevice(3);
      p.ntpAddress.SetParts(a, b, c, d);
    };
  };
  RunCheckCases<P>({
      {"defaults", [](P&) {}, {}, true},
      {"period 0", tyka1Gps("0"), {kPeriod}, false},
      {"period 100 cannot be typed: 10", tyka1Gps("100"), {}, true},
      {"period 100 put in", [&](P& p) { tyka1Gps("")(p); p.positionPeriod.text = "100"; },
       {kPeriod}, false},
      {"period empty", tyka1Gps(""), {kPeriod}, false},
      {"period unchecked is not checked",
       [](P& p) { p.SelectDevice(2); p.positionPeriod.Type("0"); }, {}, true},
      {"period and wait both reported",
       [](P& p) { p.SelectDevice(1); p.ClickSavePosition(); p.ClickWaitSynchro(); },
       {kPeriod, kWait}, false},
      {"wait and address both reported",
       [](P& p) { p.SelectDevice(3); p.ClickWaitSynchro(); p.waitValue.Type("0"); },
       {kWait, kAddress}, false},
      {"hidden wait value still checked under None",
       [](P& p) { p.SelectDevice(2); p.ClickWaitSynchro(); p.waitValue.Type("0"); p.SelectDevice(0); },
       {kWait}, false},
      {"wait 999", [](P& p) { p.SelectDevice(2); p.ClickWaitSynchro(); p.waitValue.Type("999"); },
       {}, true},
      {"NTP empty", [](P& p) { p.SelectDevice(3); }, {kAddress}, false},
      {"NTP 0.0.0.0", ntp(0, 0, 0, 0), {kAddress}, false},
      {"NTP broadcast", ntp(192, 168, 1, 255), {kAddress}, false},
      {"NTP 192.168.1.254", ntp(192, 168, 1, 254), {}, true},
      {"NTP partly blank", ntp(10, -1, -1, 1), {}, true},
  });
}

// Each case has a new page and a zeroed line, and the whole line is compared, so a stray write at
// an offset the case does not name shows up as a difference.
TEST(SetGpsTest, StoredBytes) {
  struct Case {
    const char* name;
    std::function<void(CComSetGPS&)> setup;
    Bytes expected;
  };
  // Offsets: port 4, save position 8, wait 10, timeout 12, period 16, type 20, NTP 24.
  const Case cases[] = {
      {"None after a checked wait box",
       [](CComSetGPS& p) {
         // The wait box stays ticked when the device goes back to None, yet none of the values
         // filled in before may reach the line.
         p.SelectDevice(1);
         p.ClickSavePosition();
         p.positionPeriod.Type("5");
         p.ClickWaitSynchro();
         p.waitValue.Type("30");
         p.SelectDevice(0);
       },
       Bytes()},
      {"Tyka2 on COM3 with the GPS position every 10 s",
       [](CComSetGPS& p) {
         // List index 2 is COM3 and is stored as 3, the index plus one, while the device type at
         // offset 20 is the list index itself.
         p.SelectDevice(2);
         p.SelectComPort(2);
         p.ClickSavePosition();
         p.positionPeriod.Type("10");
       },
       Bytes().I32(4, 3).I16(8, 1).I32(16, 10).I32(20, 2)},
      {"Tyka1 waiting 120 s",
       [](CComSetGPS& p) {
         p.SelectDevice(1);
         p.ClickWaitSynchro();
         p.waitValue.Type("120");
       },
       Bytes().I32(4, 1).I16(10, 1).I32(12, 120).I32(20, 1)},
      {"Tyka3",
       [](CComSetGPS& p) {
         // Offset 4 stays 0 here: a serial port is stored for devices 1 and 2, not for the NTP
         // server.
         p.SelectDevice(3);
         p.ntpAddress.SetParts(192, 168, 1, 254);
       },
       Bytes().I32(20, 3).Str(24, "192.168.1.254")},
      {"Tyka3 with the largest address",
       [](CComSetGPS& p) {
         // This is the longest dotted text, 15 characters, with a last part just below the refused
         // 255.
         p.SelectDevice(3);
         p.ntpAddress.SetParts(255, 255, 255, 254);
       },
       Bytes().I32(20, 3).Str(24, "255.255.255.254")},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    CComSetGPS page(&sink);
    page.Create();
    c.setup(page);
    CommandLine line = test::ZeroLine();
    ASSERT_TRUE(page.StoreParams(line)) << c.name;
    EXPECT_TRUE(SameBytes(line, c.expected.Line())) << c.name;
  }
}

TEST(SetGpsTest, EnablingRules) {
  CComSetGPS p(nullptr);
  p.Create();
  EXPECT_EQ(p.device.items.size(), 4u);
  EXPECT_EQ(p.comPort.items.back(), "COM6");
  // The flags stand in the order of the digits compared below; the last two, the period and its
  // unit, also need the save-position box.
  auto serial = [&] {
    return std::vector<bool>{p.serialGroup.enabled, p.comLabel.enabled, p.comPort.enabled,
                             p.savePosition.enabled, p.positionPeriod.enabled,
                             p.positionUnit.enabled};
  };
  auto ntp = [&] { return std::vector<bool>{p.ntpGroup.enabled, p.ntpLabel.enabled, p.ntpAddress.enabled}; };
  auto wait = [&] {
    return std::vector<bool>{p.waitSynchro.enabled, p.waitLabel.enabled, p.waitValue.enabled,
                             p.waitUnit.enabled};
  };
  using V = std::vector<bool>;
  EXPECT_EQ(serial(), (V{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ntp(), (V{0, 0, 0}));
  EXPECT_EQ(wait(), (V{0, 0, 0, 0}));

  // A serial device opens its group and the wait box, but the period and the timeout stay disabled
  // until their own boxes are clicked.
  p.SelectDevice(2);
  EXPECT_EQ(serial(), (V{1, 1, 1, 1, 0, 0}));
  EXPECT_EQ(wait(), (V{1, 0, 0, 0}));
  p.ClickSavePosition();
  p.ClickWaitSynchro();
  EXPECT_EQ(serial(), (V{1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(wait(), (V{1, 1, 1, 1}));

  // The NTP server swaps the serial group for the address group. The wait group stays open, as it
  // needs only some device other than None.
  p.SelectDevice(3);
  EXPECT_EQ(serial(), (V{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ntp(), (V{1, 1, 1}));
  EXPECT_EQ(wait(), (V{1, 1, 1, 1}));
  EXPECT_TRUE(p.savePosition.checked) << "disabling never unchecks";

  // None disables the wait box without clearing its tick, which is why a bad timeout typed earlier
  // is still reported under None.
  p.SelectDevice(0);
  EXPECT_EQ(wait(), (V{0, 0, 0, 0}));
  EXPECT_TRUE(p.waitSynchro.checked);
}

TEST(SetGpsTest, LoadRestoresTheInputs) {
  CComSetGPS p(nullptr);
  p.Create();
  // The stored port 3 returns as list index 2, undoing the plus one made by the store.
  p.LoadParams(Bytes().I32(4, 3).I16(8, 1).I16(10, 1).I32(12, 60).I32(16, 10).I32(20, 2).Line());
  EXPECT_EQ(p.device.selected, 2);
  EXPECT_EQ(p.comPort.selected, 2);
  EXPECT_TRUE(p.savePosition.checked);
  EXPECT_EQ(p.positionPeriod.text, "10");
  EXPECT_TRUE(p.positionPeriod.enabled);
  EXPECT_TRUE(p.waitSynchro.checked);
  EXPECT_EQ(p.waitValue.text, "60");

  // Create resets the page between loads, so the unticked box comes from this line and not from
  // the one before.
  p.Create();
  p.LoadParams(Bytes().I16(10, 1).I32(12, 60).Line());  // no device: the wait is not shown
  EXPECT_FALSE(p.waitSynchro.checked);

  p.Create();
  p.LoadParams(Bytes().I32(20, 3).Str(24, "10.0.0.7").Line());
  EXPECT_EQ(p.ntpAddress.Dotted(), "10.0.0.7");
  EXPECT_TRUE(p.ntpAddress.enabled);

  // A type from outside the list is handled as the NTP server, which a store makes of it.
  p.Create();
  p.LoadParams(Bytes().I32(20, 9).Str(24, "not an address").Line());
  EXPECT_EQ(p.device.selected, 3);
  EXPECT_TRUE(p.ntpAddress.IsBlank());
}

// A Kairo port outside the list, 7 or -2, ends as 3, and the store writes that 3 rather than the
// number loaded.
TEST(KairoSnifferFileModeTest, ChecksAndBytes) {
  CComSetKairo k(nullptr);
  k.Create();
  CommandLine line = test::ZeroLine();
  ASSERT_TRUE(k.StoreParams(line));
  EXPECT_TRUE(SameBytes(line, Bytes().Line()));
  k.LoadParams(Bytes().I32(4, 7).Line());
  EXPECT_EQ(k.port, 3);
  ASSERT_TRUE(k.StoreParams(line));
  EXPECT_TRUE(SameBytes(line, Bytes().I32(4, 3).Line()));
  k.LoadParams(Bytes().I32(4, -2).Line());
  EXPECT_EQ(k.port, 3);
  EXPECT_FALSE(k.Choose(4));

  using S = CComSetSniffer;
  const Msg missing{0, "You must specify a capture filename"};
  // The limit is tried on both sides: 254 characters pass and 255 are refused. Typing does not cut
  // the name, so the check itself has to catch the extra character.
  RunCheckCases<S>({
      {"empty name", [](S&) {}, {missing}, false},
      {"empty name with headers", [](S& p) { p.headersOnly.checked = true; }, {missing}, false},
      {"254 characters", [](S& p) { p.BrowseResult(std::string(254, 'c')); }, {}, true},
      {"255 characters",
       [](S& p) { p.fileName.Type(std::string(255, 'c')); },
       {{0, "The capture filename is too long: at most 254 characters can be stored."}}, false},
  });
  S s(nullptr);
  s.Create();
  s.fileName.Type("/captures/run.Trc");
  s.headersOnly.checked = true;
  line = test::ZeroLine();
  ASSERT_TRUE(s.StoreParams(line));
  EXPECT_TRUE(SameBytes(line, Bytes().I16(4, 1).Str(6, "/captures/run.Trc").Line()));

  CComSetFileMode f(nullptr);
  f.Create();
  line = test::ZeroLine();
  ASSERT_TRUE(f.StoreParams(line));
  EXPECT_TRUE(SameBytes(line, Bytes().Line()));
  // A nonzero flag such as 5 loads as true and is stored again as exactly 1.
  f.LoadParams(Bytes().I16(4, 5).Line());
  EXPECT_TRUE(f.rename);
  ASSERT_TRUE(f.StoreParams(line));
  EXPECT_TRUE(SameBytes(line, Bytes().I16(4, 1).Line()));
}

}  // namespace
}  // namespace orc::editor
