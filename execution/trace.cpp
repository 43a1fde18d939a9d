/*
 * Turns the result of a command into a trace entry, keeps the entries of a part in memory and
 * writes them out as text files. ComposeTraceText makes the text, MakeTraceLine adds time and
 * flags, and TraceList stores the entry with its text packed into a block. A save goes the other
 * way: FormatResultFile copies the entries out of the lists, and WriteTextFile puts the finished
 * text on disk. The list's mutex lets a runner append while other threads read. A failed write
 * leaves its reason in errno, which AutoSaveTrace hands on to its caller.
 */
#include "execution/trace.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/files.h"
#include "scenario/command_text.h"
#include "scenario/text_export.h"

namespace orc::execution {

using scenario::CommandLine;

namespace {

bool IsRepeatCode(int32_t c) {
  return c == scenario::G_REPEAT || c == scenario::A_REPEAT || c == scenario::G_END_REPEAT ||
         c == scenario::A_END_REPEAT;
}
bool IsEndRepeatCode(int32_t c) { return c == scenario::G_END_REPEAT || c == scenario::A_END_REPEAT; }
bool IsWaitCode(int32_t c) { return c == scenario::G_WAIT || c == scenario::A_WAIT; }

std::string_view ResultText(const link::CommandResult& r) { return scenario::FieldText(r.szText); }

}  // namespace

std::string ComposeTraceText(const link::CommandResult& result, const CommandLine* line,
                             const RepeatStack& stack, bool show_repeat, bool running) {
  std::string text;
  text.reserve(kTraceTextSize);  // one allocation for the entry, however it is put together
  if (line == nullptr) {
    text = ResultText(result);
  } else {
    if (show_repeat && !stack.empty()) {
      const RepeatInformation& top = stack.back();
      // An End Repeat line shows one iteration less than the stack holds: with nIteration 3 and
      // nCount 5 the prefix is "(Repeat - 02/05) ", while a line in the loop's body shows 03/05.
      int32_t shown = top.nIteration - (IsEndRepeatCode(line->nCommand) ? 1 : 0);
      char prefix[64];
      std::snprintf(prefix, sizeof prefix, "(Repeat - %2.2d/%2.2d) ", shown, top.nCount);
      text = prefix;
    }
    text += scenario::CommandLabel(line->nCommand, line->bGenerator != 0);
    // A label that has a colon of its own gets only a space, so the text never shows two
    // separators. The repeat prefix is searched too, but it contains no colon.
    text += text.find(':') != std::string::npos ? " " : ": ";
    // Outside a continuous run a Wait shows its result's text like other commands. A non-zero
    // result code also brings the result's text back, so a failed Repeat is not reported as
    // executed.
    const bool instruction = IsRepeatCode(line->nCommand) || (IsWaitCode(line->nCommand) && running);
    if (instruction && link::ResultCode(result) == 0) {
      text += "Instruction executed";
    } else {
      text += ResultText(result);
    }
  }
  if (text.size() > kTraceTextSize - 1) text.resize(kTraceTextSize - 1);
  return text;
}

// The entry starts zeroed and at most 254 bytes are copied, so the text keeps its terminator. Code
// 2 sets error and code 1 sets warning; any other code sets neither.
TraceLine MakeTraceLine(const SystemTime& utc, const link::CommandResult& result, const std::string& text) {
  TraceLine entry{};
  entry.time = utc;
  const size_t n = text.size() < kTraceTextSize - 1 ? text.size() : kTraceTextSize - 1;
  std::memcpy(entry.text, text.data(), n);
  const int32_t code = link::ResultCode(result);
  entry.error = code == 2 ? 1 : 0;
  entry.warning = code == 1 ? 1 : 0;
  return entry;
}

void TraceList::Append(const TraceLine& entry) {
  AppendIf(entry, nullptr);
}

// The `still_wanted` callback runs while mutex_ is held and the mutex is not recursive, so it must
// not call back into this list. When it says no, nothing is stored and *index stays untouched.
bool TraceList::AppendIf(const TraceLine& entry, const std::function<bool()>& still_wanted, TraceOrigin origin,
                         size_t* index) {
  // Stopping at 254 makes the length fit the uint8_t it is stored in.
  const size_t length = strnlen(entry.text, kTraceTextSize - 1);
  std::lock_guard<std::mutex> lock(mutex_);
  if (still_wanted && !still_wanted()) return false;
  // A text is never split over two blocks. With 65,400 bytes used, a text of 200 would end at
  // 65,600, past 65,536, so a new block starts and the last 136 bytes stay unused. Full blocks are
  // not moved or resized, which keeps the pointers in earlier entries valid.
  if (block_used_ + length > kBlockSize) {
    blocks_.push_back(std::make_unique<char[]>(kBlockSize));
    block_used_ = 0;
  }
  char* text = blocks_.back().get() + block_used_;
  std::memcpy(text, entry.text, length);
  block_used_ += length;
  // Every code of the command table fits; a stranger one read from a file is not kept.
  const int16_t command = origin.command >= 0 && origin.command <= INT16_MAX ? static_cast<int16_t>(origin.command) : -1;
  // The stored text has no terminator, so readers must go by `length`. Both flags share one byte:
  // bit 1 for error, bit 2 for warning.
  entries_.push_back(Stored{entry.time, text, static_cast<uint8_t>(length),
                            static_cast<uint8_t>((entry.error ? 1 : 0) | (entry.warning ? 2 : 0)), command,
                            origin.line});
  if (index != nullptr) *index = entries_.size() - 1;
  return true;
}

// Entries point into the blocks, so both are dropped under one lock and no reader meets an entry
// whose text is gone.
void TraceList::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
  blocks_.clear();
  block_used_ = kBlockSize;
}

