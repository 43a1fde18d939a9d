/*
 * Keeps unsaved scenarios on disk so that they can be found again after a crash. RecoveryBytes and
 * ParseRecovery turn a scenario into a short text header plus its serialized lines, and back.
 * RecoveryWriter queues whole files under a mutex, and one worker thread puts them on disk in
 * order. FindRecovered lists the folder later, reads its files through ReadOwnFile and returns
 * those that parse. Reading and writing both go through PrepareRecoveryFolder first, so a folder
 * that belongs to another user is not used.
 */
#include "editor/recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "diag/debug_trace.h"
#include "platform/files.h"
#include "platform/system_text.h"
#include "scenario/scenario_file.h"

namespace orc::editor {

namespace {

constexpr std::string_view kMagic = "ORCHELON-RECOVERY 1\n";
constexpr std::string_view kSuffix = ".recovery";
constexpr std::string_view kTemporaryPrefix = ".orc-save.";  // platform::ReplaceFile's
// Two full parts of the largest records stay far below this; it bounds what a start reads.
constexpr off_t kMaxRecoveryBytes = 256 * 1024 * 1024;

// Reads "KEY NUMBER\n" at `at`; false when the text is not that.
bool ReadNumber(std::string_view bytes, size_t& at, std::string_view key, uint64_t& value) {
  // `at` moves past the key, the space, the digits and the newline, so the next call starts on the
  // next line: "name 5\n" read at 0 ends at 7. After a failure `at` may already have moved, so
  // callers give up.
  if (bytes.substr(at, key.size()) != key) return false;
  at += key.size();
  if (at >= bytes.size() || bytes[at] != ' ') return false;
  ++at;
  const char* first = bytes.data() + at;
  const char* last = bytes.data() + bytes.size();
  // For an unsigned value from_chars takes no sign or leading blank and reports overflow, so "-1"
  // and a number past 64 bits both fail here.
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end == last || *end != '\n') return false;
  at = static_cast<size_t>(end - bytes.data()) + 1;
  return true;
}

// A folder of the user's own, entered by no one else: narrowed when it is wider.
int CheckOwnFolder(const std::string& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (st.st_uid != ::geteuid()) return EPERM;
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return errno;
  return 0;
}

// Tries the folder itself first and goes up only on ENOENT. EEXIST counts as success even for a
// plain file; CheckOwnFolder sorts that out afterwards.
int MakeFolder(const std::string& folder, mode_t mode) {
  if (::mkdir(folder.c_str(), mode) == 0 || errno == EEXIST) return 0;
  if (errno != ENOENT) return errno;
  const std::string parent = platform::FolderOf(folder);
  if (parent == folder || parent == "." || parent == "/") return ENOENT;
  if (const int error = MakeFolder(parent, 0700); error != 0) return error;
  return ::mkdir(folder.c_str(), mode) == 0 || errno == EEXIST ? 0 : errno;
}

// The whole of a small regular file of the user's own; narrowed to the user first.
bool ReadOwnFile(const std::string& path, std::string& bytes) {
  // O_NONBLOCK keeps the open from hanging on a FIFO with no writer, and O_NOFOLLOW refuses a link
  // as the last part of the path. The tests below use the descriptor, so they hold for the very
  // file that is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size <= kMaxRecoveryBytes;
  if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, 0600) == 0;
  if (ok) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // pread may return less than asked, so the loop goes on from `got`. A file that shrank after
    // fstat gives 0 early and then fails the size comparison.
    while (got < bytes.size()) {
      const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ok = got == bytes.size();
  }
  ::close(fd);
  return ok;
}

}  // namespace

std::string RecoveryFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  std::string base;
  // A relative XDG_CACHE_HOME is ignored, as for any XDG base folder: it would depend on the working folder.
  if (cache != nullptr && cache[0] == '/') {
    base = cache;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    base = std::string(home) + "/.cache";
  } else {
    return std::string();
  }
  return base + "/orchelon/recovery";
}

int PrepareRecoveryFolder(const std::string& folder) {
  if (folder.empty()) return ENOENT;
  if (const int error = MakeFolder(folder, 0700); error != 0) return error;
  return CheckOwnFolder(folder);
}

std::string RecoveryBytes(const scenario::Scenario& data, int64_t written) {
  const std::string lines = scenario::SerializeScenario(data);
  std::string out(kMagic);
  // Clamped because ParseRecovery reads an unsigned number and would refuse a minus sign.
  out += "written " + std::to_string(written < 0 ? 0 : written) + "\n";
  out += std::string("flags ") + (data.bHasFile ? '1' : '0') + (data.bGeneratorModified ? '1' : '0') +
         (data.bAnsweringModified ? '1' : '0') + "\n";
  // The length goes first so that a name holding a newline still reads back whole.
  out += "name " + std::to_string(data.name.size()) + "\n" + data.name + "\n";
  out += "lines " + std::to_string(lines.size()) + "\n";
  out += lines;
  return out;
}

