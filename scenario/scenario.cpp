/*
 * Holds a scenario part as a list of command lines closed by one end-of-list entry, whose comment
 * text serves as the prompt shown to the user. A second list carries one breakpoint byte per
 * entry, and each insert or removal changes both lists at the same index. Edits are held to the
 * entry limit and report when it is reached, while lines loaded from a file bypass it and need a
 * final FinishLoading to set the prompt.
 */
#include "scenario/scenario.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace orc::scenario {

CommandLine MakeLine(int32_t code, bool generator) {
  CommandLine line;
  std::memset(&line, 0, sizeof(line));
  line.nCommand = code;
  line.bGenerator = generator ? 1 : 0;
  return line;
}

ScenarioPart::ScenarioPart(bool generator) : generator_(generator) {
  lines_.push_back(MakeLine(END_OF_LIST, generator));
  marks_.push_back(0);
  SetPrompt(kPromptEmptyPart);
}

void ScenarioPart::SetPrompt(const char* text) { CopyText(lines_.back().szComment, text); }

bool ScenarioPart::CheckRoom(MessageSink* sink) const {
  if (lines_.size() < kMaxPartEntries) return true;
  Report(sink, UserMessage{kMsgTooManyLines, kTooManyLinesText, MessageIcon::Error});
  return false;
}

bool ScenarioPart::Insert(size_t pos, const CommandLine& line, MessageSink* sink) {
  if (!CheckRoom(sink)) return false;
  if (pos > LineCount()) pos = LineCount();
  // Taken before the insert, because LineCount() grows with it and the comparison would then fail.
  const bool before_end = pos == LineCount();
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(pos), line);
  marks_.insert(marks_.begin() + static_cast<std::ptrdiff_t>(pos), 0);
  if (before_end) SetPrompt(kPromptPartWithLines);
  return true;
}

size_t ScenarioPart::InsertLines(size_t pos, const CommandLine* lines, size_t count, MessageSink* sink) {
  // The end-of-list entry counts towards the limit: with 4998 entries and 5 lines offered, room is
  // 2 and two lines go in. Loading can push a part past the limit, hence the test before the
  // unsigned subtraction.
  const size_t room = lines_.size() < kMaxPartEntries ? kMaxPartEntries - lines_.size() : 0;
  const size_t n = count < room ? count : room;
  if (pos > LineCount()) pos = LineCount();
  if (n > 0) {
    const bool before_end = pos == LineCount();
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(pos), lines, lines + n);
    marks_.insert(marks_.begin() + static_cast<std::ptrdiff_t>(pos), n, 0);
    if (before_end) SetPrompt(kPromptPartWithLines);
  }
  // When lines were left out the part is now full, so this call serves only to send the message.
  if (n < count) CheckRoom(sink);
  return n;
}

void ScenarioPart::AppendLoaded(const CommandLine& line) {
  lines_.insert(lines_.end() - 1, line);
  marks_.insert(marks_.end() - 1, 0);
}

void ScenarioPart::AppendLoaded(const CommandLine* lines, size_t count) {
  lines_.insert(lines_.end() - 1, lines, lines + count);
  marks_.insert(marks_.end() - 1, count, 0);
}

CommandLine* ScenarioPart::AppendUnfilled(size_t count) {
  // The old end-of-list slot becomes the first of the new lines, so its content is saved here and
  // put back in the last slot. The returned pointer holds only until the list next reallocates.
  const CommandLine end = lines_.back();
  const size_t first = lines_.size() - 1;
  lines_.resize(lines_.size() + count);
  lines_.back() = end;
  marks_.insert(marks_.end() - 1, count, 0);
  return &lines_[first];
}

void ScenarioPart::FinishLoading() {
  if (LineCount() > 0) SetPrompt(kPromptPartWithLines);
}

void ScenarioPart::Modify(size_t pos, const CommandLine& edited) {
  if (pos >= LineCount()) return;
  CommandLine& old = lines_[pos];
  CommandLine replacement = edited;
  replacement.nCommand = old.nCommand;
  replacement.nIndent = old.nIndent;
  replacement.bGenerator = old.bGenerator;
  old = replacement;
}

void ScenarioPart::Remove(size_t pos) {
  if (pos >= LineCount()) return;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(pos));
  marks_.erase(marks_.begin() + static_cast<std::ptrdiff_t>(pos));
}

void ScenarioPart::RemoveLines(const std::vector<int32_t>& rows) {
  // One pass: each kept line moves at most once, so removing thousands of scattered lines
  // from a full part stays cheap.
  const size_t count = LineCount();
  size_t out = 0;
  size_t next = 0;  // first entry of `rows` not below the current index
  for (size_t in = 0; in < count; ++in) {
    while (next < rows.size() && static_cast<int64_t>(rows[next]) < static_cast<int64_t>(in)) ++next;
    if (next < rows.size() && static_cast<size_t>(rows[next]) == in) continue;
    if (out != in) {
      lines_[out] = lines_[in];
      marks_[out] = marks_[in];
    }
    ++out;
  }
  lines_[out] = lines_[count];  // the end-of-list line
  lines_.resize(out + 1);
  marks_[out] = marks_[count];
  marks_.resize(out + 1);
}

void ScenarioPart::Clear() {
  lines_.erase(lines_.begin(), lines_.end() - 1);
  // Also drops a breakpoint set on the end-of-list entry.
  marks_.assign(1, 0);
  SetPrompt(kPromptEmptyPart);
}

void ScenarioPart::IncreaseIndent(size_t pos) {
  // No upper bound, but a file may already bring the largest value.
  if (pos < LineCount() && lines_[pos].nIndent < INT32_MAX) ++lines_[pos].nIndent;
}

void ScenarioPart::DecreaseIndent(size_t pos) {
  if (pos < LineCount() && lines_[pos].nIndent > 0) --lines_[pos].nIndent;
}

bool ScenarioPart::Breakpoint(size_t i) const {
  if (i >= marks_.size()) return false;
  // atomic_ref takes no const object: the load writes nothing.
  return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(marks_[i])).load(std::memory_order_relaxed) != 0;
}

// Relaxed order suffices for a lone flag that publishes no other data. The atomic access covers
// the byte, not the vector, so inserts and removals must not run alongside it.
void ScenarioPart::SetBreakpoint(size_t i, bool on) {
  if (i >= marks_.size()) return;
  std::atomic_ref<uint8_t>(marks_[i]).store(on ? 1 : 0, std::memory_order_relaxed);
}

}  // namespace orc::scenario
