#pragma once
// Editing: the Edit menu, its popup on the lines and the double click, all forwarded to the
// line editing model of the active part; the Insert/Modify dialog the model asks for, Shift
// Date/Time and Export in a text file.

#include <QPoint>

#include "editor/part_editing.h"
#include "ui/command_registry.h"

namespace orc::ui {

class PartWindow;

class EditController : public Controller {
 public:
  explicit EditController(MainFrame& frame);
  void UpdateEnabling() override;
  // One of the Edit commands on the active part (menus, toolbar, keys).
  void EditCommand(int id);
  // The state the Edit commands are enabled by.
  editor::EditContext EditContextNow() const;
  void EditPopup(PartWindow* window, int row, const QPoint& at);
  void EditDoubleClick(PartWindow* window, int caret_row);

 private:
  // Mirrors a line edit in the window: rows, selection, modified marks; opens the dialog
  // the edit asks for.
  void ShowEdit(PartWindow* window, const editor::EditOutcome& outcome, const editor::Selection& before);
  void OpenEditDialog(PartWindow* window, const editor::DialogRequest& request, const editor::Selection& before);
  // Shift Date/Time and Export, which are dialogs of the window rather than line edits.
  bool WindowCommand(PartWindow* window, int id);
  void ShiftDateTime(PartWindow* window);
  void ExportText(PartWindow* window);
};

}  // namespace orc::ui
