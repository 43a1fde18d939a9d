#pragma once
// Editing: the Edit menu, its popup on the lines and the double click, all forwarded to the
// line editing model of the active part; the Insert/Modify dialog the model asks for, Shift
// Date/Time and Export in a text file; Undo and Redo over each open scenario's history of
// changes of its lines.

#include <QPoint>
#include <cstdint>
#include <map>
#include <memory>

#include "editor/edit_history.h"
#include "editor/part_editing.h"
#include "ui/command_registry.h"

class QMenu;

namespace orc::scenario {
struct OpenScenario;
}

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
  // The history of an open scenario's line changes, made on first use and dropped when the
  // scenario closes; its saved state follows every save.
  editor::EditHistory& HistoryOf(scenario::OpenScenario& scenario);
  void UndoRedo(bool redo);

 private:
  // Mirrors a line edit in the window: rows, selection, modified marks; opens the dialog
  // the edit asks for.
  void ShowEdit(PartWindow* window, const editor::EditOutcome& outcome, const editor::Selection& before);
  void OpenEditDialog(PartWindow* window, const editor::DialogRequest& request, const editor::Selection& before);
  // Shift Date/Time and Export, which are dialogs of the window rather than line edits.
  bool WindowCommand(PartWindow* window, int id);
  void ShiftDateTime(PartWindow* window);
  void ExportText(PartWindow* window);
  void CreateHistoryItems(QMenu* edit);
  // The part's modified mark by whether its lines now differ from its file.
  void SettleModified(scenario::OpenScenario& scenario, bool generator);
  void DropClosedHistories();

  std::map<uint64_t, std::unique_ptr<editor::EditHistory>> histories_;
};

}  // namespace orc::ui
