#pragma once
// Control of the Packetron process: locate and launch, the presence probe, the process list
// with kill by name, and the monitor worker that keeps Packetron's window handle fresh.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/packetron_link.h"

namespace orc::link {

inline constexpr const char* kPresencePipe = "Packetronnamedpipe";
inline constexpr const char* kLaunchArgument = "-FROMAUTOMATION";
inline constexpr size_t kProcessListLimit = 500;

// Whether Packetron's presence pipe is served (a busy pipe counts as served).
bool PacketronRunning();

// Locate and launch: 1 installed (check_only) or running or launched, else 0.
// The path comes from "PACKETRONPATH" (user settings key, else machine key) and its file
// must exist. The launch starts the file itself with "-FROMAUTOMATION" as its own argument,
// never through a shell, and does not wait.
int LocatePacketron(bool launch, bool check_only);

// Ids of at most 500 listed processes whose executable name begins with `prefix`, compared
// ignoring case over the prefix's length; traced with the "NRV2 : " lines.
std::vector<int32_t> FindProcesses(const std::string& prefix);
// Ids of listed processes whose executable name is `name`, ignoring case.
std::vector<int32_t> FindProcessesNamed(const std::string& name);

// Ends a listed process: 0 done (or not ours to end), -1 not in the list, -2 failed.
int KillProcess(int32_t pid);

// How long the monitor's exchange waits for Packetron: one that stopped answering must not
// hold the worker (and with it the end of the program) for a full reply time-out.
inline constexpr int kMonitorLimitMs = 500;

// Every `period_ms` for its life: when Packetron is running, the register window-handle
// exchange, bounded by kMonitorLimitMs. `client_window` gives the tool's main window handle (0 without one);
// `nothing_runs` the exchange's binding guard and `window` where the handle goes
// (window_exchange.h).
class MonitorWorker {
 public:
  MonitorWorker(PacketronLink& link, std::function<int32_t()> client_window,
                std::function<bool()> nothing_runs, std::atomic<int64_t>& window, int period_ms = 500);
  ~MonitorWorker();  // stops
  MonitorWorker(const MonitorWorker&) = delete;
  MonitorWorker& operator=(const MonitorWorker&) = delete;

  void Start();
  void Stop();
  // Rounds completed so far (tests wait on it).
  uint64_t Rounds() const { return rounds_.load(); }

 private:
  void Run();

  PacketronLink& link_;
  const std::function<int32_t()> client_window_;
  const std::function<bool()> nothing_runs_;
  std::atomic<int64_t>& window_;
  const int period_ms_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;  // guarded by mutex_
  std::atomic<uint64_t> rounds_{0};
  std::thread thread_;
};

}  // namespace orc::link
