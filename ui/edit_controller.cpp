/*
 * Turns the Edit menu, the popup on the lines and the double click into calls on a line editing
 * model, and mirrors each outcome in the part window. The model, an editor::PartEditor, is built
 * afresh for each action over the scenario's data, while the undo histories live on in a map keyed
 * by scenario id. An edit runs with its history attached; then the rows are shown, the scenario is
 * marked modified, the mark is settled against the history, and a dialog opens if the outcome asks
 * for one. Shift Date/Time and Export leave that path and run as dialogs of the window.
 */
#include "ui/edit_controller.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <optional>

#include "execution/trace.h"
#include "scenario/scenario_set.h"
#include "ui/command_ids.h"
#include "ui/dialogs/edit_command_dialog.h"
#include "ui/document_controller.h"
#include "ui/main_frame.h"
#include "ui/options/shift_date_time_dialog.h"
#include "ui/part_window.h"
#include "ui/run_controller.h"
#include "ui/save_dialog.h"
#include "ui/scenario_view.h"
#include "ui/view_controller.h"
#include "ui/window_controller.h"

namespace orc::ui {

namespace {

// Gives the object name of a command's action. EditPopup cuts the first six characters to build
// its own names, so "actionCut" becomes "popupCut": every name here must begin with "action". An
// id without a case gets the export name, so a new command needs its own case to keep the names
// distinct.
const char* EditActionName(int id) {
  switch (id) {
    case ID_EDIT_CUT:
      return "actionCut";
    case ID_EDIT_COPY:
      return "actionCopy";
    case ID_EDIT_PASTE_BEFORE:
      return "actionPasteBefore";
    case ID_EDIT_PASTE_AFTER:
      return "actionPasteAfter";
    case ID_EDIT_DELETE:
      return "actionDelete";
    case ID_EDIT_INSERT_BEFORE:
      return "actionInsertBefore";
    case ID_EDIT_INSERT_AFTER:
      return "actionInsertAfter";
    case ID_EDIT_MODIFY:
      return "actionModify";
    case ID_EDIT_INDENT:
      return "actionIncreaseIndent";
    case ID_EDIT_UNINDENT:
      return "actionDecreaseIndent";
    case ID_EDIT_SHIFT_DATE:
      return "actionShiftDateTime";
    default:
      return "actionExportText";
  }
}

// The Edit menu's groups: a separator before each.
bool StartsGroup(int id) { return id == editor::ID_EDIT_INSERT_BEFORE || id == editor::ID_EDIT_SHIFT_DATE_TIME; }

}  // namespace

EditController::EditController(MainFrame& frame) : Controller(frame) {
  QMenu* edit = commands_.AddMenu("menuEdit", "&Edit");
  for (const editor::EditCommandInfo& info : editor::EditCommandTable()) {
    if (StartsGroup(info.id)) edit->addSeparator();
    commands_.AddItems(edit, {{info.id, EditActionName(info.id), info.szMenuText, info.szPrompt}});
    // With an empty tip in the table, setToolTip is not called and the action keeps the tip it
    // already has.
    if (*info.szToolTip != '\0') commands_.Action(info.id)->setToolTip(QString::fromUtf8(info.szToolTip));
    // The handler runs long after the loop, so it captures a copy of the id rather than the loop's
    // reference.
    const int id = info.id;
    commands_.On(id, this, [this, id] { EditCommand(id); });
  }
  CreateHistoryItems(edit);
}

void EditController::CreateHistoryItems(QMenu* edit) {
  // After every item of the menu, so that none of them moves.
  commands_.AddItems(edit, {{0, nullptr, nullptr, nullptr},
                            {ID_EDIT_UNDO, "actionUndo", "&Undo\tCtrl+Z", "Undo the last change of the lines"},
                            {ID_EDIT_REDO, "actionRedo", "&Redo\tCtrl+Y", "Redo the change last undone"}});
  // setShortcuts replaces the whole list, so Ctrl+Y has to be named again beside the second key.
  commands_.Action(ID_EDIT_REDO)->setShortcuts({QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")});
  commands_.On(ID_EDIT_UNDO, this, [this] { UndoRedo(false); });
  commands_.On(ID_EDIT_REDO, this, [this] { UndoRedo(true); });
}

void EditController::UpdateEnabling() {
  // By the line editing model's rules, on the active part's selection.
  PartWindow* window = frame_.ActivePartWindow();
  const editor::EditContext context = EditContextNow();
  // Stays empty without an active part window, as the model needs a part's data; the commands of
  // the table are then disabled.
  std::optional<editor::PartEditor> editor;
  editor::Selection selection;
  if (window != nullptr) {
    editor.emplace(window->Scenario()->data, window->IsGenerator());
    selection = window->Lines()->SelectedRows();
  }
  for (const editor::EditCommandInfo& info : editor::EditCommandTable()) {
    commands_.Enable(info.id, editor.has_value() && editor->IsEnabled(info.id, context, selection));
  }
  // Closed scenarios are noticed here, at the next update of the commands, not at the moment they
  // close.
  DropClosedHistories();
  // Undo and Redo name the change they would take back or make again.
  const editor::EditHistory* history = window != nullptr ? &HistoryOf(*window->Scenario()) : nullptr;
  // The same conditions that UndoRedo checks, so an enabled item is not refused there.
  const bool editable = context.bScenarioActive && context.bIdle && context.bEditMode;
  for (const bool redo : {false, true}) {
    QAction* action = commands_.Action(redo ? ID_EDIT_REDO : ID_EDIT_UNDO);
    const std::string text = history == nullptr ? (redo ? "Redo" : "Undo") : redo ? history->RedoText() : history->UndoText();
    // The "&" makes the first letter the menu mnemonic; the tooltip takes the text without it.
    action->setText("&" + QString::fromStdString(text));
    action->setToolTip(QString::fromStdString(text));
    commands_.Enable(redo ? ID_EDIT_REDO : ID_EDIT_UNDO,
                     editable && history != nullptr && (redo ? history->CanRedo() : history->CanUndo()));
  }
}

// The map holds pointers, so the reference returned stays good while other histories are added,
// until the scenario's own entry is dropped. A call can also move the saved mark: while the
// scenario counts as unmodified, its present lines are taken for the saved ones. It must therefore
// not be called between changing the lines and updating the modified flags.
editor::EditHistory& EditController::HistoryOf(scenario::OpenScenario& scenario) {
  std::unique_ptr<editor::EditHistory>& history = histories_[scenario.id];
  if (history == nullptr) history = std::make_unique<editor::EditHistory>();
  // An unmodified scenario holds its file's lines: opened, saved, or changed back.
  if (!scenario.Modified() && !history->AtSaved()) history->MarkSaved(scenario.data);
  return *history;
}

void EditController::DropClosedHistories() {
  std::erase_if(histories_, [this](const auto& entry) { return frame_.Set().Find(entry.first) == nullptr; });
}

// The flag is read before and after Settle. Listeners are told when it flipped or when the
// scenario is now unmodified; a scenario that was modified and still is causes no call.
void EditController::SettleModified(scenario::OpenScenario& scenario, bool generator) {
  const bool was = scenario.Modified();
  // Not through HistoryOf: right after an undo the flags still tell the state before it.
  const auto found = histories_.find(scenario.id);
  // Without a history there is nothing to compare the lines with, so the mark stays as it is.
  if (found == histories_.end()) return;
  found->second->Settle(scenario.data, generator);
  if (scenario.Modified() != was || !scenario.Modified()) frame_.Documents().Changed(scenario);
}

void EditController::UndoRedo(bool redo) {
  PartWindow* active = frame_.ActivePartWindow();
  const editor::EditContext context = EditContextNow();
  // Refused as every edit is while a scenario runs or in exec mode.
  if (active == nullptr || !context.bScenarioActive || !context.bIdle || !context.bEditMode) return;
  scenario::OpenScenario& scenario = *active->Scenario();
  // Taken before the step, while the modified flags still match the lines.
  editor::EditHistory& history = HistoryOf(scenario);
  const editor::HistoryStep step = redo ? history.Redo(scenario.data) : history.Undo(scenario.data);
  // The marks first: what the view's changes set off may already ask the history.
  history.Settle(scenario.data, step.generator);
  // The step names the part it changed, which need not be the active one. If that part has no
  // window, only the marks and commands are refreshed.
  PartWindow* window = frame_.WindowOf(&scenario, step.generator);
  if (window != nullptr && step.bDone) {
    window->Lines()->ShowEdit(step.edit);
    // The change may be in the other part: show where it happened.
    if (window != active) frame_.Mdi()->setActiveSubWindow(window);
  } else if (window != nullptr) {
    // The lines no longer fit the history (which is gone): show them as they are.
    window->Lines()->Model()->Reload();
  }
  frame_.Documents().Changed(scenario);
  frame_.UpdateCommands();
}

editor::EditContext EditController::EditContextNow() const {
  editor::EditContext context;
  const PartWindow* window = frame_.ActivePartWindow();
  // Both are needed: an active scenario without an active part window leaves nothing to edit.
  context.bScenarioActive = frame_.Set().Active() != nullptr && window != nullptr;
  context.bIdle = frame_.Runs().RunStateNow() == execution::RS_IDLE;
  context.bEditMode = frame_.Windows().EditMode();
  context.bScenarioPane = window != nullptr && !window->ResultsActive();
  return context;
}

void EditController::EditCommand(int id) {
  PartWindow* window = frame_.ActivePartWindow();
  if (window == nullptr) return;
  editor::PartEditor editor(window->Scenario()->data, window->IsGenerator());
  editor.KeepHistory(&HistoryOf(*window->Scenario()));
  const editor::EditContext context = EditContextNow();
  // The selection from before the edit is kept, because a dialog opened by the outcome applies its
  // own edit against it.
  const editor::Selection before = window->Lines()->SelectedRows();
  // Asked again here with the present state, so the check does not rest on how fresh the enabling
  // of the menu is.
  if (!editor.IsEnabled(id, context, before)) return;
  if (!WindowCommand(window, id)) ShowEdit(window, editor.Execute(id, context, before, &frame_.Documents()), before);
}

// True means the id was one of the two window dialogs, even if the user cancelled it; false tells
// the caller to run the id as a line edit.
bool EditController::WindowCommand(PartWindow* window, int id) {
  if (id == ID_EDIT_SHIFT_DATE) {
    ShiftDateTime(window);
  } else if (id == ID_EDIT_EXPORT) {
    ExportText(window);
  } else {
    return false;
  }
  return true;
}

void EditController::ShowEdit(PartWindow* window, const editor::EditOutcome& outcome, const editor::Selection& before) {
  window->Lines()->ShowEdit(outcome);
  if (outcome.bModified) {
    frame_.Set().MarkModified(*window->Scenario(), window->IsGenerator());
    // Comes after MarkModified, because an edit can bring the lines back to what the file holds,
    // and the mark then has to go again.
    SettleModified(*window->Scenario(), window->IsGenerator());
  }
  if (outcome.dialog) OpenEditDialog(window, *outcome.dialog, before);
  frame_.UpdateCommands();
}

void EditController::OpenEditDialog(PartWindow* window, const editor::DialogRequest& request,
                                    const editor::Selection& before) {
  DocumentController& documents = frame_.Documents();
  EditCommandDialog dialog(&frame_, window->Part(), request.mode, request.nLineIndex, &documents);
  if (!dialog.IsOpen()) return;
  // The dialog's edit goes through the line editing model, once.
  dialog.SetApply([this, &documents, window, &request, &before](const editor::LineEdit& edit) {
    // A new model is built for the dialog's edit, since the one that asked for the dialog belongs
    // to the caller.
    editor::PartEditor editor(window->Scenario()->data, window->IsGenerator());
    editor.KeepHistory(&HistoryOf(*window->Scenario()));
    const editor::EditOutcome outcome = editor.ApplyDialogEdit(request, edit, before, &documents);
    window->Lines()->ShowEdit(outcome);
    if (outcome.bModified) {
      documents.Set().MarkModified(*window->Scenario(), window->IsGenerator());
      SettleModified(*window->Scenario(), window->IsGenerator());
    }
    // Tells the dialog whether its edit was carried out.
    return outcome.bDone;
  });
  // Blocks until the dialog closes, which keeps the references captured by the lambda to the
  // request and the selection valid.
  dialog.exec();
  frame_.UpdateCommands();
}

void EditController::EditPopup(PartWindow* window, int row, const QPoint& at) {
  editor::PartEditor editor(window->Scenario()->data, window->IsGenerator());
  editor.KeepHistory(&HistoryOf(*window->Scenario()));
  const editor::EditContext context = EditContextNow();
  const editor::Popup popup = editor.RightButtonDown(row, context, window->Lines()->SelectedRows());
  // The right click may change the selection, so it is shown before the menu opens, and even when
  // no menu follows.
  window->Lines()->SelectRows(popup.selection);
  if (!popup.bShow) return;
  QMenu menu(&frame_);
  menu.setObjectName("editPopup");
  menu.setAccessibleName("Edit");
  for (const editor::EditCommandInfo& info : editor::EditCommandTable()) {
    if (StartsGroup(info.id)) menu.addSeparator();
    const QAction* command = commands_.Action(info.id);
    QAction* item = menu.addAction(command->text());
    item->setObjectName(QString("popup") + command->objectName().mid(6));
    // The popup's items are not connected to the commands; the id stored here is how the chosen
    // item is recognised after exec returns.
    item->setData(info.id);
    item->setEnabled(popup.Enabled(info.id));
  }
  QAction* chosen = menu.exec(at);
  if (chosen == nullptr) {
    // Closed without a choice: the model decides which selection remains.
    window->Lines()->SelectRows(editor.PopupClosed(popup, window->Lines()->SelectedRows()));
    return;
  }
  const int id = chosen->data().toInt();
  if (WindowCommand(window, id)) return;
  const editor::Selection before = window->Lines()->SelectedRows();
  ShowEdit(window, editor.ExecuteFromPopup(popup, id, context, &frame_.Documents()), before);
}

void EditController::EditDoubleClick(PartWindow* window, int caret_row) {
  editor::PartEditor editor(window->Scenario()->data, window->IsGenerator());
  editor.KeepHistory(&HistoryOf(*window->Scenario()));
  const editor::Selection before = window->Lines()->SelectedRows();
  ShowEdit(window, editor.DoubleClick(caret_row, EditContextNow(), before, &frame_.Documents()), before);
}

// The dialog changes the lines without a PartEditor, so the change enters the history afterwards
// as a replacement of the whole part. The history is fetched first: asked for after the dialog,
// while the scenario still counts as unmodified, HistoryOf could take the shifted lines for the
// saved ones.
void EditController::ShiftDateTime(PartWindow* window) {
  editor::EditHistory& history = HistoryOf(*window->Scenario());
  const std::vector<scenario::CommandLine> before = editor::EditHistory::Snapshot(window->Part());
  if (RunShiftDateTimeDialog(&frame_, window->Scenario()->data, window->IsGenerator(), frame_.Documents(),
                             window->Lines())) {
    // Recorded before the mark is settled, as SettleModified judges by the history.
    history.RecordReplaced("Shift Date/Time", window->Part(), before);
    window->Lines()->Model()->Reload();
    frame_.Set().MarkModified(*window->Scenario(), window->IsGenerator());
    SettleModified(*window->Scenario(), window->IsGenerator());
  }
  window->Lines()->viewport()->update();
  frame_.UpdateCommands();
}

// Only reads the part, so neither history nor modified mark is touched. Times are written as the
// view shows them, local or UTC, and a cancelled file dialog writes nothing.
void EditController::ExportText(PartWindow* window) {
  const std::optional<std::string> path =
      AskSaveFile(&frame_, "exportDialog", "Export in a text file", "Text File (*.txt)|*.txt||", "txt", std::string());
  if (!path) return;
  execution::ExportPartFile(*path, window->Scenario()->label, window->Part(),
                            frame_.View().LocalTime() ? scenario::TimeReference::Local : scenario::TimeReference::Utc,
                            &frame_.Documents());
}

}  // namespace orc::ui
