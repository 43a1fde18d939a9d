// Line editing and the options in the real main window: the Edit commands from their keys,
// the right-click popup, the Insert dialog from the menu, cut and paste across scenarios,
// and the time reference followed by every window.
#include <QComboBox>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolBar>
#include <QTreeWidget>

#include <fstream>
#include <iterator>
#include <map>

#include "editor/part_editing.h"
#include "scenario/text_export.h"
#include "tests/ui/ui_fixture.h"
#include "ui/results_view.h"
#include "ui/scenario_view.h"

namespace orc::ui::test {
namespace {

using editor::Selection;

class EditingTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    editor::SharedCopyBuffers().Clear();
  }
  void TearDown() override {
    editor::SharedCopyBuffers().Clear();
    FrameTest::TearDown();
  }
  // Opens a scenario of `lines` generator lines and gives the generator view the focus.
  ScenarioView* OpenWithLines(const std::string& name, int lines) {
    EXPECT_TRUE(frame_->Documents().OpenPath(WriteScenario(name, lines, 1)));
    PartWindow* window = Window(static_cast<int>(frame_->Set().Count()) - 1, true);
    frame_->Mdi()->setActiveSubWindow(window);
    window->Lines()->setFocus();
    return window->Lines();
  }
  static void Select(ScenarioView* view, Selection rows) {
    view->SelectRows(rows);
    QCoreApplication::processEvents();
  }
  int Rows(ScenarioView* view) const { return view->model()->rowCount(); }
};

// Each Edit key reaches its command: the list changes as the model does it.
TEST_F(EditingTest, EachAcceleratorReachesItsCommand) {
  ScenarioView* view = OpenWithLines("keys.scn", 3);
  scenario::ScenarioPart& part = *view->Model()->Part();
  auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Shortcuts reach the active window only; a closed dialog leaves none active offscreen.
    if (!frame_->isActiveWindow()) {
      frame_->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    }
    view->setFocus();
    frame_->UpdateCommands();
    QTest::keyClick(view, k, mods);
    QCoreApplication::processEvents();
  };

  Select(view, {0});
  key(Qt::Key_Tab);
  EXPECT_EQ(part.At(0).nIndent, 1);
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(part.At(0).nIndent, 0);
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(editor::SharedCopyBuffers().Lines(true).size(), 1u);
  Select(view, {1});
  key(Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(part.LineCount(), 4u);
  Select(view, {1});
  key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(part.LineCount(), 5u);
  Select(view, {0, 1});
  key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(part.LineCount(), 3u);
  EXPECT_EQ(editor::SharedCopyBuffers().Lines(true).size(), 2u);
  Select(view, {0});
  key(Qt::Key_Delete);
  EXPECT_EQ(part.LineCount(), 2u);
  EXPECT_EQ(Rows(view), 3);
  EXPECT_TRUE(Title(0, true).endsWith(" *"));

  // Insert Before, Insert After and Modify open the dialog on the model's line.
  for (auto [k, title] : {std::pair{Qt::Key_I, "Insert"}, {Qt::Key_E, "Insert"}, {Qt::Key_M, "Modify"}}) {
    Select(view, {1});
    std::string seen;
    ModalAnswer answer([&seen](QWidget* w) {
      seen = w->windowTitle().toStdString();
      QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    });
    key(k, Qt::ControlModifier);
    EXPECT_EQ(answer.Name(), "editCommandDialog") << title;
    EXPECT_NE(seen.find(title), std::string::npos) << seen;
  }
  EXPECT_EQ(part.LineCount(), 2u);  // Cancel changes nothing
}

