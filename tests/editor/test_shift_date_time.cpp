/*
 * Checks that moving the first date-and-time Wait of a part to a new moment moves the later ones
 * by the same amount and touches nothing else. The fixture fills both parts with known lines;
 * tests take a snapshot, shift, and compare every line byte for byte except those expected to
 * move. The shift is run both directly through ShiftDateTimeWaits and through the CShiftDateTime
 * dialog, which has to be opened on a part before it can shift. Line indexes count from zero,
 * while the message shown to the user counts from one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "editor/part_editing.h"
#include "editor/shift_date_time.h"
#include "editor_test_util.h"

namespace orc::editor {
namespace {

using namespace scenario;
using test::RecordingSink;
using test::Wait;

const FixedClock kClock({2026, 12, 15, 10, 20, 30}, {2026, 12, 15, 9, 20, 30});

CommandLine At(DateTime t, bool generator = true) { return Wait(generator, WAIT_DATE_TIME, t); }

// Reads the stored fields as they are, without carrying days past a month's end, so a test sees
// exactly what was written.
DateTime ValueOf(const CommandLine& line) {
  const WaitParams w = line.Get<WaitParams>();
  return DateTime{w.nYear, w.nMonth, w.nDay, w.nHour, w.nMinute, w.nSecond};
}

// Compares the whole structure, including fields the shift has no business with and any padding.
bool SameBytes(const CommandLine& a, const CommandLine& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::vector<CommandLine> Snapshot(const ScenarioPart& part) {
  std::vector<CommandLine> out;
  for (size_t i = 0; i < part.Size(); ++i) out.push_back(part.At(i));
  return out;
}

// Indexes in except are skipped, as those lines are meant to differ. The size is checked first, so
// that At(i) stays within the part.
void ExpectUnchanged(const ScenarioPart& part, const std::vector<CommandLine>& before, std::vector<size_t> except = {}) {
  ASSERT_EQ(part.Size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    if (std::find(except.begin(), except.end(), i) != except.end()) continue;
    EXPECT_TRUE(SameBytes(part.At(i), before[i])) << "line " << i;
  }
}

// Lines: a duration Wait, the first date-and-time Wait, a period Wait, a comment, a second
// date-and-time Wait, a time-of-day Wait; the answering part holds date-and-time Waits too.
class ShiftTest : public ::testing::Test {
 protected:
  // Runs before each test. The date-and-time Waits end up at indexes 1 and 4 of the generator and
  // 0 and 1 of the answering part, numbers the tests rely on.
  void SetUp() override {
    ScenarioPart& g = scenario.generator;
    g.AppendLoaded(Wait(true, WAIT_DURATION, {0, 0, 0, 1, 2, 3}));
    g.AppendLoaded(At({2025, 10, 1, 8, 0, 0}));
    g.AppendLoaded(Wait(true, WAIT_DAYS_TIME, {2025, 10, 2, 4, 5, 6}));
    g.AppendLoaded(MakeLine(G_COMMENT, true));
    g.AppendLoaded(At({2025, 10, 3, 20, 30, 0}));
    g.AppendLoaded(Wait(true, WAIT_TIME_OF_DAY, {2025, 10, 9, 23, 59, 59}));
    g.FinishLoading();
    scenario.answering.AppendLoaded(At({2025, 10, 1, 8, 0, 0}, false));
    scenario.answering.AppendLoaded(At({2025, 10, 3, 20, 30, 0}, false));
    scenario.answering.FinishLoading();
  }

  RecordingSink sink;
  Scenario scenario;
};

TEST_F(ShiftTest, AcrossAYearEndTheLaterWaitKeepsItsDistance) {
  const auto gen = Snapshot(scenario.generator);
  const auto ans = Snapshot(scenario.answering);
  // The Waits are 2 days, 12 hours and 30 minutes apart. Counted from 31 December 23:00, that
  // gives 3 January 11:30 of the next year.
  const ShiftResult r = ShiftDateTimeWaits(scenario.generator, {2025, 12, 31, 23, 0, 0});
  EXPECT_EQ(r.status, ShiftStatus::Shifted);
  EXPECT_EQ(r.nFirstLine, 1);
  EXPECT_EQ(r.shifted, (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(ValueOf(scenario.generator.At(1)), (DateTime{2025, 12, 31, 23, 0, 0}));
  EXPECT_EQ(ValueOf(scenario.generator.At(4)), (DateTime{2026, 1, 3, 11, 30, 0}));
  ExpectUnchanged(scenario.generator, gen, {1, 4});  // other Wait kinds and the comment
  ExpectUnchanged(scenario.answering, ans);          // the other part
  // Only the date and time fields of the shifted lines moved.
  CommandLine expected = gen[4];
  expected.Set(At({2026, 1, 3, 11, 30, 0}).Get<WaitParams>());
  EXPECT_TRUE(SameBytes(scenario.generator.At(4), expected));
}

TEST_F(ShiftTest, AnEarlierValueMovesTheLaterWaitsBack) {
  scenario.generator.At(1).Set(At({2024, 3, 1, 0, 0, 0}).Get<WaitParams>());
  scenario.generator.At(4).Set(At({2024, 3, 2, 12, 0, 0}).Get<WaitParams>());
  // The distance is 36 hours, so 28 February 06:00 leads to 18:00 on the 29th, a day that exists
  // because 2024 is a leap year.
  ShiftDateTimeWaits(scenario.generator, {2024, 2, 28, 6, 0, 0});
  EXPECT_EQ(ValueOf(scenario.generator.At(4)), (DateTime{2024, 2, 29, 18, 0, 0})) << "leap day";
  // A later Wait that lies before the first one keeps its (negative) distance too.
  scenario.generator.At(4).Set(At({2024, 2, 27, 6, 0, 0}).Get<WaitParams>());
  // The first Wait now stands at 28 February 06:00, as the previous shift left it, so the other
  // lies 24 hours before it and must land 24 hours before the new value.
  ShiftDateTimeWaits(scenario.generator, {2024, 1, 1, 0, 0, 30});
  EXPECT_EQ(ValueOf(scenario.generator.At(4)), (DateTime{2023, 12, 31, 0, 0, 30}));
}

TEST_F(ShiftTest, OnlyTheFirstWait) {
  ScenarioPart& g = scenario.generator;
  // The time-of-day Wait moves up to index 4, where it must stay unchanged although a
  // date-and-time Wait stood there before.
  g.Remove(4);
  const auto before = Snapshot(g);
  const ShiftResult r = ShiftDateTimeWaits(g, {2030, 6, 15, 1, 2, 3});
  EXPECT_EQ(r.shifted, std::vector<int32_t>{1});
  EXPECT_EQ(ValueOf(g.At(1)), (DateTime{2030, 6, 15, 1, 2, 3}));
  ExpectUnchanged(g, before, {1});
}

// The first Wait's fields out of range: reported, and no line of either part changes.
TEST_F(ShiftTest, InvalidFirstWait) {
  // Each row has a single field out of range, so a missing check on any one of these limits shows
  // by itself.
  const std::vector<DateTime> bad = {{1899, 12, 31, 8, 0, 0}, {2025, 13, 1, 8, 0, 0}, {2025, 0, 1, 8, 0, 0},
                                     {2025, 10, 0, 8, 0, 0},  {2025, 10, 32, 8, 0, 0}, {2025, 10, 1, 24, 0, 0},
                                     {2025, 10, 1, 8, 60, 0}, {2025, 10, 1, 8, 0, -1}};
  for (const DateTime& t : bad) {
    SCOPED_TRACE(FormatShiftDateTime(t));
    scenario.generator.At(1).Set(At(t).Get<WaitParams>());
    const auto before = Snapshot(scenario.generator);
    EXPECT_EQ(ShiftDateTimeWaits(scenario.generator, {2026, 1, 1, 0, 0, 0}).status, ShiftStatus::InvalidFirstWait);
    ExpectUnchanged(scenario.generator, before);

    sink.Clear();
    CShiftDateTime dlg{kClock};
    EXPECT_FALSE(dlg.Open(scenario, true, &sink));
    ASSERT_EQ(sink.all.size(), 1u);
    EXPECT_EQ(sink.all[0].icon, MessageIcon::Error);
    EXPECT_NE(sink.all[0].text.find("line 2"), std::string::npos) << sink.all[0].text;
    EXPECT_EQ(dlg.MarkedLine(), 1);
    EXPECT_EQ(dlg.Shift().status, ShiftStatus::NoDateTimeWait) << "the dialog did not open";
    ExpectUnchanged(scenario.generator, before);
    EXPECT_FALSE(scenario.bGeneratorModified);
  }
  // A day past its month's end is a calendar date: it carries.
  scenario.generator.At(1).Set(At({2025, 4, 31, 8, 0, 0}).Get<WaitParams>());
  // 31 April becomes 1 May, so only a day outside 1 to 31 makes the Wait invalid.
  EXPECT_EQ(WaitDateTime(scenario.generator.At(1)), (DateTime{2025, 5, 1, 8, 0, 0}));
}

TEST_F(ShiftTest, DialogOpensShiftsAndCancels) {
  CShiftDateTime dlg{kClock};
  ASSERT_TRUE(dlg.Open(scenario, true, &sink));
  EXPECT_EQ(dlg.MarkedLine(), 1);
  EXPECT_EQ(dlg.FirstText(), "10/01/2025 08:00:00");
  EXPECT_EQ(dlg.date.year, 2026) << "pickers start at the local date and time";
  EXPECT_EQ(dlg.date.month, 12);
  EXPECT_EQ(dlg.date.day, 15);
  // 10:20:30 is 37230 seconds. The UTC hour of the clock is 9, so a picker filled from UTC would
  // fail here.
  EXPECT_EQ(dlg.time.Seconds(), 10 * 3600 + 20 * 60 + 30);
  const auto before = Snapshot(scenario.generator);
  dlg.Cancel();
  EXPECT_EQ(dlg.GetState(), CShiftDateTime::State::Cancelled);
  ExpectUnchanged(scenario.generator, before);
  EXPECT_FALSE(scenario.bGeneratorModified);

  // The cancelled dialog is opened again, now on the answering part, so its earlier state must not
  // carry over. Only that part's modified flag may be set afterwards.
  ASSERT_TRUE(dlg.Open(scenario, false, &sink));
  ASSERT_TRUE(dlg.date.Set(2025, 12, 31));
  ASSERT_TRUE(dlg.time.Set(23, 0, 0));
  const ShiftResult r = dlg.Shift();
  EXPECT_EQ(r.shifted, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(ValueOf(scenario.answering.At(1)), (DateTime{2026, 1, 3, 11, 30, 0}));
  EXPECT_TRUE(scenario.bAnsweringModified);
  EXPECT_FALSE(scenario.bGeneratorModified);
  ExpectUnchanged(scenario.generator, before);
  EXPECT_TRUE(sink.all.empty());

  // The Edit command follows the part's date-and-time Waits.
  PartEditor ed{scenario, true};
  EditContext ctx;
  EXPECT_TRUE(ed.IsEnabled(ID_EDIT_SHIFT_DATE_TIME, ctx, {}));
  // With no lines left the command is disabled and the dialog refuses to open, but silently,
  // unlike for an invalid first Wait.
  scenario.generator.Clear();
  EXPECT_FALSE(ed.IsEnabled(ID_EDIT_SHIFT_DATE_TIME, ctx, {}));
  EXPECT_FALSE(dlg.Open(scenario, true, &sink));
  EXPECT_TRUE(sink.all.empty()) << "nothing to report without a date-and-time Wait";
}

}  // namespace
}  // namespace orc::editor
