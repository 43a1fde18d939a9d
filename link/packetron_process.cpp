/*
 * Finds and starts Packetron's program file, lists and ends processes, and runs a background
 * thread that repeats the window-handle exchange. LocatePacketron checks the configured file first
 * and the presence pipe second; the thread asks it before each exchange, without launching. The
 * process functions each take a fresh list, so an id can be out of date by the time it is used.
 * Start and Stop steer the thread through stop_, which is read and written under mutex_.
 */
#include "link/packetron_process.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

#include "link/window_exchange.h"
#include "platform/processes.h"
#include "platform/text.h"
#include "diag/debug_trace.h"
#include "diag/settings.h"

namespace orc::link {

using diag::Trace;
using diag::TRACE_COMMAND;
using diag::TRACE_MAJOR;
using diag::TRACE_WORKER;

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st{};
  // stat follows symbolic links, so a link to a regular file passes; a directory or a path that
  // cannot be examined does not.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool PacketronRunning() { return platform::ProbeLocalPipe(kPresencePipe) == 1; }

int LocatePacketron(bool launch, bool check_only) {
  platform::ReapStarted();
  const std::string path = settings::ReadPacketronPath();
  // This check comes before the pipe probe, so even a running Packetron gives 0 when the
  // configured path is empty or names no regular file.
  if (path.empty() || !IsRegularFile(path)) return 0;  // not installed
  if (check_only) return 1;
  std::error_code ec;
  // With ec passed, a failure to resolve the path is reported there instead of thrown, and the
  // configured path is used as it stands.
  std::string absolute = std::filesystem::absolute(path, ec).string();
  if (ec) absolute = path;
  if (PacketronRunning()) return 1;
  if (!launch) return 0;
  // The elevated launcher of one Windows version has no counterpart here: the OS kind that
  // asks for it is never met on this system.
  int error = 0;
  if (platform::StartDetached(absolute, {kLaunchArgument}, &error) < 0) {
    Trace(TRACE_MAJOR, "CreateProcess failed.");
  } else {
    Trace(TRACE_WORKER, "CreateProcess '%s' done.", (absolute + " " + kLaunchArgument).c_str());
  }
  return 1;
}

std::vector<int32_t> FindProcesses(const std::string& prefix) {
  std::vector<int32_t> ids;
  const platform::SystemVersion v = platform::GetSystemVersion();
  Trace(TRACE_COMMAND, "NRV2 : TaskList platform %d Major %d minor %d '%s'", v.nPlatform, v.nMajor,
        v.nMinor, v.szText.c_str());
  std::vector<platform::ProcessEntry> list;
  int error = 0;
  if (!platform::ListProcesses(kProcessListLimit, list, &error)) {
    Trace(TRACE_COMMAND, "NRV2 : TaskList failed errno %d", error);
    return ids;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    Trace(TRACE_COMMAND, "NRV2 : %2.2d comparing '%s' / '%s'", static_cast<int>(i),
          list[i].szExeName.c_str(), prefix.c_str());
    if (platform::StartsWithNoCase(list[i].szExeName, prefix)) ids.push_back(list[i].nProcessId);
  }
  Trace(TRACE_COMMAND, "NRV2 : TaskList found  %d / %d", static_cast<int>(ids.size()),
        static_cast<int>(list.size()));
  return ids;
}

std::vector<int32_t> FindProcessesNamed(const std::string& name) {
  std::vector<int32_t> ids;
  std::vector<platform::ProcessEntry> list;
  int error = 0;
  if (name.empty() || !platform::ListProcesses(kProcessListLimit, list, &error)) return ids;
  // Equal length plus a matching prefix means the whole name matches: "abc" finds "ABC" but not
  // "abcd".
  for (const auto& e : list)
    if (e.szExeName.size() == name.size() && platform::StartsWithNoCase(e.szExeName, name))
      ids.push_back(e.nProcessId);
  return ids;
}

// A failed listing also gives -1, and nothing is ended unless the id was found in the list just
// taken.
int KillProcess(int32_t pid) {
  std::vector<platform::ProcessEntry> list;
  int error = 0;
  if (!platform::ListProcesses(kProcessListLimit, list, &error)) return -1;
  bool listed = false;
  for (const auto& e : list) listed |= e.nProcessId == pid;
  if (!listed) return -1;
  int rc = platform::TerminateProcessById(pid);
  if (rc == 0 || rc == EPERM || rc == ESRCH) return 0;  // not ours to end, or already gone
  return -2;
}

MonitorWorker::MonitorWorker(PacketronLink& link, std::function<int32_t()> client_window,
                             std::function<bool()> nothing_runs, std::atomic<int64_t>& window,
                             int period_ms)
    : link_(link),
      client_window_(std::move(client_window)),
      nothing_runs_(std::move(nothing_runs)),
      window_(window),
      period_ms_(period_ms) {}

MonitorWorker::~MonitorWorker() { Stop(); }

void MonitorWorker::Start() {
  // A second Start while the thread exists does nothing; assigning to a joinable std::thread would
  // end the program.
  if (thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stop leaves the flag set, so it has to be cleared for a restarted thread to enter its loop.
    stop_ = false;
  }
  thread_ = std::thread([this] { Run(); });
}

void MonitorWorker::Stop() {
  {
    // Setting the flag under the lock keeps the thread from missing the wake-up between testing
    // stop_ and going to sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void MonitorWorker::Run() {
  Trace(TRACE_WORKER, "Start of thread (x%x)", static_cast<unsigned>(::syscall(SYS_gettid)));
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    // The lock is dropped for the exchange so that Stop can set the flag meanwhile; its join still
    // waits for the round to end.
    lock.unlock();
    if (LocatePacketron(false, false) == 1)
      RegisterWindowExchange(link_, client_window_(), nothing_runs_, window_, kMonitorLimitMs);
    rounds_.fetch_add(1);
    lock.lock();
    // Returns at once if stop_ was set during the round. The period counts from the end of a
    // round: with 500 ms and a round of 200 ms, rounds begin about 700 ms apart.
    wake_.wait_for(lock, std::chrono::milliseconds(period_ms_), [this] { return stop_; });
  }
}

}  // namespace orc::link