// Reads the header in the fixed order RecoveryBytes writes it and fills `out` only after every
// test has passed, so a failure leaves `out` as it was.
bool ParseRecovery(std::string_view bytes, RecoveredScenario& out) {
  if (bytes.substr(0, kMagic.size()) != kMagic) return false;
  size_t at = kMagic.size();
  uint64_t written = 0;
  if (!ReadNumber(bytes, at, "written", written) || written > static_cast<uint64_t>(INT64_MAX)) return false;
  constexpr std::string_view kFlags = "flags ";
  if (bytes.substr(at, kFlags.size()) != kFlags || bytes.size() < at + kFlags.size() + 4) return false;
  const std::string_view flags = bytes.substr(at + kFlags.size(), 3);
  if (bytes[at + kFlags.size() + 3] != '\n' || flags.find_first_not_of("01") != std::string_view::npos) return false;
  at += kFlags.size() + 4;
  uint64_t name_size = 0;
  // name_size is compared with the bytes left before it is added to `at`, so a huge number cannot
  // wrap the sum. The >= leaves room for the newline after the name.
  if (!ReadNumber(bytes, at, "name", name_size) || name_size > bytes.size() - at || at + name_size >= bytes.size() ||
      bytes[at + name_size] != '\n')
    return false;
  const std::string_view name = bytes.substr(at, name_size);
  at += name_size + 1;
  uint64_t lines_size = 0;
  if (!ReadNumber(bytes, at, "lines", lines_size) || lines_size != bytes.size() - at) return false;
  scenario::Scenario data;
  scenario::MemorySource source(bytes.data() + at, lines_size);
  scenario::ReadShortfall shortfall;
  // What this program wrote reads whole; anything else is not a recovery file of ours.
  if (!scenario::ReadScenario(source, data, nullptr, &shortfall) || shortfall.Short()) return false;
  data.name = std::string(name);
  data.bHasFile = flags[0] == '1';
  data.bGeneratorModified = flags[1] == '1';
  data.bAnsweringModified = flags[2] == '1';
  out.name = data.name;
  out.has_file = data.bHasFile;
  out.written = static_cast<int64_t>(written);
  out.data = std::move(data);
  return true;
}

std::vector<RecoveredScenario> FindRecovered(const std::string& folder) {
  std::vector<RecoveredScenario> found;
  if (PrepareRecoveryFolder(folder) != 0) return found;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // A write a crash cut short: the file it was to replace still holds the last one whole.
    if (name.substr(0, kTemporaryPrefix.size()) == kTemporaryPrefix) {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
      continue;
    }
    if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) continue;
    const std::string path = folder + "/" + std::string(name);
    std::string bytes;
    RecoveredScenario recovered;
    if (!ReadOwnFile(path, bytes) || !ParseRecovery(bytes, recovered)) {
      diag::Trace(diag::TRACE_MAJOR, "Recovery file %s does not read; left as it is", path.c_str());
      continue;
    }
    recovered.file = path;
    found.push_back(std::move(recovered));
  }
  ::closedir(dir);
  // readdir gives no fixed order, so files of the same second are ordered by path to make the
  // result repeatable.
  std::stable_sort(found.begin(), found.end(), [](const RecoveredScenario& a, const RecoveredScenario& b) {
    return a.written != b.written ? a.written < b.written : a.file < b.file;
  });
  return found;
}

// The thread starts in this list. worker_ is the last member declared, so the mutex, conditions
// and queue that Run uses already exist.
RecoveryWriter::RecoveryWriter(std::string folder) : folder_(std::move(folder)), worker_([this] { Run(); }) {}

RecoveryWriter::~RecoveryWriter() {
  {
    // Set under the mutex so that the worker cannot test its condition, miss the change and then
    // sleep through the notify.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void RecoveryWriter::Write(const std::string& name, std::string bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only waiting jobs are searched; one being written has left the queue. The new bytes keep the
    // old place in the queue, and no wake is needed because the queue was not empty.
    const auto waiting = std::find_if(jobs_.begin(), jobs_.end(),
                                      [&](const Job& job) { return job.name == name && !job.remove; });
    if (waiting != jobs_.end()) {
      waiting->bytes = std::move(bytes);
      return;
    }
    jobs_.push_back(Job{name, std::move(bytes), false});
  }
  wake_.notify_one();
}

void RecoveryWriter::Remove(const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A write still waiting would only be undone.
    jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(), [&](const Job& job) { return job.name == name; }),
                jobs_.end());
    // The removal is queued even when a write was dropped, since an earlier write may have reached
    // the disk or be under way.
    jobs_.push_back(Job{name, std::string(), true});
  }
  wake_.notify_one();
}

void RecoveryWriter::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  // An empty queue is not enough: the job in hand is popped before it is done.
  done_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void RecoveryWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    if (jobs_.empty()) break;  // stopping, with everything done
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    Do(job);
    lock.lock();
    busy_ = false;
    if (jobs_.empty()) done_.notify_all();
  }
  done_.notify_all();
}

void RecoveryWriter::Do(const Job& job) {
  const std::string path = folder_ + "/" + job.name;
  if (job.remove) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      diag::Trace(diag::TRACE_MAJOR, "Can't remove the recovery file %s: %s", path.c_str(),
                  platform::ErrorText(errno).c_str());
    return;
  }
  if (!folder_ready_) {
    if (const int error = PrepareRecoveryFolder(folder_); error != 0) {
      diag::Trace(diag::TRACE_MAJOR, "No recovery file in %s: %s", folder_.c_str(), platform::ErrorText(error).c_str());
      return;
    }
    // Only a success is remembered, so after a failure the next write tries the folder again. Only
    // the worker touches this, hence no lock.
    folder_ready_ = true;
  }
  // A replaced file keeps its mode: one left wider by anything else is narrowed first.
  if (::chmod(path.c_str(), 0600) != 0 && errno != ENOENT) {
    diag::Trace(diag::TRACE_MAJOR, "Can't narrow the recovery file %s", path.c_str());
    return;
  }
  if (const int error = platform::ReplaceFile(path, job.bytes, 0600); error != 0)
    diag::Trace(diag::TRACE_MAJOR, "Can't write the recovery file %s: %s", path.c_str(),
                platform::ErrorText(error).c_str());
}

}  // namespace orc::editor
