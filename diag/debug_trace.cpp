#include "diag/debug_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/debug_output.h"
#include "platform/files.h"
#include "platform/event_log.h"

namespace orc::diag {
namespace {

constexpr size_t kMaxLine = 255;
constexpr const char* kEventSource = "Orc_Packetron";

std::atomic<uint32_t> g_mask{TRACE_MASK_DEFAULT};

// Keeps a line and its separate "\n" next to each other on the debugger output, and owns
// the trace file: a failing write closes it while another thread may be about to write.
std::mutex g_outputMutex;
int g_fileFd = -1;  // guarded by g_outputMutex

// Writes one piece of the trace file; on failure says so and closes the file for good.
bool WriteFileLocked(const char* data, size_t size) {
  if (g_fileFd < 0) return false;
  if (platform::WriteAll(g_fileFd, data, size) == 0) return true;
  platform::DebugOutput("Netr:Write trace failed\n");
  ::close(g_fileFd);
  g_fileFd = -1;
  return false;
}

}  // namespace

void Trace(int32_t category, const char* format, ...) {
  const uint32_t mask = g_mask.load(std::memory_order_relaxed);
  const bool bAlways = category < 0;
  if (!bAlways && (static_cast<uint32_t>(category) & mask) == 0) return;

  // The line is built in this thread's buffer: the time prefix, then the message, 255 at most.
  char line[kMaxLine + 3];  // room for the "\r\n" of the file
  int prefix = 0;
  if (bAlways || (mask & TRACE_MASK_TIME) != 0) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    prefix = std::snprintf(line, kMaxLine + 1, "%2.2d:%2.2d:%2.2d-%3.3d:", local.tm_hour, local.tm_min,
                           local.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
    if (prefix < 0 || prefix > static_cast<int>(kMaxLine)) prefix = 0;
  }
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line + prefix, kMaxLine + 1 - static_cast<size_t>(prefix), format, args);
  va_end(args);
  if (n < 0) line[prefix] = '\0';
  const size_t len = ::strnlen(line, kMaxLine);
  line[len] = '\0';

  std::lock_guard<std::mutex> lock(g_outputMutex);
  platform::DebugOutput(std::string_view(line, len));
  platform::DebugOutput("\n");
  if ((mask & TRACE_MASK_FILE) != 0 && g_fileFd >= 0) {
    line[len] = '\r';
    line[len + 1] = '\n';
    WriteFileLocked(line, len + 2);  // one write per line: lines of other processes stay whole
  }
}

uint32_t TraceMask() { return g_mask.load(std::memory_order_relaxed); }

void SetTraceMask(uint32_t mask) { g_mask.store(mask, std::memory_order_relaxed); }

bool OpenTraceFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_outputMutex);
  if (g_fileFd >= 0) {
    ::close(g_fileFd);
    g_fileFd = -1;
  }
  // The file is appended to where the name leads, so a planted link is refused as for saves.
  std::string target;
  if (platform::OutputTarget(path, &target) != 0) return false;
  // Non-blocking open: a FIFO without a reader fails instead of hanging start-up.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return false;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  g_fileFd = fd;

  const time_t now = std::time(nullptr);
  tm local{};
  ::localtime_r(&now, &local);
  char header[96];
  const int n = std::snprintf(header, sizeof header,
                              "--- Starting session %2.2d-%2.2d-%4.4d at %2.2d:%2.2d:%2.2d---\r\n", local.tm_mday,
                              local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  // A file that cannot take its header is given up like one that fails later.
  const size_t size = n < 0 ? 0 : (static_cast<size_t>(n) < sizeof header ? static_cast<size_t>(n) : sizeof header - 1);
  return WriteFileLocked(header, size);
}

void CloseTraceFile() {
  std::lock_guard<std::mutex> lock(g_outputMutex);
  if (g_fileFd >= 0) ::close(g_fileFd);
  g_fileFd = -1;
}

bool TraceFileOpen() {
  std::lock_guard<std::mutex> lock(g_outputMutex);
  return g_fileFd >= 0;
}

void ReportEventLog(std::string_view text) {
  platform::EventSource source;
  if (source.Register(kEventSource) != 0) {
    Trace(TRACE_MAJOR, "Could not register the event source.");
    return;
  }
  const int err = source.ReportError(text);
  if (err != 0) Trace(TRACE_MAJOR, "%s failed: GetLastError returned %u\n", "MyReportEvent", static_cast<unsigned>(err));
  source.Deregister();
}

}  // namespace orc::diag
