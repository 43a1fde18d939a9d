#include "execution/engine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <system_error>
#include <thread>

#include "diag/debug_trace.h"
#include "execution/part_runner.h"
#include "execution/reaper.h"
#include "execution/scenario_lines.h"
#include "execution/supervision.h"
#include "platform/processes.h"
#include "platform/system_text.h"

namespace orc::execution {

namespace {

constexpr PartId kParts[] = {PartId::Generator, PartId::Answering};
// Cleared traces larger than this are handed back to the system at once.
constexpr size_t kReleaseAboveBytes = 4u << 20;
using Steady = std::chrono::steady_clock;

// Where the events go. Emitters share the lock, so none waits for another; closing takes it
// alone, and no event reaches a consumer after it.
class EventOut {
 public:
  explicit EventOut(RunEventSink* sink) : sink_(sink) {}
  void Emit(RunEvent&& e) {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    if (sink_ != nullptr) sink_->Emit(std::move(e));
  }
  void Close() {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    sink_ = nullptr;
  }

 private:
  std::shared_mutex mutex_;
  RunEventSink* sink_;  // guarded by mutex_
};

// The command worker's queue: the commands and the engine's own notifications, in order.
class CommandQueue {
 public:
  // False once closed: the job is dropped.
  bool Push(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_) return false;
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
  }
  // The worker's next job, waiting at most until `until`: false once closed, an empty *job
  // when the time came first.
  bool Take(Steady::time_point until, std::function<void()>* job) {
    std::unique_lock<std::mutex> lock(mutex_);
    busy_ = false;
    const auto ready = [&] { return closed_ || !jobs_.empty(); };
    if (until == Steady::time_point::max()) {
      wake_.wait(lock, ready);
    } else {
      wake_.wait_until(lock, until, ready);
    }
    if (closed_) return false;
    busy_ = true;
    *job = nullptr;
    if (!jobs_.empty()) {
      *job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    return true;
  }
  bool Idle() {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_.empty() && !busy_;
  }
  void Close() {
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      dropped.swap(jobs_);
    }
    wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;  // guarded by mutex_
  bool busy_ = false;                       // guarded by mutex_: a job (or the timer's work) is under way
  bool closed_ = false;                     // guarded by mutex_
};

// Threads started here are joined here, or handed to a reaper that joins them; none is
// detached. Each sets its flag as its last step.
class WorkerSet {
 public:
  // False once closed or when no thread can be made. A worker `for_life` (the command
  // worker) runs until the set is closed: WaitEnded does not wait for it.
  bool Start(std::function<void()> body, bool for_life = false) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return false;
    JoinEndedLocked();
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
      std::thread t([this, body = std::move(body), done] {
        body();
        {
          std::lock_guard<std::mutex> l(mutex_);
          done->store(true);
        }
        ended_.notify_all();
      });
      workers_.push_back(Worker{std::move(t), done, for_life});
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }
  // Joins the workers that have ended, waiting at most `ms` for the others; true when none
  // is left but the one for life.
  bool WaitEnded(int64_t ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(0, ms)), [&] { return AllEnded(false); });
    JoinEndedLocked();
    return AllEnded(false);
  }
  // No worker starts from now on. Waits at most `grace_ms` for the running ones, then hands
  // them to `reaper`, or without one waits for them. True when all had ended in the grace.
  bool Close(int64_t grace_ms, Reaper* reaper) {
    std::list<Worker> workers;
    bool all = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      closed_ = true;
      all = ended_.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(0, grace_ms)),
                            [&] { return AllEnded(true); });
      workers.swap(workers_);
    }
    for (Worker& w : workers) {
      if (w.done->load() || reaper == nullptr) {
        w.thread.join();
      } else {
        reaper->Adopt(std::move(w.thread), w.done);
      }
    }
    return all;
  }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
    bool for_life = false;
  };
  bool AllEnded(bool with_life) const {
    return std::all_of(workers_.begin(), workers_.end(),
                       [&](const Worker& w) { return (w.for_life && !with_life) || w.done->load(); });
  }
  void JoinEndedLocked() {
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->done->load()) {
        it->thread.join();  // it has set its flag: only its last instructions are left
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable ended_;
  std::list<Worker> workers_;  // guarded by mutex_
  bool closed_ = false;        // guarded by mutex_
};

// What only the command worker touches: the run's bookkeeping between its commands.
struct CommandWorkerOwn {
  Steady::time_point next_save;
  std::array<bool, kPartCount> ended{};          // the part's end was handled
  std::array<int64_t, kPartCount> stall_told{};  // the call last told as awaiting its reply
  std::set<std::string> save_failures_told;      // files boxed this run
  bool save_failing = false;                     // the last periodic save failed
};

}  // namespace

