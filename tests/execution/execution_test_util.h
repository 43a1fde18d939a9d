#pragma once
// Test doubles of the engine's surroundings: a scripted Packetron link, a clock whose sleeps
// only move its own time, and a host that records what the windows would be told.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "execution/engine.h"
#include "execution/reaper.h"
#include "execution/run_events.h"
#include "link/packetron_messages.h"
#include "scenario/scenario.h"

namespace orc::execution::testing {

// Wall clock starts at 2026-03-10 09:05:07.000 UTC; local time is UTC + 1 h.
class FakeClock : public Clock {
 public:
  int64_t TickMs() override { return tick_.load(); }
  SystemTime UtcNow() override {
    return FromCalendarSeconds(base_utc_.load() + tick_.load() / 1000, static_cast<uint16_t>(tick_.load() % 1000));
  }
  SystemTime ToLocal(const SystemTime& utc) override {
    return FromCalendarSeconds(CalendarSeconds(utc) + 3600, utc.wMilliseconds);
  }
  void SleepMs(int64_t ms) override {
    const int64_t now = tick_.fetch_add(ms) + ms;
    if (on_sleep) on_sleep(now);
    // Let the other threads move; virtual time is what counts.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  void JumpWallClock(int64_t seconds) { base_utc_.fetch_add(seconds); }

  std::function<void(int64_t)> on_sleep;  // set before the workers start
  std::atomic<int64_t> tick_{1000000};
  std::atomic<int64_t> base_utc_{CalendarSeconds(2026, 3, 10, 9, 5, 7) - 1000};
};

struct SentLine {
  bool generator;
  int32_t code;
};

// Scripted Packetron. Replies by command code; everything else answers success.
class FakeLink : public link::PacketronLink {
 public:
  struct Reply {
    std::string code = "0";
    std::string text = "ok";
    int32_t status = 0;
  };

  bool Bind() override {
    std::lock_guard<std::mutex> l(m_);
    ++binds;
    bound_ = bind_ok;
    return bind_ok;
  }
  void Unbind() override {
    std::lock_guard<std::mutex> l(m_);
    ++unbinds;
    bound_ = false;
  }
  bool IsBound() const override {
    std::lock_guard<std::mutex> l(m_);
    return bound_;
  }
  link::RpcStatus SendCommand(bool generator, const scenario::CommandLine& line, link::CommandResult& result,
                              int32_t& status) override {
    if (on_send) on_send();
    std::lock_guard<std::mutex> l(m_);
    if (dead) return link::kRpcCallFailedDne;
    sent.push_back({generator, line.nCommand});
    if (fail_after_sends >= 0 && static_cast<int>(sent.size()) > fail_after_sends) {
      dead = true;
      return link::kRpcCallFailedDne;
    }
    Reply r;
    if (auto it = replies.find(line.nCommand); it != replies.end()) r = it->second;
    link::FillResult(result, r.code.c_str(), r.text.c_str());
    status = r.status;
    return link::kRpcOk;
  }
  link::RpcStatus GetServerVersion(int32_t& v) override {
    std::lock_guard<std::mutex> l(m_);
    if (dead || !bound_) return link::kRpcServerUnavailable;
    v = version;
    return link::kRpcOk;
  }
  link::RpcStatus GetServerState(int32_t& s) override {
    {
      std::lock_guard<std::mutex> l(m_);
      ++state_calls;
      if (dead || !bound_) return link::kRpcServerUnavailable;
      if (!states.empty()) {
        s = states.front();
        if (states.size() > 1) states.pop_front();
      } else {
        s = 0;
      }
    }
    if (on_state) on_state(s);
    return link::kRpcOk;
  }
  link::RpcStatus SetAutomationState(int32_t running, int32_t by_user) override {
    std::lock_guard<std::mutex> l(m_);
    automation.emplace_back(running, by_user);
    if (dead) return link::kRpcCallFailedDne;
    return running == 1 ? set_automation_status : link::kRpcOk;
  }
  link::RpcStatus KeepAlive() override {
    std::lock_guard<std::mutex> l(m_);
    ++keep_alives;
    return dead || keep_alive_fails ? link::kRpcCallFailedDne : link::kRpcOk;
  }
  link::RpcStatus ExchangeWindowHandles(int32_t, int32_t, int32_t& w) override {
    std::lock_guard<std::mutex> l(m_);
    w = 0x4242;
    return dead ? link::kRpcCallFailedDne : link::kRpcOk;
  }

