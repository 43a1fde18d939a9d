// The main window: menus and their enabling, titles and tree labels through New, Open,
// Save and edits, both modes and their layouts, the questions at close and at exit.
#include <QCheckBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "tests/ui/ui_fixture.h"
#include "ui/scenario_view.h"

namespace orc::ui::test {
namespace {

// Flattens the two levels of the tree into one list: a scenario's row, then its parts indented by
// two spaces. With two parts each, scenario i starts at row 3 * i, so row 5 is the second part of
// the second scenario (3 * 1 + 2). The tests index the result that way.
std::vector<std::string> TreeTexts(QTreeWidget* tree) {
  std::vector<std::string> out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* root = tree->topLevelItem(i);
    // The bold font is written into the text, so one string comparison covers both the label and
    // the marking of the active scenario.
    out.push_back(root->text(0).toStdString() + (root->font(0).bold() ? " [bold]" : ""));
    for (int c = 0; c < root->childCount(); ++c) out.push_back("  " + root->child(c)->text(0).toStdString());
  }
  return out;
}

// Titles in the order of the bar. Hidden menus are skipped, which is how the tests tell the short
// bar of an empty frame from the full one.
std::vector<std::string> VisibleMenus(QMenuBar* bar) {
  std::vector<std::string> out;
  for (QAction* a : bar->actions()) {
    if (a->isVisible()) out.push_back(a->text().toStdString());
  }
  return out;
}

TEST_F(FrameTest, EmptyFrameHasTheShortMenuTheToolbarInOrderAndNoModePane) {
  EXPECT_EQ(frame_->windowTitle().toStdString(), "Automation Tool for \"Packetron\"");
  EXPECT_EQ(VisibleMenus(frame_->menuBar()), (std::vector<std::string>{"&File", "&View", "&About"}));
  std::vector<std::string> file;
  for (QAction* a : frame_->Menu("menuFile")->actions()) {
    // On an action isVisible() is its own property and does not need the menu to be open, so the
    // items can be read without popping it up.
    if (a->isVisible() && !a->isSeparator()) file.push_back(a->text().toStdString());
  }
  EXPECT_EQ(file, (std::vector<std::string>{"&New", "&Open", "Recent Scenarios", "E&xit"}));
  EXPECT_EQ(frame_->Action(ID_FILE_NEW)->shortcut(), QKeySequence("Ctrl+N"));

  std::vector<std::string> buttons;
  // Separators become "|", so the comparison checks the grouping of the buttons along with their
  // order.
  for (QAction* a : frame_->ToolBar()->actions()) buttons.push_back(a->isSeparator() ? "|" : a->objectName().toStdString());
  EXPECT_EQ(buttons, (std::vector<std::string>{"actionNew", "actionOpen", "actionSave", "|", "actionCut", "actionCopy",
                                               "actionPasteBefore", "actionPasteAfter", "actionDelete", "|",
                                               "actionInsertBefore", "actionInsertAfter", "actionModify",
                                               "actionIncreaseIndent", "actionDecreaseIndent", "|", "actionRewind",
                                               "actionRun", "actionStep", "actionGo", "actionPause", "actionStop"}));
  EXPECT_FALSE(frame_->ModePane()->isVisible());
  EXPECT_EQ(frame_->findChild<QLabel*>("statusMessage")->text(), "Ready");
  EXPECT_TRUE(Enabled(ID_FILE_NEW));
  // Without a scenario neither mode can be entered, so both items are off. Once one is open,
  // exactly one of them is expected to be enabled, depending on the mode.
  EXPECT_FALSE(Enabled(ID_EXEC_MODE));
  EXPECT_FALSE(Enabled(ID_EDIT_MODE));
  // Clocks: month/day/four-digit year, the working reference (local by default) in navy.
  EXPECT_TRUE(frame_->UtcClock()->text().startsWith("UTC Time: "));
  // The time itself changes from run to run, so the length is compared: the sample has two digits
  // for month, day and hour, and a text without the leading zeros would come out shorter.
  EXPECT_EQ(frame_->LocalClock()->text().size(), QString("Local Time: 12/15/2026 08:05:30").size());
  EXPECT_EQ(frame_->LocalClock()->palette().color(QPalette::WindowText), QColor(0, 0, 128));
  EXPECT_EQ(frame_->UtcClock()->palette().color(QPalette::WindowText), QColor(100, 100, 100));

  // Every item, button and pane is named.
  for (QAction* a : frame_->findChildren<QAction*>()) {
    // findChildren searches the whole widget tree, so the parent test limits the check to actions
    // the frame owns directly. Separators, actions without text and those that open a submenu are
    // exempt.
    if (!a->isSeparator() && !a->text().isEmpty() && a->menu() == nullptr && a->parent() == frame_.get()) {
      EXPECT_FALSE(a->objectName().isEmpty()) << a->text().toStdString();
    }
  }
  for (QToolButton* b : frame_->findChildren<QToolButton*>()) {
    if (b->isVisible()) {
      EXPECT_FALSE(b->objectName().isEmpty());
    }
  }
}

TEST_F(FrameTest, AboutBoxShowsItsCaptionAndClosesWithOk) {
  std::string caption;
  std::string text;
  // Set up before the trigger because the box is answered while it is open. Caption and text are
  // copied before Return is sent, since the key closes the box.
  ModalAnswer about([&](QWidget* w) {
    caption = w->windowTitle().toStdString();
    if (auto* label = w->findChild<QLabel*>("aboutText")) text = label->text().toStdString();
    QTest::keyClick(w, Qt::Key_Return);
  });
  frame_->Action(ID_APP_ABOUT)->trigger();
  EXPECT_EQ(about.Name(), "aboutBox");
  EXPECT_EQ(caption, "About Automation Tool for \"Packetron\"");
  // rfind with position 0 matches at the very start or not at all, so this is a prefix test and
  // the rest of the text is free to change.
  EXPECT_EQ(text.rfind("Automation Tool for \"Packetron\"", 0), 0u);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(FrameTest, TitlesAndTreeFollowNewOpenModifyAndSave) {
  QTest::keyClick(frame_.get(), Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(frame_->Set().Count(), 1u);
  EXPECT_EQ(Title(0, true).toStdString(), "Scenario1 - IP Generator Part");
  EXPECT_EQ(Title(0, false).toStdString(), "Scenario1 - IP Answering Part");
  EXPECT_EQ(frame_->ModePane()->text().toStdString(), "   Edit Mode");
  EXPECT_EQ(VisibleMenus(frame_->menuBar()),
            (std::vector<std::string>{"&File", "&View", "&Edit", "&Command", "&Trace", "&Packetron", "&Window",
                                      "&About"}));
  // The placements of a new scenario's windows.
  EXPECT_EQ(Window(0, true)->pos(), QPoint(0, 0));
  EXPECT_EQ(Window(0, false)->pos(), QPoint(80, 80));

  const std::string path = WriteScenario("first.scn", 2);
  // The opened file joins the set at index 1, behind the new scenario, and becomes the active one.
  ASSERT_TRUE(frame_->Documents().OpenPath(path));
  EXPECT_EQ(Title(1, true).toStdString(), "first.scn - IP Generator Part");
  EXPECT_EQ(TreeTexts(frame_->Tree()),
            (std::vector<std::string>{"Scenario1", "  IP Generator Part", "  IP Answering Part",
                                      "first.scn (Active Scenario) [bold]", "  IP Generator Part",
                                      "  IP Answering Part"}));

  // A change of the Answering part marks its window and tree item.
  frame_->Set().MarkModified(frame_->Set().At(1), false);
  // The second argument of MarkModified picks the part: true is the Generator, false the
  // Answering. The other window's title must stay without the star.
  EXPECT_EQ(Title(1, false).toStdString(), "first.scn - IP Answering Part *");
  EXPECT_EQ(Title(1, true).toStdString(), "first.scn - IP Generator Part");
  EXPECT_EQ(TreeTexts(frame_->Tree())[5], "  IP Answering Part *");

  // Activating a window of the other scenario moves the marking.
  frame_->Mdi()->setActiveSubWindow(Window(0, false));
  // Rows 0 and 3 are the two scenario rows. The old one must lose both the suffix and the bold
  // font, so its text is compared whole.
  EXPECT_EQ(TreeTexts(frame_->Tree())[0], "Scenario1 (Active Scenario) [bold]");
  EXPECT_EQ(TreeTexts(frame_->Tree())[3], "first.scn");

  // Save As on the new scenario through the dialog: titles and label take the file name.
  const std::string saved = (dir_ / "second.scn").string();
  // The new scenario has no file yet, so a plain Ctrl+S has to ask for a name. The answer must be
  // waiting before the key is sent.
  ModalAnswer chooser(ChooseFile(saved));
  QTest::keyClick(frame_.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(chooser.Name(), "saveDialog");
  EXPECT_TRUE(fs::exists(saved));
  EXPECT_EQ(Title(0, true).toStdString(), "second.scn - IP Generator Part");
  EXPECT_EQ(TreeTexts(frame_->Tree())[0], "second.scn (Active Scenario) [bold]");
  // Both paths are at the top of the recent list, newest first.
  QMenu* recent = frame_->findChild<QMenu*>("menuRecent");
  // An assertion, because the next lines index the list and would read past its end if it were
  // shorter.
  ASSERT_GE(recent->actions().size(), 2);
  EXPECT_EQ(recent->actions()[0]->text().toStdString(), "&1 " + saved);
  EXPECT_EQ(recent->actions()[1]->text().toStdString(), "&2 " + path);
}

TEST_F(FrameTest, RefusedFilesShowTheirMessageAndCreateNothing) {
  const std::string good = WriteScenario("good.scn", 1);
  const std::string bad = (dir_ / "bad.scn").string();
  // The stream is a temporary, destroyed at the end of this statement, so the bytes are on disk
  // before the file is opened below.
  std::ofstream(bad) << std::string(900, 'z');
  ASSERT_TRUE(frame_->Documents().OpenPath(good));
  struct Case {
    std::string path;
    std::string text;
  };
  // The second case depends on good.scn having been opened above. The first expects the system's
  // error number and its text, 2 being the one for a file that does not exist.
  const std::vector<Case> cases = {
      {(dir_ / "none.scn").string(),
       "Error: can't open the scenario file. \nReturned error code: 2. \nReturned error text:No such file or directory"},
      {good, "The file '" + good + "' is already opened"},
      {bad, "The file '" + bad + "' is not a valid scenario file usable by the Automation Tool for Packetron"},
  };
  for (const Case& c : cases) {
    // Made anew in each round, so the text checked belongs to this case's box and not to an
    // earlier one.
    ModalAnswer ok(Press(QMessageBox::Ok));
    EXPECT_FALSE(frame_->Documents().OpenPath(c.path));
    EXPECT_EQ(ok.Text(), c.text);
  }
  EXPECT_EQ(frame_->Set().Count(), 1u);
  // One scenario means two part windows and one top-level tree item. The counts show that a
  // refused file left neither behind.
  EXPECT_EQ(frame_->Mdi()->subWindowList().size(), 2);
  EXPECT_EQ(frame_->Tree()->topLevelItemCount(), 1);
}

TEST_F(FrameTest, CommandEnablingInEditAndExecMode) {
  frame_->Documents().NewScenario();
  EXPECT_TRUE(Enabled(ID_FILE_NEW));
  EXPECT_TRUE(Enabled(ID_FILE_CLOSE));
  EXPECT_FALSE(Enabled(ID_FILE_CLOSE_ALL));  // fewer than two open
  frame_->Documents().NewScenario();
  EXPECT_TRUE(Enabled(ID_FILE_CLOSE_ALL));
  EXPECT_TRUE(Enabled(ID_EXEC_MODE));
  EXPECT_FALSE(Enabled(ID_EDIT_MODE));
  EXPECT_TRUE(Enabled(ID_WINDOW_CASCADE));
  // An empty part with nothing selected: no line command, no Shift without a date-and-time
  // Wait, no trace to clear; the options and the export are there.
  for (int id : {ID_EDIT_CUT, ID_EDIT_INSERT_BEFORE, ID_EDIT_SHIFT_DATE, ID_TRACE_CLEAR}) {
    // The action has to exist as well as be disabled, so an id that was dropped from the window
    // fails here.
    EXPECT_NE(frame_->Action(id), nullptr);
    EXPECT_FALSE(Enabled(id)) << id;
  }
  for (int id : {ID_TRACE_OPTIONS, ID_VIEW_TIME_REFERENCE, ID_EDIT_EXPORT}) EXPECT_TRUE(Enabled(id)) << id;

  ASSERT_TRUE(frame_->Windows().EnterExecMode());
  EXPECT_EQ(frame_->ModePane()->text().toStdString(), "  Exec Mode");
  // Exit is among the disabled items, so exec mode has to be left before the program can be closed
  // from the menu.
  for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_CLOSE, ID_FILE_CLOSE_ALL, ID_APP_EXIT, ID_WINDOW_CASCADE,
                 ID_WINDOW_ARRANGE, ID_VIEW_SCENARIO_LIST, ID_EXEC_MODE}) {
    EXPECT_FALSE(Enabled(id)) << id;
  }
  for (int id : {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_WINDOW_TILE_VERT, ID_WINDOW_TILE_HORZ, ID_EDIT_MODE,
                 ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR}) {
    EXPECT_TRUE(Enabled(id)) << id;
  }
  // The scenario list is hidden while its View item is disabled, so it stays away until edit mode
  // brings it back.
  EXPECT_FALSE(frame_->TreeBar()->isVisible());
  ASSERT_TRUE(frame_->Windows().EnterEditMode());
  EXPECT_TRUE(frame_->TreeBar()->isVisible());
  EXPECT_TRUE(Enabled(ID_FILE_NEW));
}

// Trace Saving Options from the menu: OK marks the scenario modified, Save stores the options
// in the file header, and the reopened scenario shows them again in the dialog.
TEST_F(FrameTest, TraceOptionsRoundTripThroughTheSavedFile) {
  const std::string path = WriteScenario("options.scn", 1);
  ASSERT_TRUE(frame_->Documents().OpenPath(path));
  const std::string trace_file = (dir_ / "both parts.txt").string();
  // Empties the field before typing, since text already there would otherwise stay in front of or
  // behind the new text. Real key events are used, so the field's own input handling takes part.
  const auto type = [](QWidget* dialog, const char* name, const std::string& text) {
    auto* edit = dialog->findChild<QLineEdit*>(name);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromStdString(text));
  };
  {
    ModalAnswer answer([&](QWidget* dialog) {
      dialog->findChild<QCheckBox*>("autoSave")->click();
      type(dialog, "traceFile", trace_file);
      type(dialog, "period", "15");
      // The click is queued, not made here, so this callback returns before the dialog starts to
      // close.
      QTimer::singleShot(0, dialog->findChild<QPushButton*>("ok"), &QPushButton::click);
    });
    frame_->Action(ID_TRACE_OPTIONS)->trigger();
    EXPECT_EQ(answer.Name(), "traceOptionsDialog");
  }
  // One value is compared twice, after OK and after reopening, so a field lost on the way to the
  // file or back shows up. The period typed as the text "15" must arrive as the number 15.
  const scenario::TraceSettings expected{15, true, true, trace_file, "", ""};
  EXPECT_EQ(frame_->Set().At(0).data.trace, expected);
  // The options belong to the scenario as a whole, so both part windows get the star, unlike an
  // edit of one part.
  EXPECT_EQ(Title(0, true).toStdString(), "options.scn - IP Generator Part *");
  EXPECT_EQ(Title(0, false).toStdString(), "options.scn - IP Answering Part *");

  frame_->Action(ID_FILE_SAVE)->trigger();
  EXPECT_EQ(Title(0, true).toStdString(), "options.scn - IP Generator Part");
  // The save has cleared the marks, so this close needs no answer to a question. The file must be
  // closed first, as opening one that is already open is refused.
  frame_->Action(ID_FILE_CLOSE)->trigger();
  ASSERT_TRUE(WaitUntil([&] { return frame_->Set().Empty(); }));
  ASSERT_TRUE(frame_->Documents().OpenPath(path));
  EXPECT_EQ(frame_->Set().At(0).data.trace, expected);

  std::string shown;
  {
    ModalAnswer answer([&](QWidget* dialog) {
      shown = dialog->findChild<QLineEdit*>("traceFile")->text().toStdString() + "|" +
              dialog->findChild<QLineEdit*>("period")->text().toStdString() + "|" +
              (dialog->findChild<QCheckBox*>("autoSave")->isChecked() ? "on" : "off");
      // Leaves the dialog without accepting, again queued until the callback has returned. The
      // title checked below must then stay without a star.
      QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    });
    frame_->Action(ID_TRACE_OPTIONS)->trigger();
  }
  EXPECT_EQ(shown, trace_file + "|15|on");
  EXPECT_EQ(Title(0, true).toStdString(), "options.scn - IP Generator Part");
}

TEST_F(FrameTest, ExecModePlacesTheActivePartLeftAndKeepsThePlacement) {
  frame_->Documents().NewScenario();
  PartWindow* generator = Window(0, true);
  PartWindow* answering = Window(0, false);
  const QRect gen_before = generator->geometry();
  // The Answering part is made active first, so it takes the left half. With the Generator active
  // the two expected rectangles would be swapped.
  frame_->Mdi()->setActiveSubWindow(answering);
  ASSERT_TRUE(frame_->Windows().EnterExecMode());
  // The hidden Scenario list gives its width to the client area; the placement follows.
  // Each half the main window's width less 13 pixels.
  QSize area;
  const int half = frame_->width() / 2 - 13;
  // Gives the layout time to settle. The size is then read again at each poll, because the
  // viewport grows once the list is gone and a height taken too early would be out of date. A
  // frame 1000 pixels wide gives half = 487: the left window starts at 0, the right one at 487.
  QTest::qWait(100);
  EXPECT_TRUE(WaitUntil([&] {
    area = frame_->Mdi()->viewport()->size();
    return answering->geometry() == QRect(0, 0, half, area.height());
  }));
  EXPECT_EQ(generator->geometry(), QRect(half, 0, half, area.height()));
  // No close, minimise or maximise buttons in exec mode.
  EXPECT_FALSE(answering->windowFlags() & Qt::WindowCloseButtonHint);
  // Both panes half and half, the end line shown and the marker on row 0.
  const QList<int> sizes = generator->Splitter()->sizes();
  // An odd height cannot be halved exactly, for example 301 into 150 and 151, so a difference of
  // up to 2 pixels is accepted.
  EXPECT_LE(std::abs(sizes[0] - sizes[1]), 2);
  EXPECT_EQ(generator->Lines()->MarkerRow(), 0);
  // The end line's text depends on the mode: the hint here, the empty-part prompt again after the
  // return to edit mode. Wrapping it in std::string compares the characters, not the addresses.
  EXPECT_EQ(std::string(generator->Part().EndOfList().szComment), kEndLineHint);

  // A window moved by the user goes back.
  generator->move(10, 30);
  // The window is put back through later events, not inside move(), so the test polls for it.
  ASSERT_TRUE(WaitUntil([&] { return generator->pos() == QPoint(half, 0); }));

  // Hiding the toolbar band gives its height to the part windows.
  const int height_before = answering->height();
  frame_->Action(ID_VIEW_TOOLBAR)->trigger();
  EXPECT_FALSE(frame_->ModeBar()->isVisible());
  ASSERT_TRUE(WaitUntil([&] { return answering->height() > height_before; }));
  EXPECT_EQ(answering->height(), frame_->Mdi()->viewport()->height());

  // Tile Horizontal stacks them, the active one on top.
  frame_->Action(ID_WINDOW_TILE_HORZ)->trigger();
  // Stacked windows take the full viewport width, without the 13 pixels taken off side by side.
  // The lower one starts at half the height, rounded down: 150 for 301.
  EXPECT_EQ(answering->geometry().top(), 0);
  EXPECT_EQ(generator->geometry().top(), frame_->Mdi()->viewport()->height() / 2);
  EXPECT_EQ(answering->width(), frame_->Mdi()->viewport()->width());

  // Back in edit mode: the placements return, the marker goes, 70/30.
  ASSERT_TRUE(frame_->Windows().EnterEditMode());
  // The placement is the one recorded before exec mode, even though the windows were tiled anew
  // and the toolbar hidden in between.
  EXPECT_EQ(generator->geometry(), gen_before);
  EXPECT_EQ(generator->Lines()->MarkerRow(), -1);
  EXPECT_EQ(std::string(generator->Part().EndOfList().szComment), scenario::kPromptEmptyPart);
  // Either result counts as restored: the close button hint is set, or the flags are back to the
  // bare Qt::SubWindow, which carries no hints.
  EXPECT_TRUE(answering->windowFlags() & Qt::WindowCloseButtonHint || answering->windowFlags() == Qt::SubWindow);
}

TEST_F(FrameTest, CloseAsksForModifiedScenariosAndExitAsksFirst) {
  frame_->Documents().NewScenario();
  frame_->Documents().NewScenario();
  // Index 1 is the newer scenario and the active one, so CloseScenario acts on it. The first stays
  // unmodified, which matters for the exit below.
  frame_->Set().MarkModified(frame_->Set().At(1), true);
  {
    ModalAnswer cancel(Press(QMessageBox::Cancel));
    frame_->Documents().CloseScenario();
    // The question adds the extension to the name, although the window title of an unsaved
    // scenario goes without it.
    EXPECT_EQ(cancel.Text(), "Do you want to save changes for the Scenario \"Scenario2.scn\" ?");
  }
  EXPECT_EQ(frame_->Set().Count(), 2u);
  {
    ModalAnswer no(Press(QMessageBox::No));
    frame_->Documents().CloseScenario();
    // One question is enough: No discards the changes and closes, while Cancel above left both
    // scenarios open.
    EXPECT_EQ(no.Seen(), 1);
  }
  EXPECT_EQ(frame_->Set().Count(), 1u);

  // Exit: No keeps everything open.
  {
    ModalAnswer no(Press(QMessageBox::No));
    frame_->close();
    EXPECT_EQ(no.Text(), "Are you sure you want to close the Automation Tool for \"Packetron\"?");
  }
  EXPECT_TRUE(frame_->isVisible());
  EXPECT_EQ(frame_->Set().Count(), 1u);
  // Yes closes the scenarios and the window.
  {
    // The remaining scenario has no changes, so the exit question is the only one expected and a
    // single Yes carries the close through.
    ModalAnswer yes(Press(QMessageBox::Yes));
    frame_->close();
  }
  EXPECT_FALSE(frame_->isVisible());
  EXPECT_TRUE(frame_->Set().Empty());
  // The set is empty at once, but the windows may go only when later events are handled, hence the
  // wait.
  ASSERT_TRUE(WaitUntil([&] { return frame_->Mdi()->subWindowList().isEmpty(); }));
  EXPECT_FALSE(frame_->ModePane()->isVisible());
}

TEST_F(FrameTest, CommandLineStartOpensSilentlyInExecModeAndLeavesSilentMode) {
  const std::string missing = (dir_ / "missing.scn").string();
  const std::string good = WriteScenario("started.scn", 3, 1);
  // Both flags are global to the program. The start itself must clear bSilent, which is checked at
  // the end, while bStartScenario is put back by hand.
  app::bSilent = true;
  app::bStartScenario = true;
  {
    // No box is expected. If one did appear it would be pressed and counted rather than block the
    // test, and the short wait below gives a late one time to show.
    ModalAnswer none(Press(QMessageBox::Ok));
    frame_->Documents().LaunchRequest(missing);
    QTest::qWait(100);
    EXPECT_EQ(none.Seen(), 0);
  }
  EXPECT_TRUE(frame_->Set().Empty());
  // A start with a missing file must leave the window usable in edit mode, with nothing opened and
  // no message.
  EXPECT_TRUE(frame_->Windows().EditMode());
  {
    ModalAnswer none(Press(QMessageBox::Ok));
    frame_->Documents().LaunchRequest(good);
    QTest::qWait(100);
    EXPECT_EQ(none.Seen(), 0);
  }
  // Reset before the first ASSERT that follows the launches, because a failed ASSERT leaves the
  // test at once and the flag would carry over into the next one.
  app::bStartScenario = false;
  ASSERT_EQ(frame_->Set().Count(), 1u);
  EXPECT_FALSE(frame_->Windows().EditMode());
  EXPECT_FALSE(app::bSilent.load());
  EXPECT_EQ(frame_->ModePane()->text().toStdString(), "  Exec Mode");
}

TEST_F(FrameTest, TheTwentyFirstScenarioIsRefusedWithItsMessage) {
  // The limit is reached through the shortcut, so the refusal is tested on the path a user takes.
  for (int i = 0; i < 20; ++i) QTest::keyClick(frame_.get(), Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(frame_->Set().Count(), 20u);
  EXPECT_EQ(frame_->Tree()->topLevelItemCount(), 20);
  ModalAnswer ok(Press(QMessageBox::Ok));
  QTest::keyClick(frame_.get(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(ok.Text(),
            "You can only open 20 scenarios at the same time. Please close some scenarios to open a new one.");
  EXPECT_EQ(frame_->Set().Count(), 20u);
  // Two windows for each of the 20 scenarios. A refused scenario that had already created its
  // windows would make this 42.
  EXPECT_EQ(frame_->Mdi()->subWindowList().size(), 40);
}

}  // namespace
}  // namespace orc::ui::test
