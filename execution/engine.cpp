#include "execution/engine.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "execution/part_runner.h"
#include "execution/supervision.h"
#include "diag/app_flags.h"
#include "diag/debug_trace.h"

namespace orc::execution {

namespace {

constexpr PartId kParts[] = {PartId::Generator, PartId::Answering};

// Shows through the host, except while silent (then the text goes to the debug trace).
struct HostSink : MessageSink {
  explicit HostSink(RunHost* h) : host(h) {}
  void Show(const UserMessage& m) override { host->ShowMessage(m); }
  RunHost* host;
};

// Re-entry guard of a command handler.
struct Guard {
  explicit Guard(bool& f) : flag(f) { flag = true; }
  ~Guard() { flag = false; }
  bool& flag;
};

}  // namespace

Engine::Engine(const EngineOptions& o)
    : link_(o.link),
      host_(o.host),
      clock_(o.clock != nullptr ? o.clock : &RealClock()),
      local_time_(o.local_time),
      port_(o.port),
      client_window_(o.client_window),
      ensure_packetron_(o.ensure_packetron) {}

Engine::~Engine() {
  // The window is closing while a run may go on: the runners add no trace lines, leave the
  // windows alone and end at their next check; a poller ends quietly; a runner waiting for
  // an external application stops watching it (the application is left running). So the
  // joins below end within about a second (a Wait pass, a keep-alive sleep) or when a
  // request already sent returns.
  flags_.bClosing.store(true);
  flags_.bRunning.store(false);
  flags_.state.store(RS_IDLE);
  run_.fetch_add(1);
  poll_generation_.fetch_add(1);
  for (Worker& w : workers_) {
    if (w.thread.joinable()) w.thread.join();
  }
}

void Engine::SetScenario(const scenario::Scenario* scenario, std::string path) {
  scenario_ = scenario;
  path_ = std::move(path);
}

bool Engine::HasLines(PartId part) const {
  if (scenario_ == nullptr) return false;
  const scenario::ScenarioPart& p = part == PartId::Generator ? scenario_->generator : scenario_->answering;
  return p.LineCount() > 0;
}

bool Engine::Enabled(RunCommand command, PartId active) const {
  if (scenario_ == nullptr) return false;
  const RunState s = flags_.State();
  const bool any = HasLines(PartId::Generator) || HasLines(PartId::Answering);
  switch (command) {
    case CMD_RUN: return (s == RS_IDLE || s == RS_PAUSED) && any;
    case CMD_GO: return s == RS_STEP;
    case CMD_STEP: return (s == RS_IDLE || s == RS_STEP) && HasLines(active);
    case CMD_PAUSE:
      return s == RS_RUNNING && !(Finished(PartId::Generator) && Finished(PartId::Answering));
    case CMD_STOP: return s != RS_IDLE;
    case CMD_REWIND: return s == RS_IDLE && any;
  }
  return false;
}

StartResult Engine::Command(RunCommand command, PartId active) {
  const RunState s = flags_.State();
  if (!Enabled(command, active)) return StartResult::Ignored;
  switch (command) {
    case CMD_RUN:
    case CMD_GO:
      if (s == RS_RUNNING || s == RS_WAIT_RUN) return StartResult::Ignored;
      return Run();
    case CMD_STEP:
      if (s == RS_WAIT_STEP) return StartResult::Ignored;
      return StepByStep(active);
    case CMD_PAUSE:
      if (s != RS_PAUSED) Pause();
      return StartResult::Ignored;
    case CMD_STOP:
      if (s != RS_IDLE) Stop();
      return StartResult::Ignored;
    case CMD_REWIND:
      Rewind();
      return StartResult::Ignored;
  }
  return StartResult::Ignored;
}

void Engine::Message(const std::string& text, bool even_silent) {
  UserMessage m{0, text, MessageIcon::Error};
  if (even_silent) {
    host_->ShowMessage(m);
    return;
  }
  HostSink sink(host_);
  Report(&sink, m);
}

void Engine::Titles(TitleTag tag) {
  for (PartId p : kParts) host_->RefreshTitle(p, tag);
}

void Engine::MarkFirstLines() {
  for (PartId p : kParts) {
    parts_[Index(p)].nCurrentLine.store(0);
    parts_[Index(p)].bCurrentOk.store(true);
    host_->MarkLine(p, 0, true);
  }
}

void Engine::DataLinkFailure(link::RpcStatus status) {
  const SystemTime local = clock_->Now(true);
  diag::Trace(diag::TRACE_MAJOR, "RPC Error %d at %2.2d:%2.2d:%2.2d", status, local.wHour, local.wMinute,
              local.wSecond);
  Message(DataLinkMessage(status, local), true);
}

bool Engine::AutoSave() {
  if (scenario_ == nullptr) return true;
  HostSink sink(host_);
  return AutoSaveTrace(scenario_->trace, traces_[0], traces_[1], local_time_.load(), *clock_, &sink);
}

StartResult Engine::Run() {
  if (in_run_ || scenario_ == nullptr) return StartResult::Ignored;
  Guard guard(in_run_);
  flags_.bRunRequested.store(true);
  diag::Trace(diag::TRACE_MAJOR, "Passe ICI");
  RunState s = flags_.State();
  if (s == RS_STEP) {  // Go
    flags_.state.store(RS_RUNNING);
    for (PartId p : kParts) parts_[Index(p)].bGo.store(true);
    Titles(TAG_RUNNING);
    for (PartId p : kParts) host_->ResultsRefresh(p, true);
    return StartResult::Resumed;
  }
  host_->ActivateScenario();
  if (scenario_->trace.bAutoSave && !AutoSave()) return StartResult::SaveFailed;
  if (s != RS_PAUSED && ensure_packetron_ && !ensure_packetron_()) {
    Message(kNotInstalledText, false);
    return StartResult::NotInstalled;
  }
  if (s == RS_WAIT_RUN) Titles(TAG_WAITING);
  if (s == RS_PAUSED) Titles(TAG_RUNNING);
  if (s != RS_PAUSED) MarkFirstLines();
  if (s == RS_PAUSED) {
    // Step runners set going by Go hold between lines once paused; resuming sets them
    // going again, or they would wait for F11 under a "[Running]" title.
    for (PartId p : kParts) parts_[Index(p)].bGo.store(true);
    flags_.state.store(RS_RUNNING);
    return StartResult::Resumed;
  }
  int32_t window = 0;
  const int32_t outcome = RunPreconditions(*link_, client_window_, &window);
  if (window != 0) packetron_window_.store(window);
  if (outcome == kOutcomeNotReady) {
    flags_.state.store(RS_WAIT_RUN);
    StartPolling(PartId::Generator);
    Titles(TAG_WAITING);
    return StartResult::Waiting;
  }
  if (std::string refusal = RefusalText(outcome, false); !refusal.empty()) {
    refusal_outcome_ = outcome;
    Message(refusal, false);
    return StartResult::Refused;
  }
  if (link::RpcStatus st = link_->SetAutomationState(1, 0); st != link::kRpcOk) {
    DataLinkFailure(st);
    Stop();
    return StartResult::LinkFailed;
  }
  Titles(TAG_RUNNING);
  const uint64_t run = NewRun();
  for (PartId p : kParts) {
    traces_[Index(p)].Clear();
    host_->TraceCleared(p);
    host_->ResultsRefresh(p, true);
    parts_[Index(p)].nFinishedRun.store(0);
  }
  if (scenario_->trace.bAutoSave)
    host_->PeriodicSaveTimer(std::max<int64_t>(1, scenario_->trace.nSavePeriod) * 1000);
  StartRunWorkers(false, run);
  return StartResult::Started;
}

StartResult Engine::StepByStep(PartId active) {
  if (in_step_ || scenario_ == nullptr) return StartResult::Ignored;
  Guard guard(in_step_);
  flags_.bRunRequested.store(true);
  const RunState s = flags_.State();
  if (s == RS_STEP) {
    parts_[Index(active)].bGo.store(true);
    return StartResult::StepTaken;
  }
  host_->ActivateScenario();
  if (scenario_->trace.bAutoSave && !AutoSave()) return StartResult::SaveFailed;
  if (ensure_packetron_ && !ensure_packetron_()) {
    Message(kNotInstalledText, false);
    return StartResult::NotInstalled;
  }
  if (s == RS_WAIT_STEP) Titles(TAG_WAITING);
  if (s == RS_PAUSED) Titles(TAG_STEP_MODE);
  parts_[Index(active)].bGo.store(true);
  parts_[Index(Other(active))].bGo.store(false);
  MarkFirstLines();
  int32_t window = 0;
  const int32_t outcome = RunPreconditions(*link_, client_window_, &window);
  if (window != 0) packetron_window_.store(window);
  if (outcome == kOutcomeNotReady) {
    flags_.state.store(RS_WAIT_STEP);
    StartPolling(active);
    Titles(TAG_WAITING);
    return StartResult::Waiting;
  }
  if (std::string refusal = RefusalText(outcome, true); !refusal.empty()) {
    refusal_outcome_ = outcome;
    Message(refusal, false);
    return StartResult::Refused;
  }
  if (link::RpcStatus st = link_->SetAutomationState(1, 0); st != link::kRpcOk) {
    DataLinkFailure(st);
    Stop();
    return StartResult::LinkFailed;
  }
  const uint64_t run = NewRun();
  flags_.state.store(RS_STEP);
  Titles(TAG_STEP_MODE);
  for (PartId p : kParts) {
    traces_[Index(p)].Clear();
    host_->TraceCleared(p);
    parts_[Index(p)].nFinishedRun.store(0);
  }
  if (scenario_->trace.bAutoSave)
    host_->PeriodicSaveTimer(std::max<int64_t>(1, scenario_->trace.nSavePeriod) * 1000);
  StartRunWorkers(true, run);
  return StartResult::Started;
}

uint64_t Engine::NewRun() {
  // The number moves on before the run's flags and traces are reset: from here on a runner
  // left over from a stopped run no longer counts as current, so nothing it still writes
  // can land in the new run.
  failed_ = {};
  return run_.fetch_add(1) + 1;
}

bool Engine::Finished(PartId part) const {
  const uint64_t run = run_.load();
  return run != 0 && parts_[Index(part)].nFinishedRun.load() == run;
}

void Engine::StartRunWorkers(bool step, uint64_t run) {
  flags_.bRunning.store(true);
  // The state is set before the workers start: a first line that is a Wait must not take
  // the state still left from before the run for a Stop.
  if (!step) flags_.state.store(RS_RUNNING);
  for (PartId p : kParts) {
    RunnerContext c;
    c.part = p;
    c.lines = p == PartId::Generator ? &scenario_->generator : &scenario_->answering;
    c.link = link_;
    c.host = host_;
    c.clock = clock_;
    c.flags = &flags_;
    c.part_flags = &parts_[Index(p)];
    c.trace = &traces_[Index(p)];
    c.local_time = local_time_.load();
    c.current_run = &run_;
    c.run = run;
    const bool started = StartWorker([c, step] {
      PartRunner runner(c);
      if (step) {
        runner.StepMode();
      } else {
        runner.RunMode();
      }
    });
    if (!started) {
      const char* text = p == PartId::Generator
                             ? (step ? "Error: can't run the scenario (step by step mode) for the IP Generator part."
                                     : "Error: can't run the scenario for the IP Generator part.")
                             : (step ? "Error: can't run the scenario (step by step mode) for the IP Answering part."
                                     : "Error: can't run the scenario for the IP Answering part.");
      Message(text, false);
    }
  }
  link::PacketronLink* link = link_;
  Clock* clock = clock_;
  const std::atomic<bool>* running = &flags_.bRunning;
  const std::atomic<uint64_t>* current = &run_;
  if (!StartWorker([=] { KeepAliveWorker(*link, *clock, *running, *current, run); }))
    Message("Error: can't launch the polling thread.", false);
}

void Engine::StartPolling(PartId part) {
  PollingContext c;
  c.link = link_;
  c.host = host_;
  c.clock = clock_;
  c.flags = &flags_;
  c.part = part;
  c.port = port_;
  c.current_generation = &poll_generation_;
  c.posted = &poll_posted_;
  c.generation = poll_generation_.fetch_add(1) + 1;
  if (!StartWorker([c] { PollingWorker(c); })) Message("Error: can't launch the polling thread.", false);
}

bool Engine::StartWorker(std::function<void()> body) {
  ReapWorkers();
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread t([body = std::move(body), done] {
      body();
      done->store(true);
    });
    workers_.push_back(Worker{std::move(t), done});
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void Engine::ReapWorkers() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

bool Engine::WaitForWorkers(int64_t timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    ReapWorkers();
    if (workers_.empty()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Engine::Pause() {
  Titles(TAG_PAUSE);
  flags_.state.store(RS_PAUSED);
}

void Engine::Stop() {
  const RunState was = flags_.State();
  flags_.bRunning.store(false);
  poll_generation_.fetch_add(1);  // a poller still waiting ends without a word
  link_->SetAutomationState(0, 1);  // a link failure here changes nothing
  for (PartId p : kParts) parts_[Index(p)].nFinishedRun.store(0);
  if (was == RS_RUNNING)
    for (PartId p : kParts) host_->ResultsRefresh(p, false);
  host_->PeriodicSaveTimer(0);
  host_->ActivateScenario();
  Titles(TAG_NONE);
  link_->Unbind();
  flags_.bRunRequested.store(false);
  flags_.state.store(RS_IDLE);
}

void Engine::Rewind() {
  host_->ActivateScenario();
  Titles(TAG_NONE);
  MarkFirstLines();
}

bool Engine::Refresh() {
  const RunState s = flags_.State();
  if (!(s == RS_RUNNING || s == RS_STEP)) return false;
  if (!(Finished(PartId::Generator) && Finished(PartId::Answering))) return false;
  flags_.bRunning.store(false);
  link_->SetAutomationState(0, 0);
  if (s == RS_RUNNING)
    for (PartId p : kParts) host_->ResultsRefresh(p, false);
  host_->PeriodicSaveTimer(0);
  host_->ActivateScenario();
  Titles(TAG_LAST);
  link_->Unbind();
  flags_.bRunRequested.store(false);
  flags_.state.store(RS_IDLE);
  return true;
}

StartResult Engine::HandleNotification(PartId part, Notification message) {
  switch (message) {
    case MSG_PART_FINISHED:
      host_->RefreshTitle(part, TAG_FINISHED);
      break;
    case MSG_PART_FAILED:
      failed_[Index(part)] = true;
      host_->ActivateScenario();
      host_->RefreshTitle(part, TAG_BREAK);
      break;
    case MSG_WAIT_NEXT_STEP:
      host_->RefreshTitle(part, TAG_PRESS_F11);
      break;
    // The polling posts are queued: by the time they are handled the wait may have been
    // stopped, or stopped and asked for again. They act only on the wait they belong to.
    case MSG_READY_RUN:
      if (flags_.State() != RS_WAIT_RUN || !TakePollerPost()) break;
      return Run();
    case MSG_READY_STEP:
      if (flags_.State() != RS_WAIT_STEP || !TakePollerPost()) break;
      return StepByStep(part);
    case MSG_GIVE_UP:
      if (flags_.State() != RS_WAIT_RUN && flags_.State() != RS_WAIT_STEP) break;
      if (!TakePollerPost()) break;
      Stop();
      break;
  }
  return StartResult::Ignored;
}

bool Engine::TakePollerPost() {
  const uint64_t generation = poll_generation_.load();
  uint64_t expected = generation;
  // Consumed: the generation is left behind, so a second post of the same wait finds 0.
  return generation != 0 && poll_posted_.compare_exchange_strong(expected, 0);
}

void Engine::PeriodicSave() {
  const RunState s = flags_.State();
  if (s == RS_RUNNING || s == RS_STEP) AutoSave();
}

void Engine::ClearTrace(SaveChoice which) {
  for (PartId p : kParts) {
    if (which == SaveChoice::Both || (which == SaveChoice::Generator) == (p == PartId::Generator)) {
      traces_[Index(p)].Clear();
      host_->TraceCleared(p);
    }
  }
}

bool Engine::SaveTrace(SaveChoice which, const std::string& path) {
  return SaveTraceFile(path, which, traces_[0], traces_[1], local_time_.load(), *clock_);
}

}  // namespace orc::execution
