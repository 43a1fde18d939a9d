#pragma once
// Run state of the application, the flags the workers poll, and what the engine tells the
// windows: notification numbers, title tag codes and the fixed texts of a run.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace orc::execution {

enum RunState : int32_t {
  RS_IDLE = 0,       // no scenario running
  RS_WAIT_RUN = 1,   // Run asked for, waiting until Packetron is ready
  RS_RUNNING = 2,    // running continuously
  RS_PAUSED = 3,
  RS_STEP = 4,       // running step by step
  RS_WAIT_STEP = 5,  // Step by step asked for, waiting until Packetron is ready
};

enum class PartId { Generator = 0, Answering = 1 };
inline constexpr int kPartCount = 2;
inline int Index(PartId p) { return static_cast<int>(p); }
inline PartId Other(PartId p) { return p == PartId::Generator ? PartId::Answering : PartId::Generator; }

// Window messages, numbers fixed: posted by workers, handled on the user-interface thread.
enum Notification : int32_t {
  MSG_READY_RUN = 1044,        // polling worker: Packetron ready, repeat Run
  MSG_GIVE_UP = 1054,          // polling worker: not ready in time, Stop
  MSG_PART_FINISHED = 1064,    // part runner: ended, last result not a failure
  MSG_WAIT_NEXT_STEP = 1074,   // step runner: waiting for the next step
  MSG_READY_STEP = 1084,       // polling worker: Packetron ready, repeat Step by step
  MSG_PART_FAILED = 1104,      // part runner: ended on a failure
  MSG_BREAKPOINT = 1114,       // part runner: holds before a line with a breakpoint
};

// Status tag codes of a part window's title.
enum TitleTag : int32_t {
  TAG_RUNNING = 0,       // " [Running]"
  TAG_WAITING = 1,       // " [Waiting for end of Packetron initialisation]"
  TAG_PAUSE = 2,         // " [Pause]"
  TAG_FINISHED = 3,      // " [Finished]"
  TAG_BREAK = 4,         // " [Break]"
  TAG_NONE = 5,
  TAG_STEP_MODE = 6,     // " [Running Step by Step Mode]"
  TAG_PRESS_F11 = 7,     // " [Press key F11 to go to next step]"
  TAG_LAST = 9,          // the last code shown for the part kind
};

// Commands of the Command menu, numbered as the menu resource numbers them.
enum RunCommand : int32_t {
  CMD_STOP = 32777,
  CMD_RUN = 32778,
  CMD_PAUSE = 32779,
  CMD_REWIND = 32780,
  CMD_STEP = 32784,
  CMD_GO = 32794,
};

// Application flags of a run. Written by the user-interface thread, polled by the workers.
struct RunFlags {
  std::atomic<int32_t> state{RS_IDLE};
  std::atomic<bool> bRunning{false};       // runners and keep-alive may go on
  std::atomic<bool> bClosing{false};       // main window closing: no trace, no marker
  // The last run a Stop was asked for: set at once by the asking thread, so that the runners
  // end before their next line even while the command worker is still busy.
  std::atomic<uint64_t> nStopRun{0};

  RunState State() const { return static_cast<RunState>(state.load()); }
};

// Per-part flags and the part's displays, shared by its runner and the windows.
struct PartFlags {
  // The part's bFinished, as the number of the run whose runner has ended (0: cleared). A
  // part counts as finished only for that run, and a runner left over from a stopped run
  // can only write an older number, which never reads as the current run finished.
  std::atomic<uint64_t> nFinishedRun{0};
  std::atomic<bool> bGo{false};              // step-by-step: the next line may run
  // Run to Here: the line the part holds before, as at a breakpoint, once (-1: none).
  std::atomic<int32_t> nRunToLine{-1};
  std::atomic<int32_t> nCurrentLine{0};
  std::atomic<bool> bCurrentOk{true};        // false: the current line failed
  std::atomic<bool> bWaiting{false};         // a Wait line counts
  std::atomic<int64_t> nElapsedMs{0};
  std::atomic<int64_t> nRemainingMs{0};

  // The call to Packetron the runner is in: when it began (steady milliseconds, 0: none),
  // its line and command. Read by the engine's watch on a reply that does not come.
  std::atomic<int64_t> nCallSinceMs{0};
  std::atomic<int32_t> nCallLine{-1};
  std::atomic<int32_t> nCallCommand{0};

  static int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() +
           1;  // never 0, which means "no call"
  }
  // Returns the start to hand to EndCall.
  int64_t BeginCall(int32_t line, int32_t command) {
    nCallLine.store(line);
    nCallCommand.store(command);
    const int64_t since = SteadyMs();
    nCallSinceMs.store(since);
    return since;
  }
  // Only the call that began at `since` is ended: a runner left over from a stopped run
  // never clears the call of the next run's runner.
  void EndCall(int64_t since) { nCallSinceMs.compare_exchange_strong(since, 0); }

  // The runner of `run` has ended. Numbers only grow, so a later run's mark is never lost.
  void MarkFinished(uint64_t run) {
    uint64_t seen = nFinishedRun.load();
    while (seen < run && !nFinishedRun.compare_exchange_weak(seen, run)) {
    }
  }
};

// Limits and periods.
inline constexpr int64_t kPauseHoldMs = 100;
inline constexpr int64_t kStepHoldMs = 200;
inline constexpr int64_t kWaitPassMs = 1000;
inline constexpr int kWaitResyncPasses = 60;
inline constexpr int64_t kPollPeriodMs = 200;
inline constexpr int64_t kPollLimitMs = 300000;
inline constexpr int64_t kKeepAlivePeriodMs = 1000;
inline constexpr int64_t kKeepAliveSliceMs = 10;
inline constexpr int64_t kExternalPollMs = 1000;
// How long the checks before a run and each poll wait for Packetron's reply, and how long
// the exchanges on the way out (stopping the automation state) may take: a Packetron that
// stopped answering holds neither a wait nor the end of a run for a full reply time-out.
inline constexpr int kCheckLimitMs = 10000;
inline constexpr int kExitLimitMs = 1000;
inline constexpr int kGiveUpExitLimitMs = 100;
// A reply awaited this long is told once (ReplyAwaited); the watch looks this often.
inline constexpr int64_t kReplyStallMs = 2000;
inline constexpr int64_t kReplyWatchMs = 250;

}  // namespace orc::execution