size_t TraceList::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

// Returns a copy, which stays valid after a Clear. An index past the end gives a zeroed entry with
// an empty text.
TraceLine TraceList::At(size_t i) const {
  std::lock_guard<std::mutex> lock(mutex_);
  TraceLine entry{};
  if (i >= entries_.size()) return entry;
  const Stored& s = entries_[i];
  entry.time = s.time;
  std::memcpy(entry.text, s.text, s.length);
  entry.error = (s.flags & 1) ? 1 : 0;
  entry.warning = (s.flags & 2) ? 1 : 0;
  return entry;
}

size_t TraceList::Read(size_t from, size_t count, std::vector<TraceLine>* out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (from >= entries_.size()) return 0;
  // The check above keeps this subtraction from wrapping. With 10 entries, from 8 and count 5, n
  // is 2.
  const size_t n = std::min(count, entries_.size() - from);
  for (size_t i = from; i < from + n; ++i) {
    const Stored& s = entries_[i];
    TraceLine entry{};
    entry.time = s.time;
    std::memcpy(entry.text, s.text, s.length);
    entry.error = (s.flags & 1) ? 1 : 0;
    entry.warning = (s.flags & 2) ? 1 : 0;
    out->push_back(entry);
  }
  return n;
}

// Takes the lock anew for each entry, so a long copy does not hold up the runner throughout.
// Entries appended after the size was read are left out.
std::vector<TraceLine> TraceList::Snapshot() const {
  size_t n = Size();
  std::vector<TraceLine> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out.push_back(At(i));
  return out;
}

// Replaces what both vectors held and fills them in step, so origins[i] belongs to entries[i]. The
// single lock keeps appends and clears out until the copy is complete.
void TraceList::SnapshotWithOrigins(std::vector<TraceLine>* entries, std::vector<TraceOrigin>* origins) const {
  std::lock_guard<std::mutex> lock(mutex_);
  entries->clear();
  origins->clear();
  entries->reserve(entries_.size());
  origins->reserve(entries_.size());
  for (const Stored& s : entries_) {
    TraceLine entry{};
    entry.time = s.time;
    std::memcpy(entry.text, s.text, s.length);
    entry.error = (s.flags & 1) ? 1 : 0;
    entry.warning = (s.flags & 2) ? 1 : 0;
    entries->push_back(entry);
    origins->push_back(TraceOrigin{s.line, s.command});
  }
}

// Blocks count at their full size however little is used, so a single short entry already reports
// more than 64 KB. The containers' own overhead is not included.
size_t TraceList::MemoryBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size() * sizeof(Stored) + blocks_.size() * kBlockSize;
}

