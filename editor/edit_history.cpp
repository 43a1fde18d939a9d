/*
 * Keeps a bounded, linear undo and redo history of line changes for both parts of a scenario.
 * Entries below position_ can be undone and those from position_ on can be redone; Record drops
 * the latter before adding a change. Undo and Redo replay an entry through Apply, which first
 * tests that it still fits the part, and move position_ only on success. MarkSaved remembers the
 * position, digests and trace of the saved state, and Settle derives the modified flags from them.
 */
#include "editor/edit_history.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

namespace orc::editor {

using namespace scenario;

namespace {

// Compares whole records, so bytes behind the end of a text count as well, not just the visible
// fields.
bool SameLine(const CommandLine& a, const CommandLine& b) { return std::memcmp(&a, &b, sizeof(CommandLine)) == 0; }

// Runs of consecutive rows: [begin, end) indices into `rows`.
template <typename Visit>
void ForEachRun(const std::vector<int32_t>& rows, Visit visit) {
  // Rows {2, 3, 4, 7} give two visits: [0, 3) for rows 2 to 4 and [3, 4) for row 7.
  size_t begin = 0;
  while (begin < rows.size()) {
    size_t end = begin + 1;
    while (end < rows.size() && rows[end - 1] + 1 == rows[end]) ++end;
    visit(begin, end);
    begin = end;
  }
}

// Strictly ascending, so duplicates fail as well as negative rows. An empty list passes, which is
// why callers test for that themselves.
bool Ascending(const std::vector<int32_t>& rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] < 0 || (i > 0 && rows[i - 1] >= rows[i])) return false;
  }
  return true;
}

// The lines at `rows` are `expected`: the change still fits the part.
bool Holds(const ScenarioPart& part, const std::vector<int32_t>& rows, const std::vector<CommandLine>& expected) {
  if (rows.empty() || rows.size() != expected.size() || !Ascending(rows)) return false;
  // The rows are ascending, so checking the last one bounds them all.
  if (static_cast<size_t>(rows.back()) >= part.LineCount()) return false;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!SameLine(part.At(static_cast<size_t>(rows[i])), expected[i])) return false;
  }
  return true;
}

bool InsertAt(ScenarioPart& part, const std::vector<int32_t>& rows, const std::vector<CommandLine>& lines,
              EditOutcome& out) {
  // Rows are the indices the lines have after the insert, not before it.
  if (rows.empty() || rows.size() != lines.size() || !Ascending(rows)) return false;
  const size_t after = part.LineCount() + lines.size();
  // The extra one is the end-of-list entry. Since the last row lies below the final count, each
  // run's position is at most the line count reached when its turn comes.
  if (after + 1 > kMaxPartEntries || static_cast<size_t>(rows.back()) >= after) return false;
  bool at_end = false;
  ForEachRun(rows, [&](size_t begin, size_t end) {
    const auto pos = static_cast<size_t>(rows[begin]);
    // Compared before InsertLines changes the count. With 5 lines and rows {1, 2, 7}, the first
    // run makes 7 lines, so the second goes in exactly at the end.
    at_end = at_end || pos == part.LineCount();
    part.InsertLines(pos, lines.data() + begin, end - begin, nullptr);
    out.changes.push_back({RowChange::Kind::Inserted, rows[begin], static_cast<int32_t>(end - begin)});
  });
  // Lines put in front of the end-of-list line give it its long prompt.
  if (at_end) out.changes.push_back({RowChange::Kind::Changed, static_cast<int32_t>(part.LineCount()), 1});
  // The first line put in takes the selection: selecting thousands of rows would cost the
  // view more than the change itself.
  out.selection = {rows.front()};
  return true;
}

void RemoveAt(ScenarioPart& part, const std::vector<int32_t>& rows, EditOutcome& out) {
  // Takes all rows in their numbering before the removal. Nothing is verified here; Apply calls
  // Holds first.
  part.RemoveLines(rows);
  // From the bottom up, so that each run's indices are still valid when it is replayed.
  std::vector<RowChange> runs;
  ForEachRun(rows, [&](size_t begin, size_t end) {
    runs.push_back({RowChange::Kind::Removed, rows[begin], static_cast<int32_t>(end - begin)});
  });
  // For rows {2, 3, 7} the view is told of one row removed at 7, then two at 2.
  out.changes.assign(runs.rbegin(), runs.rend());
  out.bResetExtent = true;
  out.selection.clear();
}

