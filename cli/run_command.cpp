#include "cli/run_command.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "cli/convert_command.h"
#include "cli/junit_report.h"
#include "cli/output_file.h"
#include "cli/run_report.h"
#include "cli/trace_target.h"
#include "execution/engine.h"
#include "execution/reaper.h"
#include "link/packetron_process.h"
#include "link/packetron_rpc_link.h"
#include "link/packetron_session.h"
#include "scenario/scenario_file.h"
#include "diag/settings.h"
#include "shell/startup.h"

namespace orc::cli {

using namespace orc::execution;

namespace {

std::atomic<int> g_interrupts{0};
std::atomic<int> g_last_signal{0};

// A first Ctrl-C (SIGTERM, SIGHUP) asks the run to stop; at a second the program writes what
// was traced and ends; a third, should that writing hang, ends it at once.
extern "C" void OnInterrupt(int sig) {
  g_last_signal.store(sig);
  if (g_interrupts.fetch_add(1) >= 2) _exit(128 + sig);
}

// "4 min 12 s", "45 s".
std::string Duration(int64_t ms) {
  const int64_t s = (ms + 999) / 1000;
  char buf[48];
  if (s >= 60) {
    std::snprintf(buf, sizeof buf, "%lld min %lld s", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
  } else {
    std::snprintf(buf, sizeof buf, "%lld s", static_cast<long long>(s));
  }
  return buf;
}

// Messages go out at once, after the entries before them.
void Out(FILE* f, const std::string& text) {
  if (f != stdout) std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
}

// Each line of `text` on stderr after the program's name.
void PrintLines(const std::string& text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::fprintf(stderr, "orchelon-cli: %s\n", text.substr(start, end - start).c_str());
    start = end + 1;
  }
}

int Usage(const char* problem) {
  std::fprintf(stderr,
               "orchelon-cli: %s\nusage: orchelon-cli run FILE [--port N] [--trace FILE] [--junit FILE] [--attach] "
               "[--json] [--wait SECONDS] [--station NAME]\n",
               problem);
  return kRunUsage;
}

bool ParseNumber(const std::string& text, int32_t lo, int32_t hi, int32_t* out) {
  if (text.empty() || text.size() > 9) return false;
  int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool Refusal(StartResult r) {
  return r == StartResult::Refused || r == StartResult::NotInstalled || r == StartResult::LinkFailed;
}

// The exit status a command's outcome calls for (kRunOk: the run goes on or started).
int StatusOf(StartResult r) {
  if (Refusal(r)) return kRunRefused;
  if (r == StartResult::SaveFailed) return kRunUsage;
  return kRunOk;
}

}  // namespace

RunConsole::RunConsole(bool json, bool local, Clock& clock, int32_t port, int64_t patience_ms, std::string scenario)
    : json_(json),
      local_(local),
      clock_(clock),
      port_(port),
      patience_ms_(patience_ms),
      terminal_(::isatty(STDERR_FILENO) == 1),
      stream_(std::move(scenario)) {}

void RunConsole::Record(const std::string& record) {
  if (json_) Out(stdout, record + "\n");
}

PartOutcome RunConsole::Outcome(PartId part, bool failed) const {
  PartOutcome o;
  const size_t p = static_cast<size_t>(Index(part));
  const RunReport::Counts c = report.Of(Index(part));
  o.lines_run = c.lines_run;
  o.warnings = c.warnings;
  o.errors = c.errors;
  if (!started_) return o;
  o.outcome = failed ? "failed" : ended_[p] ? "finished" : "stopped";
  const auto end = ended_[p] ? ended_at_[p] : std::chrono::steady_clock::now();
  o.duration_ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - started_at_).count();
  return o;
}

void RunConsole::EndParts(bool generator_failed, bool answering_failed) {
  if (!started_) return;
  for (const PartId part : {PartId::Generator, PartId::Answering}) {
    const size_t p = static_cast<size_t>(Index(part));
    if (told_[p]) continue;
    told_[p] = true;
    Record(stream_.PartEnded(part, Outcome(part, part == PartId::Generator ? generator_failed : answering_failed)));
  }
}

void RunConsole::Entry(const RunEvent& ev) {
  const TraceLine& e = ev.entry;
  const std::string text(e.text, strnlen(e.text, sizeof e.text));
  report.Entry(ev.part == PartId::Generator ? 0 : 1, ev.line, ev.code, text);
  if (junit != nullptr) junit->Add(ev.part, e, ev.line);
  if (quiet_) return;
  std::string out;
  if (json_) {
    out = stream_.Trace(ev.part, IsoTime(e.time, true), ev.line, ev.code, text, e.error != 0, e.warning != 0);
  } else {
    out = FormatTraceTime(local_ ? clock_.ToLocal(e.time) : e.time);
    out += local_ ? " (LOC) " : " (UTC) ";
    out += ev.part == PartId::Generator ? "[IP Generator Part] " : "[IP Answering Part] ";
    if (e.error) out += "ERROR: ";
    if (e.warning) out += "WARNING: ";
    out += text;
  }
  out += '\n';
  // Written in batches (Flush): one system call per entry held the run back.
  std::fwrite(out.data(), 1, out.size(), stdout);
}

void RunConsole::Flush() { std::fflush(stdout); }

void RunConsole::Tick() {
  const auto now = std::chrono::steady_clock::now();
  if (now < next_tick_) return;
  next_tick_ = now + std::chrono::milliseconds(250);
  Flush();
  if (on_tick) on_tick();
}

void RunConsole::Waiting(int64_t remaining_ms) {
  if (remaining_ms < 0) remaining_ms = patience_ms_;
  const int64_t waited = patience_ms_ - remaining_ms;
  if (!waiting_shown_) {
    waiting_shown_ = true;
    next_plain_ms_ = waited + 10000;
    Out(stderr, "orchelon-cli: waiting for Packetron to answer on port " + std::to_string(port_) + " (up to " +
                    Duration(patience_ms_) + "; Ctrl-C to stop)\n");
  } else if (terminal_) {
    Out(stderr, "\rorchelon-cli: still waiting for Packetron on port " + std::to_string(port_) + ", " +
                    Duration(remaining_ms) + " left\x1b[K");
    line_open_ = true;
  } else if (waited >= next_plain_ms_) {
    next_plain_ms_ = waited + 10000;
    Out(stderr, "orchelon-cli: still waiting for Packetron on port " + std::to_string(port_) + ", " +
                    Duration(remaining_ms) + " left\n");
  } else {
    return;
  }
  Record(stream_.Waiting(port_, remaining_ms));
}

void RunConsole::EndWaiting() {
  if (line_open_) Out(stderr, "\n");
  line_open_ = false;
}

void RunConsole::Show(const RunEvent& e) {
  switch (e.kind) {
    case RunEventKind::TraceAdded:
      EndWaiting();
      Entry(e);
      break;
    case RunEventKind::Message:
      EndWaiting();
      report.Message(e.message.text);
      if (junit != nullptr) junit->AddMessage(e.message.text);
      Out(stderr, "orchelon-cli: " + e.message.text + "\n");
      Record(stream_.Message(e.message.text));
      if (e.message.text == kNotInstalledText) PrintLines(NotInstalledHelp());
      break;
    case RunEventKind::WaitingForPacketron:
      Waiting(e.remaining_ms);
      break;
    case RunEventKind::ReplyAwaited:
      // Told once per call; the text is ASCII (part, line, command label, seconds).
      EndWaiting();
      Out(stderr, "orchelon-cli: " + e.message.text + "\n");
      Record(stream_.ReplyAwaited(e.part, e.line, e.elapsed_ms, e.remaining_ms, e.message.text));
      break;
    case RunEventKind::RunStarted:
      EndWaiting();
      if (!started_) {
        started_ = true;
        started_at_ = std::chrono::steady_clock::now();
        Record(stream_.RunStarted(port_, IsoTime(clock_.UtcNow(), true)));
      }
      break;
    case RunEventKind::PacketronReady:
    case RunEventKind::PacketronGaveUp:
      EndWaiting();
      break;
    case RunEventKind::PartEnded:
    case RunEventKind::PartFailed: {
      const size_t p = static_cast<size_t>(Index(e.part));
      if (ended_[p]) break;
      ended_[p] = true;
      ended_at_[p] = std::chrono::steady_clock::now();
      if (started_ && !told_[p]) {
        told_[p] = true;
        Record(stream_.PartEnded(e.part, Outcome(e.part, e.kind == RunEventKind::PartFailed)));
      }
      break;
    }
    default:
      break;
  }
}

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
bool Pump(ConsoleEvents& events, RunConsole& console, RunFilter& filter, int ms, Follow& f,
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
      f.status = kRunRefused;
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

int DriveRun(Engine& engine, ConsoleEvents& events, RunConsole& console, Ticket started,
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
      std::fflush(stdout);
      std::fprintf(stderr, "orchelon-cli: run stopped\n");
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

namespace {

struct RunArgs {
  std::string path, trace_path, junit_path, station;
  bool attach = false, json = false, port_given = false;
  int32_t port = 0;
  int64_t patience_ms = kPollLimitMs;
};

// The arguments of run; a usage status (kRunUsage) when they are wrong, else kRunOk.
int ParseRunArgs(const std::vector<std::string>& args, RunArgs& r) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--attach") {
      r.attach = true;
    } else if (a == "--json") {
      r.json = true;
    } else if (a == "--port" || a == "--trace" || a == "--junit" || a == "--wait" || a == "--station") {
      if (i + 1 >= args.size()) return Usage((a + " needs a value").c_str());
      const std::string& v = args[++i];
      int32_t n = 0;
      if (a == "--trace") {
        r.trace_path = v;
      } else if (a == "--station") {
        if (v.empty()) return Usage("--station needs a name");
        r.station = v;
      } else if (a == "--junit") {
        r.junit_path = v;
      } else if (a == "--wait") {
        if (!ParseNumber(v, 0, 86400, &n)) return Usage(("invalid wait '" + v + "' (seconds, 0 to 86400)").c_str());
        r.patience_ms = static_cast<int64_t>(n) * 1000;
      } else if (!ParseNumber(v, 1, 65535, &r.port)) {
        return Usage(("invalid port '" + v + "'").c_str());
      } else {
        r.port_given = true;
      }
    } else if (!a.empty() && a[0] == '-') {
      return Usage(("unknown option '" + a + "'").c_str());
    } else if (r.path.empty()) {
      r.path = a;
    } else {
      return Usage("run takes one scenario file");
    }
  }
  if (r.path.empty()) return Usage("run needs a scenario file");
  if (r.station.empty()) {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) r.station = host;
    if (r.station.empty()) r.station = "localhost";
  }
  return kRunOk;
}