// The engine's shared state. The command worker and every run worker hold it, so one still
// finishing a call after the Engine is gone (handed to the reaper) keeps what it touches.
// Each field has one writer: the constructor (the constants), the command worker (the run's
// state and bookkeeping), a part's runner (its part's displays and trace entries) or the
// owner's thread (the scenario, the working time reference, closing).
class Engine::State : public RunReports, public std::enable_shared_from_this<Engine::State> {
 public:
  explicit State(const EngineOptions& o);

  // RunReports: the workers' events and notifications.
  void Emit(RunEvent&& e) override;
  void Notify(PartId part, Notification message, uint64_t tag) override;

  // The owner's side.
  void Begin();
  Ticket Queue(std::function<void(Ticket)> job);
  void SetScenario(const scenario::Scenario* sc) { lines_.Set(sc); }
  void SetLocalTime(bool local) { local_time_.store(local); }
  void AskStop();
  bool Enabled(RunCommand command, PartId active) const;
  bool WaitForWorkers(int64_t timeout_ms);
  bool Shutdown(int64_t grace_ms);

  // The command worker's side.
  void Command(Ticket ticket, RunCommand command, PartId active);
  void Answer(Ticket ticket, RunCommand command, StartResult result, PartId part = PartId::Generator);
  StartResult Run();
  StartResult RunTo(PartId part, int32_t line);
  StartResult StepByStep(PartId active);
  void Pause();
  void Stop(bool given_up = false);
  void Rewind();
  void ClearTraces(SaveChoice which);
  void SaveTo(Ticket ticket, SaveChoice which, const std::string& path);
  void AutoSaveCommand(Ticket ticket, bool periodic);

  // What views read.
  const TraceList& Trace(PartId part) const { return traces_[Index(part)]; }
  const RunFlags& Flags() const { return flags_; }
  const PartFlags& Part(PartId part) const { return parts_[Index(part)]; }
  bool Finished(PartId part) const {
    const uint64_t r = run_.load();
    return r != 0 && parts_[Index(part)].nFinishedRun.load() == r;
  }
  bool PartFailed(PartId part) const { return failed_[Index(part)].load(); }
  int32_t RefusalOutcome() const { return refusal_outcome_.load(); }
  int64_t SavePeriodMs() const { return save_period_ms_.load(); }
  uint64_t RunNumber() const { return run_.load(); }

 private:
  // An event of the run now current.
  RunEvent Event(RunEventKind kind, PartId part = PartId::Generator) const {
    RunEvent e;
    e.kind = kind;
    e.run = run_.load();
    e.part = part;
    return e;
  }
  void EmitPart(RunEventKind kind, PartId part) { Emit(Event(kind, part)); }
  void Message(const std::string& text, bool even_silent);
  void Titles(TitleTag tag);
  void Title(PartId part, TitleTag tag);
  void Results(PartId part, bool on);
  void MarkFirstLines();
  void ReleaseIfLarge(size_t bytes);
  bool Closing() const { return flags_.bClosing.load(); }
  bool HasLines(PartId part) const { return lines_.Count(part) > 0; }

  void CommandLoop();
  StartResult Start(bool step, PartId active);
  StartResult Checks(bool step, PartId active);
  void EndRun(bool by_stop, RunState was);
  // The runners read no line from here on (the end of a run).
  void StopReading();
  void Handle(PartId part, Notification message, uint64_t tag);
  // The automatic save of the scenario's options; false when a file could not be written.
  bool AutoSave(std::string* failed_path = nullptr);
  bool PeriodicSave();
  // The periodic save's failures: the box once per file and run, then the quiet event.
  bool PeriodicAutoSave();
  uint64_t NewRun();
  void StartRunWorkers(bool step, uint64_t run);
  void StartPolling(PartId part, bool step, int64_t waited_ms);
  bool StartWorker(std::function<void()> body);
  void DataLinkFailure(link::RpcStatus status);
  void SaveTimer(int64_t period_ms);
  // Tells once per call, after kReplyStallMs, that a part's call to Packetron has no reply yet.
  void WatchReplies();

  // Constants.
  link::PacketronSession* const session_;
  link::PacketronLink* const link_;
  SystemClock own_clock_;
  Clock* const clock_;
  Reaper* const reaper_;
  const int32_t port_;
  const int32_t client_window_;
  const int64_t patience_ms_;
  const std::function<bool()> ensure_packetron_;

  EventOut events_;
  CommandQueue queue_;
  WorkerSet workers_;  // the command worker and the run's workers
  std::atomic<Ticket> next_ticket_{0};
  std::atomic<bool> shut_down_{false};
  std::atomic<bool> all_ended_{true};

