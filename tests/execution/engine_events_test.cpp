// The engine as the windows will use it: commands that never wait, events of a run that is
// over dropped, and an engine that goes while a worker is inside a call.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <condition_variable>
#include <filesystem>
#include <future>

#include "execution_test_util.h"
#include "tests/temp_folder.h"

namespace orc::execution {
namespace {

using namespace orc::scenario;
using namespace orc::execution::testing;
using Steady = std::chrono::steady_clock;

constexpr PartId kGen = PartId::Generator;

// A Packetron that stops answering: while hung, every call waits until it is let go.
class HangingLink : public link::ForwardingLink {
 public:
  explicit HangingLink(link::PacketronLink& to) : ForwardingLink(to) {}
  void Hang() {
    std::lock_guard<std::mutex> l(m_);
    hung_ = true;
  }
  void LetGo() {
    {
      std::lock_guard<std::mutex> l(m_);
      hung_ = false;
    }
    wake_.notify_all();
  }
  int InCall() {
    std::lock_guard<std::mutex> l(m_);
    return in_call_;
  }
  link::RpcStatus SendCommand(bool g, const CommandLine& line, link::CommandResult& r, int32_t& s) override {
    Gate();
    return ForwardingLink::SendCommand(g, line, r, s);
  }
  link::RpcStatus GetServerVersion(int32_t& v) override {
    Gate();
    return ForwardingLink::GetServerVersion(v);
  }
  link::RpcStatus GetServerState(int32_t& s) override {
    Gate();
    return ForwardingLink::GetServerState(s);
  }
  link::RpcStatus SetAutomationState(int32_t r, int32_t b) override {
    Gate();
    return ForwardingLink::SetAutomationState(r, b);
  }
  link::RpcStatus KeepAlive() override {
    Gate();
    return ForwardingLink::KeepAlive();
  }

