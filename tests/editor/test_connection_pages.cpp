/*
 * Tests the connection pages of the editor: what they refuse, which bytes they store, which
 * controls they enable or show, and what they load back. The tests work the controls, then call
 * StoreParams, which runs the checks and fills the CommandLine only if they pass. Expected records
 * are given by byte offset, so the tests fix the record's layout as well as its values. The start
 * page stops at its first message, while the set page can report a missing box and a missing
 * parameter and still go on to the next check.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor/connection_pages.h"
#include "editor_test_util.h"

namespace orc::editor {
namespace {

using namespace scenario;
using test::Bytes;
using test::Msg;
using test::RecordingSink;
using test::RunCheckCases;
using test::SameBytes;

// Messages are compared by id and by exact text, so spacing and punctuation count too.
const Msg k61248{61248, "You must select at least one connection"};
const Msg k61255{61255,
                 "You must specify at least one parameter among Protocol,Port, Receiving Mode "
                 "and IP Address."};
const Msg k61256{61256, "Use an integer between 1 and 65535 to specify the port number."};
const Msg k61259{61259, "You must specify a data volume to generate on the connection(s)."};
const Msg k61260{61260, "The data volume must be greater than 0."};
const Msg k61261{61261, "The duration must be greater than 0."};
const Msg k61262{61262,
                 "You must specify an average throughput to generate on the connection(s)."};
const Msg k61263{61263, "The average throughput must be greater than 0."};
const Msg k61264{61264, "Use an integer between 1 and 65535 to specify the packet size."};
const Msg k61268{61268, "Define a DSCP value included between 0x00 and 0x3F."};

TEST(StartCnxTest, CheckSequences) {
  using P = CComStartCnx;
  // Ticks one connection, so that the first check passes and the one under test is reached.
  auto box = [](P& p) { p.connections.Set(1, true); };
  // One message at most comes out of each case, which also shows the order of the checks: without
  // a box the bad port goes unreported, and an empty volume hides an empty throughput. The DSCP is
  // read as at most two hexadecimal digits: "40" is 64, one above the limit of 0x3F = 63, and
  // "003" is refused for its length although its value would fit.
  RunCheckCases<P>({
      {"defaults", [](P&) {}, {k61248}, false},
      {"no box stops first", [](P& p) { p.port.SetText("0"); }, {k61248}, false},
      {"port 0", [&](P& p) { box(p); p.port.SetText("0"); }, {k61256}, false},
      {"port 65536", [&](P& p) { box(p); p.port.SetText("65536"); }, {k61256}, false},
      {"volume empty", [&](P& p) { box(p); p.ClickVolume(); }, {k61259}, false},
      {"volume 0", [&](P& p) { box(p); p.ClickVolume(); p.volume.SetText("0"); }, {k61260}, false},
      {"duration zero", [&](P& p) { box(p); p.ClickDuration(); }, {k61261}, false},
      {"throughput empty", [&](P& p) { box(p); p.throughput.ClickBox(); }, {k61262}, false},
      {"throughput 0",
       [&](P& p) { box(p); p.throughput.ClickBox(); p.throughput.value.SetText("0"); },
       {k61263}, false},
      {"throughput 5 passes the OK check",
       [&](P& p) { box(p); p.throughput.ClickBox(); p.throughput.value.SetText("5"); }, {}, true},
      {"data size 0", [&](P& p) { box(p); p.throughput.dataSize.SetText("0"); }, {k61264}, false},
      {"dscp 40", [&](P& p) { box(p); p.dscp.SetText("40"); }, {k61268}, false},
      {"dscp 3 digits", [&](P& p) { box(p); p.dscp.SetText("003"); }, {k61268}, false},
      {"dscp 3f", [&](P& p) { box(p); p.dscp.SetText("3f"); }, {}, true},
      {"volume before throughput",
       [&](P& p) { box(p); p.ClickVolume(); p.throughput.ClickBox(); }, {k61259}, false},
  });
}

// Bytes not named in an expected record must be 0, so each case also proves what is not stored. An
// empty delay and an untouched DSCP are stored as -1, because 0 is a valid entry for both.
TEST(StartCnxTest, StoredBytes) {
  struct Case {
    const char* name;
    std::function<void(CComStartCnx&)> setup;
    Bytes expected;
  };
  // Offsets: connections 4, address 68, port 324, protocol 328, volume 332, duration 336,
  // packet size 340, delay 344, throughput 348, size fixed 352, DSCP 354, unit 356.
  const Case cases[] = {
      {"connections only", [](CComStartCnx& p) { p.connections.Set(2, true); },
       Bytes().Connections(4, {2}).I32(344, -1).I16(354, -1)},
      {"everything, volume",
       [](CComStartCnx& p) {
         p.connections.Set(1, true);
         p.connections.Set(16, true);
         p.address.Type("10.0.0.1");
         p.port.Edit("5001");
         // The list index is stored as text: 1 gives "TCP" and 2 gives "UDP".
         p.protocol.Select(2);
         p.ClickVolume();
         p.volume.Edit("20");
         p.volumeUnit.Select(2);
         p.throughput.ClickBox();
         p.throughput.value.Edit("512");
         // Has to follow ClickBox, since the radios are disabled until the throughput box is
         // ticked. The choice shows up as 0 in byte 352.
         p.throughput.ChooseDelayAdjustable();
         // The choice above disables the size field, yet its text is still stored, as 1000 at
         // offset 340.
         p.throughput.dataSize.Edit("1000");
         p.throughput.interPacketDelay.Edit("10");
         // Hexadecimal: 3 * 16 + 15 = 63 is stored.
         p.dscp.Edit("3f");
       },
       Bytes()
           .Connections(4, {1, 16})
           .Str(68, "10.0.0.1")
           .I32(324, 5001)
           .Str(328, "UDP")
           .I32(332, 20)
           .I32(340, 1000)
           .I32(344, 10)
           .I32(348, 512)
           .U8(352, 0)
           .I16(354, 63)
           .Str(356, "MB")},
      {"duration 01:00:05, TCP, Pkts volume given up",
       [](CComStartCnx& p) {
         p.connections.Set(3, true);
         p.protocol.Select(1);
         p.ClickVolume();
         p.volume.Edit("9");
         p.volumeUnit.Select(4);
         // Ticking the duration unticks the volume, so neither the 9 nor its unit reaches the
         // record.
         p.ClickDuration();
         // 1 * 3600 + 0 * 60 + 5 = 3605 seconds.
         p.duration.Set(1, 0, 5);
       },
       Bytes().Connections(4, {3}).Str(328, "TCP").I32(336, 3605).I32(344, -1).I16(354, -1)},
      {"Pkts fills the unit, size fixed",
       [](CComStartCnx& p) {
         p.connections.Set(3, true);
         p.ClickVolume();
         // Nine digits still fit a signed 32-bit field, whose largest value is 2147483647.
         p.volume.Edit("999999999");
         p.volumeUnit.Select(4);
         // No radio is chosen after this, so the default stands and byte 352 becomes 1.
         p.throughput.ClickBox();
         p.throughput.value.Edit("8");
         // The "00" is stored as 0, where a field that was never visited gives -1, as in the first
         // case.
         p.dscp.KillFocus();  // visited and left empty: "00"
       },
       Bytes()
           .Connections(4, {3})
           .I32(332, 999999999)
           .I32(344, -1)
           .I32(348, 8)
           .U8(352, 1)
           .I16(354, 0)
           .Str(356, "Pkts")},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    CComStartCnx page(&sink);
    page.Create();
    c.setup(page);
    CommandLine line = test::ZeroLine();
    // A refused store leaves the line at zero, so comparing its bytes would only add noise to the
    // failure.
    ASSERT_TRUE(page.StoreParams(line)) << c.name;
    EXPECT_TRUE(SameBytes(line, c.expected.Line())) << c.name;
  }
}

// Follows the boxes through their clicks. The throughput box governs its value field and the
// radios; the volume and duration boxes exclude each other, and each enables its own fields.
TEST(StartCnxTest, EnablingRules) {
  // No sink is needed, since the test neither checks nor stores the page.
  CComStartCnx p(nullptr);
  p.Create();
  EXPECT_FALSE(p.connections.hasAllNone);
  EXPECT_FALSE(p.throughput.value.enabled);
  EXPECT_FALSE(p.throughput.radiosEnabled);
  EXPECT_FALSE(p.throughput.valueLabel.enabled);
  EXPECT_EQ(p.throughput.valueLabel.text, "Value : ");
  EXPECT_TRUE(p.throughput.sizeAdjustable);
  // A refused choice returns false and changes nothing, so the size is still adjustable after it.
  EXPECT_FALSE(p.throughput.ChooseDelayAdjustable()) << "the radios are disabled";
  EXPECT_FALSE(p.volume.enabled);
  EXPECT_FALSE(p.volumeUnit.enabled);
  EXPECT_FALSE(p.duration.enabled);

  p.throughput.ClickBox();
  EXPECT_TRUE(p.throughput.value.enabled);
  EXPECT_TRUE(p.throughput.dataSize.enabled);
  EXPECT_FALSE(p.throughput.interPacketDelay.enabled);
  EXPECT_TRUE(p.throughput.ChooseDelayAdjustable());
  EXPECT_FALSE(p.throughput.dataSize.enabled);
  EXPECT_TRUE(p.throughput.interPacketDelay.enabled);
  // Unticking disables the value but leaves both size and delay enabled, although the radio chosen
  // before had disabled the size.
  p.throughput.ClickBox();
  EXPECT_FALSE(p.throughput.value.enabled);
  EXPECT_TRUE(p.throughput.dataSize.enabled);
  EXPECT_TRUE(p.throughput.interPacketDelay.enabled);

  p.ClickVolume();
  EXPECT_TRUE(p.volume.enabled && p.volumeUnit.enabled);
  // One click moves the choice from volume to duration: the volume box is cleared and its two
  // fields are disabled.
  p.ClickDuration();
  EXPECT_TRUE(p.durationBox.checked && p.duration.enabled);
  EXPECT_FALSE(p.volumeBox.checked || p.volume.enabled || p.volumeUnit.enabled);
  p.ClickVolume();
  EXPECT_TRUE(p.volumeBox.checked);
  EXPECT_FALSE(p.durationBox.checked || p.duration.enabled);
  // A click on a ticked box clears it without ticking the other.
  p.ClickVolume();
  EXPECT_FALSE(p.volumeBox.checked || p.durationBox.checked) << "both may be off";
}

TEST(StartCnxTest, LoadShowsTheStoredValues) {
  CComStartCnx p(nullptr);
  p.Create();
  // The record holds 90000 seconds, which are 25 hours. The page shows them as hour 1 and minute
  // 0, and so stores 3600 further down.
  CommandLine line = Bytes()
                         .I32(0, G_SET_AND_START)
                         .Connections(4, {5})
                         .I32(336, 90000)
                         .I32(340, 1000)
                         .I32(344, 10)
                         .I32(348, 64)
                         .U8(352, 1)
                         .I16(354, 5)
                         .Line();
  p.LoadParams(line);
  EXPECT_TRUE(p.durationBox.checked);
  EXPECT_EQ(p.duration.hour, 1);
  EXPECT_EQ(p.duration.minute, 0);
  // Shown as two hexadecimal digits, with a leading zero.
  EXPECT_EQ(p.dscp.Text(), "05");
  EXPECT_TRUE(p.throughput.box.checked);
  EXPECT_TRUE(p.throughput.sizeAdjustable);
  // Byte 352 is 1, so the delay of 10 in the record is neither editable nor shown.
  EXPECT_FALSE(p.throughput.interPacketDelay.enabled);
  EXPECT_EQ(p.throughput.dataSize.Text(), "1000");
  EXPECT_EQ(p.throughput.interPacketDelay.Text(), "") << "not the user's value with size fixed";
  CommandLine again = test::ZeroLine();
  ASSERT_TRUE(p.StoreParams(again));
  EXPECT_EQ(again.Get<StartCnxParams>().nDuration, 3600);

  // Another command's line leaves the page at its defaults.
  CComStartCnx q(nullptr);
  q.Create();
  // Only the command changes. Connection 5 is still set in the line, so a count of 0 proves that
  // nothing was loaded.
  line.nCommand = G_STOP_CONNECTIONS;
  q.LoadParams(line);
  EXPECT_EQ(q.connections.Count(), 0);
}

TEST(SetCnxTest, CheckSequences) {
  using P = CComSetCnx;
  // Ticks connection 1, which rules out message 61248.
  auto box = [](P& p) { p.connections.Set(1, true); };
  // A missing box and a missing parameter are both reported before the sequence goes on, and the
  // next failure ends it: clicking only the throughput box gives 61248, 61255 and 61262. A port
  // text counts as a parameter even when it is out of range, so "0" brings 61256 but not 61255.
  // The length of the file name matters only in a mode that stores it: 255 characters are refused
  // in mode 2 and ignored in mode 3.
  RunCheckCases<P>({
      {"defaults", [](P&) {}, {k61248, k61255}, false},
      {"box 3 and TCP", [](P& p) { p.connections.Set(3, true); p.protocol.Select(1); }, {}, true},
      {"no box, port 0", [](P& p) { p.port.SetText("0"); }, {k61248, k61256}, false},
      {"go-on checks then a stop",
       [](P& p) { p.throughput.ClickBox(); }, {k61248, k61255, k61262}, false},
      {"throughput 0 in mode Generator",
       [&](P& p) {
         box(p);
         // The receiving mode counts as the parameter here, which is why 61255 is not expected.
         p.SelectReceiveMode(5);
         p.throughput.ClickBox();
         p.throughput.value.SetText("0");
       },
       {k61263}, false},
      {"hidden data size is still checked",
       [&](P& p) { box(p); p.protocol.Select(2); p.throughput.dataSize.SetText("0"); },
       {k61264}, false},
      {"address alone is a parameter", [&](P& p) { box(p); p.address.Type("host"); }, {}, true},
      {"mode file longer than its field",
       [&](P& p) { box(p); p.SelectReceiveMode(2); p.modeFile.text.assign(255, 'f'); },
       {{0, "The file name is too long: at most 254 characters can be stored."}}, false},
      {"a long file name is not stored in other modes",
       [&](P& p) { box(p); p.SelectReceiveMode(3); p.modeFile.text.assign(255, 'f'); }, {}, true},
  });
}

// The mode is stored as the list index minus one: index 2 gives 1, index 5 gives 4, and the
// untouched list at index 0 gives -1. An empty delay becomes -1 in Generator mode, while the TCP
// and Echoer cases leave it 0.
TEST(SetCnxTest, StoredBytes) {
  struct Case {
    const char* name;
    std::function<void(CComSetCnx&)> setup;
    Bytes expected;
  };
  // Offsets: connections 4, address 68, port 324, protocol 328, packet size 332, delay 336,
  // throughput 340, mode 344, size fixed 348, mode file 349.
  const Case cases[] = {
      {"TCP on box 3", [](CComSetCnx& p) { p.connections.Set(3, true); p.protocol.Select(1); },
       Bytes().Connections(4, {3}).Str(328, "TCP").I32(344, -1)},
      {"Echoer keeps the generator fields zero",
       [](CComSetCnx& p) {
         p.connections.Set(1, true);
         p.SelectReceiveMode(3);
         // Index 3 hides these fields, and text set in them must not reach the record.
         p.throughput.interPacketDelay.SetText("5");
         p.throughput.dataSize.SetText("100");
       },
       Bytes().Connections(4, {1}).I32(344, 2)},
      {"Generator with an empty delay",
       [](CComSetCnx& p) {
         p.connections.All();
         p.port.Edit("7000");
         p.SelectReceiveMode(5);
         // Without the throughput box the size is stored all the same, while the throughput and
         // byte 348 stay 0.
         p.throughput.dataSize.Edit("1400");
       },
       Bytes()
           .Connections(4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})
           .I32(324, 7000)
           .I32(332, 1400)
           .I32(336, -1)
           .I32(344, 4)},
      {"Generator with throughput, delay adjustable",
       [](CComSetCnx& p) {
         p.connections.Set(2, true);
         p.SelectReceiveMode(5);
         p.throughput.ClickBox();
         p.throughput.value.Edit("100");
         p.throughput.ChooseDelayAdjustable();
         // A typed "0" is stored as 0 and so differs from the -1 of an empty field.
         p.throughput.interPacketDelay.Edit("0");
       },
       Bytes().Connections(4, {2}).I32(336, 0).I32(340, 100).I32(344, 4).U8(348, 0)},
      {"Absorber File, full-length name",
       [](CComSetCnx& p) {
         p.connections.Set(2, true);
         p.address.Type("192.168.0.1");
         p.SelectReceiveMode(2);
         // The longest name that passes the check. It fills bytes 349 to 602, and what follows
         // must still be 0.
         p.modeFile.text.assign(254, 'a');
       },
       Bytes()
           .Connections(4, {2})
           .Str(68, "192.168.0.1")
           .I32(344, 1)
           .Str(349, std::string(254, 'a'))},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    CComSetCnx page(&sink);
    page.Create();
    c.setup(page);
    CommandLine line = test::ZeroLine();
    ASSERT_TRUE(page.StoreParams(line)) << c.name;
    EXPECT_TRUE(SameBytes(line, c.expected.Line())) << c.name;
  }
}

// Selecting a mode shows the group that belongs to it: the data group for index 5, the file group
// for 2 and 4, and none for the others.
TEST(SetCnxTest, ReceivingModeShowsItsGroup) {
  CComSetCnx p(nullptr);
  p.Create();
  EXPECT_FALSE(p.throughput.Visible());
  EXPECT_FALSE(p.modeFileGroup.visible);
  // Without a space before the colon, unlike the same label on the start page.
  EXPECT_EQ(p.throughput.valueLabel.text, "Value: ");
  struct Case {
    int index;
    bool dataGroup;
    bool fileGroup;
    const char* title;
  } cases[] = {{5, true, false, "Filename"},
               {2, false, true, "Specify the Absorber File"},
               {4, false, true, "Specify the Echoer File"},
               {1, false, false, nullptr},
               {6, false, false, nullptr},
               {0, false, false, nullptr}};
  // One page goes through all the rows, so each step also proves that the group shown by the row
  // before is hidden again.
  for (const auto& c : cases) {
    ASSERT_TRUE(p.SelectReceiveMode(c.index));
    EXPECT_EQ(p.throughput.Visible(), c.dataGroup) << c.index;
    EXPECT_EQ(p.throughput.dataSize.visible, c.dataGroup) << c.index;
    EXPECT_EQ(p.modeFileGroup.visible, c.fileGroup) << c.index;
    EXPECT_EQ(p.modeFile.visible, c.fileGroup) << c.index;
    // The title counts only while the group is visible, so the one given for index 5 is never
    // compared.
    if (c.fileGroup) {
      EXPECT_EQ(p.modeFileGroup.text, c.title);
    }
  }
  // Index 6 is the last in the list, and a selection beyond it is refused.
  EXPECT_FALSE(p.SelectReceiveMode(7));

  // An out-of-range field keeps OK disabled after its group has been hidden.
  p.SelectReceiveMode(5);
  // The size of 0 is below the smallest allowed value of 1, and it stays in the field when the
  // mode changes.
  p.throughput.dataSize.Edit("0");
  p.throughput.dataSize.KillFocus();
  p.SelectReceiveMode(1);
  EXPECT_FALSE(p.throughput.dataSize.visible);
  EXPECT_FALSE(p.Ok().Enabled());

  // A loaded file mode keeps the group's title "Filename".
  CComSetCnx q(nullptr);
  q.Create();
  // The stored 3 selects index 4, one more, which reverses what storing does.
  q.LoadParams(Bytes().I32(0, A_SET_CONNECTIONS).I32(344, 3).Str(349, "echo.dat").Line());
  EXPECT_EQ(q.receiveMode.selected, 4);
  EXPECT_TRUE(q.modeFileGroup.visible);
  EXPECT_EQ(q.modeFileGroup.text, "Filename");
  EXPECT_EQ(q.modeFile.text, "echo.dat");
  // A mode from outside the list keeps "Current".
  CComSetCnx r(nullptr);
  r.Create();
  // 9 would be index 10, beyond the last index, so the selection stays at 0.
  r.LoadParams(Bytes().I32(0, A_SET_CONNECTIONS).I32(344, 9).Line());
  EXPECT_EQ(r.receiveMode.selected, 0);
}

// Both pages need at least one connection and show the same message without it. Apart from that,
// the stop page stores only the flags, and the interface page adds the address family and the
// local address.
TEST(ConnectionSetPagesTest, StopAndSelectInterface) {
  RecordingSink sink;
  CComStopCnx stop(&sink);
  stop.Create();
  EXPECT_TRUE(stop.connections.hasAllNone);
  CommandLine line = test::ZeroLine();
  EXPECT_FALSE(stop.StoreParams(line));
  EXPECT_EQ(sink.Messages(), std::vector<Msg>{k61248});
  stop.connections.All();
  stop.connections.Set(2, false);
  // The line can be used again, because the refused store above wrote nothing into it.
  ASSERT_TRUE(stop.StoreParams(line));
  EXPECT_TRUE(SameBytes(
      line, Bytes().Connections(4, {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}).Line()));

  sink.Clear();
  CComSelectInterface sel(&sink);
  sel.Create();
  // Zeroed again, as the stop page has stored its flags in it.
  line = test::ZeroLine();
  EXPECT_FALSE(sel.StoreParams(line));
  EXPECT_EQ(sink.Messages(), std::vector<Msg>{k61248});
  sel.connections.Set(16, true);
  ASSERT_TRUE(sel.StoreParams(line));
  // The family is stored as text and is "IPv4" unless ipv6 is set. An empty local address leaves
  // its bytes at 0.
  EXPECT_TRUE(SameBytes(line, Bytes().Connections(4, {16}).Str(68, "IPv4").Line()));
  sel.ipv6 = true;
  // The field takes 90 characters, so the last ten of the 100 are dropped as they are typed.
  sel.localAddress.Type(std::string(100, '1'));
  EXPECT_EQ(sel.localAddress.text.size(), 90u);
  line = test::ZeroLine();
  ASSERT_TRUE(sel.StoreParams(line));
  // The address starts at 73, which is 68 plus the four characters of "IPv6" and a zero byte.
  EXPECT_TRUE(SameBytes(
      line, Bytes().Connections(4, {16}).Str(68, "IPv6").Str(73, std::string(90, '1')).Line()));
  // Anything but exactly "IPv4" loads as IPv6.
  CComSelectInterface again(nullptr);
  again.Create();
  again.LoadParams(Bytes().I32(0, G_SELECT_INTERFACE).Str(68, "ipv4").Line());
  EXPECT_TRUE(again.ipv6);
}

}  // namespace
}  // namespace orc::editor
