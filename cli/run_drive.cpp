#include "cli/run_drive.h"

#include <algorithm>
#include <chrono>
#include <functional>

namespace orc::cli {

using namespace orc::execution;

namespace {

// The exit status a command's outcome calls for (kRunOk: the run goes on or started). A
// Packetron that is not there is told apart from one that said no: the first is the
// station's trouble, the second the scenario's or the setup's.
int StatusOf(StartResult r) {
  if (r == StartResult::Refused) return kRunRefused;
  if (r == StartResult::NotInstalled || r == StartResult::LinkFailed) return kRunUnreachable;
  if (r == StartResult::SaveFailed) return kRunUsage;
  return kRunOk;
}

int Rank(int status) {
  switch (status) {
    case kRunOk: return 0;
    case kRunFailed: return 1;
    case kRunNothing: return 2;
    case kRunRefused: return 3;
    case kRunUnreachable: return 4;
    case kRunUsage: return 5;
    default: return 6;  // ended by a signal
  }
}

}  // namespace

int WorseStatus(int a, int b) { return Rank(b) > Rank(a) ? b : a; }

namespace {

// Follows the run through its events: the exit status they call for, and whether it is over.
struct Follow {
  Ticket run_ticket = 0;  // the Run command whose answer opens the run
  bool answered = false;  // its CommandDone came: `first`
  StartResult first = StartResult::Waiting;
  int status = kRunOk;
  bool over = false;
  bool decided = false;  // refused or given up: the run ends without running
  bool started = false;  // the run's workers were started
  bool stopped = false;  // the run ended by a Stop rather than by itself
};

// Shows the events that arrived, waiting at most `ms` for the first. `heed` is asked every
// few events: a first interrupt must not wait for the end of a long batch. False when it
// said to leave (the rest of the batch is still counted, not shown).
bool Pump(ConsoleEvents& events, RunView& console, RunFilter& filter, int ms, Follow& f,
          const std::function<bool()>& heed) {
  bool go_on = true;
  size_t n = 0;
  for (const RunEvent& e : events.Take(ms)) {
    if ((++n & 63) == 0 && go_on && !heed()) go_on = false;
    if (!filter.Accept(e)) continue;
    console.Show(e);
    if (e.kind == RunEventKind::CommandDone && e.ticket != 0 && e.ticket == f.run_ticket) {
      f.answered = true;
      f.first = e.result;
    }
    if (e.kind == RunEventKind::CommandDone && (e.command == CMD_RUN || e.command == CMD_STEP)) {
      if (const int s = StatusOf(e.result); s != kRunOk) {
        f.status = s;
        f.decided = true;
      }
    }
    if (e.kind == RunEventKind::PacketronGaveUp) {
      f.status = kRunUnreachable;
      f.decided = true;
    }
    if (e.kind == RunEventKind::RunStarted) f.started = true;
    if (e.kind == RunEventKind::RunEnded) {
      f.over = true;
      f.stopped = e.stopped;
    }
  }
  console.Flush();
  return go_on && heed();
}

}  // namespace

int DriveRun(Engine& engine, ConsoleEvents& events, RunView& console, Ticket started,
             const std::atomic<int>& interrupts, int64_t worker_limit_ms, bool* workers_ended) {
  using Steady = std::chrono::steady_clock;
  events.Follow(&engine.Trace(PartId::Generator), &engine.Trace(PartId::Answering));
  RunFilter filter;
  Follow f;
  f.run_ticket = started;
  f.answered = started == 0;  // a closed engine answers nothing
  f.first = StartResult::Ignored;
  bool stop_asked = false;
  bool interrupted = false;  // the run was stopped by an interrupt
  auto stop_deadline = Steady::time_point::max();
  // The runners see a stop before their next line; the exchanges on the way out are bounded
  // (kExitLimitMs).
  auto ask_stop = [&] {
    if (stop_asked) return;
    stop_asked = true;
    engine.Stop();
    stop_deadline = Steady::now() + std::chrono::milliseconds(kExitLimitMs + 300);
    if (interrupts.load() > 0 && !f.decided) {
      interrupted = true;
      console.EndWaiting();
      console.Stopped();
    }
  };
  bool leave = false;  // a second interrupt: what was traced is written, then the program ends
  auto heed = [&] {
    console.Tick();
    const int n = interrupts.load();
    if (n >= 2) {
      leave = true;
      console.Quiet();
      return false;
    }
    // Refused once Packetron answered: there is no run to stop.
    if (n == 1 && !(f.decided && engine.Flags().State() == RS_IDLE)) ask_stop();
    return true;
  };
  const auto begun = Steady::now();
  bool announced = false;
  // The outcome of the Run command itself; the checks before a run may take a while with a
  // Packetron that does not answer, which the console says at once.
  while (!leave && !f.answered) {
    if (!Pump(events, console, filter, 50, f, heed)) break;
    if (!announced && Steady::now() - begun > std::chrono::seconds(1)) {
      announced = true;
      console.Waiting(-1);
    }
    if (interrupts.load() > 0) break;
  }
  const StartResult first = f.answered ? f.first : StartResult::Waiting;
  // The events may have told the outcome already (a give-up that came before this result):
  // what they said stands.
  if (const int s = StatusOf(first); s != kRunOk) {
    f.status = s;
    f.decided = true;
  }
  const bool runs = first == StartResult::Started || first == StartResult::Waiting;
  bool ending = false;
  while (!leave && runs && !f.over) {
    if (!Pump(events, console, filter, 50, f, heed) || f.over) break;
    if (!ending && (f.decided || interrupts.load() > 0)) {
      ending = true;
      console.EndWaiting();
      if (f.decided && engine.Flags().State() == RS_IDLE) break;
      ask_stop();
    }
    if (Steady::now() > stop_deadline) break;
  }
  console.EndWaiting();
  if (interrupted) f.status = kRunFailed;
  // The runners add their last entries after the run's end: they are shown before leaving.
  // Once interrupted the program ends within 2 s: the runners notice the stop before their
  // next line or within a Wait pass (1 s); one inside a call to a Packetron that stopped
  // answering is left behind.
  auto until = Steady::now() + std::chrono::milliseconds(worker_limit_ms);
  if (stop_asked) until = std::min(until, stop_deadline + std::chrono::milliseconds(400));
  bool ended = false;
  while (!leave) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Steady::now()).count();
    ended = engine.WaitForWorkers(std::clamp<int64_t>(left, 0, 100));
    if (ended || left <= 0) break;
    if (interrupts.load() >= 2) leave = true;
    // An interrupt once the run is over only shortens the wait.
    if (interrupts.load() == 1)
      until = std::min(until, Steady::now() + std::chrono::milliseconds(kExitLimitMs + 700));
  }
  *workers_ended = ended;
  if (interrupts.load() >= 2) {
    leave = true;
    console.Quiet();
  }
  Pump(events, console, filter, 0, f, [] { return true; });
  console.EndWaiting();
  if (leave) return kRunInterruptedTwice;
  if (f.status == kRunOk && (engine.PartFailed(PartId::Generator) || engine.PartFailed(PartId::Answering)))
    f.status = kRunFailed;
  // A run that never started (Packetron never answered) or was stopped is never a success.
  if (f.status == kRunOk && !f.started) f.status = kRunRefused;
  if (f.status == kRunOk && f.stopped) f.status = kRunFailed;
  return f.status;
}

// The answer to a save queued on the engine once the run is over (its save is bounded: a
// file that cannot be opened at once or stops taking bytes fails it). The other events that
// come meanwhile are of a run already shown.
bool AwaitSave(ConsoleEvents& events, Ticket ticket) {
  if (ticket == 0) return false;
  for (;;) {
    for (const RunEvent& e : events.Take(1000)) {
      if (e.kind == RunEventKind::TraceSaved && e.ticket == ticket) return e.code == 0;
    }
  }
}

}  // namespace orc::cli
