// orchelon.run: a scenario run through the tool's engine and a Packetron session of its own,
// followed by the loop orchelon-cli run uses (cli/run_drive.h), so that its exit status is
// the one orchelon-cli run would exit with. The loop runs on the calling thread with the GIL
// released; Python is entered only to hand over an event or to look for Ctrl-C.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/junit_report.h"
#include "cli/run_drive.h"
#include "cli/run_report.h"
#include "cli/trace_target.h"
#include "diag/settings.h"
#include "execution/engine.h"
#include "execution/reaper.h"
#include "link/packetron_process.h"
#include "link/packetron_rpc_link.h"
#include "link/packetron_session.h"
#include "python/orchelon/binding.h"
#include "shell/startup.h"

namespace orc::python {

using namespace orc::execution;

namespace {

// One event of a run as Python sees it.
struct Event {
  std::string kind;  // "run_started", "trace", "message", "waiting", "part_ended", "run_ended", "stopped"
  std::optional<std::string> part;
  std::optional<int32_t> line;  // 1-based
  std::string text;
  int32_t code = 0;
  bool warning = false;
  bool error = false;
  std::string time;  // trace entries: ISO 8601, UTC
  int64_t remaining_ms = 0;
  bool failed = false;   // part_ended: the part ended on a failure
  bool stopped = false;  // run_ended: stopped rather than ended by itself
};

// The defaults stand when RunOne() returns before it fills the parts, as for an empty scenario or
// a trace path that cannot be written.
struct PartResult {
  std::string outcome = "not_run";  // "finished", "failed", "stopped", "not_run"
  int64_t lines_run = 0;
  int64_t warnings = 0;
  int64_t errors = 0;
};

struct RunResult {
  int exit_status = 0;
  PartResult generator, answering;
  std::vector<Event> events;  // every event, in order
};

const char* PartKey(PartId part) { return part == PartId::Generator ? "generator" : "answering"; }

// What the drive loop shows goes to Python: kept for the result, handed to on_event, and
// Ctrl-C looked for between batches.
class PythonView : public cli::RunView {
 public:
  // The view shares `interrupts` with the drive loop: storing 1 there is how it asks for a stop.
  // It holds Python objects, so it must be made and destroyed with the GIL held, which Run() does
  // by declaring it outside the released block.
  PythonView(py::object on_event, std::atomic<int>& interrupts, int64_t patience_ms)
      : on_event_(std::move(on_event)), interrupts_(interrupts), patience_ms_(patience_ms) {}

  // Called without the GIL: it handles plain C++ values and leaves Python to Deliver(). The report
  // is fed as events pass, since Outcome() takes its counts from there.
  void Show(const cli::ConsoleEvent& e) override {
    Event ev;
    switch (e.kind) {
      case RunEventKind::TraceAdded: {
        // The entry's text is an array of fixed size; the bound keeps the read inside it when no
        // terminator is found.
        const std::string text(e.entry.text, strnlen(e.entry.text, sizeof e.entry.text));
        report.Entry(Index(e.part), e.line, e.code, text);
        ev.kind = "trace";
        ev.part = PartKey(e.part);
        // Lines count from 0 here, and a negative one means none: 0 becomes 1, -1 leaves the field
        // None.
        if (e.line >= 0) ev.line = e.line + 1;
        ev.text = text;
        ev.code = e.code;
        ev.warning = e.entry.warning != 0;
        ev.error = e.entry.error != 0;
        ev.time = cli::IsoTime(e.entry.time, true);
        break;
      }
      case RunEventKind::Message:
        report.Message(e.message.text);
        ev.kind = "message";
        ev.text = e.message.text;
        break;
      case RunEventKind::WaitingForPacketron:
        // Waiting() delivers its own event, so this returns instead of going on to the Deliver()
        // below.
        Waiting(e.remaining_ms);
        return;
      case RunEventKind::ReplyAwaited:
        ev.kind = "message";
        ev.part = PartKey(e.part);
        if (e.line >= 0) ev.line = e.line + 1;
        ev.text = e.message.text;
        break;
      case RunEventKind::RunStarted:
        // `started` also decides the result in Outcome(); a second start is dropped, so Python
        // sees one "run_started".
        if (started) return;
        started = true;
        ev.kind = "run_started";
        break;
      case RunEventKind::PartEnded:
      case RunEventKind::PartFailed: {
        const size_t p = static_cast<size_t>(Index(e.part));
        // The first end of a part counts; a later PartEnded or PartFailed for it is dropped, so a
        // part gives at most one "part_ended".
        if (ended[p]) return;
        ended[p] = true;
        ev.kind = "part_ended";
        ev.part = PartKey(e.part);
        ev.failed = e.kind == RunEventKind::PartFailed;
        break;
      }
      case RunEventKind::RunEnded:
        ev.kind = "run_ended";
        ev.stopped = e.stopped;
        break;
      default:
        return;
    }
    Deliver(std::move(ev));
  }

