#include "execution/engine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <system_error>
#include <thread>

#include "diag/debug_trace.h"
#include "execution/part_runner.h"
#include "execution/supervision.h"
#include "platform/processes.h"

namespace orc::execution {

namespace {

constexpr PartId kParts[] = {PartId::Generator, PartId::Answering};
// Cleared traces larger than this are handed back to the system at once.
constexpr size_t kReleaseAboveBytes = 4u << 20;
using Steady = std::chrono::steady_clock;

}  // namespace

// Everything the engine's threads share. The command worker and every run worker hold it, so
// a worker still in a call to Packetron when the Engine goes keeps what it touches alive.
struct Engine::Impl : RunReports, std::enable_shared_from_this<Engine::Impl> {
  explicit Impl(const EngineOptions& o);

  // Events: dropped once the engine is closed, so that none reaches a consumer that is gone.
  void Emit(RunEvent&& e) override;
  void Notify(PartId part, Notification message, uint64_t tag) override;
  // An event of the run now current.
  RunEvent Event(RunEventKind kind, PartId part = PartId::Generator) const {
    RunEvent e;
    e.kind = kind;
    e.run = run.load();
    e.part = part;
    return e;
  }
  void EmitPart(RunEventKind kind, PartId part) { Emit(Event(kind, part)); }
  void Message(const std::string& text, bool even_silent);
  void Titles(TitleTag tag);
  void Title(PartId part, TitleTag tag);
  void Results(PartId part, bool on);
  void MarkFirstLines();
  void ClearTraces(SaveChoice which);
  void ReleaseIfLarge(size_t bytes);

  // Command worker: the queue and its loop.
  template <typename R>
  std::future<R> Queue(std::function<R()> job, R when_closed);
  // A command that has no outcome to tell (Pause, Stop, Rewind).
  std::future<StartResult> Act(std::function<void()> action) {
    return Queue<StartResult>(
        [action = std::move(action)] {
          action();
          return StartResult::Ignored;
        },
        StartResult::Ignored);
  }
  bool Enabled(RunCommand command, PartId active) const;
  StartResult Command(RunCommand command, PartId active);
  void CommandLoop();
  bool Closing() const { return flags.bClosing.load(); }

  // The commands (command worker only).
  StartResult Run();
  StartResult StepByStep(PartId active);
  StartResult Start(bool step, PartId active);
  StartResult Checks(bool step, PartId active);
  void Pause();
  void Stop(bool given_up = false);
  void Rewind();
  void EndRun(bool by_stop, RunState was);
  void Handle(PartId part, Notification message, uint64_t tag);
  bool HasLines(PartId part) const;
  bool AutoSave();
  bool PeriodicSave();
  // The periodic save's failures: the box once per file and run, then the quiet event.
  bool PeriodicAutoSave();
  uint64_t NewRun();
  void StartRunWorkers(bool step, uint64_t run);
  void StartPolling(PartId part, bool step, int64_t waited_ms);
  bool StartWorker(std::function<void()> body);
  std::shared_ptr<const scenario::ScenarioPart> CopyLines(PartId part, const scenario::ScenarioPart& from);
  void DataLinkFailure(link::RpcStatus status);
  void SaveTimer(int64_t period_ms);
  // Tells once per call, after kReplyStallMs, that a part's call to Packetron has no reply yet.
  void WatchReplies();
  bool Finished(PartId part) const {
    const uint64_t r = run.load();
    return r != 0 && parts[Index(part)].nFinishedRun.load() == r;
  }

  link::PacketronSession* session;
  link::PacketronLink* link;
  Clock* clock;
  std::atomic<bool> local_time;
  const int32_t port;
  const int32_t client_window;
  const int64_t patience_ms;
  const std::function<bool()> ensure_packetron;

  // Emitters share the lock, so none waits for another; closing takes it alone.
  std::shared_mutex emit_mutex;
  RunEventSink* sink;  // guarded by emit_mutex; null once closed