  ScenarioLines lines_;              // set by the owner; read by the workers under its lock
  std::atomic<bool> local_time_;     // the owner's
  RunFlags flags_;                   // the command worker's (bClosing: the owner's; nStopRun: AskStop)
  std::array<PartFlags, kPartCount> parts_;  // each part's runner, reset by the command worker
  std::array<TraceList, kPartCount> traces_;  // appended by the runners, cleared by the command worker
  std::array<std::atomic<bool>, kPartCount> failed_{};  // the command worker's
  std::atomic<uint64_t> run_{0};                        // the command worker's (and closing)
  // Generation of the polling worker of the current wait (Stop and each new wait move it on).
  std::atomic<uint64_t> poll_generation_{0};
  std::atomic<int32_t> refusal_outcome_{0};
  std::atomic<int64_t> save_period_ms_{0};
  CommandWorkerOwn own_;
};

Engine::State::State(const EngineOptions& o)
    : session_(o.session),
      link_(&o.session->Link()),
      clock_(o.clock != nullptr ? o.clock : &own_clock_),
      reaper_(o.reaper),
      port_(o.port),
      client_window_(o.client_window),
      patience_ms_(o.patience_ms),
      ensure_packetron_(o.ensure_packetron),
      events_(o.events),
      local_time_(o.local_time) {}

void Engine::State::Begin() {
  // The command worker holds the state for as long as it runs.
  if (!workers_.Start([self = shared_from_this()] { self->CommandLoop(); }, true))
    diag::Trace(diag::TRACE_MAJOR, "The engine's command worker could not be started");
}

void Engine::State::Emit(RunEvent&& e) {
  if (e.run == 0) e.run = run_.load();  // a poller's events belong to the run now current
  events_.Emit(std::move(e));
}

void Engine::State::Notify(PartId part, Notification message, uint64_t tag) {
  std::weak_ptr<State> weak = weak_from_this();
  queue_.Push([weak, part, message, tag] {
    if (auto self = weak.lock()) self->Handle(part, message, tag);
  });
}

Ticket Engine::State::Queue(std::function<void(Ticket)> job) {
  const Ticket ticket = next_ticket_.fetch_add(1) + 1;
  // The job holds no reference to the state: the command worker, which runs it, does.
  return queue_.Push([this, ticket, job = std::move(job)] { job(ticket); }) ? ticket : 0;
}

void Engine::State::Message(const std::string& text, bool even_silent) {
  RunEvent e = Event(RunEventKind::Message);
  e.message = UserMessage{0, text, MessageIcon::Error, even_silent};
  Emit(std::move(e));
}

void Engine::State::Title(PartId part, TitleTag tag) {
  RunEvent e = Event(RunEventKind::Title, part);
  e.tag = tag;
  Emit(std::move(e));
}

void Engine::State::Titles(TitleTag tag) {
  for (PartId p : kParts) Title(p, tag);
}

void Engine::State::Results(PartId part, bool on) {
  RunEvent e = Event(RunEventKind::ResultsRefresh, part);
  e.on = on;
  Emit(std::move(e));
}

void Engine::State::MarkFirstLines() {
  for (PartId p : kParts) {
    parts_[Index(p)].nCurrentLine.store(0);
    parts_[Index(p)].bCurrentOk.store(true);
    RunEvent e = Event(RunEventKind::LineMarked, p);
    e.line = 0;
    Emit(std::move(e));
  }
}

void Engine::State::ClearTraces(SaveChoice which) {
  size_t held = 0;
  for (PartId p : kParts) {
    if (which == SaveChoice::Both || (which == SaveChoice::Generator) == (p == PartId::Generator)) {
      held += traces_[Index(p)].MemoryBytes();
      traces_[Index(p)].Clear();
      EmitPart(RunEventKind::TraceCleared, p);
    }
  }
  ReleaseIfLarge(held);
}

void Engine::State::ReleaseIfLarge(size_t bytes) {
  // A trace of millions of entries is hundreds of megabytes. Once cleared, the allocator
  // would keep them for the process, and the next run's workers (new threads, often served
  // from other arenas) would take as much again beside them: given back, each run costs
  // what the one before did, and a Clear leaves what there was before the run.
  if (bytes >= kReleaseAboveBytes) platform::ReleaseFreeMemory();
}

void Engine::State::CommandLoop() {
  for (;;) {
    const bool saving = save_period_ms_.load() > 0;
    // While a run goes on the worker also looks at the parts' calls to Packetron.
    const bool watching = flags_.bRunning.load();
    Steady::time_point until = saving ? own_.next_save : Steady::time_point::max();
    if (watching) until = std::min(until, Steady::now() + std::chrono::milliseconds(kReplyWatchMs));
    std::function<void()> job;
    if (!queue_.Take(until, &job)) return;
    if (job) {
      job();
      continue;
    }
    if (watching) WatchReplies();
    if (saving && Steady::now() >= own_.next_save) {
      PeriodicSave();
      own_.next_save = Steady::now() + std::chrono::milliseconds(save_period_ms_.load());
    }
  }
}

