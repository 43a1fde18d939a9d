#pragma once
// Line editing of one part's list, as the scenario view does it, without windows: the view
// hands in its selection and the application's state, the model changes the list and the
// copy buffers and hands back what changed, what to select and which dialog to open. The
// view only forwards clicks, keys and menu commands and mirrors the outcome.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "editor/edit_command.h"
#include "scenario/messages.h"
#include "scenario/scenario.h"

namespace orc::editor {

class EditHistory;

// Command numbers of the Edit menu.
enum EditCommandId : int32_t {
  ID_EDIT_CUT = 57635,
  ID_EDIT_COPY = 57634,
  ID_EDIT_PASTE_BEFORE = 32788,
  ID_EDIT_PASTE_AFTER = 32800,
  ID_EDIT_DELETE = 32814,
  ID_EDIT_INSERT_BEFORE = 32792,
  ID_EDIT_INSERT_AFTER = 32793,
  ID_EDIT_MODIFY = 32791,
  ID_EDIT_INCREASE_INDENT = 32789,
  ID_EDIT_DECREASE_INDENT = 32790,
  ID_EDIT_SHIFT_DATE_TIME = 32832,
  ID_EDIT_EXPORT_TEXT = 32831,
  // Taking back and making again a change of the lines: not in the table below, as neither
  // is a list command nor in the popup.
  ID_EDIT_UNDO = 57643,
  ID_EDIT_REDO = 57644,
};

struct EditCommandInfo {
  EditCommandId id;
  const char* szMenuText;  // with its "&" mnemonic and "\t" accelerator text
  const char* szKey;       // the accelerator as a portable key name ("Ctrl+X", "Del",
                           // "Tab", "Shift+Tab", "Shift+D"); "" for none
  bool bToolbar;           // has a toolbar button (in table order, after Open/Save)
  const char* szPrompt;    // status-bar prompt
  const char* szToolTip;   // toolbar tool tip
};

// The Edit menu in its order. The toolbar holds the first five, a separator, then the next
// five.
std::span<const EditCommandInfo> EditCommandTable();
// The entry of a command number, or null.
const EditCommandInfo* FindEditCommand(int32_t id);

// The application's state as the Edit commands see it.
struct EditContext {
  bool bScenarioActive = true;  // a scenario is active
  bool bIdle = true;            // no scenario runs (RunState idle)
  bool bEditMode = true;        // edit mode, not exec mode
  bool bScenarioPane = true;    // the active pane of the active part window is the scenario view

  // The condition every menu-bar, toolbar and accelerator Edit command needs.
  bool AllowsEditing() const { return bScenarioActive && bIdle && bEditMode && bScenarioPane; }
  // Right click and double click in the scenario view: only in edit mode with nothing running.
  bool AllowsMouseEditing() const { return bIdle && bEditMode; }
};

// The copy buffers: one per part kind, each an ordered list of its own copies of whole
// records. Cut and Copy replace the buffer of their part's kind; paste reads it and never
// empties it. User-interface thread only.
class CopyBuffers {
 public:
  const std::vector<scenario::CommandLine>& Lines(bool generator) const { return lines_[generator ? 0 : 1]; }
  bool HasLines(bool generator) const { return !Lines(generator).empty(); }
  void Replace(bool generator, std::vector<scenario::CommandLine> lines) {
    lines_[generator ? 0 : 1] = std::move(lines);
  }
  void Clear() {
    lines_[0].clear();
    lines_[1].clear();
  }

 private:
  std::vector<scenario::CommandLine> lines_[2];
};

// The process-wide pair, shared by every open scenario.
CopyBuffers& SharedCopyBuffers();

// Selected rows: indices into the list, the end-of-list row included, ascending, without
// repeats. Every entry point puts what it is given into that form first.
using Selection = std::vector<int32_t>;

// One change of the list's rows, with the indices valid at the moment it happened; a
// window model replays them in order after the list has changed.
struct RowChange {
  enum class Kind { Inserted, Removed, Changed };
  Kind kind;
  int32_t first;
  int32_t count;
  bool operator==(const RowChange&) const = default;
};

// The Insert/Modify dialog to open: CEditCommand::Open(mode, nLineIndex, part). Every edit
// its OK or Enter returns goes back with it to ApplyDialogEdit.
struct DialogRequest {
  EditMode mode = EDIT_INSERT_BEFORE;
  int32_t nLineIndex = 0;
  bool bDoubleClick = false;
};

struct EditOutcome {
  bool bDone = false;       // the command ran; false when disabled or refused
  bool bModified = false;   // the part was marked modified: refresh its title (code 5) and tree entry
  bool bResetExtent = false;  // rows went away: horizontal extent back to 0
  std::vector<RowChange> changes;
  Selection selection;      // the view's selection afterwards
  std::optional<DialogRequest> dialog;
};

// The right-click popup: the Edit menu at the cursor with its own enabling.
struct Popup {
  bool bShow = false;           // edit mode and nothing runs
  int32_t nRow = -1;            // the clicked row, -1 for none
  bool bOnEndOfList = false;    // the end-of-list row, or no row
  bool bBufferHasLines = false; // the copy buffer of the view's kind
  bool bHasDateTimeWait = false;
  Selection selection;          // the selection once the button went down

