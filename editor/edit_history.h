#pragma once
// Undo and redo of the changes of a scenario's lines, without windows: one history per open
// scenario, holding every change of either part's list as the rows it touched and copies of
// the lines it took out or put in, so that a change can be taken back and made again by
// rows alone, without copying the part.
//
// Bounds: at most kMaxEntries changes and kMaxBytes of stored lines per scenario; past
// either, the oldest changes are dropped first (the newest is always kept). The history
// also remembers the lines as they were last loaded or saved (by position in the history
// and by a digest of each part), so that it can say exactly whether a part's lines differ
// from its file after an undo or redo.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "editor/part_editing.h"
#include "scenario/scenario.h"

namespace orc::editor {

// One change of one part's lines.
struct LineChange {
  enum class Kind {
    Insert,   // `lines` went in at `rows` (indices in the list after the change)
    Remove,   // `lines` came out of `rows` (indices in the list before the change)
    Replace,  // the lines at `rows` went from `lines` to `replacements`
  };
  Kind kind = Kind::Insert;
  bool generator = true;
  std::string name;           // what the menu names it: "Insert", "Paste of 12 lines"
  std::vector<int32_t> rows;  // ascending, without repeats, one per line
  std::vector<scenario::CommandLine> lines;
  std::vector<scenario::CommandLine> replacements;

  size_t Bytes() const;
};

// A change's name with its size: "Cut" for one line, "Cut of 3 lines" for more.
std::string ChangeName(const char* verb, size_t lines);

// What an undo or redo did, for the window to mirror as it mirrors an edit.
struct HistoryStep {
  bool bDone = false;
  bool generator = true;  // the part it changed
  EditOutcome edit;       // rows changed, the selection afterwards, bModified always false
};

class EditHistory {
 public:
  static constexpr size_t kMaxEntries = 500;
  static constexpr size_t kMaxBytes = size_t{16} << 20;

  explicit EditHistory(size_t max_entries = kMaxEntries, size_t max_bytes = kMaxBytes);

  // A change that has just been made: the changes undone before it can no longer be redone.
  void Record(LineChange change);
  // The lines of `generator`'s part at `rows` before a change that replaces them in place
  // (Shift Date/Time); RecordReplaced keeps those that differ afterwards.
  static std::vector<scenario::CommandLine> Snapshot(const scenario::ScenarioPart& part);
  void RecordReplaced(const char* verb, const scenario::ScenarioPart& part,
                      const std::vector<scenario::CommandLine>& before);

  bool CanUndo() const { return position_ > 0; }
  bool CanRedo() const { return position_ < entries_.size(); }
  // The menu items' texts: "Undo Insert", "Redo Paste of 12 lines"; "Undo" and "Redo" when
  // there is nothing to take back or make again.
  std::string UndoText() const;
  std::string RedoText() const;

  // Take back the last change, or make again the last one taken back. A change that no
  // longer fits the lines (they were changed behind the history's back) is not applied and
  // the history is cleared.
  HistoryStep Undo(scenario::Scenario& scenario);
  HistoryStep Redo(scenario::Scenario& scenario);

  // The scenario's lines and trace options are now those of its file (opened or saved).
  void MarkSaved(const scenario::Scenario& scenario);
  bool AtSaved() const { return saved_ == position_ && saved_known_; }
  // Sets the part's modified flag by whether its lines or the trace options differ from
  // those last saved; a part whose saved lines are not known stays as it is.
  void Settle(scenario::Scenario& scenario, bool generator) const;

  void Clear();
  size_t Count() const { return entries_.size(); }
  size_t Bytes() const { return bytes_; }

 private:
  bool Apply(scenario::ScenarioPart& part, const LineChange& change, bool forward, EditOutcome& outcome);
  void Trim();

  size_t max_entries_;
  size_t max_bytes_;
  std::deque<LineChange> entries_;
  size_t position_ = 0;  // entries_[0, position_) are in effect
  size_t bytes_ = 0;
  // The saved state: a position in the history (while it can still be reached) and, per
  // part, a digest of the lines.
  size_t saved_ = 0;
  bool saved_known_ = false;
  std::optional<uint64_t> saved_digest_[2];
  std::optional<scenario::TraceSettings> saved_trace_;
};

// A digest of a part's command lines (the end-of-list line left out).
uint64_t LinesDigest(const scenario::ScenarioPart& part);

}  // namespace orc::editor
