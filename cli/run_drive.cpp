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
  for (const ConsoleEvent& e : events.Take(ms)) {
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

// Follows one started run to its end on the console, heeding interrupts: the first stops the
// run, a second leaves at once (what was traced is still written by the caller).
class RunDriver {
 public:
  using Steady = std::chrono::steady_clock;

  RunDriver(Engine& engine, ConsoleEvents& events, RunView& console, const std::atomic<int>& interrupts)
      : engine_(engine), events_(events), console_(console), interrupts_(interrupts) {}

  // The outcome of the Run command itself; the checks before a run may take a while with a
  // Packetron that does not answer, which the console says at once.
  StartResult AwaitAnswer(Ticket started) {
    f_.run_ticket = started;
    f_.answered = started == 0;  // a closed engine answers nothing
    f_.first = StartResult::Ignored;
    const auto begun = Steady::now();
    bool announced = false;
    while (!leave_ && !f_.answered) {
      if (!Pump(50)) break;
      if (!announced && Steady::now() - begun > std::chrono::seconds(1)) {
        announced = true;
        console_.Waiting(-1);
      }
      if (interrupts_.load() > 0) break;
    }
    const StartResult first = f_.answered ? f_.first : StartResult::Waiting;
    // The events may have told the outcome already (a give-up that came before this result):
    // what they said stands.
    if (const int s = StatusOf(first); s != kRunOk) {
      f_.status = s;
      f_.decided = true;
    }
    return first;
  }

  // Until the run is over (`runs`: it started, or may still start).
  void FollowRun(bool runs) {
    bool ending = false;
    while (!leave_ && runs && !f_.over) {
      if (!Pump(50) || f_.over) break;
      if (!ending && (f_.decided || interrupts_.load() > 0)) {
        ending = true;
        console_.EndWaiting();
        if (f_.decided && engine_.Flags().State() == RS_IDLE) break;
        AskStop();
      }
      if (Steady::now() > stop_deadline_) break;
    }
    console_.EndWaiting();
    if (interrupted_) f_.status = kRunFailed;
  }

  // The runners add their last entries after the run's end: they are shown before leaving.
  // Once interrupted the program ends within 2 s: the runners notice the stop before their
  // next line or within a Wait pass (1 s); one inside a call to a Packetron that stopped
  // answering is left behind. True when the workers ended.
  bool AwaitWorkers(int64_t worker_limit_ms) {
    auto until = Steady::now() + std::chrono::milliseconds(worker_limit_ms);
    if (stop_asked_) until = std::min(until, stop_deadline_ + std::chrono::milliseconds(400));
    bool ended = false;
    while (!leave_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Steady::now()).count();
      ended = engine_.WaitForWorkers(std::clamp<int64_t>(left, 0, 100));
      if (ended || left <= 0) break;
      if (interrupts_.load() >= 2) leave_ = true;
      // An interrupt once the run is over only shortens the wait.
      if (interrupts_.load() == 1)
        until = std::min(until, Steady::now() + std::chrono::milliseconds(kExitLimitMs + 700));
    }
    if (interrupts_.load() >= 2) {
      leave_ = true;
      console_.Quiet();
    }
    Pump(0, [] { return true; });
    console_.EndWaiting();
    return ended;
  }

  int Status() {
    if (leave_) return kRunInterruptedTwice;
    if (f_.status == kRunOk && (engine_.PartFailed(PartId::Generator) || engine_.PartFailed(PartId::Answering)))
      f_.status = kRunFailed;
    // A run that never started (Packetron never answered) or was stopped is never a success.
    if (f_.status == kRunOk && !f_.started) f_.status = kRunRefused;
    if (f_.status == kRunOk && f_.stopped) f_.status = kRunFailed;
    return f_.status;
  }

 private:
  // The runners see a stop before their next line; the exchanges on the way out are bounded
  // (kExitLimitMs).
  void AskStop() {
    if (stop_asked_) return;
    stop_asked_ = true;
    engine_.Stop();
    stop_deadline_ = Steady::now() + std::chrono::milliseconds(kExitLimitMs + 300);
    if (interrupts_.load() > 0 && !f_.decided) {
      interrupted_ = true;
      console_.EndWaiting();
      console_.Stopped();
    }
  }

  bool Heed() {
    console_.Tick();
    const int n = interrupts_.load();
    if (n >= 2) {
      leave_ = true;
      console_.Quiet();
      return false;
    }
    // Refused once Packetron answered: there is no run to stop.
    if (n == 1 && !(f_.decided && engine_.Flags().State() == RS_IDLE)) AskStop();
    return true;
  }

  bool Pump(int ms) { return Pump(ms, [this] { return Heed(); }); }
  bool Pump(int ms, const std::function<bool()>& heed) {
    return ::orc::cli::Pump(events_, console_, filter_, ms, f_, heed);
  }

  Engine& engine_;
  ConsoleEvents& events_;
  RunView& console_;
  const std::atomic<int>& interrupts_;
  RunFilter filter_;
  Follow f_;
  bool stop_asked_ = false;
  bool interrupted_ = false;  // the run was stopped by an interrupt
  Steady::time_point stop_deadline_ = Steady::time_point::max();
  bool leave_ = false;  // a second interrupt: what was traced is written, then the program ends
};

}  // namespace

int DriveRun(Engine& engine, ConsoleEvents& events, RunView& console, Ticket started,
             const std::atomic<int>& interrupts, int64_t worker_limit_ms, bool* workers_ended) {
  events.Follow(&engine.Trace(PartId::Generator), &engine.Trace(PartId::Answering));
  RunDriver driver(engine, events, console, interrupts);
  const StartResult first = driver.AwaitAnswer(started);
  driver.FollowRun(first == StartResult::Started || first == StartResult::Waiting);
  *workers_ended = driver.AwaitWorkers(worker_limit_ms);
  return driver.Status();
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
