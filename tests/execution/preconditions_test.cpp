// The checks before a run, the polling worker and the failures at the start of a run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "execution/supervision.h"
#include "execution_test_util.h"
#include "tests/temp_folder.h"

namespace orc::execution {
namespace {

using namespace orc::scenario;
using namespace orc::execution::testing;

// Drives an Engine over a scripted FakeLink and FakeClock from the request for a run to its start,
// refusal, wait or failure. Commands return a ticket, so tests read the outcome with Result, which
// blocks until the answer is recorded. The link's automation record tells how far a run got: {1,
// 0} when it starts, {0, 0} when it ends by itself, {0, 1} when it is stopped, given up or fails
// to start.
constexpr PartId kGen = PartId::Generator;

void OneLineEach(Scenario& sc) {
  Add(sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  Add(sc.answering, Line(A_STOP_RECEIVER, false));
}

TEST(Preconditions, RefusalsLeaveTheStateAlone) {
  // The text is compared whole, so small differences between Run and Step by Step count: for state
  // 1 the Run text ends with a full stop and the Step text does not.
  struct Case {
    // 607 and 609 are both refused while 608 passes: the version must match exactly, not just be
    // recent enough.
    int32_t version;
    int32_t state;
    bool step;
    const char* text;
  } cases[] = {
      {607, 0, false,
       "Error: impossible to run the scenario. Your version of the Packetron software is not compatible with the "
       "Automation Tool. Please contact Quillon for upgrade."},
      {609, 0, true,
       "Error: impossible to run the scenario. Your version of the Packetron software is not compatible with the "
       "Automation Tool. Please contact Quillon for upgrade."},
      {608, 1, false, "Error: can't run the scenario (BindRPC failure)."},
      {608, 1, true, "Error: can't run the scenario (BindRPC failure)"},
      {608, 4, false,
       "Can't run the scenario. The Packetron application must be in the idle state before running the scenario "
       "(no active incoming or outgoing connections)."},
      {608, 4, true,
       "Error: can't run the scenario. The Packetron application must be in the idle state before running the "
       "scenario (no active incoming or outgoing connections)."},
      {608, 5, false,
       "Can't run the scenario. The Packetron application must be in the idle state before running the scenario "
       "(file downloading is in progress) Please retry later."},
      {608, 5, true,
       "Error: can't run the scenario. The Packetron application must be in the idle state before running the "
       "scenario (file downloading is in progress). Please wait the end of the file downloading and then retry."},
      {608, 6, false, "Can't run the scenario. The Packetron remote operating mode is activated."},
      {608, 6, true, "Error: can't run the scenario. The Packetron remote operating mode is activated."},
      {608, 7, false, "Can't run the scenario. The Packetron Offline Traffic Analysis is activated."},
      {608, 7, true, "Can't run the scenario. The Packetron Offline Traffic Analysis is activated."},
  };
  // A new rig for each case, because the host's messages and the link's records accumulate.
  for (const Case& c : cases) {
    Rig rig;
    OneLineEach(rig.sc);
    rig.link.version = c.version;
    // A single scripted state repeats, so the answer is the same however often the engine asks.
    rig.link.states = {c.state};
    Engine& e = rig.Make();
    EXPECT_EQ(c.step ? rig.host.Result(e.StepByStep(kGen)) : rig.host.Result(e.Run()), StartResult::Refused) << c.text;
    EXPECT_EQ(rig.host.Messages(), std::vector<std::string>{c.text});
    EXPECT_EQ(e.Flags().State(), RS_IDLE);
    // A refusal keeps the binding made for the checks, whereas a give-up or a failed start
    // unbinds.
    EXPECT_TRUE(rig.link.IsBound());
    EXPECT_TRUE(rig.link.Automation().empty());
  }
}

TEST(Preconditions, UnlistedStatesRun) {
  // 8 and -5 show that only particular values refuse or wait; a state other than 0 is not enough.
  for (int32_t state : {0, 8, -5}) {
    Rig rig;
    OneLineEach(rig.sc);
    rig.link.states = {state};
    Engine& e = rig.Make();
    EXPECT_EQ(rig.host.Result(e.Run()), StartResult::Started);
    EXPECT_TRUE(rig.host.RunToEnd(e));
  }
}

TEST(Preconditions, WaitsForPacketronThenRuns) {
  Rig rig;
  OneLineEach(rig.sc);
  // Packetron is busy until the test has seen the waiting state: the polling worker's clock
  // takes no real time, so a fixed number of busy answers could be used up before then.
  rig.link.states = {3};
  Engine& e = rig.Make();
  // The ticket is answered as soon as the wait begins, not when Packetron becomes ready.
  ASSERT_EQ(rig.host.Result(e.Run()), StartResult::Waiting);
  EXPECT_EQ(e.Flags().State(), RS_WAIT_RUN);
  EXPECT_EQ(rig.host.Title(kGen), TAG_WAITING);
  EXPECT_EQ(rig.host.Result(e.Command(CMD_RUN, kGen)), StartResult::Ignored);
  // Changed under the link's mutex, since the polling worker reads the states on its own thread.
  rig.link.Locked([&] { rig.link.states = {0}; });
  // The polling worker posts 1044; its handler repeats Run, which now starts.
  ASSERT_TRUE(rig.host.Pump(e, [&] { return rig.host.Traced(kGen).size() >= 1; }));
  ASSERT_TRUE(rig.host.RunToEnd(e));
  // Only the first entry is compared, because the run adds its own ends of parts after it.
  EXPECT_EQ(rig.host.Posted().front(), (std::pair<PartId, RunEventKind>{kGen, RunEventKind::PacketronReady}));
  EXPECT_EQ(rig.link.Automation(), (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {0, 0}}));
  EXPECT_TRUE(rig.host.Messages().empty());
}

TEST(Preconditions, GivesUpAfterFiveMinutes) {
  Rig rig;
  OneLineEach(rig.sc);
  // State 3 repeats for ever, so only the time limit can end this wait. The five minutes are
  // virtual: each sleep on the fake clock takes a fraction of a millisecond.
  rig.link.states = {3};
  Engine& e = rig.Make();
  ASSERT_EQ(rig.host.Result(e.StepByStep(kGen)), StartResult::Waiting);
  EXPECT_EQ(e.Flags().State(), RS_WAIT_STEP);
  ASSERT_TRUE(rig.host.Pump(e, [&] { return e.Flags().State() == RS_IDLE; }));
  ASSERT_TRUE(e.WaitForWorkers(10000));
  EXPECT_EQ(rig.host.Posted(), (std::vector<std::pair<PartId, RunEventKind>>{{kGen, RunEventKind::PacketronGaveUp}}));
  EXPECT_EQ(rig.host.Messages(),
            std::vector<std::string>{"Can't dialog with the local Packetron on port 1001. Return error code : 3"});
  // About five minutes of polling every 200 ms.
  EXPECT_GE(rig.link.state_calls, 1400);
  // 300 s at 200 ms a poll is 1500 calls; the bound leaves a little room for others, such as the
  // check made before StepByStep answers Waiting.
  EXPECT_LE(rig.link.state_calls, 1502);
  // No {1, 0} comes first: the run was never announced to Packetron, yet giving up still reports a
  // stop.
  EXPECT_EQ(rig.link.Automation(), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}}));
  EXPECT_FALSE(rig.link.IsBound());
}