// On a part holding only its end-of-list line the menu and the toolbar follow the table:
// nothing but Paste Before, and that only with the row selected and lines in the buffer;
// with the results pane active, nothing at all.
TEST_F(EditingTest, MenuAndToolbarOnAnEmptyPartFollowTheTable) {
  ScenarioView* source = OpenWithLines("source.scn", 1);
  Select(source, {0});
  frame_->Editing().EditCommand(ID_EDIT_COPY);
  editor::CopyBuffers& buffers = editor::SharedCopyBuffers();
  const std::vector<scenario::CommandLine> copied = buffers.Lines(true);
  auto* toolbar = frame_->findChild<QToolBar*>("toolBar");
  ASSERT_NE(toolbar, nullptr);
  auto enabled = [&] {
    std::vector<int> on;
    frame_->UpdateCommands();
    for (const editor::EditCommandInfo& info : editor::EditCommandTable()) {
      QAction* action = frame_->Action(info.id);
      if (QWidget* button = toolbar->widgetForAction(action)) {
        EXPECT_EQ(button->isEnabled(), action->isEnabled());
      }
      if (action->isEnabled() && info.id != editor::ID_EDIT_EXPORT_TEXT) on.push_back(info.id);
    }
    return on;
  };

  QTest::keyClick(frame_->windowHandle(), Qt::Key_N, Qt::ControlModifier);
  PartWindow* window = Window(1, true);
  ScenarioView* view = window->Lines();
  ASSERT_EQ(frame_->Mdi()->activeSubWindow(), window);
  view->setFocus();
  const struct {
    bool select_end;
    bool buffer;
    std::vector<int> on;
  } cases[] = {{false, false, {}}, {true, false, {}}, {false, true, {}}, {true, true, {ID_EDIT_PASTE_BEFORE}}};
  for (const auto& c : cases) {
    buffers.Replace(true, c.buffer ? copied : std::vector<scenario::CommandLine>{});
    Select(view, c.select_end ? Selection{0} : Selection{});
    EXPECT_EQ(enabled(), c.on) << c.select_end << c.buffer;
  }
  window->Results()->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(enabled(), std::vector<int>{});
}

// The popup's own enabling: on the end-of-list row only Insert Before (and Paste Before
// with a filled buffer); on a line everything but Paste without a buffer and Shift without
// a date-and-time Wait.
TEST_F(EditingTest, PopupEnablingOnTheEndRowAndOnALine) {
  ScenarioView* view = OpenWithLines("popup.scn", 2);
  auto popup_on = [&](int row) {
    std::map<std::string, bool> enabled;
    QTimer::singleShot(50, [&enabled] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      for (QAction* a : menu->actions()) {
        if (!a->isSeparator()) enabled[a->objectName().toStdString()] = a->isEnabled();
      }
      menu->close();
    });
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, rect.center());
    QCoreApplication::processEvents();
    return enabled;
  };
  auto on = [](const std::map<std::string, bool>& items) {
    std::vector<std::string> out;
    for (const auto& [name, is_on] : items) {
      if (is_on) out.push_back(name);
    }
    return out;
  };

  EXPECT_EQ(on(popup_on(2)), (std::vector<std::string>{"popupInsertBefore"}));
  // The end-of-list row was selected for the popup only.
  EXPECT_TRUE(view->SelectedRows().empty());
  const auto line = popup_on(1);
  EXPECT_EQ(line.size(), 12u);
  EXPECT_EQ(on(line), (std::vector<std::string>{"popupCopy", "popupCut", "popupDecreaseIndent", "popupDelete",
                                                "popupExportText", "popupIncreaseIndent", "popupInsertAfter",
                                                "popupInsertBefore", "popupModify"}));
  EXPECT_EQ(view->SelectedRows(), (Selection{1}));

  Select(view, {1});
  frame_->Editing().EditCommand(ID_EDIT_COPY);
  EXPECT_EQ(on(popup_on(2)), (std::vector<std::string>{"popupInsertBefore", "popupPasteBefore"}));
  // Exec mode: no popup at all.
  ASSERT_TRUE(frame_->Windows().EnterExecMode());
  EXPECT_TRUE(popup_on(1).empty());
}