  template <typename F>
  auto Locked(F f) {
    std::lock_guard<std::mutex> l(m_);
    return f();
  }
  std::vector<SentLine> Sent() { return Locked([&] { return sent; }); }
  std::vector<std::pair<int32_t, int32_t>> Automation() { return Locked([&] { return automation; }); }

  std::function<void(int32_t)> on_state;  // after each answered GetServerState; set before a run
  std::function<void()> on_send;  // before each SendCommand is answered; set before a run
  // Script (set before a run).
  std::map<int32_t, Reply> replies;
  int32_t version = 608;
  std::deque<int32_t> states;  // the last one repeats
  bool bind_ok = true;
  link::RpcStatus set_automation_status = link::kRpcOk;
  int fail_after_sends = -1;  // the link dies on the send after this many
  bool keep_alive_fails = false;
  bool dead = false;

  // Record.
  std::vector<SentLine> sent;
  std::vector<std::pair<int32_t, int32_t>> automation;
  int binds = 0, unbinds = 0, keep_alives = 0, state_calls = 0;

 private:
  mutable std::mutex m_;
  bool bound_ = false;
};

struct TracedEntry {
  PartId part;
  std::string text;
  int32_t line;
  int32_t code;
  bool error, warning;
};

// Records the events as the windows would show them. Events are recorded on the thread
// that emits them; the engine handles its own notifications.
class TestHost : public RunEventSink {
 public:
  // The parts' traces the entries are read from, as a window reads its engine's.
  void Follow(const TraceList* generator, const TraceList* answering) {
    std::lock_guard<std::mutex> l(m_);
    traces_ = {generator, answering};
  }
  void Follow(const Engine& engine) { Follow(&engine.Trace(PartId::Generator), &engine.Trace(PartId::Answering)); }

  void Emit(RunEvent e) override {
    if (on_event) on_event(e);
    switch (e.kind) {
      case RunEventKind::LineMarked: MarkLine(e.part, e.line, e.on); break;
      case RunEventKind::TraceAdded: TraceAdded(e.part, Entry(e), e.line, e.code); break;
      case RunEventKind::ResultsRefresh: ResultsRefresh(e.part, e.on); break;
      case RunEventKind::WaitTick: WaitProgress(e.part, e.line); break;
      case RunEventKind::Message: {
        {
          std::lock_guard<std::mutex> l(m_);
          messages.push_back(e.message.text);
          even_silent.push_back(e.message.bEvenSilent);
        }
        if (on_message) on_message();
        break;
      }
      case RunEventKind::Title: {
        std::lock_guard<std::mutex> l(m_);
        titles[Index(e.part)] = e.tag;
        break;
      }
      case RunEventKind::CommandDone:
      case RunEventKind::TraceSaved: {
        {
          std::lock_guard<std::mutex> l(m_);
          answers_[e.ticket] = e;
        }
        answered_.notify_all();
        break;
      }
      case RunEventKind::PartEnded:
      case RunEventKind::PartFailed:
      case RunEventKind::PacketronReady:
      case RunEventKind::PacketronGaveUp: {
        std::lock_guard<std::mutex> l(m_);
        posted.emplace_back(e.part, e.kind);
        break;
      }
      default:
        break;
    }
    std::lock_guard<std::mutex> l(m_);
    events.push_back(e.kind);
  }
  virtual void MarkLine(PartId part, int32_t line, bool ok) {
    std::lock_guard<std::mutex> l(m_);
    if (!ok) failed_lines.emplace_back(part, line);
  }
  virtual void TraceAdded(PartId part, const TraceLine& e, int32_t line, int32_t code) {
    std::lock_guard<std::mutex> l(m_);
    traced.push_back({part, e.text, line, code, e.error != 0, e.warning != 0});
  }
  TraceLine Entry(const RunEvent& e) {
    const TraceList* trace = nullptr;
    {
      std::lock_guard<std::mutex> l(m_);
      trace = traces_[static_cast<size_t>(Index(e.part))];
    }
    TraceLine entry{};
    if (trace != nullptr && e.index >= 0 && static_cast<size_t>(e.index) < trace->Size()) {
      entry = trace->At(static_cast<size_t>(e.index));
    }
    return entry;
  }
  virtual void WaitProgress(PartId, int32_t) {}
  virtual void ResultsRefresh(PartId, bool) {}

