#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <cstring>

#include "modal_driver.h"
#include "tests/editor/editor_test_util.h"
#include "ui/dialogs/message_box_sink.h"
#include "ui/options/shift_date_time_dialog.h"

namespace orc::ui {
namespace {

using editor::DateTime;
using test::ModalDriver;
using test::ReadBox;
using test::SeenBox;
using editor::test::Wait;

const editor::FixedClock kClock({2026, 12, 15, 10, 20, 30}, {2026, 12, 15, 9, 20, 30});

// A duration Wait, two date-and-time Waits around a period Wait and a comment, a time-of-day
// Wait; the answering part holds date-and-time Waits too.
void Fill(scenario::Scenario& s, DateTime first = {2025, 10, 1, 8, 0, 0}) {
  using namespace scenario;
  ScenarioPart& g = s.generator;
  g.AppendLoaded(Wait(true, WAIT_DURATION, {0, 0, 0, 1, 2, 3}));
  g.AppendLoaded(Wait(true, WAIT_DATE_TIME, first));
  g.AppendLoaded(Wait(true, WAIT_DAYS_TIME, {2025, 10, 2, 4, 5, 6}));
  g.AppendLoaded(MakeLine(G_COMMENT, true));
  g.AppendLoaded(Wait(true, WAIT_DATE_TIME, {2025, 10, 3, 20, 30, 0}));
  g.AppendLoaded(Wait(true, WAIT_TIME_OF_DAY, {2025, 10, 9, 23, 59, 59}));
  g.FinishLoading();
  s.answering.AppendLoaded(Wait(false, WAIT_DATE_TIME, {2025, 10, 1, 8, 0, 0}));
  s.answering.FinishLoading();
}

bool SameLines(const scenario::ScenarioPart& a, const scenario::ScenarioPart& b) {
  if (a.Size() != b.Size()) return false;
  for (size_t i = 0; i < a.Size(); ++i) {
    if (std::memcmp(&a.At(i), &b.At(i), sizeof(scenario::CommandLine)) != 0) return false;
  }
  return true;
}

struct Markers : ShiftMarkers {
  void MarkLine(int32_t line) override { events.push_back(line); }
  void ClearMarker() override { events.push_back(-1); }
  std::vector<int32_t> events;  // -1: cleared
};

class ShiftDialogTest : public ::testing::Test {
 protected:
  MessageBoxSink sink{nullptr};
  Markers markers;
};

// The dialog shows the first value and the clock's date and time; Shift moves the Waits
// exactly as the window-free shift does, with the first Wait then every moved one marked.
TEST_F(ShiftDialogTest, ShiftMovesTheWaitsAsTheModelDoes) {
  scenario::Scenario scn, expected;
  Fill(scn);
  Fill(expected);
  editor::ShiftDateTimeWaits(expected.generator, {2025, 12, 31, 23, 0, 0});

  std::vector<int32_t> markedWhileOpen;
  ModalDriver driver({[&](QWidget* d) {
    markedWhileOpen = markers.events;
    EXPECT_EQ(d->windowTitle().toStdString(), editor::kShiftTitle);
    EXPECT_EQ(d->findChild<QLabel*>("firstValue")->text(), "10/01/2025 08:00:00");
    auto* date = d->findChild<QDateEdit*>("date");
    auto* time = d->findChild<QTimeEdit*>("time");
    EXPECT_EQ(date->date(), QDate(2026, 12, 15));
    EXPECT_EQ(time->time(), QTime(10, 20, 30));
    EXPECT_EQ(time->displayFormat(), "HH:mm:ss");
    EXPECT_TRUE(date->hasFocus());
    date->setDate(QDate(2025, 12, 31));
    time->setTime(QTime(23, 0, 0));
    QTest::keyClick(time, Qt::Key_Return);  // Shift is the default button
    return true;
  }});
  EXPECT_TRUE(RunShiftDateTimeDialog(nullptr, scn, true, sink, &markers, kClock));
  EXPECT_TRUE(driver.AllDone());
  EXPECT_EQ(markedWhileOpen, (std::vector<int32_t>{1}));
  EXPECT_EQ(markers.events, (std::vector<int32_t>{1, 1, 4, -1}));
  EXPECT_TRUE(SameLines(scn.generator, expected.generator));
  EXPECT_TRUE(SameLines(scn.answering, expected.answering));
  const scenario::WaitParams moved = scn.generator.At(4).Get<scenario::WaitParams>();
  EXPECT_EQ((DateTime{moved.nYear, moved.nMonth, moved.nDay, moved.nHour, moved.nMinute, moved.nSecond}),
            (DateTime{2026, 1, 3, 11, 30, 0}));
  EXPECT_TRUE(scn.bGeneratorModified);
  EXPECT_FALSE(scn.bAnsweringModified);
}

// Cancel (Escape) changes nothing and clears the marker; the answering part is reached too.
TEST_F(ShiftDialogTest, CancelChangesNothing) {
  scenario::Scenario scn, before;
  Fill(scn);
  Fill(before);
  ModalDriver driver({[&](QWidget* d) {
    d->findChild<QDateEdit*>("date")->setDate(QDate(2030, 1, 1));
    QTest::keyClick(d, Qt::Key_Escape);
    return true;
  }});
  EXPECT_FALSE(RunShiftDateTimeDialog(nullptr, scn, false, sink, &markers, kClock));
  EXPECT_TRUE(driver.AllDone());
  EXPECT_EQ(markers.events, (std::vector<int32_t>{0, -1}));
  EXPECT_TRUE(SameLines(scn.generator, before.generator));
  EXPECT_TRUE(SameLines(scn.answering, before.answering));
  EXPECT_FALSE(scn.bAnsweringModified);
}

// A first Wait that is not a date and time: the model's error in a message box, no dialog,
// no line changed; the marker shows the line while the message is up and is cleared after.
TEST_F(ShiftDialogTest, InvalidFirstWaitIsReported) {
  scenario::Scenario scn, before;
  Fill(scn, {2025, 13, 1, 8, 0, 0});
  Fill(before, {2025, 13, 1, 8, 0, 0});
  SeenBox seen;
  std::vector<int32_t> markedDuringBox;
  auto read = ReadBox(seen);
  ModalDriver driver({[&](QWidget* modal) {
    markedDuringBox = markers.events;
    return read(modal);
  }});
  EXPECT_FALSE(RunShiftDateTimeDialog(nullptr, scn, true, sink, &markers, kClock));
  EXPECT_TRUE(driver.AllDone());
  EXPECT_EQ(seen.text, editor::InvalidFirstWaitMessage(1, before.generator.At(1)).text);
  EXPECT_EQ(seen.caption, kAppCaption);
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(markedDuringBox, (std::vector<int32_t>{1}));
  EXPECT_EQ(markers.events, (std::vector<int32_t>{1, -1}));
  EXPECT_TRUE(SameLines(scn.generator, before.generator));
  EXPECT_FALSE(scn.bGeneratorModified);
}

// A part without a date-and-time Wait opens nothing.
TEST_F(ShiftDialogTest, NothingToShiftShowsNothing) {
  scenario::Scenario scn;
  bool anyModal = false;
  ModalDriver driver({[&](QWidget*) { return anyModal = true; }});
  EXPECT_FALSE(RunShiftDateTimeDialog(nullptr, scn, true, sink, &markers, kClock));
  QTest::qWait(60);
  EXPECT_FALSE(anyModal);
  EXPECT_TRUE(markers.events.empty());
}

}  // namespace
}  // namespace orc::ui
