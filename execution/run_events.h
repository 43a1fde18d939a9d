#pragma once
// What a run tells the windows and the console: named events, each carrying its run number
// and part, handed over by value from whatever thread produced them. Emitting never waits
// for the consumer; a consumer reads them on its own thread (the console's loop, a window
// through a queued event) and drops the events of a run that is over.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "execution/run_state.h"
#include "execution/trace.h"
#include "scenario/messages.h"

namespace orc::execution {

enum class RunEventKind {
  LineMarked,           // the executing-line marker: line, ok
  TraceAdded,           // an entry appended to the part's trace: index, line (-1: a notice), code
  TraceCleared,         // the part's trace was emptied (start of a run, Clear commands)
  WaitTick,             // a Wait's display changed: line, waiting, elapsed_ms, remaining_ms
  StepAwaited,          // step by step: the part waits for the next step
  PartEnded,            // the part's runner ended, its last result not a failure
  PartFailed,           // the part's runner ended on a failure
  RunStarted,           // the run's workers are started (run: its number)
  RunEnded,             // the run is over: by itself, stopped, or given up (stopped)
  Message,              // a message to show: message
  Title,                // a part window's title status: tag
  ResultsRefresh,       // a results view's progress display: on
  ActivateScenario,     // bring the scenario's window forward
  WaitingForPacketron,  // the run waits for Packetron to answer: port, remaining_ms
  PacketronReady,       // the wait is over: the command is repeated
  PacketronGaveUp,      // Packetron did not answer within the patience: the run is stopped
  CommandDone,          // a run command was carried out: ticket, command, result (ticket 0: the
                        // repetition of Run or Step by step once Packetron is ready)
  TraceSaved,           // a save command was carried out: ticket, code (0: saved, else the error
                        // number), message (what to tell of a failure)
  AutoSaveQuiet,        // a periodic save failed again on a file already told (on: false, message:
                        // the text), or saves again after such failures (on: true)
  ReplyAwaited,         // a part's call has had no reply for a while: line, code (the command),
                        // elapsed_ms, remaining_ms (-1: no limit known), message (the text to show)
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
  Ignored,       // no scenario, another run holds Packetron, or not available in this state
};

struct RunEvent {
  RunEventKind kind = RunEventKind::Message;
  uint64_t run = 0;  // the run it belongs to (0: before any run)
  uint64_t ticket = 0;  // CommandDone, TraceSaved: the command answered
  PartId part = PartId::Generator;
  int32_t line = -1;
  int32_t code = 0;
  bool on = true;  // LineMarked: the line is ok; WaitTick: waiting; ResultsRefresh: on
  TitleTag tag = TAG_NONE;
  int64_t elapsed_ms = 0;
  int64_t remaining_ms = 0;
  int32_t port = 0;
  RunCommand command = CMD_RUN;
  StartResult result = StartResult::Ignored;
  bool stopped = false;  // RunEnded: ended by Stop (or given up) rather than by itself
  int64_t index = -1;  // TraceAdded: the entry's place in its part's trace
  UserMessage message;
};

// Receives events on the emitting threads (several may emit at once): it must only hand
// them over (queue them), never wait for anything.
class RunEventSink {
 public:
  virtual ~RunEventSink() = default;
  virtual void Emit(RunEvent event) = 0;
};

// How the engine's workers report: events, and their notifications to the engine itself
// (`tag`: the runner's run number or the poller's generation). Neither waits. An event is
// handed on, not copied: a runner emits a few per line.
class RunReports {
 public:
  virtual ~RunReports() = default;
  virtual void Emit(RunEvent&& event) = 0;
  virtual void Notify(PartId part, Notification message, uint64_t tag) = 0;
};

// The plain consumer side: events queued as they come, taken by the consuming thread.
class RunEventQueue : public RunEventSink {
 public:
  void Emit(RunEvent event) override {
    bool first = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      first = events_.empty();
      events_.push_back(std::move(event));
    }
    // The consumer takes all that arrived at once: only the first event of a batch wakes it
    // (the others find it awake or about to be), not every one of a run's many lines.
    if (first) wake_.notify_one();
  }
  // Events that arrived, waiting at most `ms` for the first.
  std::deque<RunEvent> Take(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !events_.empty(); });
    std::deque<RunEvent> out;
    out.swap(events_);
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<RunEvent> events_;
};

// Tracks which run is current for a consumer: events of an older run are dropped.
class RunFilter {
 public:
  // True when the event is to be handled.
  bool Accept(const RunEvent& e) {
    if (e.kind == RunEventKind::RunStarted && e.run > current_) current_ = e.run;
    return e.run >= current_;
  }
  uint64_t Current() const { return current_; }

 private:
  uint64_t current_ = 0;
};

}  // namespace orc::execution