// Edits reach the view as the rows they insert, remove or change, never as a reset: the
// scroll position and the selection stay where the user left them.
TEST_F(EditingTest, EditsReachTheViewAsRowChanges) {
  ScenarioView* view = OpenWithLines("rows.scn", 300);
  QAbstractItemModel* model = view->model();
  QSignalSpy resets(model, &QAbstractItemModel::modelReset);
  QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
  QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
  view->scrollTo(model->index(100, 0), QAbstractItemView::PositionAtTop);
  const int top = view->verticalScrollBar()->value();

  Select(view, {250, 251, 252, 280});
  view->scrollTo(model->index(100, 0), QAbstractItemView::PositionAtTop);
  frame_->Editing().EditCommand(ID_EDIT_CUT);
  ASSERT_EQ(removed.size(), 2);
  EXPECT_EQ(removed[0].mid(1), (QVariantList{280, 280}));
  EXPECT_EQ(removed[1].mid(1), (QVariantList{250, 252}));
  EXPECT_EQ(Rows(view), 297);
  EXPECT_EQ(view->verticalScrollBar()->value(), top);

  Select(view, {101});
  frame_->Editing().EditCommand(ID_EDIT_PASTE_AFTER);
  ASSERT_EQ(inserted.size(), 1);
  EXPECT_EQ(inserted[0].mid(1), (QVariantList{102, 105}));
  EXPECT_EQ(view->SelectedRows(), (Selection{101}));
  EXPECT_EQ(view->verticalScrollBar()->value(), top);

  Select(view, {103});
  changed.clear();
  frame_->Editing().EditCommand(ID_EDIT_INDENT);
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 103);
  EXPECT_EQ(resets.size(), 0);
  EXPECT_EQ(Rows(view), 301);
}

// Cut in one scenario, paste in another: both are marked modified, in titles and tree.
TEST_F(EditingTest, CutAndPasteAcrossTwoScenariosMarksBoth) {
  ScenarioView* first = OpenWithLines("first.scn", 3);
  Select(first, {0, 2});
  frame_->Editing().EditCommand(ID_EDIT_CUT);
  EXPECT_EQ(first->Model()->Part()->LineCount(), 1u);

  ScenarioView* second = OpenWithLines("second.scn", 1);
  Select(second, {0});
  frame_->UpdateCommands();
  ASSERT_TRUE(frame_->Action(ID_EDIT_PASTE_AFTER)->isEnabled());
  frame_->Action(ID_EDIT_PASTE_AFTER)->trigger();
  EXPECT_EQ(second->Model()->Part()->LineCount(), 3u);
  EXPECT_EQ(Rows(second), 4);

  for (int s : {0, 1}) {
    EXPECT_TRUE(Title(s, true).endsWith(" *")) << Title(s, true).toStdString();
    EXPECT_FALSE(Title(s, false).endsWith(" *"));
    EXPECT_EQ(frame_->Tree()->topLevelItem(s)->child(0)->text(0).toStdString(), "IP Generator Part *");
  }
}

// Insert After from the menu: Cancel changes nothing and leaves the part unmarked; OK puts
// the dialog's line in, once, after the selection.
TEST_F(EditingTest, DialogFromTheMenuInsertsALine) {
  ScenarioView* view = OpenWithLines("insert.scn", 1);
  Select(view, {0});
  frame_->UpdateCommands();
  ASSERT_TRUE(frame_->Action(ID_EDIT_INSERT_AFTER)->isEnabled());
  {
    ModalAnswer cancel([](QWidget* w) {
      QTimer::singleShot(0, w, [w] { w->findChild<QPushButton*>("cancelButton")->click(); });
    });
    frame_->Action(ID_EDIT_INSERT_AFTER)->trigger();
    EXPECT_EQ(cancel.Name(), "editCommandDialog");
    EXPECT_EQ(view->Model()->Part()->LineCount(), 1u);
    EXPECT_FALSE(Title(0, true).endsWith(" *"));
    EXPECT_FALSE(frame_->Set().At(0).data.bGeneratorModified);
  }
  ModalAnswer answer([](QWidget* w) {
    auto* list = w->findChild<QComboBox*>("commandList");
    list->setCurrentIndex(list->findText("Stop All Connections"));
    QTimer::singleShot(0, w, [w] { w->findChild<QPushButton*>("okButton")->click(); });
  });
  frame_->Action(ID_EDIT_INSERT_AFTER)->trigger();
  EXPECT_EQ(answer.Name(), "editCommandDialog");
  ASSERT_EQ(view->Model()->Part()->LineCount(), 2u);
  EXPECT_EQ(view->model()->index(1, 0).data().toString().toStdString(), "STOP ALL CONNECTIONS");
  EXPECT_EQ(Rows(view), 3);
  EXPECT_TRUE(Title(0, true).endsWith(" *"));
  EXPECT_FALSE(Title(0, false).endsWith(" *"));
}

