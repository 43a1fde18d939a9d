// Breakpoints, Run to Here and Find on the real main window: breakpoints set with F9 and
// the margin, drawn, told to accessibility tools, moved by edits and never saved; a run
// against packetron-sim over TCP that holds at a breakpoint and at Run to Here's line; the
// find bar in both panes.
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>

#include "diag/time_reference.h"
#include "execution/trace.h"
#include "link/packetron_messages.h"
#include "link/packetron_rpc_link.h"
#include "link/packetron_session.h"
#include "tests/link/link_test_support.h"
#include "tests/ui/ui_fixture.h"
#include "ui/find_bar.h"
#include "ui/results_view.h"
#include "ui/scenario_view.h"

namespace orc::ui::test {
namespace {

using namespace orc::scenario;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Caret(QAbstractItemView* view, int row) {
  view->setFocus();
  view->selectionModel()->setCurrentIndex(view->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

void Key(MainFrame* frame, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::keyClick(frame->windowHandle(), k, mods);
  QCoreApplication::processEvents();
}

// Red dominant pixels in the margin band where the breakpoint is drawn.
int RedInMargin(ScenarioView* view, int row) {
  const QImage image = RenderRow(view, row);
  int red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 14; x < 32 && x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 80 && c.blue() < 80) ++red;
    }
  return red;
}

using DebugFrameTest = FrameTest;

TEST_F(DebugFrameTest, BreakpointsAreToggledDrawnToldMovedWithTheirLinesAndNeverSaved) {
  Scenario sc;
  for (int code : {G_STOP_ALL_CONNECTIONS, G_COMMENT, G_STOP_SNIFFER, G_STOP_ALL_CONNECTIONS})
    sc.generator.Insert(sc.generator.LineCount(), MakeLine(code, true), nullptr);
  const std::string path = (dir_ / "marks.scn").string();
  ASSERT_EQ(SaveScenarioFile(path, sc).status, FileStatus::Ok);
  const std::string bytes = Slurp(path);
  ASSERT_TRUE(frame_->Documents().OpenPath(path));
  ScenarioView* view = Window(0, true)->Lines();
  ScenarioPart& part = *view->Model()->Part();

  // F9 on the caret line, on and off; a comment or the end-of-list line takes none.
  Caret(view, 2);
  EXPECT_TRUE(Enabled(ID_CMD_TOGGLE_BREAKPOINT));
  Key(frame_.get(), Qt::Key_F9);
  EXPECT_TRUE(part.Breakpoint(2));
  EXPECT_GT(RedInMargin(view, 2), 10);
  EXPECT_EQ(RedInMargin(view, 3), 0);
  EXPECT_EQ(view->model()->index(2, 0).data(Qt::AccessibleTextRole).toString(), "Breakpoint: STOP SNIFFER");
  EXPECT_EQ(view->model()->index(2, 0).data(Qt::DisplayRole).toString(), "STOP SNIFFER");
  for (int row : {1, 4}) {
    Caret(view, row);
    EXPECT_FALSE(Enabled(ID_CMD_TOGGLE_BREAKPOINT)) << row;
    Key(frame_.get(), Qt::Key_F9);
    EXPECT_FALSE(part.Breakpoint(static_cast<size_t>(row))) << row;
  }

  // A click in the margin toggles and leaves the caret and selection where they were.
  Caret(view, 3);
  const QRect first = view->visualRect(view->model()->index(0, 0));
  const QPoint margin(20, first.center().y());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, margin);
  EXPECT_TRUE(part.Breakpoint(0));
  EXPECT_EQ(view->currentIndex().row(), 3);
  EXPECT_EQ(view->SelectedRows(), (editor::Selection{3}));
  {
    ModalAnswer none([](QWidget* modal) {
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    // Two clicks, and no Modify dialog for the double click.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, margin);
    EXPECT_TRUE(part.Breakpoint(0));
    EXPECT_EQ(none.Seen(), 0);
  }
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, margin);
  EXPECT_FALSE(part.Breakpoint(0));
  Caret(view, 3);
  Key(frame_.get(), Qt::Key_F9);

  // A copy pasted before the first line moves every line, and its breakpoint, down one.
  Caret(view, 0);
  Key(frame_.get(), Qt::Key_C, Qt::ControlModifier);
  Key(frame_.get(), Qt::Key_B, Qt::ControlModifier);
  ASSERT_EQ(part.LineCount(), 5u);
  std::vector<size_t> marked;
  for (size_t i = 0; i < part.Size(); ++i)
    if (part.Breakpoint(i)) marked.push_back(i);
  EXPECT_EQ(marked, (std::vector<size_t>{3, 4}));
  EXPECT_GT(RedInMargin(view, 3), 10);

  // Saved: the file holds the lines only, as a copy of them without breakpoints saves them.
  Key(frame_.get(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(WaitUntil([&] { return Slurp(path) != bytes; }));
  Scenario plain = frame_->Set().At(0).data;
  for (size_t i = 0; i < plain.generator.Size(); ++i) plain.generator.SetBreakpoint(i, false);
  const std::string copy = (dir_ / "plain.scn").string();
  ASSERT_EQ(SaveScenarioFile(copy, plain).status, FileStatus::Ok);
  EXPECT_EQ(Slurp(path), Slurp(copy));
  EXPECT_TRUE(part.Breakpoint(3));  // saving keeps them in the open scenario
}

TEST_F(DebugFrameTest, FindIsIncrementalGoesRoundAndClosesWithEscapeInBothPanes) {
  Scenario sc;
  for (int code : {G_STOP_ALL_CONNECTIONS, G_STOP_SNIFFER, G_COMMENT, G_STOP_ALL_CONNECTIONS, G_STOP_SNIFFER})
    sc.generator.Insert(sc.generator.LineCount(), MakeLine(code, true), nullptr);
  const std::string path = (dir_ / "find.scn").string();
  ASSERT_EQ(SaveScenarioFile(path, sc).status, FileStatus::Ok);
  ASSERT_TRUE(frame_->Documents().OpenPath(path));
  PartWindow* window = Window(0, true);
  ScenarioView* view = window->Lines();
  FindBar* bar = window->Finder();
  ASSERT_FALSE(bar->isVisible());

  Caret(view, 0);
  Key(frame_.get(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->Target(), view);
  EXPECT_TRUE(bar->Field()->hasFocus());
  const auto at = [&] { return std::make_pair(view->currentIndex().row(), view->SelectedRows()); };
  const auto row = [](int r) { return std::make_pair(r, editor::Selection{r}); };

  // Typed letter by letter, lower case: the first row from the caret that holds the text.
  QTest::keyClicks(bar->Field(), "s");
  EXPECT_EQ(at(), row(0));
  QTest::keyClicks(bar->Field(), "ni");
  EXPECT_EQ(at(), row(1));
  QTest::keyClicks(bar->Field(), "ffer");
  EXPECT_EQ(at(), row(1));  // still holds it: it stays
  struct Step {
    Qt::KeyboardModifiers mods;
    int row;
    bool round;
  } steps[] = {{Qt::NoModifier, 4, false}, {Qt::NoModifier, 1, true}, {Qt::ShiftModifier, 4, true},
               {Qt::ShiftModifier, 1, false}};
  for (const Step& s : steps) {
    QTest::keyClick(bar->Field(), Qt::Key_Return, s.mods);
    EXPECT_EQ(at(), row(s.row)) << s.row;
    EXPECT_EQ(bar->Status()->text().startsWith("Passed"), s.round) << s.row << bar->Status()->text().toStdString();
  }
  // The end-of-list line is never found; with Match case the lower-case text is nowhere.
  bar->Field()->clear();
  QTest::keyClicks(bar->Field(), "double click");
  EXPECT_EQ(bar->Status()->text(), "Not found");
  EXPECT_EQ(at(), row(1));
  bar->Field()->setText("all");
  bar->findChild<QCheckBox*>("findMatchCase")->setChecked(true);
  EXPECT_EQ(bar->Status()->text(), "Not found");
  bar->findChild<QCheckBox*>("findMatchCase")->setChecked(false);
  EXPECT_EQ(at(), row(3));

  QTest::keyClick(bar->Field(), Qt::Key_Escape);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_TRUE(view->hasFocus());
  // F3 stays Stop: it opens nothing and finds nothing.
  Key(frame_.get(), Qt::Key_F3);
  EXPECT_FALSE(bar->isVisible());

  // The results view: the bar searches the pane last used.
  execution::TraceList& trace = window->OwnTrace();
  for (const char* text : {"-- Starting scenario execution", "STOP SNIFFER: Command successful",
                           "STOP ALL CONNECTIONS: Command successful", "STOP SNIFFER: Command successful"}) {
    link::CommandResult r{};
    link::FillResult(r, "0", "");
    trace.Append(execution::MakeTraceLine(execution::SystemTime{}, r, text));
  }
  window->Results()->Sync();
  QListView* results = window->Results()->List();
  Caret(results, 0);
  ASSERT_TRUE(window->ResultsActive());
  Key(frame_.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(bar->Target(), results);
  EXPECT_EQ(bar->Field()->selectedText(), "all");  // the last text, ready to be typed over
  QTest::keyClicks(bar->Field(), "Sniffer");
  EXPECT_EQ(results->currentIndex().row(), 1);
  QTest::keyClick(bar->Field(), Qt::Key_Return);
  EXPECT_EQ(results->currentIndex().row(), 3);
  EXPECT_TRUE(results->selectionModel()->isRowSelected(3, {}));
  // Drawn as found: the list takes no selection of its own, so nothing else shows it.
  const QColor highlight = results->palette().color(QPalette::Active, QPalette::Highlight);
  for (int r : {2, 3}) {
    const QImage drawn = RenderRow(results, r);
    EXPECT_EQ(drawn.pixelColor(2, drawn.height() / 2) == highlight, r == 3) << r;
  }
  QTest::keyClick(bar->Field(), Qt::Key_Escape);
  EXPECT_TRUE(results->hasFocus());
}

// Runs from the window against packetron-sim over TCP.
class DebugRunTest : public linktest::LinkEnvTest {
 protected:
  void StartFrame() {
    uint16_t port = 0;
    StartSim("[rpc]\n", &port);
    PutUserSettings("\"OrchelonDebugLevel\"=dword:00000000");
    settings::SetUseLocalTime(false);
    rpc_.SetPort(port);
    rpc_.SetNetworkAddress(link::kLocalAddress);
    session_ = std::make_unique<link::PacketronSession>(rpc_);
    RunSetup setup;
    setup.session = session_.get();
    setup.port = port;
    frame_ = std::make_unique<MainFrame>(false, setup);
    frame_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
  }
  void TearDown() override {
    frame_.reset();
    session_.reset();
    settings::SetUseLocalTime(true);
    LinkEnvTest::TearDown();
  }
  PartWindow* Window(bool generator) { return frame_->WindowOf(&frame_->Set().At(0), generator); }
  std::string Title(bool generator) { return Window(generator)->windowTitle().toStdString(); }
  std::vector<std::string> Rows(bool generator) {
    std::vector<std::string> rows;
    ResultsModel* m = Window(generator)->Results()->Model();
    for (int r = 0; r < m->rowCount(); ++r) {
      const QString text = m->index(r, 0).data(ResultsModel::TextRole).toString();
      rows.push_back(text.toStdString());
    }
    return rows;
  }
  // The generator holds before `line` as a step-by-step run does, `rows` entries traced.
  bool HoldsAt(int line, size_t rows) {
    return WaitUntil([&] {
      return frame_->Runs().RunStateNow() == execution::RS_STEP &&
             Title(true).find("[Press key F11 to go to next step]") != std::string::npos &&
             Window(true)->Lines()->MarkerRow() == line && Rows(true).size() == rows;
    }, 20000);
  }

  link::RpcPacketronLink rpc_;
  std::unique_ptr<link::PacketronSession> session_;
  std::unique_ptr<MainFrame> frame_;
};

TEST_F(DebugRunTest, ARunHoldsAtABreakpointAndRunToHereHoldsAtTheCaretLine) {
  StartFrame();
  Scenario sc;
  for (int code : {G_STOP_ALL_CONNECTIONS, G_STOP_SNIFFER, G_STOP_ALL_CONNECTIONS, G_COMMENT, G_STOP_SNIFFER})
    sc.generator.Insert(sc.generator.LineCount(), MakeLine(code, true), nullptr);
  sc.answering.Insert(0, MakeLine(A_STOP_RECEIVER, false), nullptr);
  const std::string path = (dir_ / "debug.scn").string();
  ASSERT_EQ(SaveScenarioFile(path, sc).status, FileStatus::Ok);
  ASSERT_TRUE(frame_->Documents().OpenPath(path));
  ScenarioView* gen = Window(true)->Lines();
  // Set in edit mode, kept into exec mode.
  Caret(gen, 1);
  Key(frame_.get(), Qt::Key_F9);
  ASSERT_TRUE(frame_->Windows().EnterExecMode());
  frame_->Mdi()->setActiveSubWindow(Window(true));
  // Edit mode offers no Run to Here; exec mode does, on a line.
  Caret(gen, 2);
  frame_->UpdateCommands();
  EXPECT_TRUE(frame_->Action(ID_CMD_RUN_TO_HERE)->isEnabled());

  Key(frame_.get(), Qt::Key_F5);
  ASSERT_TRUE(HoldsAt(1, 2)) << Title(true) << " " << Rows(true).size();
  EXPECT_TRUE(Window(true)->Lines()->MarkerOk());
  // F11 runs the line held at; the part holds before the next one.
  Key(frame_.get(), Qt::Key_F11);
  ASSERT_TRUE(HoldsAt(2, 3));
  // Run to Here on the comment: the part holds before the command after it.
  Caret(gen, 3);
  frame_->UpdateCommands();
  ASSERT_TRUE(frame_->Action(ID_CMD_RUN_TO_HERE)->isEnabled());
  Key(frame_.get(), Qt::Key_F10, Qt::ControlModifier);
  ASSERT_TRUE(HoldsAt(4, 4));
  // F5 goes on to the end.
  Key(frame_.get(), Qt::Key_F5);
  ASSERT_TRUE(WaitUntil([&] { return frame_->Runs().RunStateNow() == execution::RS_IDLE; }, 20000));
  ASSERT_TRUE(WaitUntil([&] { return Rows(true).size() == 6; }));
  EXPECT_EQ(Rows(true), (std::vector<std::string>{"-- Starting scenario execution",
                                                  "STOP ALL CONNECTIONS: Command successful",
                                                  "STOP SNIFFER: Command successful",
                                                  "STOP ALL CONNECTIONS: Command successful",
                                                  "STOP SNIFFER: Command successful",
                                                  "-- The scenario for the IP Generator Part is stopped"}));
  EXPECT_EQ(Title(true), "debug.scn - IP Generator Part [Finished]");

  // From idle, Run to Here starts the run and holds at the caret line; Stop (F3) ends it.
  // The breakpoint is taken away first, in exec mode.
  Caret(gen, 1);
  Key(frame_.get(), Qt::Key_F9);
  EXPECT_FALSE(gen->Model()->Part()->Breakpoint(1));
  Caret(gen, 2);
  Key(frame_.get(), Qt::Key_F10, Qt::ControlModifier);
  ASSERT_TRUE(HoldsAt(2, 3));
  Key(frame_.get(), Qt::Key_F3);
  ASSERT_TRUE(WaitUntil([&] { return frame_->Runs().RunStateNow() == execution::RS_IDLE; }, 20000));
}

}  // namespace
}  // namespace orc::ui::test
