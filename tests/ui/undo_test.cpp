// Undo and Redo in the real main window: every edit command from its key taken back and made
// again, the modified mark against the saved file and the questions at close and exit,
// refusal in exec mode; and the window's short menus, mode pane and exec-mode widths.
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <cstring>

#include "editor/edit_history.h"
#include "editor/part_editing.h"
#include "tests/ui/ui_fixture.h"
#include "ui/scenario_view.h"

namespace orc::ui::test {
namespace {

using editor::Selection;

// A Repeat line whose count tells it apart.
scenario::CommandLine Repeat(int count, int indent = 0) {
  scenario::CommandLine line = scenario::MakeLine(scenario::G_REPEAT, true);
  scenario::RepeatParams p{};
  p.nCount = count;
  line.Set(p);
  line.nIndent = indent;
  return line;
}

scenario::CommandLine DateTimeWait() {
  scenario::CommandLine wait = scenario::MakeLine(scenario::G_WAIT, true);
  scenario::WaitParams w{};
  w.nWaitKind = scenario::WAIT_DATE_TIME;
  w.nYear = 2026;
  w.nMonth = 1;
  w.nDay = 2;
  w.nHour = 3;
  wait.Set(w);
  return wait;
}

bool SameLines(const std::vector<scenario::CommandLine>& a, const std::vector<scenario::CommandLine>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

// Answers every box of a close or an exit: Yes to the tool's own question, `save` to each
// save question; keeps their texts.
class AnswerAll {
 public:
  explicit AnswerAll(QMessageBox::StandardButton save) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this, save] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || box->property("answered").toBool()) return;
      box->setProperty("answered", true);
      texts.push_back(box->text().toStdString());
      const bool tool = box->text().startsWith("Are you sure");
      QTimer::singleShot(0, box, [box, tool, save] { box->button(tool ? QMessageBox::Yes : save)->click(); });
    });
    timer_.start();
  }
  std::vector<std::string> texts;

 private:
  QTimer timer_;
};

class UndoTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    editor::SharedCopyBuffers().Clear();
  }
  void TearDown() override {
    editor::SharedCopyBuffers().Clear();
    FrameTest::TearDown();
  }
  // A scenario of five Repeat lines (the third one step in) and a date-and-time Wait.
  ScenarioView* Open(const std::string& name) {
    scenario::Scenario sc;
    for (int i = 1; i <= 5; ++i) sc.generator.Insert(sc.generator.LineCount(), Repeat(i, i == 3 ? 1 : 0), nullptr);
    sc.generator.Insert(sc.generator.LineCount(), DateTimeWait(), nullptr);
    const std::string path = (dir_ / name).string();
    EXPECT_EQ(scenario::SaveScenarioFile(path, sc).status, scenario::FileStatus::Ok);
    EXPECT_TRUE(frame_->Documents().OpenPath(path));
    PartWindow* window = Window(static_cast<int>(frame_->Set().Count()) - 1, true);
    frame_->Mdi()->setActiveSubWindow(window);
    window->Lines()->setFocus();
    return window->Lines();
  }
  void Key(ScenarioView* view, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Shortcuts reach the active window only; a closed dialog leaves none active offscreen.
    if (!frame_->isActiveWindow()) {
      frame_->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    }
    view->setFocus();
    frame_->UpdateCommands();
    QTest::keyClick(view, k, mods);
    QCoreApplication::processEvents();
  }
  static std::vector<std::string> Rows(ScenarioView* view) {
    std::vector<std::string> out;
    for (int r = 0; r < view->model()->rowCount(); ++r) out.push_back(view->model()->index(r, 0).data().toString().toStdString());
    return out;
  }
  std::string ItemText(int id) {
    frame_->UpdateCommands();
    return frame_->Action(id)->text().remove('&').toStdString();
  }
};