void ReplaceAt(ScenarioPart& part, const std::vector<int32_t>& rows, const std::vector<CommandLine>& lines,
               EditOutcome& out) {
  // Writes without any checks, relying on Apply having matched the rows and both line lists.
  for (size_t i = 0; i < rows.size(); ++i) part.At(static_cast<size_t>(rows[i])) = lines[i];
  ForEachRun(rows, [&](size_t begin, size_t end) {
    out.changes.push_back({RowChange::Kind::Changed, rows[begin], static_cast<int32_t>(end - begin)});
  });
  out.selection = rows;
}

}  // namespace

size_t LineChange::Bytes() const {
  // Counts sizes rather than capacities, so an entry yields the same figure when recorded and when
  // dropped. Changing a stored entry would throw off the running total in bytes_.
  return sizeof(LineChange) + name.size() + rows.size() * sizeof(int32_t) +
         (lines.size() + replacements.size()) * sizeof(CommandLine);
}

std::string ChangeName(const char* verb, size_t lines) {
  std::string name = verb;
  // "Delete" with 3 lines becomes "Delete of 3 lines"; with one line the verb stands alone.
  if (lines > 1) name += " of " + std::to_string(lines) + " lines";
  return name;
}

uint64_t LinesDigest(const ScenarioPart& part) {
  // Covers the lines without the end-of-list entry. std::hash promises equal results only within
  // one run of the program, so a digest must not be written to a file.
  const std::string_view bytes(reinterpret_cast<const char*>(part.Lines()), part.LineCount() * sizeof(CommandLine));
  return static_cast<uint64_t>(std::hash<std::string_view>{}(bytes)) ^ (part.LineCount() * 0x9E3779B97F4A7C15ull);
}

EditHistory::EditHistory(size_t max_entries, size_t max_bytes)
    : max_entries_(std::max<size_t>(1, max_entries)), max_bytes_(max_bytes) {}

void EditHistory::Record(LineChange change) {
  // Leaves before the redo entries are dropped, so a change without rows does not cost the user a
  // possible redo.
  if (change.rows.empty()) return;
  while (entries_.size() > position_) {
    bytes_ -= entries_.back().Bytes();
    entries_.pop_back();
  }
  // The saved state was among the changes just dropped: no undo reaches it any more.
  if (saved_known_ && saved_ > position_) saved_known_ = false;
  // Has to precede the move, which leaves change without its rows and lines.
  bytes_ += change.Bytes();
  entries_.push_back(std::move(change));
  ++position_;
  Trim();
}

void EditHistory::Trim() {
  // The newest entry stays even when it alone exceeds max_bytes_. Record calls this with position_
  // at the end, so lowering it once per dropped entry cannot pass zero.
  while (entries_.size() > 1 && (entries_.size() > max_entries_ || bytes_ > max_bytes_)) {
    bytes_ -= entries_.front().Bytes();
    entries_.pop_front();
    --position_;
    if (saved_known_) {
      // Position 0 is the state before the oldest entry, which cannot be reached once that entry
      // is gone. Other positions shift down with the entries, such as 3 to 2.
      if (saved_ == 0) {
        saved_known_ = false;
      } else {
        --saved_;
      }
    }
  }
}

std::vector<CommandLine> EditHistory::Snapshot(const ScenarioPart& part) {
  return std::vector<CommandLine>(part.Lines(), part.Lines() + part.LineCount());
}

void EditHistory::RecordReplaced(const char* verb, const ScenarioPart& part, const std::vector<CommandLine>& before) {
  // Rows are paired by index, so the snapshot must come from the same part and have the same
  // number of lines; otherwise nothing is recorded.
  if (before.size() != part.LineCount()) return;
  LineChange change;
  change.kind = LineChange::Kind::Replace;
  change.generator = part.IsGenerator();
  change.name = verb;
  for (size_t i = 0; i < before.size(); ++i) {
    // Only differing rows are kept: {A, B, C} turned into {A, X, C} records row 1 with B and X. If
    // nothing differs, Record ignores the empty change.
    if (SameLine(before[i], part.At(i))) continue;
    change.rows.push_back(static_cast<int32_t>(i));
    change.lines.push_back(before[i]);
    change.replacements.push_back(part.At(i));
  }
  Record(std::move(change));
}