TEST(Preconditions, StopWhileWaitingEndsPollingQuietly) {
  Rig rig;
  OneLineEach(rig.sc);
  rig.link.bind_ok = false;  // Packetron not there yet
  Engine& e = rig.Make();
  ASSERT_EQ(rig.host.Result(e.Run()), StartResult::Waiting);
  // Called only to wait until the Stop has been handled; its result is not checked.
  rig.host.Result(e.Command(CMD_STOP, kGen));
  // The poller must be gone before the checks for silence, or it could still post after them.
  ASSERT_TRUE(e.WaitForWorkers(10000));
  EXPECT_TRUE(rig.host.Posted().empty());
  EXPECT_TRUE(rig.host.Messages().empty());
  EXPECT_EQ(e.Flags().State(), RS_IDLE);
}

// Counts one kind of event whatever its part, as the posted list also holds the ends of the run's
// parts.
int Count(const std::vector<std::pair<PartId, RunEventKind>>& posted, RunEventKind message) {
  int n = 0;
  for (auto& p : posted) n += p.second == message ? 1 : 0;
  return n;
}

// The polling worker's notifications are queued; by the time one is handled the wait it
// belongs to may be over. Then it changes nothing.
TEST(Preconditions, ReadyPostHandledAfterStopStartsNothing) {
  Rig rig;
  OneLineEach(rig.sc);
  // Run's own check takes the 3 and so waits; the 0 is left for the poller.
  rig.link.states = {3, 0};
  Engine& e = rig.Make();
  // Stopped the moment Packetron answers ready, before the poller's notification is queued.
  std::atomic<Ticket> stopped{0};
  std::atomic<bool> stop_asked{false};
  // FakeLink calls this on the asking thread after releasing its mutex. The poller cannot post
  // until it returns, so the Stop is queued ahead of the ready notification.
  rig.link.on_state = [&](int32_t state) {
    if (state != 0 || stop_asked.load()) return;
    stopped = e.Stop();
    // Set after the ticket is stored, so whoever sees the flag also sees a valid ticket.
    stop_asked.store(true);
  };
  ASSERT_EQ(rig.host.Result(e.Run()), StartResult::Waiting);
  ASSERT_TRUE(WaitFor([&] { return stop_asked.load(); }));
  rig.host.Answer(stopped.load());
  ASSERT_TRUE(e.WaitForWorkers(10000));
  EXPECT_EQ(e.Flags().State(), RS_IDLE);
  // The single {0, 1} comes from the Stop; a run started by the late notification would have added
  // {1, 0}.
  EXPECT_EQ(rig.link.Automation(), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}}));
  EXPECT_TRUE(rig.host.traced.empty());
  EXPECT_EQ(Count(rig.host.Posted(), RunEventKind::PacketronReady), 0);
}

