// The two panes of a part window as drawn: piece positions and colours of scenario rows,
// the marker, the end-of-list row in a selection; trace rows with their time stamps and
// colours, appended in batches.
#include <QImage>
#include <QContextMenuEvent>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>

#include "execution/clock.h"
#include "tests/ui/ui_fixture.h"
#include "ui/results_view.h"
#include "ui/scenario_view.h"

namespace orc::ui::test {
namespace {

// The leftmost column at which a pixel of `colour` appears in the row image; -1 if none.
int FirstColumnOf(const QImage& row, const QColor& colour, int from = 0) {
  for (int x = from; x < row.width(); ++x) {
    for (int y = 0; y < row.height(); ++y) {
      if (row.pixelColor(x, y) == colour) return x;
    }
  }
  return -1;
}

bool Has(const QImage& row, const QColor& colour, int from = 0) { return FirstColumnOf(row, colour, from) >= 0; }

const QColor kNavy(0, 0, 128);
const QColor kGreen(0, 192, 0);
const QColor kRed(255, 0, 0);
const QColor kOrange(255, 128, 64);

TEST_F(FrameTest, ScenarioRowsDrawTheirPiecesAtTheirPlacesAndColours) {
  scenario::Scenario sc;
  scenario::CommandLine stop = scenario::MakeLine(scenario::G_STOP_ALL_CONNECTIONS, true);
  std::snprintf(stop.szComment, sizeof stop.szComment, "%s", "note");
  sc.generator.Insert(0, stop, nullptr);
  stop.nIndent = 2;
  sc.generator.Insert(1, stop, nullptr);
  scenario::CommandLine comment = scenario::MakeLine(scenario::G_COMMENT, true);
  std::snprintf(comment.szComment, sizeof comment.szComment, "%s", "only a comment");
  sc.generator.Insert(2, comment, nullptr);
  const std::string path = (dir_ / "rows.scn").string();
  ASSERT_EQ(scenario::SaveScenarioFile(path, sc).status, scenario::FileStatus::Ok);
  ASSERT_TRUE(frame_->Documents().OpenPath(path));
  PartWindow* window = Window(0, true);
  window->showMaximized();
  ScenarioView* view = window->Lines();
  ASSERT_EQ(view->model()->rowCount(), 4);
  // What a screen reader reads is what is drawn.
  EXPECT_EQ(view->model()->index(0, 0).data().toString().toStdString(), "STOP ALL CONNECTIONS-- note");
  EXPECT_EQ(view->model()->index(3, 0).data().toString().toStdString(), std::string("-- ") + scenario::kPromptPartWithLines);

  // Label in navy from x = 50, the comment in green after it; indent 2 starts at 130.
  QImage row0 = RenderRow(view, 0);
  EXPECT_EQ(FirstColumnOf(row0, kNavy), -1 == FirstColumnOf(row0, kNavy) ? -2 : FirstColumnOf(row0, kNavy));
  const int label0 = FirstColumnOf(row0, kNavy);
  EXPECT_GE(label0, 50);
  EXPECT_LE(label0, 52);
  EXPECT_GT(FirstColumnOf(row0, kGreen), label0 + 50);
  const int label1 = FirstColumnOf(RenderRow(view, 1), kNavy);
  EXPECT_EQ(label1 - label0, 80);
  // A comment line: green only.
  QImage row2 = RenderRow(view, 2);
  EXPECT_FALSE(Has(row2, kNavy));
  EXPECT_GE(FirstColumnOf(row2, kGreen), 50);

  // The marker: a failed line gets the red band from x = 50 and the red triangle at the left.
  view->SetMarker(1, false);
  QImage marked = RenderRow(view, 1);
  EXPECT_EQ(marked.pixelColor(60, marked.height() / 2), kRed);
  EXPECT_EQ(marked.pixelColor(45, marked.height() / 2), QColor(Qt::white));
  EXPECT_EQ(marked.pixelColor(4, 8), kRed);
  EXPECT_FALSE(Has(marked, kNavy));  // its text is white
  view->SetMarker(1, true);
  marked = RenderRow(view, 1);
  EXPECT_EQ(marked.pixelColor(4, 8), kGreen);
  view->ClearMarker();

  // Selection: the end-of-list row is dropped from a selection of command lines.
  view->selectionModel()->select(QItemSelection(view->model()->index(1, 0), view->model()->index(3, 0)),
                                 QItemSelectionModel::Select);
  EXPECT_TRUE(view->selectionModel()->isSelected(view->model()->index(2, 0)));
  EXPECT_FALSE(view->selectionModel()->isSelected(view->model()->index(3, 0)));
  // A selected row without marker: highlight and white text.
  QImage selected = RenderRow(view, 1);
  EXPECT_FALSE(Has(selected, kNavy));
  EXPECT_EQ(selected.pixelColor(20, selected.height() / 2), view->palette().color(QPalette::Active, QPalette::Highlight));
}

TEST_F(FrameTest, TraceRowsShowTheirStampsAndColoursAndFollowTheLastEntry) {
  frame_->Documents().NewScenario();
  PartWindow* window = Window(0, true);
  window->showMaximized();
  ResultsView* results = window->Results();
  execution::TraceList& trace = window->OwnTrace();
  execution::TraceLine entry{};
  entry.time = {2010, 12, 5, 31, 10, 0, 0, 7};
  const auto add = [&](const char* text, bool error, bool warning) {
    std::snprintf(entry.text, sizeof entry.text, "%s", text);
    entry.error = error ? 1 : 0;
    entry.warning = warning ? 1 : 0;
    trace.Append(entry);
  };
  add("STOP ALL CONNECTIONS : Command successful", false, false);
  add("STOP SNIFFER : no capture runs", false, true);
  add("SET CONNECTION : refused", true, false);
  // Appends reach the view together, when it looks.
  EXPECT_EQ(results->Model()->rowCount(), 0);
  results->Sync();
  ASSERT_EQ(results->Model()->rowCount(), 3);
  EXPECT_EQ(results->List()->currentIndex().row(), 2);

  results->Model()->SetLocalTime(false);
  EXPECT_EQ(results->Model()->index(1, 0).data().toString().toStdString(),
            "12/31/2010 10:00:00.007 (UTC) STOP SNIFFER : no capture runs");
  results->Model()->SetLocalTime(true);
  EXPECT_TRUE(results->Model()->index(1, 0).data().toString().contains(" (LOC) STOP SNIFFER"));

  const QImage plain = RenderRow(results->List(), 0);
  const QImage warning = RenderRow(results->List(), 1);
  const QImage error = RenderRow(results->List(), 2);
  EXPECT_TRUE(Has(plain, QColor(Qt::black)));
  EXPECT_FALSE(Has(plain, kRed));
  EXPECT_TRUE(Has(warning, kOrange));
  EXPECT_FALSE(Has(warning, QColor(Qt::black)));
  EXPECT_TRUE(Has(error, kRed));
  EXPECT_FALSE(Has(error, QColor(Qt::black)));

  // The activity bar climbs every 50 ms and drops back to 0 when stopped.
  results->StartAnimation();
  ASSERT_TRUE(WaitUntil([&] { return results->Progress()->value() >= 3; }));
  results->StopAnimation();
  EXPECT_EQ(results->Progress()->value(), 0);

  // A right-click on a row opens the Trace popup; with nothing to act on every item but
  // the options is grayed. An empty list opens none.
  const auto right_click = [&] {
    std::string seen = "none";
    QTimer::singleShot(200, [&] {
      if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        seen = popup->objectName().toStdString() + ":";
        for (QAction* item : popup->actions()) {
          if (!item->isSeparator()) seen += item->isEnabled() ? '1' : '0';
        }
        popup->close();
      }
    });
    const QPoint at = results->List()->visualRect(results->Model()->index(0, 0)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, results->List()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(results->List()->viewport(), &click);
    QTest::qWait(300);
    return seen;
  };
  EXPECT_EQ(right_click(), "tracePopup:0000001");

  trace.Clear();
  results->Cleared();
  EXPECT_EQ(results->Model()->rowCount(), 0);
  EXPECT_EQ(right_click(), "none");
}

}  // namespace
}  // namespace orc::ui::test
