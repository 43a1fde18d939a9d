/*
 * Decides whether a run may start, waits for Packetron when it is not ready, keeps the link alive
 * during a run, and words the messages for refusals, link failures and late replies. The two
 * workers are plain loops that share nothing with each other: they poll atomic flags and a number
 * (generation or run) that tells them their wait or run is over. The poller reports its result
 * through RunReports, while the keep-alive loop ends silently.
 */
#include "execution/supervision.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "diag/debug_trace.h"
#include "scenario/command_text.h"

namespace orc::execution {

namespace {
unsigned ThreadId() { return static_cast<unsigned>(::gettid()); }
}  // namespace

// Returns either one of the kOutcome codes or, when every check passes, the state Packetron
// answered, so both share one number space. The version is checked before the state is asked for.
// Bind goes through the link itself, so limit_ms applies to the calls after it; zero or less keeps
// the link's own limits.
int32_t RunPreconditions(link::PacketronLink& link, int32_t client_window, int32_t* packetron_window,
                         int limit_ms) {
  if (!link.Bind()) return kOutcomeNotReady;
  std::unique_ptr<link::PacketronLink> bounded = limit_ms > 0 ? link.Bounded(limit_ms) : nullptr;
  link::PacketronLink& l = bounded ? *bounded : link;
  int32_t version = 0;
  if (l.GetServerVersion(version) != link::kRpcOk) return kOutcomeNotReady;
  if (version != link::kRequiredServerVersion) return kOutcomeIncompatible;
  int32_t state = 0;
  if (l.GetServerState(state) != link::kRpcOk) return kOutcomeNotReady;
  int32_t window = 0;
  // A failed exchange does not refuse the run, and *packetron_window is then left untouched, so
  // the caller must have initialised it.
  if (l.ExchangeWindowHandles(client_window, 1, window) == link::kRpcOk && packetron_window != nullptr)
    *packetron_window = window;
  return state;
}

std::string RefusalText(int32_t outcome, bool step) {
  switch (outcome) {
    case 1:
      return step ? "Error: can't run the scenario (BindRPC failure)" : "Error: can't run the scenario (BindRPC failure).";
    case 2:
      return "Error: impossible to run the scenario. Your version of the Packetron software is not compatible "
             "with the Automation Tool. Please contact Quillon for upgrade.";
    case 4:
      return step ? "Error: can't run the scenario. The Packetron application must be in the idle state before "
                    "running the scenario (no active incoming or outgoing connections)."
                  : "Can't run the scenario. The Packetron application must be in the idle state before running "
                    "the scenario (no active incoming or outgoing connections).";
    case 5:
      return step ? "Error: can't run the scenario. The Packetron application must be in the idle state before "
                    "running the scenario (file downloading is in progress). Please wait the end of the file "
                    "downloading and then retry."
                  : "Can't run the scenario. The Packetron application must be in the idle state before running "
                    "the scenario (file downloading is in progress) Please retry later.";
    case 6:
      return step ? "Error: can't run the scenario. The Packetron remote operating mode is activated."
                  : "Can't run the scenario. The Packetron remote operating mode is activated.";
    case 7:
      return "Can't run the scenario. The Packetron Offline Traffic Analysis is activated.";
    // Codes without a wording, 0 and 3 among them, give an empty text.
    default:
      return {};
  }
}

namespace {

void EmitWaiting(const PollingContext& c, int64_t remaining_ms) {
  RunEvent e;
  e.kind = RunEventKind::WaitingForPacketron;
  e.part = c.part;
  e.port = c.port;
  // Negative only when patience_ms itself is: after the first poll the loop ends before telling
  // once elapsed reaches the patience.
  e.remaining_ms = remaining_ms < 0 ? 0 : remaining_ms;
  c.reports->Emit(std::move(e));
}

}  // namespace

// Polls until Packetron answers state 0, the patience runs out, or the wait is cancelled. The loop
// only records how it ended; what is reported is decided after it, on a fresh look at the flags.
void PollingWorker(const PollingContext& c) {
  // A Stop (and a new wait after it) moves the generation on: this poller's wait is over
  // even when the state is a waiting one again.
  auto current = [&] { return c.current_generation == nullptr || c.current_generation->load() == c.generation; };
  const int64_t start = c.clock->TickMs();
  int64_t elapsed = 0;
  int64_t next_tell = 0;
  link::RpcStatus last_status = 0;
  int32_t last_state = 0;
  bool timed_out = false;
  std::unique_ptr<link::PacketronLink> bounded;
  int bounded_limit = 0;
  diag::Trace(diag::TRACE_WORKER, "Starting thread (x%x)", ThreadId());
  bool polled = false;
  for (;;) {
    // Asked at least once, however little of the wait is left after the checks: the message
    // then carries what Packetron did rather than a status of 0.
    if (elapsed >= c.patience_ms && polled) {
      timed_out = true;
      break;
    }
    polled = true;
    const RunState s = c.flags->State();
    if (s == RS_RUNNING || s == RS_IDLE || !current()) break;
    if (elapsed >= next_tell) {
      EmitWaiting(c, c.patience_ms - elapsed);
      // Counted from this telling, so a poll that blocked for 3 s is followed by one event, not
      // three.
      next_tell = elapsed + 1000;
    }
    // A Packetron that stopped answering holds a poll no longer than the patience left. The
    // view (and its connection) is kept from poll to poll while its limit fits.
    const int left = static_cast<int>(std::clamp<int64_t>(c.patience_ms - elapsed, 1, kCheckLimitMs));
    // With a patience of 300000 ms the limit stays at 10000 until 290000 ms have passed, so one
    // view serves all those polls. At 295000 it is 5000, and the view is replaced by a tighter
    // one.
    if (!bounded || left < bounded_limit) {
      bounded = c.link->Bounded(left);
      bounded_limit = left;
    }
    int32_t state = 0;
    const link::RpcStatus st = bounded->GetServerState(state);
    if (st != link::kRpcOk) {
      // Not reset by a later answer: one failed call is enough for its status to be shown instead
      // of last_state.
      last_status = st;
    } else if (state == 0) {
      break;
    } else {
      last_state = state;
    }
    c.clock->SleepMs(kPollPeriodMs);
    // Measured on the clock rather than added up from the sleeps, so time spent inside a slow call
    // also uses up the patience.
    elapsed = c.clock->TickMs() - start;
  }
  const RunState s = c.flags->State();
  // Read again because a Stop may have come during the last call or sleep; without this a
  // cancelled wait could still repeat the command or show a time-out.
  const bool waiting = (s == RS_WAIT_RUN || s == RS_WAIT_STEP) && current();
  if (!waiting) {
    // Stopped, or already started: nothing to post, nothing to show.
  } else if (!timed_out) {
    c.reports->Notify(c.part, c.step ? MSG_READY_STEP : MSG_READY_RUN, c.generation);
  } else {
    // Without a failed call the code shown is the last state Packetron answered.
    char text[160];
    std::snprintf(text, sizeof text, kPollingTimeoutText, std::to_string(c.port).c_str(),
                  last_status != 0 ? last_status : last_state);
    RunEvent e;
    e.kind = RunEventKind::Message;
    e.part = c.part;
    e.message = UserMessage{0, text, MessageIcon::Error, true};
    c.reports->Emit(std::move(e));
    c.reports->Notify(c.part, MSG_GIVE_UP, c.generation);
  }
  diag::Trace(diag::TRACE_WORKER, "End of Polling(x%x) state %d", ThreadId(), static_cast<int>(c.flags->State()));
}

// Ends at the first failed call without reporting it. The run number is compared as well as the
// flag, because a later run sets the flag again and this worker would otherwise carry on beside
// that run's own.
void KeepAliveWorker(link::PacketronLink& link, Clock& clock, const std::atomic<bool>& running,
                     const std::atomic<uint64_t>& current_run, uint64_t run) {
  diag::Trace(diag::TRACE_WORKER, "Start of Thread (x%x)", ThreadId());
  auto goes_on = [&] { return running.load() && current_run.load() == run; };
  while (goes_on()) {
    if (link.KeepAlive() != link::kRpcOk) break;
    // In slices: the worker ends soon after its run, and whoever waits for the run's workers
    // (the command line, before it leaves) does not wait out a whole period.
    for (int64_t slept = 0; slept < kKeepAlivePeriodMs && goes_on(); slept += kKeepAliveSliceMs)
      clock.SleepMs(kKeepAliveSliceMs);
  }
  diag::Trace(diag::TRACE_WORKER, "End of Thread (x%x)", ThreadId());
}

std::string DataLinkMessage(link::RpcStatus status, const SystemTime& local) {
  char text[160];
  std::snprintf(text, sizeof text, "Data link failed with Packetron.\n(RPC error code is %d at %02dh%02dmn%02ds)",
                status, local.wHour, local.wMinute, local.wSecond);
  return text;
}

// Elapsed time is rounded down and remaining time up: 2999 ms reads as 2 s elapsed, 1 ms left as 1
// s more, so the wait is never understated. Lines are numbered from 0 inside and from 1 in the
// text.
std::string ReplyAwaitedText(PartId part, int32_t line, int32_t command, int64_t elapsed_ms, int64_t remaining_ms) {
  std::string label = scenario::CommandLabel(command, part == PartId::Generator);
  while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
  const char* side = part == PartId::Generator ? "IP Generator Part" : "IP Answering Part";
  char text[256];
  // Zero still counts as a known limit; only a negative value selects the wording without one.
  if (remaining_ms >= 0) {
    std::snprintf(text, sizeof text, "%s: no reply from Packetron for %lld s to line %d (%s); waiting at most %lld s more",
                  side, static_cast<long long>(elapsed_ms / 1000), line + 1, label.c_str(),
                  static_cast<long long>((remaining_ms + 999) / 1000));
  } else {
    std::snprintf(text, sizeof text, "%s: no reply from Packetron for %lld s to line %d (%s); waiting until it answers",
                  side, static_cast<long long>(elapsed_ms / 1000), line + 1, label.c_str());
  }
  return text;
}

}  // namespace orc::execution