TEST(Preconditions, GiveUpOfAStoppedWaitLeavesTheNextWaitAlone) {
  Rig rig;
  OneLineEach(rig.sc);
  rig.link.states = {3};
  Engine& e = rig.Make();
  // Stopped and asked for again as the first wait gives up, before its 1054 is handled.
  std::atomic<Ticket> again{0};
  std::atomic<bool> asked{false};
  // Runs on the thread that emits the give-up message, so Stop and Run are queued before that
  // thread goes on to its notification. The flag keeps later messages from asking again.
  rig.host.on_message = [&] {
    if (asked.load()) return;
    e.Stop();
    again = e.Run();
    asked.store(true);
  };
  ASSERT_EQ(rig.host.Result(e.StepByStep(kGen)), StartResult::Waiting);
  ASSERT_TRUE(WaitFor([&] { return asked.load(); }));
  ASSERT_EQ(rig.host.Result(again.load()), StartResult::Waiting);
  // Watches for about 300 ms that the state stays put, giving the old give-up time to be handled
  // and do harm.
  EXPECT_FALSE(rig.host.Pump(e, [&] { return e.Flags().State() != RS_WAIT_RUN; }, 300));
  EXPECT_EQ(Count(rig.host.Posted(), RunEventKind::PacketronGaveUp), 0);
  // The new wait goes on and its run starts once Packetron is ready.
  rig.link.Locked([&] { rig.link.states = {0}; });
  ASSERT_TRUE(rig.host.Pump(e, [&] { return rig.host.Traced(kGen).size() >= 1; }));
  ASSERT_TRUE(rig.host.RunToEnd(e));
  // The {0, 1} is the Stop of the first wait. Had the stale give-up been acted on, it would have
  // added another.
  EXPECT_EQ(rig.link.Automation(), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 0}, {0, 0}}));
}

TEST(Preconditions, StopThenRunWithinAPollLeavesOnePoller) {
  // The first thread to sleep on the clock is the first wait's poller: it is held in its
  // sleep until released. (Declared before the rig, which may still have sleepers.)
  std::mutex m;
  std::thread::id first;
  bool have_first = false;
  std::atomic<bool> first_asleep{false}, release{false};
  Rig rig;
  OneLineEach(rig.sc);
  rig.link.bind_ok = false;  // Packetron not there yet
  rig.clock.on_sleep = [&](int64_t) {
    {
      // Held only while the id is compared. Kept during the wait below, it would also block the
      // second wait's poller when it sleeps.
      std::lock_guard<std::mutex> l(m);
      if (!have_first) {
        have_first = true;
        first = std::this_thread::get_id();
      }
      if (first != std::this_thread::get_id()) return;
    }
    first_asleep.store(true);
    // Bounded, so that a failed assertion, which returns before release is set, cannot leave the
    // poller held for good.
    WaitFor([&] { return release.load(); }, 10000);
  };
  Engine& e = rig.Make();
  ASSERT_EQ(rig.host.Result(e.Run()), StartResult::Waiting);
  ASSERT_TRUE(WaitFor([&] { return first_asleep.load(); }));
  rig.host.Result(e.Stop());
  // Both are changed under one lock, so no poll sees Packetron bound with the old states. Run's
  // check then takes the 3 and the new poller reads 0.
  rig.link.Locked([&] {
    rig.link.bind_ok = true;
    rig.link.states = {3, 0};  // the second Run waits once more, then Packetron is ready
  });
  ASSERT_EQ(rig.host.Result(e.Run()), StartResult::Waiting);
  ASSERT_TRUE(WaitFor([&] { return Count(rig.host.Posted(), RunEventKind::PacketronReady) == 1; }));
  release = true;  // the first poller wakes up in the second wait
  ASSERT_TRUE(e.WaitForWorkers(10000));
  // Counted again once the first poller has ended: had it joined the second wait, it would have
  // read the repeating 0 and could have posted too.
  EXPECT_EQ(Count(rig.host.Posted(), RunEventKind::PacketronReady), 1);
  ASSERT_TRUE(rig.host.Pump(e, [&] { return rig.host.Traced(kGen).size() >= 1; }));
  ASSERT_TRUE(rig.host.RunToEnd(e));
  // One run, started once.
  EXPECT_EQ(rig.link.Automation(), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 0}, {0, 0}}));
  EXPECT_TRUE(rig.host.Messages().empty());
}

