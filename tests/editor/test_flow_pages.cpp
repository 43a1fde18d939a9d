/*
 * Checks that several command pages turn their fields into the exact bytes of a CommandLine and
 * back. A test creates a page, changes fields as a user would, stores into a zeroed line and
 * compares it with a record built from offset and value pairs; the load tests start from such a
 * record instead. Create comes before everything else because it puts the defaults in place, and
 * calling it again lets one page serve several loads. Messages go to a RecordingSink, so their
 * number, text and order can be compared, while a page given a null sink is used where no message
 * is expected.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor/flow_pages.h"
#include "editor_test_util.h"

namespace orc::editor {
namespace {

using namespace scenario;
using test::Bytes;
using test::CheckCase;
using test::Msg;
using test::RecordingSink;
using test::RunCheckCases;
using test::SameBytes;

// Just after midnight local time, still the day before in UTC.
const FixedClock kClock({2026, 12, 15, 0, 20, 30}, {2026, 12, 14, 23, 20, 30});

// A calendar whose clocks skip from 02:00 to 03:00.
class GapClock : public FixedClock {
 public:
  // The local time 02:30 falls in the skipped hour, so a page that took it as it stands would
  // store a time that does not occur on that day.
  GapClock() : FixedClock({2027, 3, 28, 2, 30, 0}, {2027, 3, 28, 1, 30, 0}) {}
  // Turns 02:30 into 03:30 by changing the hour alone. The date is not looked at, which is enough
  // for a clock that stands still on the day of the change.
  DateTime NormaliseLocal(const DateTime& t) const override {
    DateTime out = t;
    if (t.hour == 2) out.hour = 3;
    return out;
  }
};

TEST(WaitTest, DefaultsAndKinds) {
  struct Case {
    const char* name;
    std::function<void(CComWait&)> setup;
    // Holds the non-zero fields only; whatever is not listed has to be zero. The first case has no
    // offset 20 because the local hour at 00:20:30 is 0, and its day 15 shows that local time is
    // used, as UTC would give day 14 and hour 23.
    Bytes expected;
  };
  // Offsets: kind 4, month 8, year 12, day 16, hour 20, minute 24, second 28.
  const Case cases[] = {
      {"defaults: the local date and time now", [](CComWait&) {},
       Bytes().I32(4, 28).I32(8, 12).I32(12, 2026).I32(16, 15).I32(24, 20).I32(28, 30)},
      {"time of day keeps the date",
       [](CComWait& p) {
         // The box changes the stored kind from 28 to 30, yet the clock's date is still written
         // beside the chosen time.
         p.ClickOnlyTime();
         p.time.Set(18, 5, 0);
       },
       Bytes().I32(4, 30).I32(8, 12).I32(12, 2026).I32(16, 15).I32(20, 18).I32(24, 5)},
      {"a chosen date",
       [](CComWait& p) {
         p.date.Set(2010, 12, 31);
         p.time.Set(10, 0, 0);
       },
       Bytes().I32(4, 28).I32(8, 12).I32(12, 2010).I32(16, 31).I32(20, 10)},
      {"period of 2 days and 01:30:00",
       [](CComWait& p) {
         // A period puts its number of days at offset 16, where a date has its day of the month,
         // and leaves month and year at zero.
         p.ChooseKind(CComWait::KIND_PERIOD);
         p.days.Edit("2");
         p.periodTime.Set(1, 30, 0);
       },
       Bytes().I32(4, 29).I32(16, 2).I32(20, 1).I32(24, 30)},
      {"null duration is accepted",
       [](CComWait& p) { p.ChooseKind(CComWait::KIND_DURATION); }, Bytes().I32(4, 16)},
      {"duration",
       [](CComWait& p) {
         // A duration shares the hour, minute and second offsets with the other kinds, so only the
         // kind at offset 4 tells 23:59:59 as a length from a time of day.
         p.ChooseKind(CComWait::KIND_DURATION);
         p.duration.Set(23, 59, 59);
       },
       Bytes().I32(4, 16).I32(20, 23).I32(24, 59).I32(28, 59)},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    // A new page and sink for each case keep the kind, the box and the messages of one case out of
    // the next.
    CComWait page(&sink, kClock);
    page.Create();
    c.setup(page);
    // Starting from zeros makes a field that the page fails to write, or writes without need, show
    // up in the comparison.
    CommandLine line = test::ZeroLine();
    ASSERT_TRUE(page.StoreParams(line)) << c.name;
    EXPECT_TRUE(SameBytes(line, c.expected.Line())) << c.name;
    EXPECT_TRUE(sink.all.empty()) << c.name;
  }
}

TEST(WaitTest, LocalDateAndTimeFollowTheCalendar) {
  GapClock gap;
  CComWait page(nullptr, gap);
  page.Create();
  CommandLine line = test::ZeroLine();
  ASSERT_TRUE(page.StoreParams(line));
  // Hour 3 can only come from NormaliseLocal, since both times given to the clock have another
  // hour.
  EXPECT_EQ(line.Get<WaitParams>().nHour, 3);
  EXPECT_EQ(line.Get<WaitParams>().nMinute, 30);
}

TEST(WaitTest, EnablingFollowsTheKind) {
  CComWait p(nullptr, kClock);
  p.Create();
  EXPECT_EQ(p.dateTimeButtonText, "Date and Time");
  EXPECT_EQ(p.days.Text(), "1");
  // The order follows the three kinds: five entries for date and time, four for the period, one
  // for the duration. A kind that is chosen therefore shows up as one unbroken run of ones.
  auto state = [&] {
    return std::vector<bool>{p.date.enabled,      p.time.enabled,       p.dateLabel.enabled,
                             p.timeLabel.enabled, p.onlyTime.enabled,   p.days.enabled,
                             p.daysLabel.enabled, p.periodTime.enabled, p.periodLabel.enabled,
                             p.duration.enabled};
  };
  using V = std::vector<bool>;
  EXPECT_EQ(state(), (V{1, 1, 1, 1, 1, 0, 0, 0, 0, 0}));
  p.ClickOnlyTime();
  EXPECT_FALSE(p.date.enabled);
  EXPECT_TRUE(p.time.enabled);
  p.ChooseKind(CComWait::KIND_PERIOD);
  EXPECT_EQ(state(), (V{0, 0, 0, 0, 0, 1, 1, 1, 1, 0}));
  p.ChooseKind(CComWait::KIND_DURATION);
  EXPECT_EQ(state(), (V{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  p.ChooseKind(CComWait::KIND_DATE_TIME);
  EXPECT_TRUE(p.date.enabled) << "choosing the kind enables the date, box checked or not";
  EXPECT_TRUE(p.onlyTime.checked);
  // The box is still checked here, so the first click clears it and the second checks it again,
  // which disables the date that choosing the kind had enabled.
  p.ClickOnlyTime();
  p.ClickOnlyTime();
  EXPECT_FALSE(p.date.enabled);
}

TEST(WaitTest, LoadEachKind) {
  RecordingSink sink;
  CComWait p(&sink, kClock);
  p.Create();
  // Kind 30 takes only 07:08:09 from the record. The stored 3 June 2011 is dropped, and day 14
  // instead of 15 tells the UTC date from the local one.
  p.LoadParams(Bytes().I32(4, 30).I32(8, 6).I32(12, 2011).I32(16, 3).I32(20, 7).I32(24, 8).I32(28, 9).Line());
  EXPECT_EQ(p.kind, CComWait::KIND_DATE_TIME);
  EXPECT_TRUE(p.onlyTime.checked);
  EXPECT_FALSE(p.date.enabled);
  EXPECT_EQ(std::vector<int>({p.date.year, p.date.month, p.date.day}),
            std::vector<int>({2026, 12, 14}))
      << "the current UTC date, not the stored one";
  EXPECT_EQ(std::vector<int>({p.time.hour, p.time.minute, p.time.second}),
            std::vector<int>({7, 8, 9}));

  p.Create();
  // 29 February exists in 2012, so this date loads unchanged; the same day in 2011 is refused
  // further down.
  p.LoadParams(Bytes().I32(4, 28).I32(8, 2).I32(12, 2012).I32(16, 29).I32(20, 23).Line());
  EXPECT_EQ(std::vector<int>({p.date.year, p.date.month, p.date.day, p.time.hour}),
            std::vector<int>({2012, 2, 29, 23}));

  p.Create();
  p.LoadParams(Bytes().I32(4, 29).I32(16, 12).I32(20, 1).Line());
  EXPECT_EQ(p.kind, CComWait::KIND_PERIOD);
  EXPECT_EQ(p.days.Text(), "12");
  EXPECT_EQ(p.periodTime.hour, 1);

  p.Create();
  // The stored hour 5 must not reach the page: hour 0 is the clock's own, from 00:20:30.
  p.LoadParams(Bytes().I32(4, 77).I32(20, 5).Line());
  EXPECT_EQ(p.kind, CComWait::KIND_DATE_TIME) << "other kinds leave the page as created";
  EXPECT_EQ(p.time.hour, 0);
  EXPECT_TRUE(sink.all.empty());

  // Stored values the fields cannot show: the defaults stay and the user is told.
  const Msg invalid{0,
                    "The date or time stored in this line is not a valid calendar date or time; "
                    "the page shows its default value instead."};
  p.Create();
  // Date and time are judged separately. 29 February 2011 does not exist, so the date stays at the
  // local 15 December 2026, while hour 5 is still taken over.
  p.LoadParams(Bytes().I32(4, 28).I32(8, 2).I32(12, 2011).I32(16, 29).I32(20, 5).Line());
  EXPECT_EQ(std::vector<int>({p.date.year, p.date.month, p.date.day, p.time.hour}),
            std::vector<int>({2026, 12, 15, 5}));
  EXPECT_EQ(sink.Messages(), std::vector<Msg>{invalid});
  // Without clearing, the message of the previous load would be counted together with the next
  // one.
  sink.Clear();
  p.Create();
  // Hour 24 is one past the last valid hour. The kind is still switched to duration; only the
  // value falls back to zero.
  p.LoadParams(Bytes().I32(4, 16).I32(20, 24).Line());
  EXPECT_EQ(p.kind, CComWait::KIND_DURATION);
  EXPECT_TRUE(p.duration.IsZero());
  EXPECT_EQ(sink.Messages(), std::vector<Msg>{invalid});
}

TEST(RepeatTest, CounterChecksAndBytes) {
  const Msg k61253{61253, "Counter must be an integer greater than 0."};
  using P = CComRepeat;
  // Each row gives a name, a change to a fresh page, the messages expected in order, and whether
  // the check passes.
  RunCheckCases<P>({
      {"default 1", [](P&) {}, {}, true},
      {"empty", [](P& p) { p.counter.Edit(""); }, {k61253}, false},
      {"zero", [](P& p) { p.counter.Edit("0"); }, {k61253}, false},
      {"largest", [](P& p) { p.counter.Edit("9999"); }, {}, true},
  });
  CComRepeat p(nullptr);
  p.Create();
  CommandLine line = test::ZeroLine();
  ASSERT_TRUE(p.StoreParams(line));
  EXPECT_TRUE(SameBytes(line, Bytes().I32(4, 1).Line()));
  // An empty counter puts the field out of range as soon as it is left.
  p.counter.Edit("");
  // Leaving the field is what runs the range check; editing alone does not disable OK.
  p.counter.KillFocus();
  EXPECT_FALSE(p.Ok().Enabled());
}

TEST(LoadContextTest, ChecksAndBytes) {
  const Msg missing{0, "Please specify a filename as context file."};
  const Msg note{0, "Note: the context files of the Packetron application have the \".ctx\" extension."};
  using P = CComLoadContext;
  // The path is captured by copy because the returned function runs after this call has ended.
  // Choosing the file option first matters, as the path is ignored for a new context.
  auto file = [](const std::string& path) {
    return [path](P& p) {
      p.ChooseContextFile();
      p.path.text = path;
    };
  };
  // The extension check takes ".ctx" and ".Ctx" but answers ".CTX" with the note. The too long
  // name has 251 + 4 = 255 characters, one more than can be stored.
  RunCheckCases<P>({
      {"new context", [](P&) {}, {}, true},
      {"new context ignores the path", [](P& p) { p.path.text = "x.txt"; }, {}, true},
      {"file without a name", file(""), {missing}, false},
      {"C:\\a\\b.Ctx", file("C:\\a\\b.Ctx"), {}, true},
      {"lower case", file("/srv/ctx/b.ctx"), {}, true},
      {"C:\\a\\b.CTX", file("C:\\a\\b.CTX"), {note}, false},
      {"no extension after a dotted folder", file("C:\\a.b\\c"), {note}, false},
      {"last dot counts", file("b.ctx.bak"), {note}, false},
      {"too long", file(std::string(251, 'p') + ".ctx"),
       {{0, "The context file name is too long: at most 254 characters can be stored."}}, false},
  });
  EXPECT_EQ(PathExtension("C:x.Ctx"), ".Ctx");
  EXPECT_EQ(PathExtension("dir.d/name"), "");

  P p(nullptr);
  p.Create();
  EXPECT_FALSE(p.path.enabled || p.pathLabel.enabled || p.browseEnabled);
  // The input takes one character more than the 254 that can be stored, so a name that is too long
  // is reported instead of being cut without notice.
  EXPECT_EQ(p.path.maxChars, 255u);
  CommandLine line = test::ZeroLine();
  ASSERT_TRUE(p.StoreParams(line));
  EXPECT_TRUE(SameBytes(line, Bytes().I32(4, 1).Line()));
  p.ChooseContextFile();
  EXPECT_TRUE(p.path.enabled && p.pathLabel.enabled && p.browseEnabled);
  // The prefix has 5 characters and the extension 4, so 5 + 245 + 4 = 254 is the longest name that
  // is accepted.
  p.BrowseResult("/ctx/" + std::string(245, 'n') + ".ctx");  // 254 characters
  line = test::ZeroLine();
  ASSERT_TRUE(p.StoreParams(line));
  EXPECT_TRUE(SameBytes(line, Bytes().Str(8, p.path.text).Line()));
}

TEST(DownRemoteTest, MessageOrder) {
  const Msg source{0, "You must specify the source filename"};
  const Msg destination{0, "You must specify the destination filename"};
  const Msg port{0, "Use an integer between 1 and 65535 to specify the port number "};
  const Msg address{0, "You must specify a valid remote IP address"};
  using P = CComDownRemote;
  // Gives a page that passes every check, so that a case can spoil one input at a time. The port
  // input lets letters through, and 8080x is read as 8080.
  auto filled = [](P& p) {
    p.sourceFile.text = "remote.bin";
    p.localFile.text = "local.bin";
    p.port.Type("8080x");
    p.remoteAddress.Type("10.1.1.1");
  };
  // The checks run in the order source, destination, port, address. A missing name lets the later
  // checks go on, but a bad port ends them, which is why the first case has no address message.
  RunCheckCases<P>({
      {"everything empty: port stops before the address", [](P&) {},
       {source, destination, port}, false},
      {"port 0 stops even when the names are given",
       [&](P& p) { filled(p); p.port.text = "0"; }, {port}, false},
      {"port 65536", [&](P& p) { filled(p); p.port.text = "65536"; }, {port}, false},
      {"address missing goes on",
       [&](P& p) { filled(p); p.remoteAddress.text.clear(); p.sourceFile.text.clear(); },
       {source, address}, false},
      {"8080x is accepted", filled, {}, true},
      {"source name too long",
       [&](P& p) { filled(p); p.sourceFile.text.assign(255, 's'); },
       {{0, "The remote source filename is too long: at most 254 characters can be stored."}},
       false},
  });
  P p(nullptr);
  p.Create();
  filled(p);
  p.deleteRemote.checked = true;
  CommandLine line = test::ZeroLine();
  ASSERT_TRUE(p.StoreParams(line));
  // Each text takes 255 bytes, 254 characters and a terminator: 8 + 255 = 263 and 263 + 255 = 518.
  // The last one ends at 773, and the 16-bit flag follows at the even offset 774.
  EXPECT_TRUE(SameBytes(line, Bytes()
                                  .I32(4, 8080)
                                  .Str(8, "remote.bin")
                                  .Str(263, "local.bin")
                                  .Str(518, "10.1.1.1")
                                  .I16(774, 1)
                                  .Line()));
  P q(nullptr);
  q.Create();
  q.LoadParams(test::ZeroLine());
  EXPECT_EQ(q.port.text, "0") << "the port is always shown";

  // The field tells its window its limit, and typing through the page stops there.
  q.SetValue("port", FieldValue::Text("8080x9"));
  EXPECT_EQ(q.port.text, "8080x");
  for (const PageField& f : q.Fields()) {
    if (f.id == "port") {
      EXPECT_EQ(f.maxChars, 5u);
    }
  }
}

TEST(IPExtraTest, CommandLineAsTyped) {
  using P = CComIPExtra;
  // Typing 300 characters stops at 255, which is still one too many to store, so the message
  // appears.
  RunCheckCases<P>({
      {"empty", [](P&) {}, {}, true},
      {"254 characters", [](P& p) { p.commandLine.Type(std::string(254, 'x')); }, {}, true},
      {"255 characters typed",
       [](P& p) { p.commandLine.Type(std::string(300, 'x')); },
       {{0, "The command line is too long: at most 254 characters can be stored."}}, false},
  });
  P p(nullptr);
  p.Create();
  CommandLine line = test::ZeroLine();
  ASSERT_TRUE(p.StoreParams(line));
  EXPECT_TRUE(SameBytes(line, test::ZeroLine()));
  p.commandLine.Type("cmd /c \"echo a & echo b\"");
  ASSERT_TRUE(p.StoreParams(line));
  // Quotes and the ampersand are stored as typed, without escaping.
  EXPECT_TRUE(SameBytes(line, Bytes().Str(4, "cmd /c \"echo a & echo b\"").Line()));
}

TEST(NoParametersTest, WritesNothing) {
  CComNoParameters p(nullptr);
  p.Create();
  CommandLine line = test::ZeroLine();
  line.nCommand = G_STOP_SNIFFER;
  ASSERT_TRUE(p.StoreParams(line));
  // The command number set beforehand has to survive, as the page may not touch the rest of the
  // line either.
  EXPECT_TRUE(SameBytes(line, Bytes().I32(0, G_STOP_SNIFFER).Line()));
  EXPECT_STREQ(CComNoParameters::kText, "No parameters for this command");
}

}  // namespace
}  // namespace orc::editor