  void Waiting(int64_t remaining_ms) override {
    Event ev;
    ev.kind = "waiting";
    // A negative remaining time is replaced by the whole patience: with wait=300, -1 is shown as
    // 300000.
    ev.remaining_ms = remaining_ms < 0 ? patience_ms_ : remaining_ms;
    Deliver(std::move(ev));
  }

  void Stopped() override {
    Event ev;
    ev.kind = "stopped";
    ev.text = "run stopped";
    Deliver(std::move(ev));
  }

  // From here on events are still kept for the result, but on_event is no longer called.
  void Quiet() override { quiet_ = true; }

  // What orchelon-cli run says on stderr of its own outputs, as a message event.
  void Say(const std::string& text) {
    Event ev;
    ev.kind = "message";
    ev.text = text;
    Deliver(std::move(ev));
  }

  // Ctrl-C reaches Python's handler only here: its KeyboardInterrupt is kept, and the run
  // stopped as orchelon-cli's first Ctrl-C stops it.
  void Tick() override {
    // After a stop has been asked for, the signals are left alone, so the exception that caused
    // the stop is not replaced by a later one.
    if (interrupts_.load() > 0) return;
    py::gil_scoped_acquire gil;
    // Runs Python's pending signal handlers, which happens on the main thread alone; a non-zero
    // result means one raised, and Fail() takes that exception while the GIL is still held.
    if (PyErr_CheckSignals() != 0) Fail();
  }

  PartResult Outcome(PartId part, bool failed) const {
    const cli::RunReport::Counts c = report.Of(Index(part));
    PartResult r;
    r.lines_run = c.lines_run;
    r.warnings = c.warnings;
    r.errors = c.errors;
    // No start leaves "not_run", a failure wins over an end, and a started part without an end is
    // "stopped". If the generator ended and Ctrl-C came before the answering part did, the results
    // are "finished" and "stopped".
    if (started) r.outcome = failed ? "failed" : ended[static_cast<size_t>(Index(part))] ? "finished" : "stopped";
    return r;
  }

  // The exception raised in Python while the run went on (Ctrl-C, or by on_event).
  std::optional<py::error_already_set> raised;
  bool interrupted = false;  // it was a KeyboardInterrupt
  std::vector<Event> events;
  cli::RunReport report;
  bool started = false;
  std::array<bool, kPartCount> ended{};