void Engine::State::SaveTimer(int64_t period_ms) {
  save_period_ms_.store(period_ms);
  if (period_ms > 0) own_.next_save = Steady::now() + std::chrono::milliseconds(period_ms);
}

void Engine::State::WatchReplies() {
  const int64_t now = PartFlags::SteadyMs();
  for (PartId p : kParts) {
    const PartFlags& pf = parts_[Index(p)];
    const int64_t since = pf.nCallSinceMs.load();
    if (since == 0 || since == own_.stall_told[Index(p)] || now - since < kReplyStallMs) continue;
    own_.stall_told[Index(p)] = since;
    RunEvent e = Event(RunEventKind::ReplyAwaited, p);
    e.line = pf.nCallLine.load();
    e.code = pf.nCallCommand.load();
    e.elapsed_ms = now - since;
    const int limit = link_->ReplyLimitMs();
    e.remaining_ms = limit > 0 ? std::max<int64_t>(0, limit - e.elapsed_ms) : -1;
    e.message = UserMessage{0, ReplyAwaitedText(p, e.line, e.code, e.elapsed_ms, e.remaining_ms),
                            MessageIcon::Information, false};
    Emit(std::move(e));
  }
}

void Engine::State::DataLinkFailure(link::RpcStatus status) {
  const SystemTime local = clock_->Now(true);
  diag::Trace(diag::TRACE_MAJOR, "RPC Error %d at %2.2d:%2.2d:%2.2d", status, local.wHour, local.wMinute,
              local.wSecond);
  Message(DataLinkMessage(status, local), true);
}

bool Engine::State::AutoSave(std::string* failed_path) {
  // The save works on its own copy of the options: the scenario may close while a file
  // takes its time.
  const std::optional<scenario::TraceSettings> settings = lines_.Trace();
  if (!settings) return true;
  struct EventSink : MessageSink {
    explicit EventSink(State& s) : state(s) {}
    void Show(const UserMessage& m) override { state.Message(m.text, m.bEvenSilent); }
    State& state;
  } messages(*this);
  return AutoSaveTrace(*settings, traces_[0], traces_[1], local_time_.load(), *clock_, &messages, failed_path);
}

bool Engine::State::PeriodicSave() {
  const RunState s = flags_.State();
  return (s == RS_RUNNING || s == RS_STEP) && PeriodicAutoSave();
}

