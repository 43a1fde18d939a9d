#pragma once
// The execution engine of one scenario: the run commands (Run and Go, Step by step, Pause,
// Stop, Rewind), the automatic end of a run, the workers of a run and the part traces.
// Every public member is called on the user-interface thread; the workers reach the
// windows only through the RunHost.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "execution/clock.h"
#include "execution/run_host.h"
#include "execution/run_state.h"
#include "execution/trace.h"
#include "link/packetron_link.h"
#include "scenario/scenario.h"

namespace orc::execution {

inline constexpr const char* kNotInstalledText =
    "Error: can't find the Packetron software on your computer. Please verify that this software is installed.";

struct EngineOptions {
  link::PacketronLink* link = nullptr;
  RunHost* host = nullptr;
  Clock* clock = nullptr;          // null: the real clock
  bool local_time = true;          // working time reference ("UseLocalTime")
  int32_t port = 1001;             // shown in the polling time-out message
  int32_t client_window = 0;       // the main window handle for the window-handle exchange
  // Makes sure Packetron is installed and running, launching it when needed; false when it
  // is not installed. Null: Packetron is started by other means (nothing is checked).
  std::function<bool()> ensure_packetron;
};

// What a Run or Step by step command did.
enum class StartResult {
  Started,       // the run's workers are started
  Resumed,       // Go, or Run from pause
  StepTaken,     // one more step in the active part
  Waiting,       // Packetron not ready yet: the polling worker will repeat the command
  Refused,       // the preconditions refused the run (RefusalOutcome())
  NotInstalled,
  SaveFailed,    // the automatic trace save failed
  LinkFailed,    // SetAutomationState(1, 0) failed: the run was stopped
  Ignored,       // re-entered, no scenario, or not available in this state
};

class Engine {
 public:
  explicit Engine(const EngineOptions& options);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The scenario acted on; it must stay unchanged while a run lasts.
  void SetScenario(const scenario::Scenario* scenario, std::string path);
  void SetLocalTime(bool local) { local_time_.store(local); }

  // Menu, key and toolbar commands: not carried out while ignored or disabled.
  bool Enabled(RunCommand command, PartId active) const;
  StartResult Command(RunCommand command, PartId active);

  // The procedures themselves (also called by the notification handlers).
  StartResult Run();  // also Go
  StartResult StepByStep(PartId active);
  void Pause();
  void Stop();
  void Rewind();
  // The refresh of the Stop command's state: ends the run when both parts have finished.
  // True when it ended the run.
  bool Refresh();
  // Handler of a notification posted by a worker through RunHost::Post. For the repeated
  // Run or Step by step (1044, 1084) it returns what that command did, else Ignored.
  StartResult HandleNotification(PartId part, Notification message);
  // Tick of the periodic trace saving timer.
  void PeriodicSave();

  // Traces.
  TraceList& Trace(PartId part) { return traces_[Index(part)]; }
  void ClearTrace(SaveChoice which);
  bool SaveTrace(SaveChoice which, const std::string& path);  // interactive save to a chosen file
  bool AutoSave();

  RunFlags& Flags() { return flags_; }
  const RunFlags& Flags() const { return flags_; }
  PartFlags& Part(PartId part) { return parts_[Index(part)]; }
  // The part's runner of the current run has ended (bFinished).
  bool Finished(PartId part) const;
  int32_t RefusalOutcome() const { return refusal_outcome_; }
  // Whether a part of the current (or last) run ended on a failure (1104 handled).
  bool PartFailed(PartId part) const { return failed_[Index(part)]; }
  int64_t PacketronWindow() const { return packetron_window_.load(); }

  // Joins the workers that have ended; true when none is left. Waits at most `timeout_ms`.
  bool WaitForWorkers(int64_t timeout_ms);

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  bool StartWorker(std::function<void()> body);
  void ReapWorkers();
  void Message(const std::string& text, bool even_silent);
  void Titles(TitleTag tag);
  void MarkFirstLines();
  bool HasLines(PartId part) const;
  void StartPolling(PartId part);  // from the part frame the command was issued in
  // The run number of the run about to start, taken before anything of the run is reset.
  uint64_t NewRun();
  void StartRunWorkers(bool step, uint64_t run);
  // Whether a polling post (1044, 1084, 1054) comes from the poller of the current wait;
  // consumes it, so a second post of the same wait is ignored.
  bool TakePollerPost();
  void DataLinkFailure(link::RpcStatus status);

  link::PacketronLink* link_;
  RunHost* host_;
  Clock* clock_;
  std::atomic<bool> local_time_;
  int32_t port_;
  int32_t client_window_;
  std::function<bool()> ensure_packetron_;

  const scenario::Scenario* scenario_ = nullptr;
  std::string path_;
  RunFlags flags_;
  std::array<PartFlags, kPartCount> parts_;
  std::array<TraceList, kPartCount> traces_;
  std::array<bool, kPartCount> failed_{};
  std::atomic<uint64_t> run_{0};
  // Generation of the polling worker of the current wait (Stop and each new wait move it
  // on) and the newest generation whose poller has posted its result.
  std::atomic<uint64_t> poll_generation_{0};
  std::atomic<uint64_t> poll_posted_{0};
  std::atomic<int64_t> packetron_window_{0};
  int32_t refusal_outcome_ = 0;
  bool in_run_ = false;
  bool in_step_ = false;
  std::list<Worker> workers_;
};

}  // namespace orc::execution