  bool Enabled(int32_t id) const;
};

class PartEditor {
 public:
  PartEditor(scenario::Scenario& scenario, bool generator, CopyBuffers& buffers = SharedCopyBuffers());

  scenario::ScenarioPart& Part() { return generator_ ? scenario_.generator : scenario_.answering; }
  const scenario::ScenarioPart& Part() const { return generator_ ? scenario_.generator : scenario_.answering; }
  bool IsGenerator() const { return generator_; }
  // Every change of the lines from now on is also recorded there (null: none is).
  void KeepHistory(EditHistory* history) { history_ = history; }
  int32_t EndRow() const { return static_cast<int32_t>(Part().LineCount()); }

  // The selection put in form; while no scenario runs and the part has command lines the
  // end-of-list row is dropped (it is selectable alone only when it is the only row).
  Selection Normalise(Selection selection, bool idle = true) const;

  // Menu bar, toolbar and accelerators.
  bool IsEnabled(int32_t id, const EditContext& context, const Selection& selection) const;
  // Runs one of the ten list commands when it is enabled. Shift Date/Time and the text
  // export have dialogs of their own and are not run here.
  EditOutcome Execute(int32_t id, const EditContext& context, const Selection& selection, MessageSink* sink);

  // Right button down on `row` (-1: below the rows): the selection follows the click and,
  // in edit mode with nothing running, the popup opens.
  Popup RightButtonDown(int32_t row, const EditContext& context, const Selection& selection) const;
  // The popup closed without a command: a clicked end-of-list row is deselected again.
  Selection PopupClosed(const Popup& popup, const Selection& selection) const;
  // One of the ten list commands chosen in the popup, under the popup's own enabling (Shift
  // Date/Time and the export open their own dialogs when popup.Enabled says so).
  EditOutcome ExecuteFromPopup(const Popup& popup, int32_t id, const EditContext& context, MessageSink* sink);

  // Double click, with the list's caret row.
  EditOutcome DoubleClick(int32_t caretRow, const EditContext& context, const Selection& selection, MessageSink* sink);

  // An edit the dialog of `request` returned (CEditCommand::Commit or PressEnter), with the
  // selection from before it: applied to the list, the part marked modified. A refused edit
  // (the dialog stays open) only gives the end-of-list line its long prompt when the dialog
  // was opened on it. Cancel changes nothing and needs no call.
  EditOutcome ApplyDialogEdit(const DialogRequest& request, const LineEdit& edit, const Selection& selection,
                              MessageSink* sink);

  // Whether the part holds a Wait on an absolute date and time (Shift Date/Time).
  bool HasDateTimeWait() const;

 private:
  EditOutcome Run(int32_t id, Selection selection, MessageSink* sink);
  // Copy (to the buffer), Cut (to the buffer and out of the list) and Delete (out of the list).
  EditOutcome Take(Selection selection, bool toBuffer, bool remove);
  EditOutcome Paste(Selection selection, bool before, MessageSink* sink);
  EditOutcome Indent(Selection selection, bool increase);
  EditOutcome OpenDialog(EditMode mode, Selection selection, MessageSink* sink);
  Selection CommandRows(const Selection& selection) const;
  void MarkModified(EditOutcome& outcome);
  void RecordDialogEdit(const LineEdit& edit, const scenario::CommandLine& replaced);

  scenario::Scenario& scenario_;
  bool generator_;
  CopyBuffers& buffers_;
  EditHistory* history_ = nullptr;
};

}  // namespace orc::editor