// "Export in a text file ..." writes the active part's lines as the export builds them.
TEST_F(EditingTest, ExportWritesTheActivePartThroughTheSaveDialog) {
  ScenarioView* view = OpenWithLines("export.scn", 2);
  const std::string out = (dir_ / "lines.txt").string();
  ModalAnswer chooser(ChooseFile(out));
  ASSERT_TRUE(Enabled(ID_EDIT_EXPORT));
  frame_->Action(ID_EDIT_EXPORT)->trigger();
  EXPECT_EQ(chooser.Name(), "exportDialog");
  std::ifstream in(out, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, scenario::ExportPartText("export.scn", *view->Model()->Part(),
                                           frame_->View().LocalTime() ? scenario::TimeReference::Local
                                                               : scenario::TimeReference::Utc));
  EXPECT_EQ(text.rfind("Scenario File: export.scn - IP Generator Part\r\n\r\n", 0), 0u);
}

// The reference chosen in Time Reference Options redraws the Wait texts, the trace rows of
// both parts and the clocks; the stored times stay.
TEST_F(EditingTest, TimeReferenceChangeRedrawsWaitTextsAndClocks) {
  scenario::Scenario sc;
  scenario::CommandLine wait = scenario::MakeLine(scenario::G_WAIT, true);
  scenario::WaitParams w{};
  w.nWaitKind = scenario::WAIT_DATE_TIME;
  w.nYear = 2026;
  w.nMonth = 1;
  w.nDay = 2;
  w.nHour = 3;
  wait.Set(w);
  sc.generator.Insert(0, wait, nullptr);
  const std::string path = (dir_ / "wait.scn").string();
  ASSERT_EQ(scenario::SaveScenarioFile(path, sc).status, scenario::FileStatus::Ok);
  ASSERT_TRUE(frame_->Documents().OpenPath(path));
  ScenarioView* view = Window(0, true)->Lines();
  auto text = [&] { return view->model()->index(0, 0).data().toString().toStdString(); };
  const bool was_local = frame_->View().LocalTime();
  ASSERT_TRUE(frame_->Action(ID_VIEW_TIME_REFERENCE)->isEnabled());
  execution::TraceLine entry{};
  entry.time = {2026, 1, 5, 2, 3, 0, 0, 0};
  std::snprintf(entry.text, sizeof entry.text, "%s", "WAIT: Instruction executed");
  for (bool gen : {true, false}) {
    Window(0, gen)->OwnTrace().Append(entry);
    Window(0, gen)->Results()->Sync();
  }
  std::map<bool, QImage> drawn;  // by reference, the answering part's trace row

  for (bool local : {!was_local, was_local}) {
    ModalAnswer answer([local](QWidget* dialog) {
      dialog->findChild<QRadioButton*>(local ? "local" : "utc")->setChecked(true);
      QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    frame_->Action(ID_VIEW_TIME_REFERENCE)->trigger();
    ASSERT_EQ(answer.Seen(), 1);
    EXPECT_EQ(frame_->View().LocalTime(), local);
    EXPECT_NE(text().find(local ? "(Local Time)" : "(UTC Time)"), std::string::npos) << text();
    EXPECT_EQ((local ? frame_->LocalClock() : frame_->UtcClock())->palette().color(QPalette::WindowText),
              QColor(0, 0, 128));
    for (bool gen : {true, false}) {
      const std::string row = Window(0, gen)->Results()->Model()->index(0, 0).data().toString().toStdString();
      EXPECT_NE(row.find(local ? " (LOC) WAIT" : "01/02/2026 03:00:00.000 (UTC) WAIT"), std::string::npos) << row;
      EXPECT_EQ(Window(0, gen)->OwnTrace().At(0).time.wHour, 3);
    }
    drawn[local] = RenderRow(Window(0, false)->Results()->List(), 0);
  }
  // The drawn rows differ by their stamps.
  EXPECT_NE(drawn[true], drawn[false]);

  // With a date-and-time Wait in the part, Shift+D reaches Shift Date/Time.
  frame_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
  view->setFocus();
  ModalAnswer shift([](QWidget* dialog) { QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection); });
  QTest::keyClick(view, Qt::Key_D, Qt::ShiftModifier);
  EXPECT_EQ(shift.Name(), "shiftDateTimeDialog");
}

}  // namespace
}  // namespace orc::ui::test
