#include "ui/edit_controller.h"

#include <QAction>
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
    if (*info.szToolTip != '\0') commands_.Action(info.id)->setToolTip(QString::fromUtf8(info.szToolTip));
    const int id = info.id;
    commands_.On(id, this, [this, id] { EditCommand(id); });
  }
}

void EditController::UpdateEnabling() {
  // By the line editing model's rules, on the active part's selection.
  PartWindow* window = frame_.ActivePartWindow();
  const editor::EditContext context = EditContextNow();
  std::optional<editor::PartEditor> editor;
  editor::Selection selection;
  if (window != nullptr) {
    editor.emplace(window->Scenario()->data, window->IsGenerator());
    selection = window->Lines()->SelectedRows();
  }
  for (const editor::EditCommandInfo& info : editor::EditCommandTable()) {
    commands_.Enable(info.id, editor.has_value() && editor->IsEnabled(info.id, context, selection));
  }
}

editor::EditContext EditController::EditContextNow() const {
  editor::EditContext context;
  const PartWindow* window = frame_.ActivePartWindow();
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
  const editor::EditContext context = EditContextNow();
  const editor::Selection before = window->Lines()->SelectedRows();
  if (!editor.IsEnabled(id, context, before)) return;
  if (!WindowCommand(window, id)) ShowEdit(window, editor.Execute(id, context, before, &frame_.Documents()), before);
}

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
  if (outcome.bModified) frame_.Set().MarkModified(*window->Scenario(), window->IsGenerator());
  if (outcome.dialog) OpenEditDialog(window, *outcome.dialog, before);
  frame_.UpdateCommands();
}

void EditController::OpenEditDialog(PartWindow* window, const editor::DialogRequest& request,
                                    const editor::Selection& before) {
  DocumentController& documents = frame_.Documents();
  EditCommandDialog dialog(&frame_, window->Part(), request.mode, request.nLineIndex, &documents);
  if (!dialog.IsOpen()) return;
  // The dialog's edit goes through the line editing model, once.
  dialog.SetApply([&documents, window, &request, &before](const editor::LineEdit& edit) {
    editor::PartEditor editor(window->Scenario()->data, window->IsGenerator());
    const editor::EditOutcome outcome = editor.ApplyDialogEdit(request, edit, before, &documents);
    window->Lines()->ShowEdit(outcome);
    if (outcome.bModified) documents.Set().MarkModified(*window->Scenario(), window->IsGenerator());
    return outcome.bDone;
  });
  dialog.exec();
  frame_.UpdateCommands();
}

void EditController::EditPopup(PartWindow* window, int row, const QPoint& at) {
  editor::PartEditor editor(window->Scenario()->data, window->IsGenerator());
  const editor::EditContext context = EditContextNow();
  const editor::Popup popup = editor.RightButtonDown(row, context, window->Lines()->SelectedRows());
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
    item->setData(info.id);
    item->setEnabled(popup.Enabled(info.id));
  }
  QAction* chosen = menu.exec(at);
  if (chosen == nullptr) {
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
  const editor::Selection before = window->Lines()->SelectedRows();
  ShowEdit(window, editor.DoubleClick(caret_row, EditContextNow(), before, &frame_.Documents()), before);
}

void EditController::ShiftDateTime(PartWindow* window) {
  if (RunShiftDateTimeDialog(&frame_, window->Scenario()->data, window->IsGenerator(), frame_.Documents(),
                             window->Lines())) {
    window->Lines()->Model()->Reload();
    frame_.Set().MarkModified(*window->Scenario(), window->IsGenerator());
  }
  window->Lines()->viewport()->update();
  frame_.UpdateCommands();
}

void EditController::ExportText(PartWindow* window) {
  const std::optional<std::string> path =
      AskSaveFile(&frame_, "exportDialog", "Export in a text file", "Text File (*.txt)|*.txt||", "txt", std::string());
  if (!path) return;
  execution::ExportPartFile(*path, window->Scenario()->label, window->Part(),
                            frame_.View().LocalTime() ? scenario::TimeReference::Local : scenario::TimeReference::Utc,
                            &frame_.Documents());
}

}  // namespace orc::ui