std::string EditHistory::UndoText() const {
  return CanUndo() ? "Undo " + entries_[position_ - 1].name : std::string("Undo");
}

std::string EditHistory::RedoText() const {
  return CanRedo() ? "Redo " + entries_[position_].name : std::string("Redo");
}

// Replays a change forwards for redo or backwards for undo. The tests come before any write, so
// false means that the part is unchanged.
bool EditHistory::Apply(ScenarioPart& part, const LineChange& change, bool forward, EditOutcome& out) {
  using Kind = LineChange::Kind;
  // True for redoing an insert and for undoing a delete; the other two combinations take lines
  // out.
  const bool inserting = (change.kind == Kind::Insert) == forward;
  if (change.kind == Kind::Replace) {
    // The lines the part must hold now, with `to` as what they become; undo swaps the two.
    const std::vector<CommandLine>& from = forward ? change.lines : change.replacements;
    const std::vector<CommandLine>& to = forward ? change.replacements : change.lines;
    if (!Holds(part, change.rows, from) || to.size() != from.size()) return false;
    ReplaceAt(part, change.rows, to, out);
    return true;
  }
  if (inserting) return InsertAt(part, change.rows, change.lines, out);
  if (!Holds(part, change.rows, change.lines)) return false;
  RemoveAt(part, change.rows, out);
  return true;
}

HistoryStep EditHistory::Undo(Scenario& scenario) {
  HistoryStep step;
  if (!CanUndo()) return step;
  const LineChange& change = entries_[position_ - 1];
  step.generator = change.generator;
  if (!Apply(change.generator ? scenario.generator : scenario.answering, change, false, step.edit)) {
    // A change that no longer fits means the part was altered outside the history, so the other
    // entries cannot be relied on either. The reference `change` is invalid after this call.
    Clear();
    return step;
  }
  --position_;
  step.bDone = step.edit.bDone = true;
  return step;
}

HistoryStep EditHistory::Redo(Scenario& scenario) {
  HistoryStep step;
  if (!CanRedo()) return step;
  // The entry at position_ is the next one to redo, whereas Undo takes the one before it.
  const LineChange& change = entries_[position_];
  step.generator = change.generator;
  if (!Apply(change.generator ? scenario.generator : scenario.answering, change, true, step.edit)) {
    Clear();
    return step;
  }
  ++position_;
  step.bDone = step.edit.bDone = true;
  return step;
}

void EditHistory::MarkSaved(const Scenario& scenario) {
  saved_ = position_;
  saved_known_ = true;
  saved_digest_[0] = LinesDigest(scenario.generator);
  saved_digest_[1] = LinesDigest(scenario.answering);
  saved_trace_ = scenario.trace;
}

void EditHistory::Settle(Scenario& scenario, bool generator) const {
  const ScenarioPart& part = generator ? scenario.generator : scenario.answering;
  std::optional<bool> clean;
  if (saved_known_) {
    // No change of this part between here and the saved state: its lines are the file's.
    const size_t lo = std::min(saved_, position_);
    const size_t hi = std::max(saved_, position_);
    bool touched = false;
    // Works in both directions: with the save at 2 and the position at 4, entries 2 and 3 are
    // examined, and likewise after undoing from 4 to 2.
    for (size_t i = lo; i < hi && !touched; ++i) touched = entries_[i].generator == generator;
    if (!touched) clean = true;
  }
  // Other changes may still have left the lines as they were (an insert and its delete).
  const std::optional<uint64_t>& digest = saved_digest_[generator ? 0 : 1];
  // Hashing reads every line of the part, so it is done only when the positions could not settle
  // the question.
  if (!clean && digest) clean = LinesDigest(part) == *digest;
  // The trace settings belong to the whole scenario, so a difference there marks either part as
  // modified. Before the first MarkSaved there is nothing to compare with, which also counts as
  // modified.
  const bool same_trace = saved_trace_ && scenario.trace == *saved_trace_;
  (generator ? scenario.bGeneratorModified : scenario.bAnsweringModified) = !(clean.value_or(false) && same_trace);
}

void EditHistory::Clear() {
  entries_.clear();
  position_ = 0;
  bytes_ = 0;
  // The digests and the trace are kept, so Settle can still recognise the saved lines by content
  // after the entries are gone.
  saved_known_ = false;
}

}  // namespace orc::editor
