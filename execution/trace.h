#pragma once
// The execution trace of a part: its entries, how an entry's text is composed, and the
// result files a trace is saved to.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "execution/clock.h"
#include "link/packetron_link.h"
#include "scenario/command_line.h"
#include "scenario/command_text.h"
#include "scenario/messages.h"
#include "scenario/scenario.h"

namespace orc::execution {

inline constexpr size_t kTraceTextSize = 255;  // at most 254 characters and the terminator

#pragma pack(push, 1)
struct TraceLine {
  SystemTime time;              // UTC time at which the entry was added
  char text[kTraceTextSize];    // composed text, zero-terminated
  uint8_t error = 0;            // result code 2
  uint8_t warning = 0;          // result code 1
};
#pragma pack(pop)
static_assert(sizeof(TraceLine) == 273);
static_assert(offsetof(TraceLine, text) == 16);
static_assert(offsetof(TraceLine, error) == 271);

// One open Repeat loop.
#pragma pack(push, 1)
struct RepeatInformation {
  int32_t nFirstLine;   // first body line: the Repeat line's index + 1
  int32_t nIteration;   // starts at 1
  int32_t nCount;       // nCount of the Repeat line
};
#pragma pack(pop)
static_assert(sizeof(RepeatInformation) == 12);

using RepeatStack = std::vector<RepeatInformation>;

// Composes an entry's text: without a line the result's text; with one the innermost
// loop's progress, the trace label, the separator and the result's text (or "Instruction
// executed" for a successful Repeat, End Repeat and, in a continuous run, Wait). The text
// is cut to 254 characters. `show_repeat` is false while the main window closes.
std::string ComposeTraceText(const link::CommandResult& result, const scenario::CommandLine* line,
                             const RepeatStack& stack, bool show_repeat, bool running);

TraceLine MakeTraceLine(const SystemTime& utc, const link::CommandResult& result, const std::string& text);

// The command line an entry was made for, kept beside the entry (not in its record) for a
// report of the run: `line` its index (-1: a notice), `command` its code (-1: not known).
struct TraceOrigin {
  int32_t line = -1;
  int32_t command = -1;
  bool operator==(const TraceOrigin&) const = default;
};

// A part's trace: grows without limit during a run, appended by the part's runner and read
// by saves and views on other threads. Texts are kept in shared blocks, so an entry costs its
// text's length plus a small fixed record, and an append never moves earlier entries.
class TraceList {
 public:
  TraceList() = default;
  TraceList(const TraceList&) = delete;
  TraceList& operator=(const TraceList&) = delete;

  void Append(const TraceLine& entry);
  // Appends only when `still_wanted` holds, asked under the list's lock: a Clear made after
  // the answer changed can then never lose the race and keep the entry.
  // `index`, when given, receives the entry's place in the list.
  bool AppendIf(const TraceLine& entry, const std::function<bool()>& still_wanted, TraceOrigin origin = {},
                size_t* index = nullptr);
  void Clear();
  size_t Size() const;
  bool Empty() const { return Size() == 0; }
  TraceLine At(size_t i) const;
  // Entries [from, from + count) that exist, appended to *out under one lock; how many.
  size_t Read(size_t from, size_t count, std::vector<TraceLine>* out) const;
  std::vector<TraceLine> Snapshot() const;
  // The entries with the lines they were made for, under one lock (a report of the run).
  void SnapshotWithOrigins(std::vector<TraceLine>* entries, std::vector<TraceOrigin>* origins) const;
  // Bytes held, for the cost per entry.
  size_t MemoryBytes() const;

 private:
  struct Stored {
    SystemTime time;
    const char* text;
    uint8_t length;
    uint8_t flags;  // 1 error, 2 warning
    int16_t command;  // TraceOrigin's, -1 when it does not fit
    int32_t line;
  };
  static constexpr size_t kBlockSize = 64 * 1024;

  mutable std::mutex mutex_;
  std::deque<Stored> entries_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t block_used_ = kBlockSize;
};

// "%02d/%02d/%04d %02d:%02d:%02d.%03d": month/day/year hour:minute:second.millisecond.
std::string FormatTraceTime(const SystemTime& t);
void AppendTraceTime(std::string& out, const SystemTime& t);
// A UTC time as reports and event streams carry it: "2026-03-10T09:05:07", with `with_ms`
// "2026-03-10T09:05:07.250Z".
std::string IsoTime(const SystemTime& t, bool with_ms);
// `value` in decimal with at least `width` digits, as "%0*llu" writes it.
void AppendZeroPadded(std::string& out, uint64_t value, int width);

// Which parts a save writes.
enum class SaveChoice { Both, Generator, Answering };

// The result file text: per written part with a non-empty trace its title line, an empty
// line, the header and one line per entry (CR LF line ends); two empty lines after the
// IP Generator Part. Times are converted to local time when `local`.
std::string FormatResultFile(const TraceList* generator, const TraceList* answering, bool local, Clock& clock);

// Replaces `path` by the text in one step (a reader never sees half a file; a device or a
// pipe is written as it is, without waiting for a reader to come, and given up once its
// reader has taken nothing for kDeviceStallMs). False (errno in *error and in errno) when it
// cannot be written.
inline constexpr int kDeviceStallMs = 5000;
bool WriteTextFile(const std::string& path, const std::string& text, int* error);

inline constexpr int kMsgCantCreateTraceFile = 61234;
inline constexpr const char* kCantCreateTraceFileText = "Error: impossible to create the Trace File.";
inline constexpr const char* kCantCreateTextFile = "Error: can't create the text file.";

// The name a save dialog proposes: the scenario file's name without folder and extension
// followed by "_Results", "_SenderResults" or "_ReceiverResults".
std::string ProposedResultsName(const std::string& scenario_path, SaveChoice choice);

// The file an interactive save writes without asking: the option's file for that choice,
// empty when a dialog must ask.
std::string ConfiguredResultsFile(const scenario::TraceSettings& settings, SaveChoice choice);

// Interactive save to a chosen file: false when the file cannot be created (no message).
bool SaveTraceFile(const std::string& path, SaveChoice choice, const TraceList& generator,
                   const TraceList& answering, bool local, Clock& clock);

// Automatic save of the scenario's options: one file for both parts, or the generator's
// file then the answering part's. A file that cannot be created stops the save with message
// 61234 (through Report, so not shown while silent); returns false then, with the file that
// failed in *failed_path when given.
bool AutoSaveTrace(const scenario::TraceSettings& settings, const TraceList& generator,
                   const TraceList& answering, bool local, Clock& clock, MessageSink* sink,
                   std::string* failed_path = nullptr);

// The text export of the active part's command lines to a file; "Error: can't create the
// text file." through the sink on failure.
bool ExportPartFile(const std::string& path, const std::string& scenario_path, const scenario::ScenarioPart& part,
                    scenario::TimeReference ref, MessageSink* sink);

}  // namespace orc::execution
