#pragma once
// In-memory scenario: two parts of owned command lines, each ending with the end-of-list
// line, and the scenario's trace saving options.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "scenario/command_line.h"
#include "scenario/messages.h"

namespace orc::scenario {

// A part holds at most this many entries, the end-of-list line included.
constexpr size_t kMaxPartEntries = 5000;
constexpr int kMsgTooManyLines = 61239;
inline constexpr const char* kTooManyLinesText = "You can't write more than 5000 lines for each part";

inline constexpr const char* kPromptEmptyPart = "Double click here to insert a new command line";
inline constexpr const char* kPromptPartWithLines =
    "Double click here to insert a new command line or right-click on the command line to "
    "access the edit menu";

class ScenarioPart {
 public:
  explicit ScenarioPart(bool generator);

  bool IsGenerator() const { return generator_; }
  // Entries, the end-of-list line included.
  size_t Size() const { return lines_.size(); }
  // Command lines, the end-of-list line excluded.
  size_t LineCount() const { return lines_.size() - 1; }
  const CommandLine& At(size_t i) const { return lines_[i]; }
  CommandLine& At(size_t i) { return lines_[i]; }
  const CommandLine& EndOfList() const { return lines_.back(); }
  // The command lines as one contiguous array of LineCount() records (file writing).
  const CommandLine* Lines() const { return lines_.data(); }

  // Whether one more line may be added; reports message 61239 through the sink when the
  // part is full.
  bool CheckRoom(MessageSink* sink) const;

  // Inserts a copy of `line` before entry `pos` (0..LineCount()), after CheckRoom.
  // Inserting directly before the end-of-list line sets its long prompt.
  bool Insert(size_t pos, const CommandLine& line, MessageSink* sink);

  // Appends a line read from a file, before the end-of-list line; no limit applies.
  void AppendLoaded(const CommandLine& line);
  void AppendLoaded(const CommandLine* lines, size_t count);
  // Adds `count` lines of unspecified bytes before the end-of-list line and returns the
  // first, for the file reader to fill in place (every byte of them).
  CommandLine* AppendUnfilled(size_t count);
  // After a file has been loaded: the long prompt once the part holds lines.
  void FinishLoading();

  // Replaces a line as Modify does: the new parameters and comment, the old code, indent
  // and part flag.
  void Modify(size_t pos, const CommandLine& edited);

  // Inserts copies of `count` lines before entry `pos` (0..LineCount()), one after the other
  // as far as the limit lets them in; when it stops them, message 61239 is reported once.
  // Returns how many went in. Inserting directly before the end-of-list line sets its long
  // prompt.
  size_t InsertLines(size_t pos, const CommandLine* lines, size_t count, MessageSink* sink);

  void Remove(size_t pos);
  // Removes the command lines at the given entry indices, ascending and without repeats, in
  // one pass; indices that are not command lines are passed over.
  void RemoveLines(const std::vector<int32_t>& rows);
  void Clear();

  void IncreaseIndent(size_t pos);
  void DecreaseIndent(size_t pos);

  // A breakpoint on entry `i`: a mark of the open scenario that no file holds. It moves
  // with its line on every insert and removal and goes with the line. A run's workers read
  // it while the window sets it, so both sides go through atomic accesses.
  bool Breakpoint(size_t i) const;
  void SetBreakpoint(size_t i, bool on);

 private:
  void SetPrompt(const char* text);

  // Leaves new records unfilled on resize: a 5000-line part read from a file would be
  // written twice otherwise.
  template <typename T>
  struct UnfilledAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
      using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <typename U>
    UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  };

  bool generator_;
  std::vector<CommandLine, UnfilledAllocator<CommandLine>> lines_;
  std::vector<uint8_t> marks_;  // one per entry of lines_: kept in step by every change of lines_
};

struct TraceSettings {
  int32_t nSavePeriod = 0;
  bool bAutoSave = false;
  bool bOneFile = false;
  std::string szTraceFile;
  std::string szGeneratorTraceFile;
  std::string szAnsweringTraceFile;

  bool operator==(const TraceSettings&) const = default;
};

struct Scenario {
  Scenario() : generator(true), answering(false) {}

  std::string name;
  ScenarioPart generator;
  ScenarioPart answering;
  TraceSettings trace;
  bool bGeneratorModified = false;
  bool bAnsweringModified = false;
  bool bHasFile = false;
};

// A zero-filled line of the given part.
CommandLine MakeLine(int32_t code, bool generator);

}  // namespace orc::scenario
