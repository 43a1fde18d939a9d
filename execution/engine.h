#pragma once
// The execution engine of one scenario: the run commands (Run and Go, Step by step, Pause,
// Stop, Rewind), the automatic end of a run, the workers of a run and the part traces.
//
// Commands return at once: the engine carries them out in order on its own command worker
// (which is where the checks before a run, SetAutomationState and the trace saves happen)
// and reports everything back as events (run_events.h). The caller's thread never waits
// for Packetron, a file or a worker; a caller that wants a command's outcome may wait on the
// future it gets (the console does, a window never does). Destroying the engine never waits
// for a worker that is inside a call to Packetron: such a worker finishes its call on its own
// and then ends without a word.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "execution/clock.h"
#include "execution/run_events.h"
#include "execution/run_state.h"
#include "execution/trace.h"
#include "link/packetron_session.h"
#include "scenario/scenario.h"

namespace orc::execution {

inline constexpr const char* kNotInstalledText =
    "Error: can't find the Packetron software on your computer. Please verify that this software is installed.";

struct EngineOptions {
  // The application's Packetron session (link, window handle, one run at a time). It and
  // the clock must outlive every call the engine makes on them, also one a worker is still
  // finishing after the engine is gone.
  link::PacketronSession* session = nullptr;
  RunEventSink* events = nullptr;  // where the run's events go (null: nowhere)
  Clock* clock = nullptr;          // null: the real clock
  bool local_time = true;          // working time reference ("UseLocalTime")
  int32_t port = 1001;             // shown in the polling time-out message
  int32_t client_window = 0;       // the main window handle for the window-handle exchange
  int64_t patience_ms = kPollLimitMs;  // how long the polling worker waits for Packetron
  // Makes sure Packetron is installed and running, launching it when needed; false when it
  // is not installed. Null: Packetron is started by other means (nothing is checked).
  std::function<bool()> ensure_packetron;
};

class Engine {
 public:
  explicit Engine(const EngineOptions& options);
  // Ends the run's workers; waits at most about half a second for those in a call.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The scenario acted on; it must stay unchanged while a run lasts (the runners take a copy
  // of its lines when the run starts).
  void SetScenario(const scenario::Scenario* scenario, std::string path);
  void SetLocalTime(bool local);

  // Whether a menu, key or toolbar command is available now (read from the run state).
  bool Enabled(RunCommand command, PartId active) const;
  // Queues a command and returns at once. A command that is not available when its turn
  // comes is ignored. The future tells what it did (Ignored for Pause, Stop and Rewind); a
  // CommandDone event tells the same.
  std::future<StartResult> Command(RunCommand command, PartId active);

  // The commands by name (the procedures the notification handlers repeat). Queued as
  // Command does, without the check of Enabled.
  std::future<StartResult> Run();  // also Go
  std::future<StartResult> StepByStep(PartId active);
  std::future<StartResult> Pause();
  std::future<StartResult> Stop();
  std::future<StartResult> Rewind();

  // Trace commands and saves, carried out on the command worker.
  std::future<bool> ClearTrace(SaveChoice which);
  // To a chosen file: 0 when saved, else the error number.
  std::future<int> SaveTrace(SaveChoice which, const std::string& path);
  std::future<bool> AutoSave();
  // A tick of the periodic trace saving (the engine keeps its own timer; tests tick it).
  std::future<bool> PeriodicSave();

  // What views read: a part's trace (its reads are consistent snapshots), the flags and the
  // part's displays (atomics).
  const TraceList& Trace(PartId part) const;
  std::vector<TraceLine> TraceSnapshot(PartId part) const { return Trace(part).Snapshot(); }
  const RunFlags& Flags() const;
  const PartFlags& Part(PartId part) const;
  // The part's runner of the current run has ended (bFinished).
  bool Finished(PartId part) const;
  // Whether a part of the current (or last) run ended on a failure.
  bool PartFailed(PartId part) const;
  int32_t RefusalOutcome() const;
  // The period of the periodic trace saving now (0: off).
  int64_t SavePeriodMs() const;
  uint64_t RunNumber() const;

  // Waits until every queued command is done and every worker has ended, at most
  // `timeout_ms`; true when nothing is left.
  bool WaitForWorkers(int64_t timeout_ms);
  // Closes the engine: no further event, the workers end; waits at most `grace_ms` for
  // them. False when a worker is still inside a call (it ends on its own later).
  bool Shutdown(int64_t grace_ms);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace orc::execution