// Each edit command from its key, taken back with Ctrl+Z and made again with Ctrl+Y and
// Ctrl+Shift+Z: the lines, the rows drawn and the modified mark follow, the items name it.
TEST_F(UndoTest, EveryEditCommandUndoesAndRedoesFromItsKeys) {
  auto dialog_ok = [](const char* command, const char* comment) {
    return [command, comment](QWidget* w) {
      if (auto* list = w->findChild<QComboBox*>("commandList"); list != nullptr && *command != '\0') {
        list->setCurrentIndex(list->findText(command));
      }
      auto* field = w->findChild<QLineEdit*>("comment");
      field->selectAll();
      QTest::keyClicks(field, comment);  // typed, as the dialog takes it
      QTimer::singleShot(0, w, [w] { w->findChild<QPushButton*>("okButton")->click(); });
    };
  };
  struct Case {
    const char* what;
    Selection rows;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* undo;
    std::function<void(QWidget*)> dialog;
  };
  const std::vector<Case> cases = {
      {"cut", {1, 2}, Qt::Key_X, Qt::ControlModifier, "Undo Cut of 2 lines", nullptr},
      {"delete", {0}, Qt::Key_Delete, Qt::NoModifier, "Undo Delete", nullptr},
      {"paste before", {0}, Qt::Key_B, Qt::ControlModifier, "Undo Paste of 2 lines", nullptr},
      {"paste after", {5}, Qt::Key_A, Qt::ControlModifier, "Undo Paste of 2 lines", nullptr},
      {"indent", {0, 4}, Qt::Key_Tab, Qt::NoModifier, "Undo Increase Indent of 2 lines", nullptr},
      {"unindent", {2}, Qt::Key_Backtab, Qt::ShiftModifier, "Undo Decrease Indent", nullptr},
      {"insert", {1}, Qt::Key_I, Qt::ControlModifier, "Undo Insert", dialog_ok("Stop All Connections", "new")},
      {"modify", {3}, Qt::Key_M, Qt::ControlModifier, "Undo Modify", dialog_ok("", "changed")},
      {"shift date/time", {}, Qt::Key_D, Qt::ShiftModifier, "Undo Shift Date/Time",
       [](QWidget* d) {
         d->findChild<QDateEdit*>("date")->setDate(QDate(2027, 3, 4));
         QTest::keyClick(d->findChild<QTimeEdit*>("time"), Qt::Key_Return);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScenarioView* view = Open("case" + std::to_string(n++) + ".scn");
    editor::SharedCopyBuffers().Replace(true, {Repeat(70), Repeat(71)});
    scenario::ScenarioPart& part = *view->Model()->Part();
    const auto before = editor::EditHistory::Snapshot(part);
    const auto rows_before = Rows(view);
    EXPECT_EQ(ItemText(ID_EDIT_UNDO), "Undo");
    EXPECT_FALSE(frame_->Action(ID_EDIT_UNDO)->isEnabled());

    view->SelectRows(c.rows);
    std::unique_ptr<ModalAnswer> answer;
    if (c.dialog) answer = std::make_unique<ModalAnswer>(c.dialog);
    Key(view, c.key, c.mods);
    if (answer != nullptr) {
      EXPECT_EQ(answer->Seen(), 1);
    }
    const auto after = editor::EditHistory::Snapshot(part);
    const auto rows_after = Rows(view);
    ASSERT_FALSE(SameLines(before, after));
    EXPECT_EQ(ItemText(ID_EDIT_UNDO), c.undo);
    EXPECT_TRUE(frame_->Action(ID_EDIT_UNDO)->isEnabled());
    EXPECT_FALSE(frame_->Action(ID_EDIT_REDO)->isEnabled());
    EXPECT_TRUE(Title(n - 1, true).endsWith(" *"));

    Key(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(SameLines(editor::EditHistory::Snapshot(part), before));
    EXPECT_EQ(Rows(view), rows_before);
    EXPECT_FALSE(Title(n - 1, true).endsWith(" *")) << "back at the file's lines";
    EXPECT_FALSE(frame_->Set().At(n - 1).Modified());
    EXPECT_EQ(ItemText(ID_EDIT_REDO), std::string("Redo") + (c.undo + 4));

    Key(view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(SameLines(editor::EditHistory::Snapshot(part), after));
    EXPECT_EQ(Rows(view), rows_after);
    EXPECT_TRUE(Title(n - 1, true).endsWith(" *"));
    Key(view, Qt::Key_Z, Qt::ControlModifier);
    Key(view, Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_TRUE(SameLines(editor::EditHistory::Snapshot(part), after));
    EXPECT_EQ(Rows(view), rows_after);
  }
  // The toolbar's buttons are the same commands.
  auto* undo_button = frame_->HistoryBar()->findChild<QToolButton*>("buttonUndo");
  ASSERT_NE(undo_button, nullptr);
  EXPECT_EQ(undo_button->defaultAction(), frame_->Action(ID_EDIT_UNDO));
  EXPECT_FALSE(undo_button->accessibleName().isEmpty());
  EXPECT_EQ(frame_->HistoryBar()->findChild<QToolButton*>("buttonRedo")->defaultAction(), frame_->Action(ID_EDIT_REDO));
}

// The history stays across Save; the mark and the questions follow whether the lines differ
// from the file; closing a scenario forgets its history.
TEST_F(UndoTest, SavedStateDecidesTheMarkAndTheQuestions) {
  ScenarioView* view = Open("saved.scn");
  view->SelectRows({0});
  Key(view, Qt::Key_Tab);
  Key(view, Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(Title(0, true).endsWith(" *"));
  EXPECT_EQ(ItemText(ID_EDIT_UNDO), "Undo Increase Indent");

  Key(view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(Title(0, true).endsWith(" *")) << "the file has the indent";
  EXPECT_EQ(frame_->Tree()->topLevelItem(0)->child(0)->text(0).toStdString(), "IP Generator Part *");
  {
    AnswerAll cancel(QMessageBox::Cancel);
    frame_->Action(ID_FILE_CLOSE)->trigger();
    EXPECT_EQ(cancel.texts, (std::vector<std::string>{"Do you want to save changes for the Scenario \"saved.scn\" ?"}));
  }
  ASSERT_EQ(frame_->Set().Count(), 1u);
  Key(view, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_FALSE(Title(0, true).endsWith(" *"));
  EXPECT_EQ(frame_->Tree()->topLevelItem(0)->child(0)->text(0).toStdString(), "IP Generator Part");
  {
    AnswerAll none(QMessageBox::Cancel);
    frame_->Action(ID_FILE_CLOSE)->trigger();
    EXPECT_TRUE(none.texts.empty());
  }
  ASSERT_TRUE(frame_->Set().Empty());

  // Opened again: nothing to undo.
  view = Open("saved.scn");
  EXPECT_EQ(ItemText(ID_EDIT_UNDO), "Undo");
  EXPECT_FALSE(frame_->Action(ID_EDIT_UNDO)->isEnabled());

  // A delete and the paste of the same line give the file's lines back: exit asks only its
  // own question.
  view->SelectRows({4});
  Key(view, Qt::Key_X, Qt::ControlModifier);
  EXPECT_TRUE(Title(0, true).endsWith(" *"));
  view->SelectRows({4});
  Key(view, Qt::Key_B, Qt::ControlModifier);
  EXPECT_FALSE(Title(0, true).endsWith(" *"));
  AnswerAll exit(QMessageBox::Cancel);
  frame_->close();
  EXPECT_EQ(exit.texts, (std::vector<std::string>{"Are you sure you want to close the Automation Tool for \"Packetron\"?"}));
  EXPECT_FALSE(frame_->isVisible());
}

// In exec mode Undo and Redo are refused like every edit; the history waits for edit mode.
TEST_F(UndoTest, UndoIsRefusedInExecModeAndKeptForEditMode) {
  ScenarioView* view = Open("exec.scn");
  view->SelectRows({1});
  Key(view, Qt::Key_Delete);
  scenario::ScenarioPart& part = *view->Model()->Part();
  ASSERT_EQ(part.LineCount(), 5u);
  ASSERT_TRUE(frame_->Windows().EnterExecMode());
  EXPECT_FALSE(frame_->Action(ID_EDIT_UNDO)->isEnabled() || Enabled(ID_EDIT_UNDO));
  Key(view, Qt::Key_Z, Qt::ControlModifier);
  frame_->Editing().UndoRedo(false);
  EXPECT_EQ(part.LineCount(), 5u);

  ASSERT_TRUE(frame_->Windows().EnterEditMode());
  EXPECT_TRUE(Enabled(ID_EDIT_UNDO));
  Key(view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(part.LineCount(), 6u);
  // The menu keeps its items where they were; Undo and Redo come after them.
  QList<QAction*> items = frame_->Menu("menuEdit")->actions();
  std::vector<std::string> names;
  for (QAction* a : items) {
    if (!a->isSeparator()) names.push_back(a->objectName().toStdString());
  }
  ASSERT_GE(names.size(), 14u);
  EXPECT_EQ(names[0], "actionCut");
  EXPECT_EQ(names[11], "actionExportText");
  EXPECT_EQ(names[12], "actionUndo");
  EXPECT_EQ(names[13], "actionRedo");
  EXPECT_EQ(frame_->Action(ID_EDIT_REDO)->shortcuts(),
            (QList<QKeySequence>{QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")}));
}

std::vector<std::string> VisibleItems(QMenu* menu) {
  std::vector<std::string> out;
  for (QAction* a : menu->actions()) {
    if (a->isVisible() && !a->isSeparator()) out.push_back(a->text().remove('&').toStdString());
  }
  return out;
}

// Without a scenario File and View hold only their first items, also an item added to them
// later; the mode pane is 60 pixels wide; in exec mode each part window is half the main
// window's width less 13 pixels, also after the main window is resized.
TEST_F(UndoTest, ShortMenusModePaneAndExecWidths) {
  auto* extra = new QAction("Extra", frame_.get());
  extra->setObjectName("actionExtra");
  frame_->Menu("menuView")->addAction(extra);
  const std::vector<std::string> bare_file{"New", "Open", "Recent Scenarios", "Exit"};
  const std::vector<std::string> bare_view{"Toolbar", "Status Bar", "Scenario List"};
  frame_->Documents().NewScenario();
  EXPECT_EQ(VisibleItems(frame_->Menu("menuView")),
            (std::vector<std::string>{"Toolbar", "Status Bar", "Scenario List", "Time Reference Options ...", "Extra"}));
  EXPECT_EQ(frame_->ModePane()->width(), 60);
  // Its text whole within it.
  EXPECT_LE(frame_->ModePane()->fontMetrics().horizontalAdvance(frame_->ModePane()->text()),
            frame_->ModePane()->contentsRect().width());
  frame_->Documents().CloseScenario();
  ASSERT_TRUE(frame_->Set().Empty());
  // The frame without scenario comes back once the last window has gone.
  EXPECT_TRUE(WaitUntil([&] { return !frame_->ModePane()->isVisible(); }));
  EXPECT_EQ(VisibleItems(frame_->Menu("menuFile")), bare_file);
  EXPECT_EQ(VisibleItems(frame_->Menu("menuView")), bare_view);

  // The history band goes with the toolbar.
  frame_->Action(ID_VIEW_TOOLBAR)->trigger();
  EXPECT_FALSE(frame_->HistoryBar()->isVisible());
  frame_->Action(ID_VIEW_TOOLBAR)->trigger();
  EXPECT_TRUE(frame_->HistoryBar()->isVisible());

  frame_->Documents().NewScenario();
  ASSERT_TRUE(frame_->Windows().EnterExecMode());
  for (int width : {1000, 860}) {
    frame_->resize(width, 600);
    const int half = width / 2 - 13;
    EXPECT_TRUE(WaitUntil([&] { return Window(0, true)->geometry().width() == half; })) << width;
    EXPECT_EQ(Window(0, false)->geometry(), QRect(half, 0, half, frame_->Mdi()->viewport()->height()));
  }
}

}  // namespace
}  // namespace orc::ui::test