// The --trace file at the end: what is left of the trace written, the file put in place.
void FinishTraceTarget(Engine& engine, TraceTarget& target, const std::string& path, bool local, Clock& clock,
                       int* status) {
  if (path.empty()) return;
  bool wrote = false;
  std::string problem;
  if (!target.Finish(engine.Trace(PartId::Generator), engine.Trace(PartId::Answering), local, clock, &wrote,
                     &problem)) {
    std::fprintf(stderr, "orchelon-cli: cannot write the trace file %s: %s\n", path.c_str(), problem.c_str());
    if (*status == kRunOk) *status = kRunUsage;
  } else if (!wrote) {
    // A run that never started leaves a file of an earlier run alone.
    PrintLines("the run left no trace: " + path + " was not written");
  }
}

void CatchInterrupts() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace

namespace {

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

}  // namespace

int RunScenario(const std::vector<std::string>& args) {
  RunArgs a;
  if (const int rc = ParseRunArgs(args, a); rc != kRunOk) return rc;
  // From here on every way out that the program sees writes the JUnit report.
  CatchInterrupts();
  const settings::Settings settings = shell::LoadSettings();
  if (!a.port_given) a.port = settings.nRpcPort;

  SystemClock clock;
  scenario::Scenario sc;
  // The JUnit report is written however the run ends (refused, failed, stopped by Ctrl-C),
  // and also when the scenario cannot be read: CI must never find a green or no report then.
  // Its target is checked first: a report that cannot be written must not cost the run.
  std::unique_ptr<JunitReport> junit;
  const auto begun = std::chrono::steady_clock::now();
  if (!a.junit_path.empty()) {
    junit = std::make_unique<JunitReport>(sc, a.path, clock.UtcNow());
    junit->SetStation(a.station, a.port);
    if (std::string problem; !junit->Open(a.junit_path, &problem)) {
      std::fprintf(stderr, "orchelon-cli: cannot write the JUnit report %s: %s\n", a.junit_path.c_str(),
                   problem.c_str());
      return kRunUsage;
    }
  }
  // With --json the stream always ends on a run_ended record, whatever the way out: a
  // reader of the stream never has to guess whether a run is over or was lost.
  const RunStream stream(a.path);
  std::array<PartOutcome, kPartCount> parts{};
  auto finish = [&](int status) {
    // A second interrupt on the way out still ends the program as one: it was asked to.
    if (g_interrupts.load() >= 2) status = 128 + g_last_signal.load();
    if (junit) {
      junit->SetWallTime(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun).count());
      if (std::string problem; !junit->Save(status != kRunOk, &problem)) {
        std::fprintf(stderr, "orchelon-cli: cannot write the JUnit report %s: %s\n", a.junit_path.c_str(),
                     problem.c_str());
        if (status == kRunOk) status = kRunUsage;
      }
    }
    if (a.json) Out(stdout, stream.RunEnded(status, a.port, parts) + "\n");
    return status;
  };
  // The JSON stream tells why nothing ran, as the console does.
  auto refuse = [&](const std::string& text) {
    if (junit) junit->AddMessage(text);
    if (a.json) Out(stdout, stream.Message(text) + "\n");
  };
  TraceTarget trace_target;
  if (std::string problem; !a.trace_path.empty() && !trace_target.Check(a.trace_path, &problem)) {
    std::fprintf(stderr, "orchelon-cli: cannot write the trace file %s: %s\n", a.trace_path.c_str(), problem.c_str());
    refuse("cannot write the trace file " + a.trace_path + ": " + problem);
    return finish(kRunUsage);
  }
  if (LoadScenarioForCli(a.path, sc) != kExitOk) {
    refuse("cannot load the scenario " + a.path);
    return finish(kRunUsage);
  }
  if (sc.generator.LineCount() == 0 && sc.answering.LineCount() == 0) {
    // As the window tool, which offers no Run for it.
    const std::string text = "nothing to run: neither part of '" + a.path + "' holds a command line";
    std::fprintf(stderr, "orchelon-cli: %s\n", text.c_str());
    refuse(text);
    return finish(kRunRefused);
  }
  // A name that leads through a link the tool does not follow, or into a missing folder, is
  // refused now, not after the run.
  const std::vector<OutputFile> outputs = RunOutputFiles(a.trace_path, a.junit_path, sc.trace);
  if (std::string problem; const OutputFile* refused = RefusedOutput(outputs, &problem)) {
    const std::string text = "cannot write the " + refused->what + " " + refused->path + ": " + problem;
    std::fprintf(stderr, "orchelon-cli: %s\n", text.c_str());
    if (refused->path == a.junit_path) junit.reset();  // nor is the report written there
    refuse(text);
    return finish(kRunUsage);
  }

  link::RpcPacketronLink rpc;
  rpc.SetPort(a.port);
  rpc.SetNetworkAddress(link::kLocalAddress);
  link::PacketronSession session(rpc);
  // Joins a worker still busy when the engine closes; one that does not end in time is left
  // to the end of the process (below), which never waits for it.
  Reaper reaper;

  ConsoleEvents events;
  RunConsole console(a.json, settings.bUseLocalTime, clock, a.port, a.patience_ms, a.path);
  console.junit = junit.get();
  EngineOptions options;
  options.session = &session;
  options.reaper = &reaper;
  options.events = &events;
  options.clock = &clock;
  options.local_time = settings.bUseLocalTime;
  options.port = a.port;
  options.patience_ms = a.patience_ms;
  std::atomic<bool> launched{false};
  if (!a.attach) {
    options.ensure_packetron = [&launched] {
      const bool was_running = link::PacketronRunning();
      const bool ok = link::LocatePacketron(true, false) == 1;
      if (ok && !was_running) launched.store(true);
      return ok;
    };
  }
  auto owned = std::make_unique<Engine>(options);
  Engine& engine = *owned;
  engine.SetScenario(&sc);
  // The trace file grows as the entries come, so that a run killed on the way leaves what it
  // traced until a moment before.
  if (!a.trace_path.empty()) {
    console.on_tick = [&] {
      trace_target.Follow(engine.Trace(PartId::Generator), engine.Trace(PartId::Answering), settings.bUseLocalTime,
                          clock);
    };
  }

  // Workers end within a second of the run's end; one still inside a call to a Packetron that
  // stopped answering, or an external application still running after Ctrl-C, is not waited
  // for without bound.
  bool workers_ended = true;
  int status = DriveRun(engine, events, console, engine.Run(), g_interrupts, 60000, &workers_ended);
  const bool generator_failed = engine.PartFailed(PartId::Generator);
  const bool answering_failed = engine.PartFailed(PartId::Answering);
  console.EndParts(generator_failed, answering_failed);
  parts = {console.Outcome(PartId::Generator, generator_failed), console.Outcome(PartId::Answering, answering_failed)};
  if (status == kRunInterruptedTwice) {
    // A second interrupt: what was traced is written, and the program ends at once.
    FinishTraceTarget(engine, trace_target, a.trace_path, settings.bUseLocalTime, clock, &status);
    status = finish(128 + g_last_signal.load());
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
  }
  // A run from the command line ends with the process: the lines added after the last
  // periodic save are saved now instead of at a next Run that never comes.
  if (sc.trace.bAutoSave && status != kRunRefused && engine.RunNumber() != 0 &&
      !AwaitSave(events, engine.AutoSave()) && status == kRunOk)
    status = kRunUsage;
  if (status != kRunRefused) {
    PrintLines(console.report.Summary(0, sc.generator, engine.PartFailed(PartId::Generator),
                                      console.PartEnded(PartId::Generator)));
    PrintLines(console.report.Summary(1, sc.answering, engine.PartFailed(PartId::Answering),
                                      console.PartEnded(PartId::Answering)));
  }
  if (launched.load())
    PrintLines("this run started Packetron (" + settings::ReadPacketronPath() + "); it keeps running after the run");
  FinishTraceTarget(engine, trace_target, a.trace_path, settings.bUseLocalTime, clock, &status);
  if (!workers_ended || !engine.Shutdown(300)) {
    std::fprintf(stderr, "orchelon-cli: a worker did not end; leaving without it\n");
    status = finish(status == kRunOk ? kRunFailed : status);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
  }
  owned.reset();
  return finish(status);
}

}  // namespace orc::cli