bool Engine::State::PeriodicAutoSave() {
  const std::optional<scenario::TraceSettings> settings = lines_.Trace();
  if (!settings) return true;
  // A folder that went read-only or full fails every period: a box each time would bury
  // the window (and Stop) under them. The first failure of a file in a run is boxed; the
  // later ones, and saving again once the folder is back, are told quietly.
  struct Keep : MessageSink {
    void Show(const UserMessage& m) override { message = m; }
    UserMessage message;
  } kept;
  std::string failed_path;
  const bool saved =
      AutoSaveTrace(*settings, traces_[0], traces_[1], local_time_.load(), *clock_, &kept, &failed_path);
  if (saved) {
    if (own_.save_failing) {
      RunEvent e = Event(RunEventKind::AutoSaveQuiet);
      e.on = true;
      Emit(std::move(e));
    }
    own_.save_failing = false;
    return true;
  }
  own_.save_failing = true;
  if (own_.save_failures_told.insert(failed_path).second) {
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

void Engine::State::SaveTo(Ticket ticket, SaveChoice which, const std::string& path) {
  RunEvent e = Event(RunEventKind::TraceSaved);
  e.ticket = ticket;
  errno = 0;
  if (!SaveTraceFile(path, which, traces_[0], traces_[1], local_time_.load(), *clock_)) {
    e.code = errno != 0 ? errno : EIO;
    e.message = UserMessage{kMsgCantCreateTraceFile,
                            std::string(kCantCreateTraceFileText) + " (" + path + ": " + platform::ErrorText(e.code) + ")",
                            MessageIcon::Error, false};
  }
  Emit(std::move(e));
}

void Engine::State::AutoSaveCommand(Ticket ticket, bool periodic) {
  RunEvent e = Event(RunEventKind::TraceSaved);
  e.ticket = ticket;
  std::string failed_path;
  errno = 0;
  // A tick while no run goes on has nothing to save.
  const RunState s = flags_.State();
  const bool saved = periodic ? (s != RS_RUNNING && s != RS_STEP) || PeriodicAutoSave() : AutoSave(&failed_path);
  if (!saved) {
    e.code = errno != 0 ? errno : EIO;
    e.message = UserMessage{kMsgCantCreateTraceFile,
                            failed_path.empty() ? std::string(kCantCreateTraceFileText)
                                                : std::string(kCantCreateTraceFileText) + " (" + failed_path + ")",
                            MessageIcon::Error, false};
  }
  Emit(std::move(e));
}

StartResult Engine::State::Run() {
  if (!lines_.Present()) return StartResult::Ignored;
  const RunState s = flags_.State();
  if (s == RS_STEP) {  // Go
    diag::Trace(diag::TRACE_MAJOR, "Passe ICI");
    flags_.state.store(RS_RUNNING);
    for (PartId p : kParts) parts_[Index(p)].bGo.store(true);
    Titles(TAG_RUNNING);
    for (PartId p : kParts) Results(p, true);
    return StartResult::Resumed;
  }
  if (s == RS_PAUSED) {
    diag::Trace(diag::TRACE_MAJOR, "Passe ICI");
    EmitPart(RunEventKind::ActivateScenario, PartId::Generator);
    const std::optional<scenario::TraceSettings> trace = lines_.Trace();
    if (trace && trace->bAutoSave && !AutoSave()) return StartResult::SaveFailed;
    Titles(TAG_RUNNING);
    // Step runners set going by Go hold between lines once paused; resuming sets them
    // going again, or they would wait for F11 under a "[Running]" title.
    for (PartId p : kParts) parts_[Index(p)].bGo.store(true);
    flags_.state.store(RS_RUNNING);
    return StartResult::Resumed;
  }
  return Start(false, PartId::Generator);
}

StartResult Engine::State::RunTo(PartId part, int32_t line) {
  const RunState s = flags_.State();
  if (!(Enabled(CMD_RUN, part) || Enabled(CMD_GO, part))) return StartResult::Ignored;
  if (s == RS_RUNNING || s == RS_WAIT_RUN) return StartResult::Ignored;
  parts_[Index(part)].nRunToLine.store(line);
  parts_[Index(Other(part))].nRunToLine.store(-1);
  const StartResult r = Run();
  if (r != StartResult::Started && r != StartResult::Resumed && r != StartResult::Waiting)
    parts_[Index(part)].nRunToLine.store(-1);
  return r;
}

StartResult Engine::State::StepByStep(PartId active) {
  if (!lines_.Present()) return StartResult::Ignored;
  if (flags_.State() == RS_STEP) {
    parts_[Index(active)].bGo.store(true);
    return StartResult::StepTaken;
  }
  return Start(true, active);
}

// The start of a run or of a step-by-step run, and its repetition once Packetron is ready.
StartResult Engine::State::Start(bool step, PartId active) {
  // One run at a time: another scenario's run holds Packetron.
  if (!session_->ClaimRun(this)) return StartResult::Ignored;
  if (!step) diag::Trace(diag::TRACE_MAJOR, "Passe ICI");
  const StartResult checked = Checks(step, active);
  if (checked == StartResult::Refused || checked == StartResult::NotInstalled || checked == StartResult::SaveFailed)
    session_->LeaveRun(this);  // the binding stays until the next command; another scenario may run
  if (checked != StartResult::Started) return checked;
  const uint64_t number = NewRun();
  if (step) flags_.state.store(RS_STEP);
  Titles(step ? TAG_STEP_MODE : TAG_RUNNING);
  Emit(Event(RunEventKind::RunStarted));
  size_t held = 0;
  for (PartId p : kParts) {
    held += traces_[Index(p)].MemoryBytes();
    traces_[Index(p)].Clear();
    EmitPart(RunEventKind::TraceCleared, p);
    if (!step) Results(p, true);
    parts_[Index(p)].nFinishedRun.store(0);
  }
  ReleaseIfLarge(held);
  const std::optional<scenario::TraceSettings> trace = lines_.Trace();
  if (trace && trace->bAutoSave) SaveTimer(std::max<int64_t>(1, trace->nSavePeriod) * 1000);
  StartRunWorkers(step, number);
  return StartResult::Started;
}

// Everything before the run's workers start; Started when they may.
StartResult Engine::State::Checks(bool step, PartId active) {
  const RunState s = flags_.State();
  EmitPart(RunEventKind::ActivateScenario, active);
  const std::optional<scenario::TraceSettings> trace = lines_.Trace();
  if (trace && trace->bAutoSave && !AutoSave()) return StartResult::SaveFailed;
  if (ensure_packetron_ && !ensure_packetron_()) {
    Message(kNotInstalledText, false);
    return StartResult::NotInstalled;
  }
  if (s == RS_WAIT_RUN || s == RS_WAIT_STEP) Titles(TAG_WAITING);
  if (step) {
    parts_[Index(active)].bGo.store(true);
    parts_[Index(Other(active))].bGo.store(false);
  }
  MarkFirstLines();
  int32_t window = 0;
  const int64_t checks_began = clock_->TickMs();
  const int32_t outcome = RunPreconditions(*link_, client_window_, &window,
                                           static_cast<int>(std::clamp<int64_t>(patience_ms_, 1, kCheckLimitMs)));
  if (Closing()) return StartResult::Ignored;
  if (window != 0) session_->SetWindow(window);
  if (outcome == kOutcomeNotReady) {
    flags_.state.store(step ? RS_WAIT_STEP : RS_WAIT_RUN);
    // A Packetron that accepts and never answers already held the checks: that time counts
    // against the wait, which would otherwise last up to twice as long as asked.
    StartPolling(active, step, clock_->TickMs() - checks_began);
    Titles(TAG_WAITING);
    return StartResult::Waiting;
  }
  if (std::string refusal = RefusalText(outcome, step); !refusal.empty()) {
    refusal_outcome_.store(outcome);
    Message(refusal, false);
    return StartResult::Refused;
  }
  if (link::RpcStatus st = link_->SetAutomationState(1, 0); st != link::kRpcOk) {
    if (Closing()) return StartResult::Ignored;
    DataLinkFailure(st);
    Stop();
    return StartResult::LinkFailed;
  }
  return StartResult::Started;
}

uint64_t Engine::State::NewRun() {
  // The number moves on before the run's flags and traces are reset: from here on a runner
  // left over from a stopped run no longer counts as current, so nothing it still writes
  // can land in the new run.
  for (auto& f : failed_) f.store(false);
  own_.ended = {};
  own_.save_failures_told.clear();
  own_.save_failing = false;
  return run_.fetch_add(1) + 1;
}

void Engine::State::StartRunWorkers(bool step, uint64_t number) {
  flags_.bRunning.store(true);
  // The state is set before the workers start: a first line that is a Wait must not take
  // the state still left from before the run for a Stop.
  if (!step) flags_.state.store(RS_RUNNING);
  for (PartId p : kParts) {
    // Nothing of the part is copied here: the runner copies each line as it comes to it.
    RunnerContext c;
    c.part = p;
    c.lines = &lines_;
    c.link = link_;
    c.reports = this;
    c.clock = clock_;
    c.flags = &flags_;
    c.part_flags = &parts_[Index(p)];
    c.trace = &traces_[Index(p)];
    c.local_time = local_time_.load();
    c.current_run = &run_;
    c.run = number;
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
  link::PacketronLink* l = link_;
  Clock* ck = clock_;
  const std::atomic<bool>* running = &flags_.bRunning;
  const std::atomic<uint64_t>* current = &run_;
  if (!StartWorker([=] { KeepAliveWorker(*l, *ck, *running, *current, number); }))
    Message("Error: can't launch the polling thread.", false);
}

void Engine::State::StartPolling(PartId part, bool step, int64_t waited_ms) {
  PollingContext c;
  c.link = link_;
  c.reports = this;
  c.clock = clock_;
  c.flags = &flags_;
  c.part = part;
  c.step = step;
  c.port = port_;
  c.patience_ms = std::max<int64_t>(0, patience_ms_ - std::max<int64_t>(0, waited_ms));
  c.current_generation = &poll_generation_;
  c.generation = poll_generation_.fetch_add(1) + 1;
  if (!StartWorker([c] { PollingWorker(c); })) Message("Error: can't launch the polling thread.", false);
}

bool Engine::State::StartWorker(std::function<void()> body) {
  // The worker holds the state for as long as it runs, also once handed to the reaper.
  return workers_.Start([self = shared_from_this(), body = std::move(body)] { body(); });
}

void Engine::State::StopReading() {
  // Under the lock the runners copy their lines with: once it is released no runner of this
  // run reads the scenario again, and the owner may edit or close it.
  lines_.Exclusive([&] { flags_.bRunning.store(false); });
}

void Engine::State::Pause() {
  Titles(TAG_PAUSE);
  flags_.state.store(RS_PAUSED);
}

void Engine::State::AskStop() {
  // The runners of the run now current end before their next line, whatever the command
  // worker is still busy with; a run that starts later has a higher number and goes on.
  uint64_t seen = flags_.nStopRun.load();
  const uint64_t now = run_.load();
  while (seen < now && !flags_.nStopRun.compare_exchange_weak(seen, now)) {
  }
}

void Engine::State::Stop(bool given_up) {
  const RunState was = flags_.State();
  StopReading();
  poll_generation_.fetch_add(1);  // a poller still waiting ends without a word
  // On the way out: a Packetron that stopped answering must not hold the stop. A link
  // failure here changes nothing. Another scenario's run is not this Stop's to end.
  // Given up, Packetron did not answer for the whole wait: the request still goes out, but
  // the wait asked for is not stretched by a second for its reply.
  if (session_->HeldBy(this)) link_->Bounded(given_up ? kGiveUpExitLimitMs : kExitLimitMs)->SetAutomationState(0, 1);
  for (PartId p : kParts) parts_[Index(p)].nFinishedRun.store(0);
  if (given_up) EmitPart(RunEventKind::PacketronGaveUp, PartId::Generator);
  EndRun(true, was);
}

// The end of a run, by Stop or once both parts have finished.
void Engine::State::EndRun(bool by_stop, RunState was) {
  for (PartId p : kParts) parts_[Index(p)].nRunToLine.store(-1);
  if (was == RS_RUNNING)
    for (PartId p : kParts) Results(p, false);
  SaveTimer(0);
  EmitPart(RunEventKind::ActivateScenario, PartId::Generator);
  Titles(by_stop ? TAG_NONE : TAG_LAST);
  session_->ReleaseRun(this);
  flags_.state.store(RS_IDLE);
  RunEvent e = Event(RunEventKind::RunEnded);
  e.stopped = by_stop;
  Emit(std::move(e));
}

void Engine::State::Rewind() {
  EmitPart(RunEventKind::ActivateScenario, PartId::Generator);
  Titles(TAG_NONE);
  MarkFirstLines();
}

void Engine::State::Handle(PartId part, Notification message, uint64_t tag) {
  switch (message) {
    case MSG_PART_FINISHED:
    case MSG_PART_FAILED: {
      // A runner of a run that is over (stopped, or followed by a new run) changes nothing.
      if (tag != run_.load()) return;
      const bool part_failed = message == MSG_PART_FAILED;
      if (part_failed) failed_[Index(part)].store(true);
      if (part_failed) EmitPart(RunEventKind::ActivateScenario, part);
      Title(part, part_failed ? TAG_BREAK : TAG_FINISHED);
      EmitPart(part_failed ? RunEventKind::PartFailed : RunEventKind::PartEnded, part);
      const RunState s = flags_.State();
      // The run ends once the ends of both parts have been handled, so that no part's title
      // or failure comes after the end of the run.
      own_.ended[Index(part)] = true;
      if ((s == RS_RUNNING || s == RS_STEP) && own_.ended[0] && own_.ended[1]) {
        StopReading();
        link_->Bounded(kExitLimitMs)->SetAutomationState(0, 0);
        EndRun(false, s);
      }
      return;
    }
    case MSG_BREAKPOINT: {
      if (tag != run_.load()) return;
      // The whole run goes back to steps, as it was before Go: both parts hold before their
      // next line; a Run to Here is over.
      for (PartId p : kParts) {
        parts_[Index(p)].bGo.store(false);
        parts_[Index(p)].nRunToLine.store(-1);
      }
      const RunState s = flags_.State();
      if (s == RS_RUNNING || s == RS_PAUSED) {
        flags_.state.store(RS_STEP);
        Titles(TAG_STEP_MODE);
        if (s == RS_RUNNING)
          for (PartId p : kParts) Results(p, false);
      }
      // F11 steps the part that holds at its breakpoint.
      EmitPart(RunEventKind::ActivateScenario, part);
      return;
    }
    case MSG_WAIT_NEXT_STEP:
      if (tag != run_.load()) return;
      Title(part, TAG_PRESS_F11);
      EmitPart(RunEventKind::StepAwaited, part);
      return;
    // The polling posts act only on the wait they belong to (tag: the poller's generation).
    case MSG_READY_RUN:
    case MSG_READY_STEP: {
      const RunState want = message == MSG_READY_RUN ? RS_WAIT_RUN : RS_WAIT_STEP;
      if (flags_.State() != want || tag != poll_generation_.load()) return;
      EmitPart(RunEventKind::PacketronReady, part);
      const StartResult result = Start(message == MSG_READY_STEP, part);
      Answer(0, message == MSG_READY_RUN ? CMD_RUN : CMD_STEP, result, part);
      return;
    }
    case MSG_GIVE_UP:
      if (flags_.State() != RS_WAIT_RUN && flags_.State() != RS_WAIT_STEP) return;
      if (tag != poll_generation_.load()) return;
      Stop(true);
      return;
  }
}

void Engine::State::Answer(Ticket ticket, RunCommand command, StartResult result, PartId part) {
  RunEvent done = Event(RunEventKind::CommandDone, part);
  done.ticket = ticket;
  done.command = command;
  done.result = result;
  Emit(std::move(done));
}

bool Engine::State::Enabled(RunCommand command, PartId active) const {
  if (!lines_.Present()) return false;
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

void Engine::State::Command(Ticket ticket, RunCommand command, PartId active) {
  // Decided here, when its turn comes: the commands queued before it may have changed the
  // state since the key was pressed.
  StartResult r = StartResult::Ignored;
  const RunState s = flags_.State();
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
  Answer(ticket, command, r, active);
}

bool Engine::State::WaitForWorkers(int64_t timeout_ms) {
  const auto deadline = Steady::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const bool idle = queue_.Idle();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    // A worker's end wakes the wait; the command worker's queue is looked at between.
    const bool ended = workers_.WaitEnded(idle ? std::min<int64_t>(left, 50) : std::min<int64_t>(left, 2));
    if (idle && ended && queue_.Idle()) return true;
    if (Steady::now() >= deadline) return false;
  }
}

bool Engine::State::Shutdown(int64_t grace_ms) {
  // Once only.
  if (shut_down_.exchange(true)) return all_ended_.load();
  // The window is closing while a run may go on: the runners add no trace lines, send no
  // event and end at their next check; a poller ends quietly; a runner waiting for an
  // external application stops watching it (the application is left running).
  events_.Close();
  flags_.bClosing.store(true);
  lines_.Exclusive([&] {
    flags_.bRunning.store(false);
    run_.fetch_add(1);
  });
  lines_.Set(nullptr);
  flags_.state.store(RS_IDLE);
  poll_generation_.fetch_add(1);
  session_->ReleaseRun(this);  // another engine of the session may run
  queue_.Close();
  const bool all = workers_.Close(grace_ms, reaper_);
  all_ended_.store(all);
  return all;
}

Engine::Engine(const EngineOptions& options) : state_(std::make_shared<State>(options)) { state_->Begin(); }

Engine::~Engine() { Shutdown(0); }

bool Engine::Shutdown(int64_t grace_ms) { return state_->Shutdown(grace_ms); }

void Engine::SetScenario(const scenario::Scenario* scenario) { state_->SetScenario(scenario); }

void Engine::SetLocalTime(bool local) { state_->SetLocalTime(local); }

bool Engine::Enabled(RunCommand command, PartId active) const { return state_->Enabled(command, active); }

Ticket Engine::Command(RunCommand command, PartId active) {
  State* s = state_.get();
  return s->Queue([s, command, active](Ticket t) { s->Command(t, command, active); });
}

Ticket Engine::Run() {
  State* s = state_.get();
  return s->Queue([s](Ticket t) { s->Answer(t, CMD_RUN, s->Run()); });
}
Ticket Engine::RunTo(PartId part, int32_t line) {
  State* s = state_.get();
  return s->Queue([s, part, line](Ticket t) { s->Answer(t, CMD_RUN, s->RunTo(part, line), part); });
}
Ticket Engine::StepByStep(PartId active) {
  State* s = state_.get();
  return s->Queue([s, active](Ticket t) { s->Answer(t, CMD_STEP, s->StepByStep(active), active); });
}
Ticket Engine::Pause() {
  State* s = state_.get();
  return s->Queue([s](Ticket t) {
    s->Pause();
    s->Answer(t, CMD_PAUSE, StartResult::Ignored);
  });
}
Ticket Engine::Stop() {
  State* s = state_.get();
  s->AskStop();
  return s->Queue([s](Ticket t) {
    s->Stop();
    s->Answer(t, CMD_STOP, StartResult::Ignored);
  });
}
Ticket Engine::Rewind() {
  State* s = state_.get();
  return s->Queue([s](Ticket t) {
    s->Rewind();
    s->Answer(t, CMD_REWIND, StartResult::Ignored);
  });
}

Ticket Engine::ClearTrace(SaveChoice which) {
  State* s = state_.get();
  return s->Queue([s, which](Ticket) { s->ClearTraces(which); });
}
Ticket Engine::SaveTrace(SaveChoice which, const std::string& path) {
  State* s = state_.get();
  return s->Queue([s, which, path](Ticket t) { s->SaveTo(t, which, path); });
}
Ticket Engine::AutoSave() {
  State* s = state_.get();
  return s->Queue([s](Ticket t) { s->AutoSaveCommand(t, false); });
}
Ticket Engine::PeriodicSave() {
  State* s = state_.get();
  return s->Queue([s](Ticket t) { s->AutoSaveCommand(t, true); });
}

const TraceList& Engine::Trace(PartId part) const { return state_->Trace(part); }
const RunFlags& Engine::Flags() const { return state_->Flags(); }
const PartFlags& Engine::Part(PartId part) const { return state_->Part(part); }
bool Engine::Finished(PartId part) const { return state_->Finished(part); }
bool Engine::PartFailed(PartId part) const { return state_->PartFailed(part); }
int32_t Engine::RefusalOutcome() const { return state_->RefusalOutcome(); }
int64_t Engine::SavePeriodMs() const { return state_->SavePeriodMs(); }
uint64_t Engine::RunNumber() const { return state_->RunNumber(); }

bool Engine::WaitForWorkers(int64_t timeout_ms) { return state_->WaitForWorkers(timeout_ms); }

}  // namespace orc::execution