 private:
  // The event is stored before any test, so that the result also holds those on_event was not
  // called for.
  void Deliver(Event ev) {
    events.push_back(ev);
    // After the first exception on_event is not called again while the run winds down. The tests
    // need no GIL: is_none() just compares a pointer.
    if (quiet_ || on_event_.is_none() || raised) return;
    py::gil_scoped_acquire gil;
    try {
      // pybind11 hands over a copy of `ev`, so Python may keep the event after the call.
      on_event_(ev);
    } catch (py::error_already_set& err) {
      // Ctrl-C pressed while on_event runs Python code comes out here as a KeyboardInterrupt, so
      // the caller gets RunInterrupted for it just as for one found by Tick().
      interrupted = err.matches(PyExc_KeyboardInterrupt);
      raised.emplace(err);
      interrupts_.store(1);
    }
  }
  // Keeps the pending Python error and asks the run to stop.
  void Fail() {
    // Tested first, because building the error_already_set below takes the pending error away from
    // Python.
    interrupted = PyErr_ExceptionMatches(PyExc_KeyboardInterrupt) != 0;
    raised.emplace();
    interrupts_.store(1);
  }

  py::object on_event_;
  std::atomic<int>& interrupts_;
  const int64_t patience_ms_;
  bool quiet_ = false;
};

struct RunOptions {
  // Filled in by Run(), from the argument or else the settings.
  int32_t port = 0;
  int64_t patience_ms = kPollLimitMs;
  bool attach = false;
  std::string trace_path;
};

// One run, as orchelon-cli run runs one scenario; the GIL is released by the caller.
int RunOne(const scenario::Scenario& sc, const RunOptions& o, const settings::Settings& settings, PythonView& view,
           std::atomic<int>& interrupts, std::array<PartResult, kPartCount>* parts) {
  cli::TraceTarget trace_target;
  std::string problem;
  // Tried before anything runs, so a path that cannot be written costs no run: the caller gets the
  // message and exit status 2.
  if (!o.trace_path.empty() && !trace_target.Check(o.trace_path, &problem)) {
    view.Say("cannot write the trace file " + o.trace_path + ": " + problem);
    return cli::kRunUsage;
  }
  // As the window tool, which offers no Run for it.
  if (sc.generator.LineCount() == 0 && sc.answering.LineCount() == 0) return cli::kRunNothing;
  // The engine is given pointers to the clock, session, reaper and events, so they are declared
  // before it and, being destroyed in reverse order, outlive it.
  SystemClock clock;
  link::RpcPacketronLink rpc;
  rpc.SetPort(o.port);
  rpc.SetNetworkAddress(link::kLocalAddress);
  link::PacketronSession session(rpc);
  Reaper reaper;
  cli::ConsoleEvents events;
  EngineOptions options;
  options.session = &session;
  options.reaper = &reaper;
  options.events = &events;
  options.clock = &clock;
  options.local_time = settings.bUseLocalTime;
  options.port = o.port;
  options.patience_ms = o.patience_ms;
  // With `attach` the function stays unset, and nothing here locates or launches Packetron.
  if (!o.attach) options.ensure_packetron = [] { return link::LocatePacketron(true, false) == 1; };
  Engine engine(options);
  // Takes a pointer: `sc` is Run()'s own copy and lives until after this function returns.
  engine.SetScenario(&sc);
  bool workers_ended = true;
  // Blocks until the drive loop is done, calling `view` meanwhile; the parts' outcomes are read
  // after it for that reason.
  int status = cli::DriveRun(engine, events, view, engine.Run(), interrupts, 60000, &workers_ended);
  *parts = {view.Outcome(PartId::Generator, engine.PartFailed(PartId::Generator)),
            view.Outcome(PartId::Answering, engine.PartFailed(PartId::Answering))};
  const bool ran = status != cli::kRunRefused && status != cli::kRunUnreachable;
  // The order of the tests matters: AutoSave() is started for a run that failed too, but not for
  // one refused or unreachable, and a failed save changes the status just when it was good. Status
  // 1 stays 1; 0 becomes 2.
  if (sc.trace.bAutoSave && ran && engine.RunNumber() != 0 && !cli::AwaitSave(events, engine.AutoSave()) &&
      status == cli::kRunOk)
    status = cli::kRunUsage;
  if (!o.trace_path.empty()) {
    bool wrote = false;
    if (!trace_target.Finish(engine.Trace(PartId::Generator), engine.Trace(PartId::Answering), settings.bUseLocalTime,
                             clock, &wrote, &problem)) {
      view.Say("cannot write the trace file " + o.trace_path + ": " + problem);
      if (status == cli::kRunOk) status = cli::kRunUsage;
    } else if (!wrote) {
      // A run without a trace is told as a message and leaves the exit status as it is.
      view.Say("the run left no trace: " + o.trace_path + " was not written");
    }
  }
  // Shutdown() is called just when the workers ended. Workers that did not end, or a shutdown that
  // fails, turn a good status into 1 and leave any other.
  if ((!workers_ended || !engine.Shutdown(300)) && status == cli::kRunOk) status = cli::kRunFailed;
  return status;
}

RunResult Run(const py::object& scenario_or_path, std::optional<int32_t> port, double wait, bool attach,
              const py::object& trace, const py::object& on_event) {
  std::string label;
  // Comes before the argument checks, so a file that is no scenario is reported before a wrong
  // wait or port.
  const ScenarioRef box = ScenarioArgument(scenario_or_path, &label);
  // The run reads its own copy: Python may change the scenario meanwhile.
  const scenario::Scenario sc = box->scenario;
  if (wait < 0 || wait > 86400) throw py::value_error("wait must be between 0 and 86400 seconds");
  if (port && (*port < 1 || *port > 65535)) throw py::value_error("port must be between 1 and 65535");
  if (!on_event.is_none() && !PyCallable_Check(on_event.ptr())) throw py::type_error("on_event must be callable");
  RunOptions o;
  // Whole milliseconds, the rest cut off: 2.5 gives 2500, 0.0015 gives 1.
  o.patience_ms = static_cast<int64_t>(wait * 1000);
  o.attach = attach;
  // PathOf() calls into Python, so the path becomes a plain string before the GIL is released.
  if (!trace.is_none()) o.trace_path = PathOf(trace);
  std::atomic<int> interrupts{0};
  PythonView view(on_event, interrupts, o.patience_ms);
  RunResult result;
  std::array<PartResult, kPartCount> parts;
  {
    // Inside this block no Python object may be touched without taking the GIL back, as the view
    // does. The closing brace takes it again before results and exceptions are handled.
    py::gil_scoped_release release;
    // As orchelon-cli run starts up: the settings' trace file and mask applied once; their
    // port read at each run.
    static const bool applied = (shell::LoadSettings(), true);
    (void)applied;
    const settings::Settings settings = settings::ReadSettings();
    o.port = port ? *port : settings.nRpcPort;
    result.exit_status = RunOne(sc, o, settings, view, interrupts, &parts);
  }
  result.generator = parts[0];
  result.answering = parts[1];
  result.events = std::move(view.events);
  // An exception raised during the run wins over the result: a KeyboardInterrupt becomes
  // RunInterrupted carrying the result, any other is raised again as it was.
  if (view.raised) {
    if (view.interrupted) {
      py::dict attributes;
      attributes["result"] = py::cast(result);
      Raise(ErrorClasses().interrupted, "run stopped", attributes);
    }
    // Puts the exception back as Python's pending error, which the throw below picks up.
    view.raised->restore();
    throw py::error_already_set();
  }
  return result;
}

}  // namespace

// The event's text, which may hold single-byte characters, is exposed through Text(); a plain
// def_readonly string is converted as strict UTF-8 and would raise.
void BindRun(py::module_& m) {
  py::class_<Event>(m, "Event", R"(One event of a run, as on_event receives it.

.kind is one of "run_started", "trace" (a trace entry), "message", "waiting" (for Packetron,
.remaining_ms), "part_ended" (.failed), "stopped" (Ctrl-C stopped the run) and "run_ended"
(.stopped). Where they apply: .part ("generator"/"answering"), .line (1-based, None for a
notice), .text, .code (0, 1 warning, 2 error), .warning, .error and .time (UTC, ISO 8601).)")
      .def_readonly("kind", &Event::kind)
      .def_readonly("part", &Event::part)
      .def_readonly("line", &Event::line)
      .def_property_readonly("text", [](const Event& e) { return Text(e.text); })
      .def_readonly("code", &Event::code)
      .def_readonly("warning", &Event::warning)
      .def_readonly("error", &Event::error)
      .def_readonly("time", &Event::time)
      .def_readonly("remaining_ms", &Event::remaining_ms)
      .def_readonly("failed", &Event::failed)
      .def_readonly("stopped", &Event::stopped)
      .def("__repr__", [](const Event& e) {
        std::string s = "<orchelon.Event " + e.kind;
        if (e.part) s += " " + *e.part;
        if (e.line) s += " line " + std::to_string(*e.line);
        if (!e.text.empty()) s += ": " + e.text;
        return s + ">";
      });

  py::class_<PartResult>(m, "PartResult",
                         "How a part of a run ended: .outcome ('finished', 'failed', 'stopped', 'not_run'), "
                         ".lines_run, .warnings, .errors.")
      .def_readonly("outcome", &PartResult::outcome)
      .def_readonly("lines_run", &PartResult::lines_run)
      .def_readonly("warnings", &PartResult::warnings)
      .def_readonly("errors", &PartResult::errors)
      .def("__repr__", [](const PartResult& p) {
        return "<orchelon.PartResult " + p.outcome + ", " + std::to_string(p.lines_run) + " lines run, " +
               std::to_string(p.warnings) + " warnings, " + std::to_string(p.errors) + " errors>";
      });

  py::class_<RunResult>(m, "RunResult", R"(What a run did.

.exit_status is what orchelon-cli run would exit with (0 every part finished without
failure, 1 a part failed or the run was stopped, 2 the trace file could not be written,
3 Packetron refused the run, 4 Packetron did not answer, 5 nothing to run);
.generator and .answering are PartResult; .events every Event in order; .trace the trace
entries only.)")
      .def_readonly("exit_status", &RunResult::exit_status)
      .def_readonly("generator", &RunResult::generator)
      .def_readonly("answering", &RunResult::answering)
      .def_readonly("events", &RunResult::events)
      .def_property_readonly("trace",
                             [](const RunResult& r) {
                               // Built anew at each access from copies, in the order of the
                               // events.
                               std::vector<Event> out;
                               for (const Event& e : r.events)
                                 if (e.kind == "trace") out.push_back(e);
                               return out;
                             })
      .def("__repr__", [](const RunResult& r) {
        return "<orchelon.RunResult exit_status=" + std::to_string(r.exit_status) + ">";
      });

  // kw_only makes the parameters after the scenario usable by name alone; None for the port
  // reaches Run() as an empty optional.
  m.def("run", &Run, py::arg("scenario_or_path"), py::kw_only(), py::arg("port") = py::none(),
        py::arg("wait") = 300.0, py::arg("attach") = false, py::arg("trace") = py::none(),
        py::arg("on_event") = py::none(),
        R"(Runs both parts of a scenario (or scenario file) against Packetron, as orchelon-cli run does.

port: Packetron's RPC port (default the settings' "RPCPORT"); wait: seconds to wait for
Packetron to answer (default 300); attach: do not locate or launch Packetron; trace: also
save the trace file there (what keeps it from being written comes as a "message" event,
with exit status 2, as orchelon-cli run says it); on_event: called with each Event as it happens, on the calling
thread. Returns a RunResult; a file that is no scenario raises ScenarioError (where
orchelon-cli run exits with 2). The GIL is released while the run waits. Ctrl-C stops the run
as orchelon-cli run's first Ctrl-C does and raises RunInterrupted (a KeyboardInterrupt)
with the stopped run's .result; an exception raised by on_event stops the run the same way
and is raised again.)");
}

}  // namespace orc::python