 private:
  void Gate() {
    std::unique_lock<std::mutex> l(m_);
    ++in_call_;
    wake_.wait(l, [&] { return !hung_; });
    --in_call_;
  }
  std::mutex m_;
  std::condition_variable wake_;
  bool hung_ = false;
  int in_call_ = 0;
};

int64_t MsSince(Steady::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count();
}

// An engine over a Packetron that can stop answering.
struct HungRig {
  FakeLink fake;
  HangingLink hanging{fake};
  link::PacketronSession session{hanging};
  TestHost host;
  FakeClock clock;
  Scenario sc;
  Reaper reaper;  // last: it joins the workers an engine leaves before the doubles go
  std::unique_ptr<Engine> Make() {
    EngineOptions o;
    o.session = &session;
    o.reaper = &reaper;
    o.events = &host;
    o.clock = &clock;
    auto e = std::make_unique<Engine>(o);
    host.Follow(*e);
    e->SetScenario(&sc);
    return e;
  }
};

TEST(EngineEvents, EveryCommandReturnsAtOnceWhilePacketronHangs) {
  HungRig rig;
  HangingLink& hanging = rig.hanging;
  Scenario& sc = rig.sc;
  Add(sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  Add(sc.generator, Line(G_STOP_SNIFFER, true));
  Add(sc.answering, Line(A_STOP_RECEIVER, false));
  sc.trace.bAutoSave = true;
  sc.trace.bOneFile = true;
  sc.trace.szTraceFile = "/tmp/orc-engine-events-" + std::to_string(::getpid()) + ".txt";
  {
    std::unique_ptr<Engine> engine = rig.Make();
    Engine& e = *engine;
    hanging.Hang();
    std::vector<std::function<void()>> commands = {
        [&] { e.Command(CMD_RUN, kGen); },     [&] { e.Command(CMD_STEP, kGen); },
        [&] { e.Command(CMD_PAUSE, kGen); },   [&] { e.Command(CMD_GO, kGen); },
        [&] { e.Command(CMD_STOP, kGen); },    [&] { e.Command(CMD_REWIND, kGen); },
        [&] { e.Run(); },                      [&] { e.StepByStep(kGen); },
        [&] { e.Stop(); },                     [&] { e.ClearTrace(SaveChoice::Both); },
        [&] { e.SaveTrace(SaveChoice::Both, sc.trace.szTraceFile); },
        [&] { e.AutoSave(); },                 [&] { e.PeriodicSave(); },
        [&] { (void)e.Enabled(CMD_RUN, kGen); }, [&] { (void)e.TraceSnapshot(kGen); },
    };
    for (size_t i = 0; i < commands.size(); ++i) {
      const auto start = Steady::now();
      commands[i]();
      EXPECT_LT(MsSince(start), 100) << "command " << i;
      if (i == 0) {
        ASSERT_TRUE(WaitFor([&] { return hanging.InCall() >= 1; }));  // the checks are hung
      }
    }
    hanging.LetGo();
    EXPECT_TRUE(e.WaitForWorkers(20000));
  }
  std::filesystem::remove(sc.trace.szTraceFile);
}

// The runner of a first run fails while the engine is busy; Stop and a second Run are
// asked for before its failure is handled. The second run does not fail for it.
TEST(EngineEvents, AFailureOfAStoppedRunDoesNotFailTheNextRun) {
  Rig rig;
  rig.link.replies[G_STOP_ALL_CONNECTIONS] = FakeLink::Reply{"2", "broken", 0};
  std::atomic<bool> in_send{false}, release{false};
  rig.link.on_send = [&] {
    if (in_send.exchange(true)) return;
    WaitFor([&] { return release.load(); });
  };
  Add(rig.sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  Engine& e = rig.Make();
  // The command worker is held telling a save's outcome; Stop and Run queue behind it.
  rig.host.on_event = [&](const RunEvent& ev) {
    if (ev.kind != RunEventKind::TraceSaved) return;
    release = true;  // the first runner fails now, while its run still runs
    WaitFor([&] { return e.Finished(kGen); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  ASSERT_EQ(rig.host.Result(e.Run()), StartResult::Started);
  const uint64_t first = e.RunNumber();
  ASSERT_TRUE(WaitFor([&] { return in_send.load(); }));
  rig.link.Locked([&] { rig.link.replies[G_STOP_ALL_CONNECTIONS] = FakeLink::Reply{"0", "fine", 0}; });
  e.SaveTrace(SaveChoice::Both, "/nonexistent-folder/held.txt");
  e.Stop();
  const Ticket second = e.Run();
  EXPECT_EQ(rig.host.Result(second), StartResult::Started);
  ASSERT_TRUE(rig.host.RunToEnd(e));
  EXPECT_GT(e.RunNumber(), first);
  EXPECT_FALSE(e.PartFailed(kGen));
  EXPECT_EQ(rig.host.Title(kGen), TAG_LAST);
  for (auto& [part, kind] : rig.host.Posted()) EXPECT_NE(kind, RunEventKind::PartFailed);

  // A consumer drops what comes late from a run that is over.
  RunFilter filter;
  RunEvent old_failure;
  old_failure.kind = RunEventKind::PartFailed;
  old_failure.run = 1;
  RunEvent started;
  started.kind = RunEventKind::RunStarted;
  started.run = 2;
  EXPECT_TRUE(filter.Accept(old_failure));
  EXPECT_TRUE(filter.Accept(started));
  EXPECT_FALSE(filter.Accept(old_failure));
}

TEST(EngineEvents, DestroyingTheEngineDoesNotWaitForAWorkerInACall) {
  HungRig rig;
  HangingLink& hanging = rig.hanging;
  TestHost& host = rig.host;
  Add(rig.sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  auto e = rig.Make();
  // The checks before the run are inside a call when the engine goes.
  hanging.Hang();
  e->Run();
  ASSERT_TRUE(WaitFor([&] { return hanging.InCall() >= 1; }));
  const size_t events = host.Locked([&] { return host.events.size(); });
  auto closed = std::async(std::launch::async, [&] { e.reset(); });
  EXPECT_EQ(closed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  hanging.LetGo();
  closed.wait();
  // The worker finishes its call on its own, starts nothing and says nothing more; the
  // reaper joins it.
  ASSERT_TRUE(WaitFor([&] { return hanging.InCall() == 0; }));
  EXPECT_TRUE(WaitFor([&] { return rig.reaper.JoinEnded() == 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(host.Locked([&] { return host.events.size(); }), events);
  EXPECT_TRUE(rig.fake.Sent().empty());
}

// A scenario whose automatic trace file is a FIFO nobody reads is closed, engine and all,
// while its save is asked for; a reader comes only afterwards. The save neither waits for
// that reader nor reads the closed scenario's options when it comes.
TEST(EngineEvents, AnAutomaticSaveToAPipeNobodyReadsOutlivesNothing) {
  const std::string dir = test::MakeTempFolder("orc-engine-fifo").string();
  ASSERT_FALSE(dir.empty());
  const std::string fifo = dir + "/gen.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TestHost host;
  FakeLink link;
  link::PacketronSession session{link};
  FakeClock clock;
  Reaper reaper;
  for (const bool wait_for_answer : {true, false}) {
    auto sc = std::make_unique<Scenario>();
    Add(sc->generator, Line(G_STOP_ALL_CONNECTIONS, true));
    sc->trace.bAutoSave = true;
    sc->trace.bOneFile = false;
    sc->trace.szGeneratorTraceFile = fifo;
    sc->trace.szAnsweringTraceFile = dir + "/answering-results-file-with-a-long-name.txt";
    EngineOptions o;
    o.session = &session;
    o.events = &host;
    o.clock = &clock;
    o.reaper = &reaper;
    auto engine = std::make_unique<Engine>(o);
    host.Follow(*engine);
    engine->SetScenario(sc.get());
    const Ticket saving = engine->AutoSave();
    RunEvent answer;
    if (wait_for_answer) answer = host.Answer(saving, 2000);
    // Closed as the window closes a scenario: the engine first, then the scenario.
    engine.reset();
    sc.reset();
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(WaitFor([&] { return reaper.JoinEnded() == 0; }));
    char buf[4096];
    while (::read(reader, buf, sizeof buf) > 0) {
    }
    ::close(reader);
    if (wait_for_answer) {
      EXPECT_EQ(answer.kind, RunEventKind::TraceSaved);
      EXPECT_EQ(answer.code, ENXIO);
      EXPECT_NE(answer.message.text.find(fifo), std::string::npos) << answer.message.text;
    }
    // The save stops at the file it could not open.
    EXPECT_FALSE(std::filesystem::exists(dir + "/answering-results-file-with-a-long-name.txt"));
  }
  EXPECT_EQ(host.Messages()[0], "Error: impossible to create the Trace File.");
  std::filesystem::remove_all(dir);
}

// Two scenarios on one session: one run at a time, and the other scenario's Stop leaves the
// running one's binding alone.
TEST(EngineEvents, OneRunAtATimeAndEachStopIsItsOwn) {
  Rig rig;
  Add(rig.sc.generator, WaitLine(WAIT_DURATION, true, 1, 0, 0));
  Engine& running = rig.Make();
  TestHost other_host;
  Scenario other_sc;
  Add(other_sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  EngineOptions o;
  o.session = &rig.session;
  o.events = &other_host;
  o.clock = &rig.clock;
  Engine other(o);
  other_host.Follow(other);
  other.SetScenario(&other_sc);

  ASSERT_EQ(rig.host.Result(running.Run()), StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return running.Part(kGen).bWaiting.load(); }));
  EXPECT_EQ(other_host.Result(other.Run()), StartResult::Ignored);
  other_host.Result(other.Stop());
  EXPECT_TRUE(rig.link.IsBound());
  EXPECT_EQ(rig.link.Automation(), (std::vector<std::pair<int32_t, int32_t>>{{1, 0}}));
  EXPECT_TRUE(rig.session.RunClaimed());
  EXPECT_EQ(running.Flags().State(), RS_RUNNING);
  rig.host.Result(running.Stop());
  EXPECT_FALSE(rig.link.IsBound());
  // Free again: the other scenario runs.
  ASSERT_EQ(other_host.Result(other.Run()), StartResult::Started);
  ASSERT_TRUE(other_host.RunToEnd(other));
  EXPECT_EQ(other_host.Texts(kGen)[1], "STOP ALL CONNECTIONS: Command successful");
}

}  // namespace
}  // namespace orc::execution
