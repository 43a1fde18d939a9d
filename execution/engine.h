#pragma once
// The execution engine of one scenario: the run commands (Run and Go, Step by step, Pause,
// Stop, Rewind), the automatic end of a run, the workers of a run and the part traces.
//
// Commands return at once with a ticket: the engine carries them out in order on its own
// command worker (which is where the checks before a run, SetAutomationState and the trace
// saves happen) and answers each through the events (run_events.h), a run command by a
// CommandDone and a save by a TraceSaved that carry its ticket. The caller's thread never
// waits for Packetron, a file or a worker. Every worker is joined: closing the engine hands
// the ones still finishing a call or a save to the application's reaper (reaper.h).

#include <cstdint>
#include <functional>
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

class Reaper;

inline constexpr const char* kNotInstalledText =
    "Error: can't find the Packetron software on your computer. Please verify that this software is installed.";

struct EngineOptions {
  // The application's Packetron session (link, window handle, one run at a time). It, the
  // clock and the reaper must outlive the engine and every worker it hands to the reaper.
  link::PacketronSession* session = nullptr;
  RunEventSink* events = nullptr;  // where the run's events go (null: nowhere)
  Clock* clock = nullptr;          // null: the engine's own system clock
  // Takes the workers still busy when the engine closes. Null: closing waits for them (each
  // ends within a bounded time: its next check, its Packetron call's limit, its file's).
  Reaper* reaper = nullptr;
  bool local_time = true;          // working time reference ("UseLocalTime")
  int32_t port = 1001;             // shown in the polling time-out message
  int32_t client_window = 0;       // the main window handle for the window-handle exchange
  int64_t patience_ms = kPollLimitMs;  // how long the polling worker waits for Packetron
  // Makes sure Packetron is installed and running, launching it when needed; false when it
  // is not installed. Null: Packetron is started by other means (nothing is checked).
  std::function<bool()> ensure_packetron;
};

// A queued command; its answer carries the same number (0: the engine is closed, no answer
// comes).
using Ticket = uint64_t;

class Engine {
 public:
  explicit Engine(const EngineOptions& options);
  ~Engine();  // Shutdown(0)
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The scenario acted on (null: none). It must not change while a run lasts; between runs
  // it may change or go once the engine is given another one or closed.
  void SetScenario(const scenario::Scenario* scenario);
  void SetLocalTime(bool local);

  // Whether a menu, key or toolbar command is available now (read from the run state), for
  // greying the commands. Command() asks it again when the command's turn comes, and that
  // answer is the one acted on.
  bool Enabled(RunCommand command, PartId active) const;
  // Queues a command; one that is not available when its turn comes is ignored. Answered by
  // a CommandDone (result Ignored for Pause, Stop and Rewind).
  Ticket Command(RunCommand command, PartId active);

  // The commands by name (the procedures the notification handlers repeat), queued as
  // Command does without the check of Enabled, answered the same way.
  Ticket Run();  // also Go
  // Run to Here: Run, or Go in a step-by-step run, after which `part` holds before `line`
  // as at a breakpoint (the other part runs on as in any run). Answered as Run.
  Ticket RunTo(PartId part, int32_t line);
  Ticket StepByStep(PartId active);
  Ticket Pause();
  Ticket Stop();
  Ticket Rewind();

  // Trace commands and saves, carried out on the command worker. A clear is told by the
  // parts' TraceCleared events; a save is answered by a TraceSaved (code: 0 when saved, else
  // the error number, with the text to show for it).
  Ticket ClearTrace(SaveChoice which);
  Ticket SaveTrace(SaveChoice which, const std::string& path);
  Ticket AutoSave();
  // A tick of the periodic trace saving (the engine keeps its own timer; tests tick it).
  Ticket PeriodicSave();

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
  // Closes the engine: no further event, no further command, the workers told to end; waits
  // at most `grace_ms` for them, then hands the ones still running to the reaper (without
  // one: waits for them). True when every worker had ended within the grace.
  bool Shutdown(int64_t grace_ms);

  class State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace orc::execution