TEST(Preconditions, SetAutomationStateFailureStopsTheRun) {
  Rig rig;
  OneLineEach(rig.sc);
  // FakeLink returns this only for the call that announces a run; the {0, 1} call that takes it
  // back succeeds.
  rig.link.set_automation_status = 1727;
  // The failure text gives local time even though Make leaves local_time false. The clock's base
  // is 1000 s early and its tick starts at 1000000 ms, which makes 09:05:07 UTC, and local time
  // adds 3600 s.
  Engine& e = rig.Make();
  EXPECT_EQ(rig.host.Result(e.Run()), StartResult::LinkFailed);
  EXPECT_EQ(rig.host.even_silent, std::vector<bool>{true});  // shown even when silent
  // The fake clock reads 09:05:07 UTC, 10:05:07 local.
  EXPECT_EQ(rig.host.Messages(),
            std::vector<std::string>{"Data link failed with Packetron.\n(RPC error code is 1727 at 10h05mn07s)"});
  EXPECT_EQ(rig.link.Automation(), (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {0, 1}}));
  EXPECT_EQ(e.Flags().State(), RS_IDLE);
  EXPECT_FALSE(rig.link.IsBound());
  EXPECT_TRUE(rig.host.traced.empty());
}

TEST(Preconditions, AutomaticSaveFailureCancelsTheRun) {
  Rig rig;
  OneLineEach(rig.sc);
  const std::string dir = orc::test::MakeTempFolder("orc-exec-save").string();
  ASSERT_FALSE(dir.empty());
  rig.sc.trace.bAutoSave = true;
  rig.sc.trace.bOneFile = false;
  rig.sc.trace.nSavePeriod = 1;
  rig.sc.trace.szGeneratorTraceFile = dir + "/gen.txt";
  // The folder "missing" is never created, so this file cannot be opened while the generator's
  // can.
  rig.sc.trace.szAnsweringTraceFile = dir + "/missing/ans.txt";
  Engine& e = rig.Make();
  EXPECT_EQ(rig.host.Result(e.Run()), StartResult::SaveFailed);
  EXPECT_EQ(rig.host.Messages(), std::vector<std::string>{"Error: impossible to create the Trace File."});
  // The generator's file was already created when the second one failed, and it is left in place.
  EXPECT_TRUE(std::filesystem::exists(dir + "/gen.txt"));
  // The save comes before any contact with Packetron, so its failure leaves nothing to unbind.
  EXPECT_EQ(rig.link.binds, 0);
  EXPECT_EQ(e.Flags().State(), RS_IDLE);
  std::filesystem::remove_all(dir);
}

TEST(Preconditions, NotInstalledIsReported) {
  Rig rig;
  OneLineEach(rig.sc);
  // Built by hand because Make has no way to pass ensure_packetron. Storing it in rig.engine still
  // lets the rig's destructor wait for its workers.
  EngineOptions o;
  o.session = &rig.session;
  o.events = &rig.host;
  o.clock = &rig.clock;
  o.ensure_packetron = [] { return false; };
  rig.engine = std::make_unique<Engine>(o);
  rig.host.Follow(*rig.engine);
  rig.engine->SetScenario(&rig.sc);
  EXPECT_EQ(rig.host.Result(rig.engine->Run()), StartResult::NotInstalled);
  EXPECT_EQ(rig.host.Messages(), std::vector<std::string>{kNotInstalledText});
  EXPECT_EQ(rig.link.binds, 0);
}

TEST(KeepAlive, EndsQuietlyOnLinkFailure) {
  FakeLink link;
  FakeClock clock;
  std::atomic<bool> running{true};
  // Equal to the run number passed below, and running stays true, so the failed call is what ends
  // the worker.
  std::atomic<uint64_t> run{1};
  link.keep_alive_fails = true;
  // Called on the test's own thread: a worker that kept looping would hang here instead of failing
  // a check.
  KeepAliveWorker(link, clock, running, run, 1);  // returns: does not loop on a dead link
  EXPECT_EQ(link.keep_alives, 1);
}

}  // namespace
}  // namespace orc::execution
