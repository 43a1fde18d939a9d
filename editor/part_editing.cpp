/*
 * Turns an Edit command, double click or popup choice into changes of one part's line list and an
 * outcome the view can replay. Entry points normalise the selection, test their own enabling rule
 * and then go to Run, which picks Take, Paste, Indent or OpenDialog. OpenDialog and DoubleClick
 * change no lines: they return a request, and the resulting edit comes back through
 * ApplyDialogEdit. Row changes are listed in replay order, and old lines are copied for the
 * history before the list is altered. The copy buffers are shared between editors unless a caller
 * passes its own.
 */
#include "editor/part_editing.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "editor/edit_history.h"
#include "editor/shift_date_time.h"

namespace orc::editor {

using namespace scenario;

namespace {

constexpr std::array<EditCommandInfo, 12> kEditCommands{{
    {ID_EDIT_CUT, "Cu&t\tCtrl+X", "Ctrl+X", true, "Cut the selection", "Cut the selection"},
    {ID_EDIT_COPY, "&Copy\tCtrl+C", "Ctrl+C", true, "Copy the selection", "Copy the selection"},
    {ID_EDIT_PASTE_BEFORE, "&Paste Before\tCtrl+B", "Ctrl+B", true, "Paste Before", "Paste Before"},
    {ID_EDIT_PASTE_AFTER, "P&aste After\tCtrl+A", "Ctrl+A", true, "Paste After", "Paste After"},
    {ID_EDIT_DELETE, "Delete\tDel", "Del", true, "Delete line", "Delete line"},
    {ID_EDIT_INSERT_BEFORE, "Insert Before\tCtrl+I", "Ctrl+I", true, "Insert Before", "Insert Before"},
    {ID_EDIT_INSERT_AFTER, "Insert After\tCtrl+E", "Ctrl+E", true, "Insert After", "Insert After"},
    {ID_EDIT_MODIFY, "Modify Command Parameters\tCtrl+M", "Ctrl+M", true, "Modify Command", "Modify Command"},
    {ID_EDIT_INCREASE_INDENT, "Increase Indent\tTAB", "Tab", true, "Increase Indent", "Increase Indent"},
    {ID_EDIT_DECREASE_INDENT, "Decrease Indent\tShift+TAB", "Shift+Tab", true, "Decrease Indent",
     "Decrease Indent"},
    {ID_EDIT_SHIFT_DATE_TIME, "Shift Date/Time\tShift + D", "Shift+D", false,
     "Modify all commands \"Wait\" of the scenario using Date and Time.",
     "Modify all commands \"Wait\" of the scenario using Date and Time."},
    {ID_EDIT_EXPORT_TEXT, "Export in a text file ...", "", false, "", ""},
}};

// Binary search, so the selection must already be in the ascending form Normalise gives.
bool Contains(const Selection& s, int32_t row) { return std::binary_search(s.begin(), s.end(), row); }

// Removes at most one entry, which is enough because a normalised selection has no repeats.
void Drop(Selection& s, int32_t row) {
  auto it = std::lower_bound(s.begin(), s.end(), row);
  if (it != s.end() && *it == row) s.erase(it);
}

// Rows at or after `pos` move down by `count`, as the list's own item states do.
void ShiftDown(Selection& s, int32_t pos, int32_t count) {
  // With pos 3 and count 2, rows 1, 3, 5 become 1, 5, 7; the order stays ascending, so no new sort
  // is needed.
  for (int32_t& row : s) {
    if (row >= pos) row += count;
  }
}

// Removed rows as runs, from the bottom up, so each run's indices are still valid when it
// is replayed.
void AddRemovals(std::vector<RowChange>& changes, const Selection& rows) {
  // Rows 2, 3, 4, 7 give Removed(7, 1) and then Removed(2, 3).
  size_t end = rows.size();
  while (end > 0) {
    size_t begin = end - 1;
    while (begin > 0 && rows[begin - 1] + 1 == rows[begin]) --begin;
    changes.push_back({RowChange::Kind::Removed, rows[begin], static_cast<int32_t>(end - begin)});
    end = begin;
  }
}

void AddChangedRuns(std::vector<RowChange>& changes, const Selection& rows) {
  // Runs go from the top down here, since a Changed entry moves no indices: rows 2, 3, 7 give
  // Changed(2, 2) and Changed(7, 1).
  size_t begin = 0;
  while (begin < rows.size()) {
    size_t end = begin + 1;
    while (end < rows.size() && rows[end - 1] + 1 == rows[end]) ++end;
    changes.push_back({RowChange::Kind::Changed, rows[begin], static_cast<int32_t>(end - begin)});
    begin = end;
  }
}

// Keeps Execute and ExecuteFromPopup to the commands Run can carry out; Shift Date/Time, the text
// export, undo and redo all give false.
bool IsListCommand(int32_t id) {
  switch (id) {
    case ID_EDIT_CUT:
    case ID_EDIT_COPY:
    case ID_EDIT_PASTE_BEFORE:
    case ID_EDIT_PASTE_AFTER:
    case ID_EDIT_DELETE:
    case ID_EDIT_INSERT_BEFORE:
    case ID_EDIT_INSERT_AFTER:
    case ID_EDIT_MODIFY:
    case ID_EDIT_INCREASE_INDENT:
    case ID_EDIT_DECREASE_INDENT:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::span<const EditCommandInfo> EditCommandTable() { return kEditCommands; }

const EditCommandInfo* FindEditCommand(int32_t id) {
  for (const EditCommandInfo& c : kEditCommands) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

CopyBuffers& SharedCopyBuffers() {
  static CopyBuffers buffers;
  return buffers;
}

bool Popup::Enabled(int32_t id) const {
  if (!bShow || FindEditCommand(id) == nullptr) return false;
  // Nothing can follow, modify or remove the end-of-list row, so only commands that put lines
  // before it remain.
  if (bOnEndOfList) return id == ID_EDIT_INSERT_BEFORE || (id == ID_EDIT_PASTE_BEFORE && bBufferHasLines);
  if (id == ID_EDIT_PASTE_BEFORE || id == ID_EDIT_PASTE_AFTER) return bBufferHasLines;
  // Shift Date/Time keeps its own rule here too: without a date-and-time Wait there is
  // nothing for its dialog to show or move.
  if (id == ID_EDIT_SHIFT_DATE_TIME) return bHasDateTimeWait;
  return true;
}

// Keeps references to the scenario and the buffers, so both must outlive the editor.
PartEditor::PartEditor(Scenario& scenario, bool generator, CopyBuffers& buffers)
    : scenario_(scenario), generator_(generator), buffers_(buffers) {}

Selection PartEditor::Normalise(Selection selection, bool idle) const {
  // Sorting has to come first: std::unique removes only neighbouring repeats, and Drop and
  // Contains search by order.
  std::sort(selection.begin(), selection.end());
  selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
  const int32_t end = EndRow();
  // Row `end` itself passes, as it is the end-of-list row.
  std::erase_if(selection, [end](int32_t row) { return row < 0 || row > end; });
  // With 3 lines, an idle selection of 1 and 3 becomes just 1. In an empty part end is 0, so row 0
  // stays selected and gives Paste Before a target.
  if (idle && end > 0) Drop(selection, end);
  return selection;
}

// Unlike Normalise, this drops the end row in an empty part too, so for a normalised selection
// each remaining row can be passed to Part().At.
Selection PartEditor::CommandRows(const Selection& selection) const {
  Selection rows = selection;
  Drop(rows, EndRow());
  return rows;
}

bool PartEditor::HasDateTimeWait() const { return FirstDateTimeWait(Part()) >= 0; }

bool PartEditor::IsEnabled(int32_t id, const EditContext& context, const Selection& selection) const {
  // Tested ahead of AllowsEditing because this command and the export act without the scenario
  // view being the active pane.
  if (id == ID_EDIT_SHIFT_DATE_TIME) {
    return context.bScenarioActive && context.bIdle && context.bEditMode && HasDateTimeWait();
  }
  if (id == ID_EDIT_EXPORT_TEXT) return context.bScenarioActive && context.bIdle && context.bEditMode;
  if (!IsListCommand(id) || !context.AllowsEditing()) return false;
  const Selection s = Normalise(selection, context.bIdle);
  if (s.empty()) return false;
  // In an empty part row 0 may still be selected, yet only Paste Before can be enabled from here.
  const bool hasLines = Part().LineCount() > 0;
  switch (id) {
    case ID_EDIT_PASTE_BEFORE:
      return buffers_.HasLines(generator_);
    case ID_EDIT_PASTE_AFTER:
      return buffers_.HasLines(generator_) && hasLines;
    default:
      return hasLines;
  }
}

EditOutcome PartEditor::Execute(int32_t id, const EditContext& context, const Selection& selection,
                                MessageSink* sink) {
  // A refusal still returns the normalised selection, so the view can mirror the outcome in the
  // same way as after a command that ran.
  if (!IsListCommand(id) || !IsEnabled(id, context, selection)) {
    EditOutcome refused;
    refused.selection = Normalise(selection, context.bIdle);
    return refused;
  }
  return Run(id, Normalise(selection), sink);
}

// Does no enabling test of its own; Execute and ExecuteFromPopup each apply their rule before
// calling it.
EditOutcome PartEditor::Run(int32_t id, Selection selection, MessageSink* sink) {
  switch (id) {
    case ID_EDIT_CUT:
      return Take(std::move(selection), true, true);
    case ID_EDIT_COPY:
      return Take(std::move(selection), true, false);
    case ID_EDIT_PASTE_BEFORE:
      return Paste(std::move(selection), true, sink);
    case ID_EDIT_PASTE_AFTER:
      return Paste(std::move(selection), false, sink);
    case ID_EDIT_DELETE:
      return Take(std::move(selection), false, true);
    case ID_EDIT_INSERT_BEFORE:
      return OpenDialog(EDIT_INSERT_BEFORE, std::move(selection), sink);
    case ID_EDIT_INSERT_AFTER:
      return OpenDialog(EDIT_INSERT_AFTER, std::move(selection), sink);
    case ID_EDIT_MODIFY:
      return OpenDialog(EDIT_MODIFY, std::move(selection), sink);
    case ID_EDIT_INCREASE_INDENT:
      return Indent(std::move(selection), true);
    case ID_EDIT_DECREASE_INDENT:
      return Indent(std::move(selection), false);
    default: {
      EditOutcome none;
      none.selection = std::move(selection);
      return none;
    }
  }
}

// Must run after the edit was applied, since it reads the new line from the list, and only with a
// history set, as history_ is used here without a test.
void PartEditor::RecordDialogEdit(const LineEdit& edit, const CommandLine& replaced) {
  if (edit.position >= Part().LineCount()) return;
  const CommandLine& now = Part().At(edit.position);
  const auto row = static_cast<int32_t>(edit.position);
  if (edit.kind == LineEdit::Kind::Insert) {
    history_->Record(LineChange{LineChange::Kind::Insert, generator_, "Insert", {row}, {now}, {}});
  } else if (std::memcmp(&replaced, &now, sizeof(CommandLine)) != 0) {
    // An OK that changed nothing leaves nothing to take back.
    history_->Record(LineChange{LineChange::Kind::Replace, generator_, "Modify", {row}, {replaced}, {now}});
  }
}

void PartEditor::MarkModified(EditOutcome& outcome) {
  (generator_ ? scenario_.bGeneratorModified : scenario_.bAnsweringModified) = true;
  outcome.bModified = true;
}

// Serves Cut, Copy and Delete through its two flags. The order matters: the buffer and the history
// copy the lines while `rows` still matches the list, and only then are they removed.
EditOutcome PartEditor::Take(Selection selection, bool toBuffer, bool remove) {
  EditOutcome out;
  out.selection = selection;
  const Selection rows = CommandRows(selection);
  // Nothing to take: the buffer keeps what it holds.
  if (rows.empty()) return out;
  out.bDone = true;
  if (toBuffer) {
    std::vector<CommandLine> taken;
    taken.reserve(rows.size());
    for (int32_t row : rows) taken.push_back(Part().At(static_cast<size_t>(row)));
    buffers_.Replace(generator_, std::move(taken));
  }
  if (!remove) return out;
  if (history_ != nullptr) {
    LineChange change{LineChange::Kind::Remove, generator_, ChangeName(toBuffer ? "Cut" : "Delete", rows.size()), rows,
                      {}, {}};
    change.lines.reserve(rows.size());
    for (int32_t row : rows) change.lines.push_back(Part().At(static_cast<size_t>(row)));
    history_->Record(std::move(change));
  }
  Part().RemoveLines(rows);
  AddRemovals(out.changes, rows);
  // The selected lines are gone, and keeping their indices would select whatever moved up into
  // their place.
  out.selection.clear();
  out.bResetExtent = true;
  MarkModified(out);
  return out;
}

EditOutcome PartEditor::Paste(Selection selection, bool before, MessageSink* sink) {
  EditOutcome out;
  const int32_t end = EndRow();
  // A popup opened on the end-of-list row of a filled part, or below the rows, brings an empty
  // selection, which here means pasting at the end.
  if (before && selection.empty()) selection.push_back(end);
  out.selection = selection;
  if (selection.empty()) return out;
  // Before takes the first selected row, After the one below the last. The cap matters when the
  // end row itself is selected: with end 0 and row 0 selected, 0 + 1 is brought back to 0.
  const int32_t pos = before ? selection.front() : std::min(selection.back() + 1, end);
  const std::vector<CommandLine>& lines = buffers_.Lines(generator_);
  // What follows goes by the returned count and not by the buffer's size; with 0, nothing is
  // recorded or marked modified.
  const size_t n = Part().InsertLines(static_cast<size_t>(pos), lines.data(), lines.size(), sink);
  if (n > 0) {
    const auto count = static_cast<int32_t>(n);
    if (history_ != nullptr) {
      LineChange change{LineChange::Kind::Insert, generator_, ChangeName("Paste", n), {}, {}, {}};
      // Pasting 3 lines at 4 records rows 4, 5 and 6, the positions they have after the insertion.
      for (int32_t row = pos; row < pos + count; ++row) change.rows.push_back(row);
      change.lines.assign(lines.begin(), lines.begin() + count);
      history_->Record(std::move(change));
    }
    out.changes.push_back({RowChange::Kind::Inserted, pos, count});
    // Inserting before the end-of-list line gave it the long prompt.
    if (pos == end) out.changes.push_back({RowChange::Kind::Changed, end + count, 1});
    // Keeps the selection on the same lines: with row 2 selected, pasting 3 lines before it moves
    // the selection to row 5.
    ShiftDown(out.selection, pos, count);
    out.bDone = true;
    MarkModified(out);
  }
  // EndRow is read again because the list may have grown. An end row of 5 added above became 7
  // after 2 pasted lines, which is the new end row, and is dropped.
  if (before) Drop(out.selection, EndRow());
  return out;
}

EditOutcome PartEditor::Indent(Selection selection, bool increase) {
  EditOutcome out;
  out.selection = selection;
  const Selection rows = CommandRows(selection);
  if (rows.empty()) return out;
  // The old lines are copied only for a history; they are compared and stored after the loop has
  // changed the indents.
  std::vector<CommandLine> before;
  if (history_ != nullptr) {
    for (int32_t row : rows) before.push_back(Part().At(static_cast<size_t>(row)));
  }
  for (int32_t row : rows) {
    if (increase) {
      Part().IncreaseIndent(static_cast<size_t>(row));
    } else {
      Part().DecreaseIndent(static_cast<size_t>(row));
    }
  }
  if (history_ != nullptr) {
    // Only the lines whose indent moved (a line at the margin stays where it is).
    LineChange change{LineChange::Kind::Replace, generator_, {}, {}, {}, {}};
    for (size_t i = 0; i < rows.size(); ++i) {
      const CommandLine& now = Part().At(static_cast<size_t>(rows[i]));
      if (std::memcmp(&before[i], &now, sizeof(CommandLine)) == 0) continue;
      change.rows.push_back(rows[i]);
      change.lines.push_back(before[i]);
      change.replacements.push_back(now);
    }
    // The name is set last because its count covers only the lines that moved, known once the loop
    // is done.
    change.name = ChangeName(increase ? "Increase Indent" : "Decrease Indent", change.rows.size());
    history_->Record(std::move(change));
  }
  AddChangedRuns(out.changes, rows);
  out.bDone = true;
  MarkModified(out);
  return out;
}

// Only works out where the dialog should open; the list stays as it is until ApplyDialogEdit.
EditOutcome PartEditor::OpenDialog(EditMode mode, Selection selection, MessageSink* sink) {
  EditOutcome out;
  const int32_t end = EndRow();
  if (mode == EDIT_INSERT_BEFORE && selection.empty()) selection.push_back(end);
  if (selection.empty()) {
    out.selection = selection;
    return out;
  }
  // With rows 2 and 5 selected, Insert Before opens at 2, Insert After and Modify at 5. The row is
  // read before the end row is dropped, so inserting at the end keeps its position.
  int32_t row = mode == EDIT_INSERT_BEFORE ? selection.front() : selection.back();
  if (mode == EDIT_INSERT_BEFORE) Drop(selection, end);
  out.selection = selection;
  if (mode == EDIT_MODIFY) {
    // Modify needs an existing line, so the end row is left out and the last remaining row is
    // taken.
    const Selection rows = CommandRows(selection);
    if (rows.empty()) return out;
    row = rows.back();
  } else if (!Part().CheckRoom(sink)) {
    return out;
  }
  out.dialog = DialogRequest{mode, row, false};
  out.bDone = true;
  return out;
}

EditOutcome PartEditor::DoubleClick(int32_t caretRow, const EditContext& context, const Selection& selection,
                                    MessageSink* sink) {
  EditOutcome out;
  out.selection = Normalise(selection, context.bIdle);
  if (!context.AllowsMouseEditing()) return out;
  const int32_t end = EndRow();
  // An empty part has just the end row, so a double click there counts as row 0 whatever the caret
  // says, even -1.
  const int32_t target = end == 0 ? 0 : caretRow;
  if (target < 0 || target > end) return out;
  if (target == end) {
    if (!Part().CheckRoom(sink)) return out;
    // The true flag travels with the request, and ApplyDialogEdit uses it to clear the clicked row
    // from the selection.
    out.dialog = DialogRequest{EDIT_INSERT_BEFORE, target, true};
  } else {
    // The clicked line itself is modified, whatever else is selected.
    out.selection.push_back(target);
    // The pushed row may be out of order or a repeat, so the selection is put in form again.
    out.selection = Normalise(out.selection);
    out.dialog = DialogRequest{EDIT_MODIFY, target, true};
  }
  out.bDone = true;
  return out;
}

EditOutcome PartEditor::ApplyDialogEdit(const DialogRequest& request, const LineEdit& edit,
                                        const Selection& selection, MessageSink* sink) {
  EditOutcome out;
  // The selection as the view holds it, from before the edit.
  Selection s = Normalise(selection, false);
  // The outcome gets the version without the end row, while `s` keeps that row so it can be
  // shifted along with the others.
  out.selection = Normalise(s);
  // The end row from before the edit; after an insertion the same row is end + 1.
  const int32_t end = EndRow();
  const bool replacing = edit.kind == LineEdit::Kind::Replace && edit.position < Part().LineCount();
  // Copied before ApplyTo overwrites the line, as the history needs the old content. The position
  // test keeps At within the list.
  const CommandLine replaced = replacing ? Part().At(edit.position) : CommandLine{};
  if (!edit.ApplyTo(Part(), sink)) {
    if (edit.promptOnEndOfList) out.changes.push_back({RowChange::Kind::Changed, end, 1});
    return out;
  }
  out.bDone = true;
  MarkModified(out);
  const auto pos = static_cast<int32_t>(edit.position);
  if (history_ != nullptr) RecordDialogEdit(edit, replaced);
  if (edit.kind == LineEdit::Kind::Replace) {
    out.changes.push_back({RowChange::Kind::Changed, pos, 1});
    // The pos test avoids reporting the same row twice.
    if (edit.promptOnEndOfList && pos != end) out.changes.push_back({RowChange::Kind::Changed, end, 1});
    return out;
  }
  // Comes first, so that the end + 1 below is valid on replay: inserting at 4 with end 4 gives
  // Inserted(4, 1), then Changed(5, 1).
  out.changes.push_back({RowChange::Kind::Inserted, pos, 1});
  // The end-of-list line took its long prompt.
  if (edit.promptOnEndOfList || pos == end) out.changes.push_back({RowChange::Kind::Changed, end + 1, 1});
  ShiftDown(s, pos, 1);
  // After a double-click insertion at row 4, the new line is 4 and the clicked row has moved to 5;
  // neither stays selected.
  if (request.bDoubleClick) {
    Drop(s, pos);
    Drop(s, pos + 1);
  }
  out.selection = Normalise(s);
  return out;
}

Popup PartEditor::RightButtonDown(int32_t row, const EditContext& context, const Selection& selection) const {
  Popup popup;
  const int32_t end = EndRow();
  // A click outside the list is treated as a click on no row.
  if (row < 0 || row > end) row = -1;
  Selection s = Normalise(selection, context.bIdle);
  if (row < 0) {
    // A click inside the selection keeps all of it; one elsewhere selects only the clicked row.
    s.clear();
  } else if (!Contains(s, row)) {
    s.assign(1, row);
  }
  // This may drop a clicked end row, but nRow and bOnEndOfList still hold it for Enabled and
  // PopupClosed.
  popup.selection = Normalise(s, context.bIdle);
  popup.bShow = context.AllowsMouseEditing();
  popup.nRow = row;
  popup.bOnEndOfList = row < 0 || row == end;
  // Taken when the button goes down; Popup::Enabled decides from these stored flags alone.
  popup.bBufferHasLines = buffers_.HasLines(generator_);
  popup.bHasDateTimeWait = HasDateTimeWait();
  return popup;
}

Selection PartEditor::PopupClosed(const Popup& popup, const Selection& selection) const {
  Selection s = Normalise(selection);
  // Matters for an empty part, where Normalise leaves row 0 selected.
  if (popup.nRow >= 0 && popup.nRow == EndRow()) Drop(s, popup.nRow);
  return s;
}

EditOutcome PartEditor::ExecuteFromPopup(const Popup& popup, int32_t id, const EditContext& context,
                                         MessageSink* sink) {
  // Uses the popup's rule in place of IsEnabled, which would refuse the empty selection that
  // Insert Before and Paste Before may have here.
  if (!context.AllowsMouseEditing() || !IsListCommand(id) || !popup.Enabled(id)) {
    EditOutcome refused;
    refused.selection = Normalise(popup.selection, context.bIdle);
    return refused;
  }
  return Run(id, Normalise(popup.selection), sink);
}

}  // namespace orc::editor
