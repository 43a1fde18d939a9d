#pragma once
// The loop that follows one run of an engine from its Run command to its end, and the exit
// status it calls for: shared by orchelon-cli run and the Python module, so that both end a
// run, and answer for it, the same way. What is shown of the run is the caller's (RunView).
#include <atomic>
#include <cstdint>

#include "cli/console_events.h"
#include "execution/engine.h"

namespace orc::cli {

// Exit status of a run.
inline constexpr int kRunOk = 0;
inline constexpr int kRunFailed = 1;
inline constexpr int kRunUsage = 2;
inline constexpr int kRunRefused = 3;
inline constexpr int kRunUnreachable = 4;
inline constexpr int kRunNothing = 5;
inline constexpr int kRunInterruptedTwice = 130;

// The worse of two exit statuses, from best to worst 0, 1, 5, 3, 4, 2, then a signal's.
int WorseStatus(int a, int b);

// Whoever shows a run: called on the thread that drives it.
class RunView {
 public:
  virtual ~RunView() = default;
  virtual void Show(const ConsoleEvent& event) = 0;
  // That the run waits for Packetron, `remaining_ms` more (< 0: the whole patience).
  virtual void Waiting(int64_t remaining_ms) = 0;
  // Ends an updating waiting line.
  virtual void EndWaiting() {}
  // Sends what was shown so far (after each batch of events).
  virtual void Flush() {}
  // Called often while the run lasts, between batches and every few events of a long one.
  virtual void Tick() {}
  // From now on events are only counted, not shown: the caller is leaving.
  virtual void Quiet() {}
  // A first interrupt stopped the run.
  virtual void Stopped() {}
};

// Drives a run whose Run command was queued (`started`: its ticket, answered by a
// CommandDone) until it ends, is refused or
// interrupted, showing its events. A first interrupt stops the run: its exchanges with
// Packetron are short-bounded, so the loop ends within about a second. Then waits for the
// workers (at most `worker_limit_ms`, at most 2 s once interrupted) and shows what they
// added last. Returns the exit status (kRunInterruptedTwice at a second interrupt, at
// once); *workers_ended is false when a worker was still running at the limit (inside a
// call to a Packetron that stopped answering, or an external application). A run that
// never started is never a success.
int DriveRun(execution::Engine& engine, ConsoleEvents& events, RunView& view, execution::Ticket started,
             const std::atomic<int>& interrupts, int64_t worker_limit_ms, bool* workers_ended);

// The answer to a save queued on the engine once the run is over (`ticket`; 0: none was
// queued): true when it saved.
bool AwaitSave(ConsoleEvents& events, execution::Ticket ticket);

}  // namespace orc::cli