  std::atomic<const scenario::Scenario*> scenario{nullptr};
  RunFlags flags;
  std::array<PartFlags, kPartCount> parts;
  std::array<TraceList, kPartCount> traces;
  std::array<std::atomic<bool>, kPartCount> failed{};
  std::atomic<uint64_t> run{0};
  // Generation of the polling worker of the current wait (Stop and each new wait move it on).
  std::atomic<uint64_t> poll_generation{0};
  std::atomic<int32_t> refusal_outcome{0};
  std::atomic<int64_t> save_period_ms{0};
  Steady::time_point next_save;        // command worker only
  std::array<bool, kPartCount> ended{};  // command worker only: the part's end was handled
  std::array<int64_t, kPartCount> stall_told{};  // command worker only: the call last told
  std::set<std::string> save_failures_told;  // command worker only: files boxed this run
  bool save_failing = false;                  // command worker only: the last periodic save failed

  std::mutex queue_mutex;
  std::condition_variable queue_wake;
  std::deque<std::function<void()>> jobs;  // guarded by queue_mutex
  bool busy = false;                       // guarded by queue_mutex
  bool quit = false;                       // guarded by queue_mutex

  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex workers_mutex;
  std::list<Worker> workers;  // guarded by workers_mutex
  bool workers_closed = false;  // guarded by workers_mutex
  std::atomic<bool> shut_down{false};
  std::atomic<bool> all_ended{true};
};

namespace {

// A runner's copy of its lines comes back here once no runner holds it, so that the next run
// (of any engine of the process: each scenario has its own) copies into memory already in
// use: a part of thousands of lines is megabytes, and taking them anew and faulting them in
// cost several times the copy itself. One spare per part is kept; it lives as long as the
// process, since a runner may still give its copy back while the process ends.
struct SpareCopies {
  std::mutex mutex;
  std::array<std::unique_ptr<scenario::ScenarioPart>, kPartCount> parts;  // guarded by mutex
};

SpareCopies& Spares() {
  static SpareCopies* spares = new SpareCopies;
  return *spares;
}

}  // namespace

Engine::Impl::Impl(const EngineOptions& o)
    : session(o.session),
      link(&o.session->Link()),
      clock(o.clock != nullptr ? o.clock : &RealClock()),
      local_time(o.local_time),
      port(o.port),
      client_window(o.client_window),
      patience_ms(o.patience_ms),
      ensure_packetron(o.ensure_packetron),
      sink(o.events) {}

void Engine::Impl::Emit(RunEvent&& e) {
  if (e.run == 0) e.run = run.load();  // a poller's events belong to the run now current
  std::shared_lock<std::shared_mutex> lock(emit_mutex);
  if (sink != nullptr) sink->Emit(std::move(e));
}

void Engine::Impl::Notify(PartId part, Notification message, uint64_t tag) {
  std::weak_ptr<Impl> weak = weak_from_this();
  std::lock_guard<std::mutex> lock(queue_mutex);
  if (quit) return;
  jobs.emplace_back([weak, part, message, tag] {
    if (auto self = weak.lock()) self->Handle(part, message, tag);
  });
  queue_wake.notify_one();
}

void Engine::Impl::Message(const std::string& text, bool even_silent) {
  RunEvent e = Event(RunEventKind::Message);
  e.message = UserMessage{0, text, MessageIcon::Error, even_silent};
  Emit(std::move(e));
}

void Engine::Impl::Title(PartId part, TitleTag tag) {
  RunEvent e = Event(RunEventKind::Title, part);
  e.tag = tag;
  Emit(std::move(e));
}

void Engine::Impl::Titles(TitleTag tag) {
  for (PartId p : kParts) Title(p, tag);
}

void Engine::Impl::Results(PartId part, bool on) {
  RunEvent e = Event(RunEventKind::ResultsRefresh, part);
  e.on = on;
  Emit(std::move(e));
}

void Engine::Impl::MarkFirstLines() {
  for (PartId p : kParts) {
    parts[Index(p)].nCurrentLine.store(0);
    parts[Index(p)].bCurrentOk.store(true);
    RunEvent e = Event(RunEventKind::LineMarked, p);
    e.line = 0;
    Emit(std::move(e));
  }
}

void Engine::Impl::ClearTraces(SaveChoice which) {
  size_t held = 0;
  for (PartId p : kParts) {
    if (which == SaveChoice::Both || (which == SaveChoice::Generator) == (p == PartId::Generator)) {
      held += traces[Index(p)].MemoryBytes();
      traces[Index(p)].Clear();
      EmitPart(RunEventKind::TraceCleared, p);
    }
  }
  ReleaseIfLarge(held);
}

void Engine::Impl::ReleaseIfLarge(size_t bytes) {
  // A trace of millions of entries is hundreds of megabytes. Once cleared, the allocator
  // would keep them for the process, and the next run's workers (new threads, often served
  // from other arenas) would take as much again beside them: given back, each run costs
  // what the one before did, and a Clear leaves what there was before the run.
  if (bytes >= kReleaseAboveBytes) platform::ReleaseFreeMemory();
}

template <typename R>
std::future<R> Engine::Impl::Queue(std::function<R()> job, R when_closed) {
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
  std::future<R> result = task->get_future();
  std::lock_guard<std::mutex> lock(queue_mutex);
  if (quit) {
    std::promise<R> none;
    none.set_value(when_closed);
    return none.get_future();
  }
  jobs.emplace_back([task] { (*task)(); });
  queue_wake.notify_one();
  return result;
}

void Engine::Impl::CommandLoop() {
  std::unique_lock<std::mutex> lock(queue_mutex);
  for (;;) {
    busy = false;
    queue_wake.notify_all();
    const auto has_work = [&] { return quit || !jobs.empty(); };
    const bool saving = save_period_ms.load() > 0;
    // While a run goes on the worker also looks at the parts' calls to Packetron.
    const bool watching = flags.bRunning.load();
    if (saving || watching) {
      Steady::time_point until = saving ? next_save : Steady::time_point::max();
      if (watching) until = std::min(until, Steady::now() + std::chrono::milliseconds(kReplyWatchMs));
      if (!queue_wake.wait_until(lock, until, has_work)) {
        busy = true;
        lock.unlock();
        if (watching) WatchReplies();
        if (saving && Steady::now() >= next_save) {
          PeriodicSave();
          next_save = Steady::now() + std::chrono::milliseconds(save_period_ms.load());
        }
        lock.lock();
        continue;
      }
    } else {
      queue_wake.wait(lock, has_work);
    }
    if (quit) return;
    std::function<void()> job = std::move(jobs.front());
    jobs.pop_front();
    busy = true;
    lock.unlock();
    job();
    lock.lock();
  }
}

void Engine::Impl::SaveTimer(int64_t period_ms) {
  save_period_ms.store(period_ms);
  if (period_ms > 0) next_save = Steady::now() + std::chrono::milliseconds(period_ms);
}

void Engine::Impl::WatchReplies() {
  const int64_t now = PartFlags::SteadyMs();
  for (PartId p : kParts) {
    const PartFlags& pf = parts[Index(p)];
    const int64_t since = pf.nCallSinceMs.load();
    if (since == 0 || since == stall_told[Index(p)] || now - since < kReplyStallMs) continue;
    stall_told[Index(p)] = since;
    RunEvent e = Event(RunEventKind::ReplyAwaited, p);
    e.line = pf.nCallLine.load();
    e.code = pf.nCallCommand.load();
    e.elapsed_ms = now - since;
    const int limit = link->ReplyLimitMs();
    e.remaining_ms = limit > 0 ? std::max<int64_t>(0, limit - e.elapsed_ms) : -1;
    e.message = UserMessage{0, ReplyAwaitedText(p, e.line, e.code, e.elapsed_ms, e.remaining_ms),
                            MessageIcon::Information, false};
    Emit(std::move(e));
  }
}

bool Engine::Impl::HasLines(PartId part) const {
  const scenario::Scenario* sc = scenario.load();
  if (sc == nullptr) return false;
  return (part == PartId::Generator ? sc->generator : sc->answering).LineCount() > 0;
}

void Engine::Impl::DataLinkFailure(link::RpcStatus status) {
  const SystemTime local = clock->Now(true);
  diag::Trace(diag::TRACE_MAJOR, "RPC Error %d at %2.2d:%2.2d:%2.2d", status, local.wHour, local.wMinute,
              local.wSecond);
  Message(DataLinkMessage(status, local), true);
}

bool Engine::Impl::AutoSave() {
  const scenario::Scenario* sc = scenario.load();
  if (sc == nullptr) return true;
  struct EventSink : MessageSink {
    explicit EventSink(Impl& i) : impl(i) {}
    void Show(const UserMessage& m) override { impl.Message(m.text, m.bEvenSilent); }
    Impl& impl;
  } messages(*this);
  return AutoSaveTrace(sc->trace, traces[0], traces[1], local_time.load(), *clock, &messages);
}

bool Engine::Impl::PeriodicSave() {
  const RunState s = flags.State();
  return (s == RS_RUNNING || s == RS_STEP) && PeriodicAutoSave();
}

bool Engine::Impl::PeriodicAutoSave() {
  const scenario::Scenario* sc = scenario.load();
  if (sc == nullptr) return true;
  // A folder that went read-only or full fails every period: a box each time would bury
  // the window (and Stop) under them. The first failure of a file in a run is boxed; the
  // later ones, and saving again once the folder is back, are told quietly.
  struct Keep : MessageSink {
    void Show(const UserMessage& m) override { message = m; }
    UserMessage message;
  } kept;
  std::string failed_path;
  const bool saved =
      AutoSaveTrace(sc->trace, traces[0], traces[1], local_time.load(), *clock, &kept, &failed_path);
  if (saved) {
    if (save_failing) {
      RunEvent e = Event(RunEventKind::AutoSaveQuiet);
      e.on = true;
      Emit(std::move(e));
    }
    save_failing = false;
    return true;
  }
  save_failing = true;
  if (save_failures_told.insert(failed_path).second) {
    if (!kept.message.text.empty()) Message(kept.message.text, kept.message.bEvenSilent);
  } else {
    RunEvent e = Event(RunEventKind::AutoSaveQuiet);
    e.on = false;
    e.message = UserMessage{kMsgCantCreateTraceFile, std::string(kCantCreateTraceFileText) + " (" + failed_path + ")",
                            MessageIcon::Error, false};
    Emit(std::move(e));
  }
  return false;
}

StartResult Engine::Impl::Run() {
  const scenario::Scenario* sc = scenario.load();
  if (sc == nullptr) return StartResult::Ignored;
  const RunState s = flags.State();
  if (s == RS_STEP) {  // Go
    flags.bRunRequested.store(true);
    diag::Trace(diag::TRACE_MAJOR, "Passe ICI");
    flags.state.store(RS_RUNNING);
    for (PartId p : kParts) parts[Index(p)].bGo.store(true);
    Titles(TAG_RUNNING);
    for (PartId p : kParts) Results(p, true);
    return StartResult::Resumed;
  }
  if (s == RS_PAUSED) {
    flags.bRunRequested.store(true);
    diag::Trace(diag::TRACE_MAJOR, "Passe ICI");
    EmitPart(RunEventKind::ActivateScenario, PartId::Generator);
    if (sc->trace.bAutoSave && !AutoSave()) return StartResult::SaveFailed;
    Titles(TAG_RUNNING);
    // Step runners set going by Go hold between lines once paused; resuming sets them
    // going again, or they would wait for F11 under a "[Running]" title.
    for (PartId p : kParts) parts[Index(p)].bGo.store(true);
    flags.state.store(RS_RUNNING);
    return StartResult::Resumed;
  }
  return Start(false, PartId::Generator);
}

StartResult Engine::Impl::StepByStep(PartId active) {
  if (scenario.load() == nullptr) return StartResult::Ignored;
  if (flags.State() == RS_STEP) {
    flags.bRunRequested.store(true);
    parts[Index(active)].bGo.store(true);
    return StartResult::StepTaken;
  }
  return Start(true, active);
}

// The start of a run or of a step-by-step run, and its repetition once Packetron is ready.
StartResult Engine::Impl::Start(bool step, PartId active) {
  // One run at a time: another scenario's run holds Packetron.
  if (!session->ClaimRun(this)) return StartResult::Ignored;
  flags.bRunRequested.store(true);
  if (!step) diag::Trace(diag::TRACE_MAJOR, "Passe ICI");
  const StartResult checked = Checks(step, active);
  if (checked == StartResult::Refused || checked == StartResult::NotInstalled || checked == StartResult::SaveFailed)
    session->LeaveRun(this);  // the binding stays until the next command; another scenario may run
  if (checked != StartResult::Started) return checked;
  const uint64_t number = NewRun();
  if (step) flags.state.store(RS_STEP);
  Titles(step ? TAG_STEP_MODE : TAG_RUNNING);
  Emit(Event(RunEventKind::RunStarted));
  size_t held = 0;
  for (PartId p : kParts) {
    held += traces[Index(p)].MemoryBytes();
    traces[Index(p)].Clear();
    EmitPart(RunEventKind::TraceCleared, p);
    if (!step) Results(p, true);
    parts[Index(p)].nFinishedRun.store(0);
  }
  ReleaseIfLarge(held);
  const scenario::Scenario* sc = scenario.load();
  if (sc->trace.bAutoSave) SaveTimer(std::max<int64_t>(1, sc->trace.nSavePeriod) * 1000);
  StartRunWorkers(step, number);
  return StartResult::Started;
}

// Everything before the run's workers start; Started when they may.
StartResult Engine::Impl::Checks(bool step, PartId active) {
  const scenario::Scenario* sc = scenario.load();
  const RunState s = flags.State();
  EmitPart(RunEventKind::ActivateScenario, active);
  if (sc->trace.bAutoSave && !AutoSave()) return StartResult::SaveFailed;
  if (ensure_packetron && !ensure_packetron()) {
    Message(kNotInstalledText, false);
    return StartResult::NotInstalled;
  }
  if (s == RS_WAIT_RUN || s == RS_WAIT_STEP) Titles(TAG_WAITING);
  if (step) {
    parts[Index(active)].bGo.store(true);
    parts[Index(Other(active))].bGo.store(false);
  }
  MarkFirstLines();
  int32_t window = 0;
  const int64_t checks_began = clock->TickMs();
  const int32_t outcome = RunPreconditions(*link, client_window, &window,
                                           static_cast<int>(std::clamp<int64_t>(patience_ms, 1, kCheckLimitMs)));
  if (Closing()) return StartResult::Ignored;
  if (window != 0) session->SetWindow(window);
  if (outcome == kOutcomeNotReady) {
    flags.state.store(step ? RS_WAIT_STEP : RS_WAIT_RUN);
    // A Packetron that accepts and never answers already held the checks: that time counts
    // against the wait, which would otherwise last up to twice as long as asked.
    StartPolling(active, step, clock->TickMs() - checks_began);
    Titles(TAG_WAITING);
    return StartResult::Waiting;
  }
  if (std::string refusal = RefusalText(outcome, step); !refusal.empty()) {
    refusal_outcome.store(outcome);
    Message(refusal, false);
    return StartResult::Refused;
  }
  if (link::RpcStatus st = link->SetAutomationState(1, 0); st != link::kRpcOk) {
    if (Closing()) return StartResult::Ignored;
    DataLinkFailure(st);
    Stop();
    return StartResult::LinkFailed;
  }
  return StartResult::Started;
}

uint64_t Engine::Impl::NewRun() {
  // The number moves on before the run's flags and traces are reset: from here on a runner
  // left over from a stopped run no longer counts as current, so nothing it still writes
  // can land in the new run.
  for (auto& f : failed) f.store(false);
  ended = {};
  save_failures_told.clear();
  save_failing = false;
  return run.fetch_add(1) + 1;
}

void Engine::Impl::StartRunWorkers(bool step, uint64_t number) {
  flags.bRunning.store(true);
  // The state is set before the workers start: a first line that is a Wait must not take
  // the state still left from before the run for a Stop.
  if (!step) flags.state.store(RS_RUNNING);
  const scenario::Scenario* sc = scenario.load();
  for (PartId p : kParts) {
    // The runner reads its own copy: the scenario may go while a runner finishes a call.
    std::shared_ptr<const scenario::ScenarioPart> lines =
        CopyLines(p, p == PartId::Generator ? sc->generator : sc->answering);
    RunnerContext c;
    c.part = p;
    c.lines = lines.get();
    c.link = link;
    c.reports = this;
    c.clock = clock;
    c.flags = &flags;
    c.part_flags = &parts[Index(p)];
    c.trace = &traces[Index(p)];
    c.local_time = local_time.load();
    c.current_run = &run;
    c.run = number;
    const bool started = StartWorker([c, step, lines] {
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
  link::PacketronLink* l = link;
  Clock* ck = clock;
  const std::atomic<bool>* running = &flags.bRunning;
  const std::atomic<uint64_t>* current = &run;
  if (!StartWorker([=] { KeepAliveWorker(*l, *ck, *running, *current, number); }))
    Message("Error: can't launch the polling thread.", false);
}

std::shared_ptr<const scenario::ScenarioPart> Engine::Impl::CopyLines(PartId part,
                                                                     const scenario::ScenarioPart& from) {
  std::unique_ptr<scenario::ScenarioPart> copy;
  {
    std::lock_guard<std::mutex> lock(Spares().mutex);
    copy.swap(Spares().parts[Index(part)]);
  }
  if (copy) {
    *copy = from;
  } else {
    copy = std::make_unique<scenario::ScenarioPart>(from);
  }
  // Given back by the last holder: the runner's thread as it ends.
  return std::shared_ptr<const scenario::ScenarioPart>(copy.release(), [part](scenario::ScenarioPart* done) {
    std::unique_ptr<scenario::ScenarioPart> owned(done);
    std::lock_guard<std::mutex> lock(Spares().mutex);
    if (!Spares().parts[Index(part)]) Spares().parts[Index(part)].swap(owned);
  });
}

void Engine::Impl::StartPolling(PartId part, bool step, int64_t waited_ms) {
  PollingContext c;
  c.link = link;
  c.reports = this;
  c.clock = clock;
  c.flags = &flags;
  c.part = part;
  c.step = step;
  c.port = port;
  c.patience_ms = std::max<int64_t>(0, patience_ms - std::max<int64_t>(0, waited_ms));
  c.current_generation = &poll_generation;
  c.generation = poll_generation.fetch_add(1) + 1;
  if (!StartWorker([c] { PollingWorker(c); })) Message("Error: can't launch the polling thread.", false);
}

bool Engine::Impl::StartWorker(std::function<void()> body) {
  std::lock_guard<std::mutex> lock(workers_mutex);
  if (workers_closed) return false;
  for (auto it = workers.begin(); it != workers.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = workers.erase(it);
    } else {
      ++it;
    }
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    // The worker keeps the engine's shared state for as long as it runs.
    std::thread t([self = shared_from_this(), body = std::move(body), done] {
      body();
      done->store(true);
    });
    workers.push_back(Worker{std::move(t), done});
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void Engine::Impl::Pause() {
  Titles(TAG_PAUSE);
  flags.state.store(RS_PAUSED);
}

void Engine::Impl::Stop(bool given_up) {
  const RunState was = flags.State();
  flags.bRunning.store(false);
  poll_generation.fetch_add(1);  // a poller still waiting ends without a word
  // On the way out: a Packetron that stopped answering must not hold the stop. A link
  // failure here changes nothing. Another scenario's run is not this Stop's to end.
  // Given up, Packetron did not answer for the whole wait: the request still goes out, but
  // the wait asked for is not stretched by a second for its reply.
  if (session->HeldBy(this)) link->Bounded(given_up ? kGiveUpExitLimitMs : kExitLimitMs)->SetAutomationState(0, 1);
  for (PartId p : kParts) parts[Index(p)].nFinishedRun.store(0);
  if (given_up) EmitPart(RunEventKind::PacketronGaveUp, PartId::Generator);
  EndRun(true, was);
}

// The end of a run, by Stop or once both parts have finished.
void Engine::Impl::EndRun(bool by_stop, RunState was) {
  if (was == RS_RUNNING)
    for (PartId p : kParts) Results(p, false);
  SaveTimer(0);
  EmitPart(RunEventKind::ActivateScenario, PartId::Generator);
  Titles(by_stop ? TAG_NONE : TAG_LAST);
  session->ReleaseRun(this);
  flags.bRunRequested.store(false);
  flags.state.store(RS_IDLE);
  RunEvent e = Event(RunEventKind::RunEnded);
  e.stopped = by_stop;
  Emit(std::move(e));
}

void Engine::Impl::Rewind() {
  EmitPart(RunEventKind::ActivateScenario, PartId::Generator);
  Titles(TAG_NONE);
  MarkFirstLines();
}

void Engine::Impl::Handle(PartId part, Notification message, uint64_t tag) {
  switch (message) {
    case MSG_PART_FINISHED:
    case MSG_PART_FAILED: {
      // A runner of a run that is over (stopped, or followed by a new run) changes nothing.
      if (tag != run.load()) return;
      const bool part_failed = message == MSG_PART_FAILED;
      if (part_failed) failed[Index(part)].store(true);
      if (part_failed) EmitPart(RunEventKind::ActivateScenario, part);
      Title(part, part_failed ? TAG_BREAK : TAG_FINISHED);
      EmitPart(part_failed ? RunEventKind::PartFailed : RunEventKind::PartEnded, part);
      const RunState s = flags.State();
      // The run ends once the ends of both parts have been handled, so that no part's title
      // or failure comes after the end of the run.
      ended[Index(part)] = true;
      if ((s == RS_RUNNING || s == RS_STEP) && ended[0] && ended[1]) {
        flags.bRunning.store(false);
        link->Bounded(kExitLimitMs)->SetAutomationState(0, 0);
        EndRun(false, s);
      }
      return;
    }
    case MSG_WAIT_NEXT_STEP:
      if (tag != run.load()) return;
      Title(part, TAG_PRESS_F11);
      EmitPart(RunEventKind::StepAwaited, part);
      return;
    // The polling posts act only on the wait they belong to (tag: the poller's generation).
    case MSG_READY_RUN:
    case MSG_READY_STEP: {
      const RunState want = message == MSG_READY_RUN ? RS_WAIT_RUN : RS_WAIT_STEP;
      if (flags.State() != want || tag != poll_generation.load()) return;
      EmitPart(RunEventKind::PacketronReady, part);
      const StartResult result = Start(message == MSG_READY_STEP, part);
      RunEvent done = Event(RunEventKind::CommandDone, part);
      done.command = message == MSG_READY_RUN ? CMD_RUN : CMD_STEP;
      done.result = result;
      Emit(std::move(done));
      return;
    }
    case MSG_GIVE_UP:
      if (flags.State() != RS_WAIT_RUN && flags.State() != RS_WAIT_STEP) return;
      if (tag != poll_generation.load()) return;
      Stop(true);
      return;
  }
}

Engine::Engine(const EngineOptions& options) : impl_(std::make_shared<Impl>(options)) {
  std::shared_ptr<Impl> impl = impl_;
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard<std::mutex> lock(impl->workers_mutex);
  impl->workers.push_back(Impl::Worker{std::thread([impl, done] {
                                         impl->CommandLoop();
                                         done->store(true);
                                       }),
                                       done});
}

Engine::~Engine() { Shutdown(500); }

bool Engine::Shutdown(int64_t grace_ms) {
  Impl& i = *impl_;
  // Once only: after it the session and the sink may already be gone.
  if (i.shut_down.exchange(true)) return i.all_ended.load();
  // The window is closing while a run may go on: the runners add no trace lines, send no
  // event and end at their next check; a poller ends quietly; a runner waiting for an
  // external application stops watching it (the application is left running).
  {
    std::unique_lock<std::shared_mutex> lock(i.emit_mutex);
    i.sink = nullptr;
  }
  i.flags.bClosing.store(true);
  i.flags.bRunning.store(false);
  i.flags.state.store(RS_IDLE);
  i.run.fetch_add(1);
  i.poll_generation.fetch_add(1);
  i.session->ReleaseRun(&i);  // another engine of the session may run
  {
    std::lock_guard<std::mutex> lock(i.queue_mutex);
    i.quit = true;
    i.jobs.clear();
  }
  i.queue_wake.notify_all();
  std::list<Impl::Worker> workers;
  {
    std::lock_guard<std::mutex> lock(i.workers_mutex);
    i.workers_closed = true;
    workers.swap(i.workers);
  }
  const auto deadline = Steady::now() + std::chrono::milliseconds(grace_ms);
  bool all = true;
  for (Impl::Worker& w : workers) {
    while (!w.done->load() && Steady::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (w.done->load() || !w.thread.joinable()) {
      if (w.thread.joinable()) w.thread.join();
    } else {
      w.thread.detach();  // inside a call: it ends on its own, holding the shared state
      all = false;
    }
  }
  i.all_ended.store(all);
  return all;
}

void Engine::SetScenario(const scenario::Scenario* scenario, std::string /*path*/) { impl_->scenario.store(scenario); }

void Engine::SetLocalTime(bool local) { impl_->local_time.store(local); }

bool Engine::Impl::Enabled(RunCommand command, PartId active) const {
  if (scenario.load() == nullptr) return false;
  const RunState s = flags.State();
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

StartResult Engine::Impl::Command(RunCommand command, PartId active) {
  // Asked when its turn comes: the commands queued before it may have changed the state.
  StartResult r = StartResult::Ignored;
  const RunState s = flags.State();
  if (Enabled(command, active)) {
    switch (command) {
      case CMD_RUN:
      case CMD_GO:
        if (s != RS_RUNNING && s != RS_WAIT_RUN) r = Run();
        break;
      case CMD_STEP:
        if (s != RS_WAIT_STEP) r = StepByStep(active);
        break;
      case CMD_PAUSE:
        if (s != RS_PAUSED) Pause();
        break;
      case CMD_STOP:
        Stop();
        break;
      case CMD_REWIND:
        Rewind();
        break;
    }
  }
  RunEvent done = Event(RunEventKind::CommandDone, active);
  done.command = command;
  done.result = r;
  Emit(std::move(done));
  return r;
}

bool Engine::Enabled(RunCommand command, PartId active) const { return impl_->Enabled(command, active); }

std::future<StartResult> Engine::Command(RunCommand command, PartId active) {
  Impl* i = impl_.get();
  return i->Queue<StartResult>([i, command, active] { return i->Command(command, active); }, StartResult::Ignored);
}

std::future<StartResult> Engine::Run() {
  Impl* i = impl_.get();
  return i->Queue<StartResult>([i] { return i->Run(); }, StartResult::Ignored);
}
std::future<StartResult> Engine::StepByStep(PartId active) {
  Impl* i = impl_.get();
  return i->Queue<StartResult>([i, active] { return i->StepByStep(active); }, StartResult::Ignored);
}
std::future<StartResult> Engine::Pause() {
  Impl* i = impl_.get();
  return i->Act([i] { i->Pause(); });
}
std::future<StartResult> Engine::Stop() {
  Impl* i = impl_.get();
  // The runners of the run now current end before their next line, whatever the command
  // worker is still busy with; a run that starts later has a higher number and goes on.
  uint64_t seen = i->flags.nStopRun.load();
  const uint64_t now = i->run.load();
  while (seen < now && !i->flags.nStopRun.compare_exchange_weak(seen, now)) {
  }
  return i->Act([i] { i->Stop(); });
}
std::future<StartResult> Engine::Rewind() {
  Impl* i = impl_.get();
  return i->Act([i] { i->Rewind(); });
}

std::future<bool> Engine::ClearTrace(SaveChoice which) {
  Impl* i = impl_.get();
  return i->Queue<bool>([i, which] {
    i->ClearTraces(which);
    return true;
  }, false);
}
std::future<int> Engine::SaveTrace(SaveChoice which, const std::string& path) {
  Impl* i = impl_.get();
  return i->Queue<int>([i, which, path] {
    errno = 0;
    if (SaveTraceFile(path, which, i->traces[0], i->traces[1], i->local_time.load(), *i->clock)) return 0;
    return errno != 0 ? errno : EIO;
  }, ECANCELED);
}
std::future<bool> Engine::AutoSave() {
  Impl* i = impl_.get();
  return i->Queue<bool>([i] { return i->AutoSave(); }, false);
}
std::future<bool> Engine::PeriodicSave() {
  Impl* i = impl_.get();
  return i->Queue<bool>([i] { return i->PeriodicSave(); }, false);
}

const TraceList& Engine::Trace(PartId part) const { return impl_->traces[Index(part)]; }
const RunFlags& Engine::Flags() const { return impl_->flags; }
const PartFlags& Engine::Part(PartId part) const { return impl_->parts[Index(part)]; }
bool Engine::Finished(PartId part) const { return impl_->Finished(part); }
bool Engine::PartFailed(PartId part) const { return impl_->failed[Index(part)].load(); }
int32_t Engine::RefusalOutcome() const { return impl_->refusal_outcome.load(); }
int64_t Engine::SavePeriodMs() const { return impl_->save_period_ms.load(); }
uint64_t Engine::RunNumber() const { return impl_->run.load(); }

bool Engine::WaitForWorkers(int64_t timeout_ms) {
  Impl& i = *impl_;
  const auto deadline = Steady::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    bool idle = false;
    {
      std::lock_guard<std::mutex> lock(i.queue_mutex);
      idle = i.jobs.empty() && !i.busy;
    }
    bool ended = true;
    {
      std::lock_guard<std::mutex> lock(i.workers_mutex);
      bool first = true;  // the command worker itself runs for the engine's life
      for (auto it = i.workers.begin(); it != i.workers.end();) {
        if (first) {
          first = false;
          ++it;
        } else if (it->done->load()) {
          it->thread.join();
          it = i.workers.erase(it);
        } else {
          ended = false;
          ++it;
        }
      }
    }
    if (idle && ended) return true;
    if (Steady::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace orc::execution