std::string IsoTime(const SystemTime& t, bool with_ms) {
  // By hand rather than through printf: a long run formats millions of these.
  std::string out;
  // 24 is the exact length of the form with milliseconds.
  out.reserve(24);
  AppendZeroPadded(out, t.wYear, 4);
  out += '-';
  AppendZeroPadded(out, t.wMonth, 2);
  out += '-';
  AppendZeroPadded(out, t.wDay, 2);
  out += 'T';
  AppendZeroPadded(out, t.wHour, 2);
  out += ':';
  AppendZeroPadded(out, t.wMinute, 2);
  out += ':';
  AppendZeroPadded(out, t.wSecond, 2);
  if (with_ms) {
    out += '.';
    AppendZeroPadded(out, t.wMilliseconds, 3);
    out += 'Z';
  }
  return out;
}

// Digits are collected from the lowest up and then written in reverse: 7 with width 3 is gathered
// as 7, 0, 0 and comes out as "007". The do loop gives zero its one digit. A value wider than
// `width` is not cut, and the 20 digits of the largest uint64_t fit the buffer.
void AppendZeroPadded(std::string& out, uint64_t value, int width) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n < width && n < static_cast<int>(sizeof digits)) digits[n++] = '0';
  while (n > 0) out += digits[--n];
}

void AppendTraceTime(std::string& out, const SystemTime& t) {
  // By hand rather than through printf: a long run formats millions of these.
  AppendZeroPadded(out, t.wMonth, 2);
  out += '/';
  AppendZeroPadded(out, t.wDay, 2);
  out += '/';
  AppendZeroPadded(out, t.wYear, 4);
  out += ' ';
  AppendZeroPadded(out, t.wHour, 2);
  out += ':';
  AppendZeroPadded(out, t.wMinute, 2);
  out += ':';
  AppendZeroPadded(out, t.wSecond, 2);
  out += '.';
  AppendZeroPadded(out, t.wMilliseconds, 3);
}

std::string FormatTraceTime(const SystemTime& t) {
  std::string out;
  out.reserve(24);
  AppendTraceTime(out, t);
  return out;
}

namespace {

// An empty trace adds nothing, not even its title, so a save of two empty traces produces an empty
// text.
void AppendPart(std::string& out, const char* title, const TraceList& list, bool local, Clock& clock,
                bool trailing_blank_lines) {
  std::vector<TraceLine> entries = list.Snapshot();
  if (entries.empty()) return;
  out += title;
  out += "\r\n\r\n";
  out += local ? "Local Date\\Time\tResults\r\n" : "UTC Date\\Time\tResults\r\n";
  for (const TraceLine& e : entries) {
    AppendTraceTime(out, local ? clock.ToLocal(e.time) : e.time);
    out += '\t';
    out.append(e.text, strnlen(e.text, kTraceTextSize));
    out += "\r\n";
  }
  if (trailing_blank_lines) out += "\r\n\r\n";
}

}  // namespace

std::string FormatResultFile(const TraceList* generator, const TraceList* answering, bool local, Clock& clock) {
  std::string out;
  if (generator != nullptr)
    AppendPart(out, "-- IP Generator Part Execution Results", *generator, local, clock, true);
  if (answering != nullptr)
    AppendPart(out, "-- IP Answering Part Execution Results", *answering, local, clock, false);
  return out;
}

