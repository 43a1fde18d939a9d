#include "scenario/scenario.h"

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
  const bool before_end = pos == LineCount();
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(pos), line);
  if (before_end) SetPrompt(kPromptPartWithLines);
  return true;
}

void ScenarioPart::AppendLoaded(const CommandLine& line) {
  lines_.insert(lines_.end() - 1, line);
}

void ScenarioPart::AppendLoaded(const CommandLine* lines, size_t count) {
  lines_.insert(lines_.end() - 1, lines, lines + count);
}

CommandLine* ScenarioPart::AppendZeroed(size_t count) {
  const CommandLine end = lines_.back();
  const size_t first = lines_.size() - 1;
  lines_.resize(lines_.size() + count);  // value-initialised: all bytes zero
  std::memset(static_cast<void*>(&lines_[first]), 0, sizeof(CommandLine));
  lines_.back() = end;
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
}

void ScenarioPart::Clear() {
  lines_.erase(lines_.begin(), lines_.end() - 1);
  SetPrompt(kPromptEmptyPart);
}

void ScenarioPart::IncreaseIndent(size_t pos) {
  // No upper bound, but a file may already bring the largest value.
  if (pos < LineCount() && lines_[pos].nIndent < INT32_MAX) ++lines_[pos].nIndent;
}

void ScenarioPart::DecreaseIndent(size_t pos) {
  if (pos < LineCount() && lines_[pos].nIndent > 0) --lines_[pos].nIndent;
}

}  // namespace orc::scenario