  // The answer to a queued command (its CommandDone or TraceSaved), waiting for it at most
  // `ms`; an event of kind Message when none came.
  RunEvent Answer(Ticket ticket, int ms = 20000) {
    std::unique_lock<std::mutex> l(m_);
    answered_.wait_for(l, std::chrono::milliseconds(ms), [&] { return answers_.count(ticket) != 0; });
    const auto it = answers_.find(ticket);
    return it != answers_.end() ? it->second : RunEvent{};
  }
  StartResult Result(Ticket ticket) {
    const RunEvent e = Answer(ticket);
    return e.kind == RunEventKind::CommandDone ? e.result : StartResult::Ignored;
  }
  // A save's answer: 0 when saved, else the error number (-1: no answer).
  int Saved(Ticket ticket) {
    const RunEvent e = Answer(ticket);
    return e.kind == RunEventKind::TraceSaved ? e.code : -1;
  }

  // Waits until `done` holds, within a bounded number of rounds (the engine ends a run by
  // itself). False when it never held.
  bool Pump(Engine&, const std::function<bool()>& done, int rounds = 20000) {
    for (int i = 0; i < rounds; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // Until the run has ended by itself and its workers are gone.
  bool RunToEnd(Engine& engine) {
    return Pump(engine, [&] { return engine.Flags().State() == RS_IDLE; }) && engine.WaitForWorkers(10000);
  }

  template <typename F>
  auto Locked(F f) {
    std::lock_guard<std::mutex> l(m_);
    return f();
  }
  std::vector<TracedEntry> Traced(PartId part) {
    return Locked([&] {
      std::vector<TracedEntry> out;
      for (auto& e : traced)
        if (e.part == part) out.push_back(e);
      return out;
    });
  }
  std::vector<std::string> Texts(PartId part) {
    std::vector<std::string> out;
    for (auto& e : Traced(part)) out.push_back(e.text);
    return out;
  }
  std::vector<std::string> Messages() { return Locked([&] { return messages; }); }
  std::vector<std::pair<PartId, RunEventKind>> Posted() { return Locked([&] { return posted; }); }
  TitleTag Title(PartId p) { return Locked([&] { return titles[Index(p)]; }); }

  std::vector<TracedEntry> traced;
  std::vector<std::pair<PartId, int32_t>> failed_lines;
  std::vector<std::pair<PartId, RunEventKind>> posted;  // ends of parts, ends of a wait
  std::vector<std::string> messages;
  std::vector<bool> even_silent;
  std::vector<RunEventKind> events;
  std::function<void()> on_message;  // set before the workers start
  // Every event on the emitting thread, before it is recorded; set before the workers start.
  std::function<void(const RunEvent&)> on_event;
  TitleTag titles[2] = {TAG_NONE, TAG_NONE};

 private:
  std::mutex m_;
  std::condition_variable answered_;
  std::map<Ticket, RunEvent> answers_;  // guarded by m_
  std::array<const TraceList*, 2> traces_{};  // guarded by m_
};

// Lines.
inline scenario::CommandLine Line(int32_t code, bool gen) { return scenario::MakeLine(code, gen); }
inline scenario::CommandLine RepeatLine(int count, bool gen) {
  scenario::CommandLine l = Line(gen ? scenario::G_REPEAT : scenario::A_REPEAT, gen);
  scenario::RepeatParams p{};
  p.nCount = count;
  l.Set(p);
  return l;
}
inline scenario::CommandLine WaitLine(int kind, bool gen, int h, int m, int s, int day = 0, int month = 0,
                                      int year = 0) {
  scenario::CommandLine l = Line(gen ? scenario::G_WAIT : scenario::A_WAIT, gen);
  scenario::WaitParams p{};
  p.nWaitKind = kind;
  p.nHour = h;
  p.nMinute = m;
  p.nSecond = s;
  p.nDay = day;
  p.nMonth = month;
  p.nYear = year;
  l.Set(p);
  return l;
}
inline scenario::CommandLine LaunchLine(const char* command, bool gen) {
  scenario::CommandLine l = Line(gen ? scenario::G_LAUNCH_APPLICATION : scenario::A_LAUNCH_APPLICATION, gen);
  scenario::LaunchAppParams p{};
  scenario::CopyText(p.szCommandLine, command);
  l.Set(p);
  return l;
}
inline void Add(scenario::ScenarioPart& part, const scenario::CommandLine& line) {
  part.Insert(part.LineCount(), line, nullptr);
}

// Both parts of the run the command-line tests answer with a warning (result.18, Stop All
// Connections, on the Repeat's second turn) and a failure (result.42, Stop Receiver).
inline scenario::Scenario WarningFailureRepeatScenario() {
  scenario::Scenario sc;
  Add(sc.generator, RepeatLine(2, true));
  Add(sc.generator, Line(scenario::G_STOP_ALL_CONNECTIONS, true));
  Add(sc.generator, Line(scenario::G_END_REPEAT, true));
  Add(sc.generator, Line(scenario::G_STOP_SNIFFER, true));
  Add(sc.answering, Line(scenario::A_START_RECEIVER, false));
  Add(sc.answering, Line(scenario::A_STOP_RECEIVER, false));
  Add(sc.answering, Line(scenario::A_STOP_SNIFFER, false));
  return sc;
}

// What a runner reports, recorded by a test host; its notifications are dropped.
struct HostReports : RunReports {
  explicit HostReports(TestHost& h) : host(h) {}
  void Emit(RunEvent&& e) override { host.Emit(std::move(e)); }
  void Notify(PartId, Notification, uint64_t) override {}
  TestHost& host;
};

// A bounded wait for a condition another thread brings about.
inline bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  for (int i = 0; i < ms; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// An engine over the doubles. The host is declared first so that it outlives the engine and
// the workers the reaper joins.
template <typename Host = TestHost>
struct BasicRig {
  Host host;
  FakeLink link;
  link::PacketronSession session{link};
  FakeClock clock;
  scenario::Scenario sc;
  Reaper reaper;  // joins what the engine leaves when it closes, before the doubles go
  std::unique_ptr<Engine> engine;

  Engine& Make(bool local = false) {
    EngineOptions o;
    o.session = &session;
    o.reaper = &reaper;
    o.events = &host;
    o.clock = &clock;
    o.local_time = local;
    o.port = 1001;
    engine = std::make_unique<Engine>(o);
    if constexpr (requires { host.Follow(*engine); }) host.Follow(*engine);
    engine->SetScenario(&sc);
    return *engine;
  }
  ~BasicRig() {
    if (engine) {
      if (engine->Flags().State() != RS_IDLE) engine->Stop();
      engine->WaitForWorkers(10000);
    }
  }
};
using Rig = BasicRig<>;

}  // namespace orc::execution::testing