namespace {

// Writes all of `text` to a descriptor opened without blocking: a reader that takes nothing
// for kDeviceStallMs ends the write (ETIMEDOUT), so a save never holds its worker for good.
int WriteWithoutHanging(int fd, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    // An interrupted write took nothing and is simply tried again. Only a full buffer goes on to
    // the poll below; other errors end the write.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    pollfd p{fd, POLLOUT, 0};
    // The limit starts afresh with each poll, so it bounds one pause of the reader and not the
    // whole write. A slow reader that keeps taking bytes is served to the end.
    const int ready = ::poll(&p, 1, kDeviceStallMs);
    if (ready == 0) return ETIMEDOUT;
    if (ready < 0 && errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

bool WriteTextFile(const std::string& path, const std::string& text, int* error) {
  int err = 0;
  struct stat st {};
  std::string target;
  if (const int refused = platform::OutputTarget(path, &target); refused != 0) {
    err = refused;  // a link the tool does not follow
  } else if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    // A device or a pipe (/dev/stdout, a FIFO) cannot be replaced: it is written as it is.
    // Opened without waiting: a FIFO nobody reads fails at once (ENXIO) instead of holding
    // the save, and with it the engine's worker, until a reader comes.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
    err = fd < 0 ? errno : WriteWithoutHanging(fd, text);
    // A failing close counts as a failed write, but it does not replace an earlier error.
    if (fd >= 0 && ::close(fd) != 0 && err == 0) err = errno;
  } else if (::access(path.c_str(), W_OK) != 0 && errno != ENOENT) {
    err = errno;  // a file the user may not write stays as it is
  } else {
    err = platform::ReplaceFile(path, text, 0644);
  }
  if (err == 0) return true;
  if (error) *error = err;
  // Set last because the calls above may have changed errno. Callers that pass no `error` pointer,
  // such as AutoSaveTrace, read the reason from here.
  errno = err;
  return false;
}

std::string ProposedResultsName(const std::string& scenario_path, SaveChoice choice) {
  std::string name = scenario::ExportFileName(scenario_path);
  // Relies on ExportFileName returning a name that ends in a four-character extension.
  name.resize(name.size() - 4);  // ".scn"
  switch (choice) {
    case SaveChoice::Both: return name + "_Results";
    case SaveChoice::Generator: return name + "_SenderResults";
    case SaveChoice::Answering: return name + "_ReceiverResults";
  }
  return name;
}

std::string ConfiguredResultsFile(const scenario::TraceSettings& settings, SaveChoice choice) {
  switch (choice) {
    case SaveChoice::Both: return settings.szTraceFile;
    case SaveChoice::Generator: return settings.szGeneratorTraceFile;
    case SaveChoice::Answering: return settings.szAnsweringTraceFile;
  }
  return {};
}

bool SaveTraceFile(const std::string& path, SaveChoice choice, const TraceList& generator,
                   const TraceList& answering, bool local, Clock& clock) {
  // A null list tells FormatResultFile to leave that part out; Both passes the two lists.
  const TraceList* g = choice == SaveChoice::Answering ? nullptr : &generator;
  const TraceList* a = choice == SaveChoice::Generator ? nullptr : &answering;
  return WriteTextFile(path, FormatResultFile(g, a, local, clock), nullptr);
}

bool AutoSaveTrace(const scenario::TraceSettings& settings, const TraceList& generator,
                   const TraceList& answering, bool local, Clock& clock, MessageSink* sink,
                   std::string* failed_path) {
  // Reads errno first, so it must be called directly after the failed WriteTextFile.
  auto fail = [&](const std::string& path) {
    const int error = errno;  // the caller tells it; the message must not change it
    if (failed_path != nullptr) *failed_path = path;
    Report(sink, UserMessage{kMsgCantCreateTraceFile, kCantCreateTraceFileText, MessageIcon::Error});
    errno = error;
    return false;
  };
  if (settings.bOneFile) {
    if (!WriteTextFile(settings.szTraceFile, FormatResultFile(&generator, &answering, local, clock), nullptr))
      return fail(settings.szTraceFile);
    return true;
  }
  // The generator's file goes first. If it fails, the answering part's file is not attempted; if
  // the second one fails, the first stays on disk.
  if (!WriteTextFile(settings.szGeneratorTraceFile, FormatResultFile(&generator, nullptr, local, clock), nullptr))
    return fail(settings.szGeneratorTraceFile);
  if (!WriteTextFile(settings.szAnsweringTraceFile, FormatResultFile(nullptr, &answering, local, clock), nullptr))
    return fail(settings.szAnsweringTraceFile);
  return true;
}

// Reports a failure with message number 0 and, unlike AutoSaveTrace, does not restore errno after
// Report.
bool ExportPartFile(const std::string& path, const std::string& scenario_path, const scenario::ScenarioPart& part,
                    scenario::TimeReference ref, MessageSink* sink) {
  if (WriteTextFile(path, scenario::ExportPartText(scenario_path, part, ref), nullptr)) return true;
  Report(sink, UserMessage{0, kCantCreateTextFile, MessageIcon::Error});
  return false;
}

}  // namespace orc::execution
