// The Problems pane on the real main window: Command > Check Scenario lists what
// `orchelon-cli check` prints for the same file, row for row; a double click selects the
// finding's line in its part window; closing the scenario takes its findings away.
#include <QDockWidget>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiArea>
#include <QMenu>
#include <QProcess>
#include <QTreeView>

#include "editor/scenario_check.h"
#include "tests/ui/ui_fixture.h"
#include "ui/problems_pane.h"
#include "ui/scenario_view.h"

namespace orc::ui::test {
namespace {

using namespace orc::scenario;

struct Row {
  std::string severity, part;
  int line = 0;
  std::string text;
  bool operator==(const Row&) const = default;
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.severity << "|" << r.part << "|" << r.line << "|" << r.text; }

// What `orchelon-cli check --format json` says of `path`, in the pane's words.
std::vector<Row> CliFindings(const std::string& path) {
  QProcess cli;
  cli.start(ORC_CLI_PATH, {"check", "--format", "json", QString::fromStdString(path)});
  EXPECT_TRUE(cli.waitForFinished(60000));
  EXPECT_EQ(cli.exitCode(), 1) << "errors found";
  std::vector<Row> rows;
  for (const QByteArray& line : cli.readAllStandardOutput().split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    rows.push_back({o["severity"].toString() == "error" ? "Error" : "Warning",
                    o["part"].toString() == "generator" ? "IP Generator Part" : "IP Answering Part",
                    o["part_line"].toInt(), o["message"].toString().toStdString()});
  }
  return rows;
}

std::vector<Row> PaneRows(ProblemsPane& pane) {
  std::vector<Row> rows;
  const ProblemsModel& m = *pane.Model();
  for (int r = 0; r < m.rowCount(); ++r) {
    const auto cell = [&](int c) { return m.index(r, c).data(); };
    rows.push_back({cell(ProblemsModel::kSeverity).toString().toStdString(),
                    cell(ProblemsModel::kPart).toString().toStdString(), cell(ProblemsModel::kLine).toInt(),
                    cell(ProblemsModel::kText).toString().toStdString()});
  }
  return rows;
}

CommandLine PastWait(bool generator) {
  CommandLine line = MakeLine(generator ? G_WAIT : A_WAIT, generator);
  WaitParams p = line.Get<WaitParams>();
  p.nWaitKind = WAIT_DATE_TIME;
  p.nYear = 2001;
  p.nMonth = 2;
  p.nDay = 3;
  line.Set(p);
  return line;
}

TEST_F(FrameTest, CheckScenarioListsTheCommandLinesFindingsAndOpensTheirLines) {
  Scenario sc;
  sc.generator.Insert(0, MakeLine(G_STOP_ALL_CONNECTIONS, true), nullptr);
  sc.generator.Insert(1, MakeLine(G_END_REPEAT, true), nullptr);  // no Repeat before it
  sc.generator.Insert(2, PastWait(true), nullptr);
  sc.answering.Insert(0, MakeLine(A_STOP_SNIFFER, false), nullptr);
  sc.answering.Insert(1, MakeLine(A_STOP_SNIFFER, false), nullptr);
  CommandLine repeat = MakeLine(A_REPEAT, false);  // never closed
  RepeatParams count{};
  count.nCount = 2;
  repeat.Set(count);
  sc.answering.Insert(2, repeat, nullptr);
  const std::string path = (dir_ / "faulty.scn").string();
  ASSERT_EQ(SaveScenarioFile(path, sc).status, FileStatus::Ok);

  // Without a scenario the Command menu is not shown, nor is the pane.
  ProblemsPane* pane = frame_->Checks().Pane();
  EXPECT_FALSE(pane->isVisible());
  ASSERT_TRUE(frame_->Documents().OpenPath(path));

  // Appended to the Command menu: the run commands keep their places.
  std::vector<std::string> items;
  for (QAction* a : frame_->Menu("menuCommand")->actions()) {
    if (!a->isSeparator()) items.push_back(a->objectName().toStdString());
  }
  EXPECT_EQ(items, (std::vector<std::string>{"actionRewind", "actionRun", "actionStep", "actionGo", "actionPause",
                                             "actionStop", "actionToggleBreakpoint", "actionRunToHere",
                                             "actionCheckScenario"}));
  EXPECT_EQ(frame_->Action(ID_CMD_CHECK)->text().toStdString(), "Check Scenario");
  ASSERT_TRUE(Enabled(ID_CMD_CHECK));
  frame_->Action(ID_CMD_CHECK)->trigger();
  ASSERT_TRUE(WaitUntil([&] { return pane->isVisible(); }));

  // Row for row what the command line prints for the file.
  const std::vector<Row> rows = PaneRows(*pane);
  EXPECT_EQ(rows, CliFindings(path));
  ASSERT_EQ(rows.size(), 3u) << ::testing::PrintToString(rows);
  EXPECT_EQ(rows[0], (Row{"Error", "IP Generator Part", 2, "End Repeat without a Repeat before it"}));
  EXPECT_EQ(rows[1].severity, "Warning");
  EXPECT_EQ(rows[2], (Row{"Error", "IP Answering Part", 3, "Repeat without an End Repeat after it"}));
  EXPECT_EQ(pane->Summary()->text().toStdString(), "faulty.scn: 2 errors, 1 warning");
  EXPECT_EQ(pane->objectName(), "problemsPane");
  EXPECT_FALSE(pane->View()->accessibleName().isEmpty());

  // A double click on a finding of the other part selects its line there.
  frame_->Mdi()->setActiveSubWindow(Window(0, true));
  QTreeView* view = pane->View();
  const QRect cell = view->visualRect(pane->Model()->index(2, ProblemsModel::kText));
  // As the window system delivers one: a click, then the double click (QTest's alone has no press).
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_TRUE(WaitUntil([&] { return frame_->ActivePartWindow() == Window(0, false); }));
  EXPECT_EQ(Window(0, false)->Lines()->SelectedRows(), (editor::Selection{2}));
  // And Enter on the first one selects the generator's line.
  view->setCurrentIndex(pane->Model()->index(0, 0));
  QTest::keyClick(view, Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return frame_->ActivePartWindow() == Window(0, true); }));
  EXPECT_EQ(Window(0, true)->Lines()->SelectedRows(), (editor::Selection{1}));

  // The scenario closes: its findings go with it.
  frame_->Documents().CloseScenario();
  ASSERT_TRUE(WaitUntil([&] { return frame_->Set().Empty(); }));
  EXPECT_EQ(pane->Model()->rowCount(), 0);
}

TEST_F(FrameTest, ACleanScenarioChecksClean) {
  ASSERT_TRUE(frame_->Documents().OpenPath(WriteScenario("clean.scn", 3, 2)));
  frame_->Action(ID_CMD_CHECK)->trigger();
  ProblemsPane* pane = frame_->Checks().Pane();
  ASSERT_TRUE(WaitUntil([&] { return pane->isVisible(); }));
  EXPECT_EQ(pane->Model()->rowCount(), 0);
  EXPECT_EQ(pane->Summary()->text().toStdString(), "clean.scn: no problems found");
}

}  // namespace
}  // namespace orc::ui::test
