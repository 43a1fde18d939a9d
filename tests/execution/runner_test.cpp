// Whole runs of the engine against a scripted Packetron: loops, result codes, failures,
// Stop Scenario, external applications, step by step, pause and stop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "execution_test_util.h"
#include "tests/temp_folder.h"

namespace orc::execution {
namespace {

using namespace orc::scenario;
using namespace orc::execution::testing;

constexpr PartId kGen = PartId::Generator;

namespace files {
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace files
constexpr PartId kAns = PartId::Answering;

TEST(Runner, RepeatLoopsNestAndEnd) {
  Rig rig;
  // Generator: Repeat 3 around two lines.
  Add(rig.sc.generator, RepeatLine(3, true));
  Add(rig.sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  Add(rig.sc.generator, Line(G_STOP_SNIFFER, true));
  Add(rig.sc.generator, Line(G_END_REPEAT, true));
  Add(rig.sc.generator, Line(G_END_REPEAT, true));  // no open loop: passes in this part
  // Answering: Repeat 2 { Repeat 3 { Stop Receiver } }, then an End Repeat too many.
  Add(rig.sc.answering, RepeatLine(2, false));
  Add(rig.sc.answering, RepeatLine(3, false));
  Add(rig.sc.answering, Line(A_STOP_RECEIVER, false));
  Add(rig.sc.answering, Line(A_END_REPEAT, false));
  Add(rig.sc.answering, Line(A_END_REPEAT, false));
  Add(rig.sc.answering, Line(A_END_REPEAT, false));
  Engine& e = rig.Make();
  ASSERT_EQ(rig.host.Result(e.Run()), StartResult::Started);
  ASSERT_TRUE(rig.host.RunToEnd(e));

  int gen_sends = 0, ans_sends = 0;
  for (const SentLine& s : rig.link.Sent()) {
    if (s.generator) {
      ++gen_sends;
    } else {
      ++ans_sends;
      EXPECT_EQ(s.code, A_STOP_RECEIVER);
    }
  }
  EXPECT_EQ(gen_sends, 6);
  EXPECT_EQ(ans_sends, 6);

  EXPECT_EQ(rig.host.Texts(kGen), (std::vector<std::string>{
                                      "-- Starting scenario execution",
                                      "(Repeat - 01/03) REPEAT: Instruction executed",
                                      "(Repeat - 01/03) STOP ALL CONNECTIONS: Command successful",
                                      "(Repeat - 01/03) STOP SNIFFER: Command successful",
                                      "(Repeat - 01/03) END REPEAT: Instruction executed",
                                      "(Repeat - 02/03) STOP ALL CONNECTIONS: Command successful",
                                      "(Repeat - 02/03) STOP SNIFFER: Command successful",
                                      "(Repeat - 02/03) END REPEAT: Instruction executed",
                                      "(Repeat - 03/03) STOP ALL CONNECTIONS: Command successful",
                                      "(Repeat - 03/03) STOP SNIFFER: Command successful",
                                      "END REPEAT: Instruction executed",
                                      "END REPEAT: Instruction executed",
                                      "-- The scenario for the IP Generator Part is stopped",
                                  }));
  auto ans = rig.host.Traced(kAns);
  ASSERT_GE(ans.size(), 3u);
  const TracedEntry& extra = ans[ans.size() - 2];
  EXPECT_EQ(extra.text, "END REPEAT: No \"Repeat x Time(s)\" line corresponding to this \"End Repeat\" ");
  EXPECT_TRUE(extra.warning);
  EXPECT_TRUE(ans.back().warning);  // the stop notice carries code 1

  // Both parts ended by themselves: the run ends with SetAutomationState(0, 0) and unbinds.
  EXPECT_EQ(rig.link.Automation(), (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {0, 0}}));
  EXPECT_FALSE(rig.link.IsBound());
  EXPECT_EQ(rig.host.Title(kGen), TAG_LAST);
  EXPECT_EQ(e.Trace(kGen).Size(), 13u);
}

TEST(Runner, ResultCodesDecideWhetherThePartGoesOn) {
  struct Case {
    FakeLink::Reply reply;
    bool goes_on;
    bool error, warning;
    std::string text;
  } cases[] = {
      {{"0", "ignored", 0}, true, false, false, "STOP ALL CONNECTIONS: Command successful"},
      {{"", "ignored", 0}, true, false, false, "STOP ALL CONNECTIONS: Command successful"},
      {{"1", "careful", 0}, true, false, true, "STOP ALL CONNECTIONS: careful"},
      {{"7", "odd", 0}, true, false, false, "STOP ALL CONNECTIONS: odd"},
      {{"2", "broken", 0}, false, true, false, "STOP ALL CONNECTIONS: broken"},
      {{"1", "careful", -1}, false, true, false, ""},  // negative status: the client's own error text
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.link.replies[G_STOP_ALL_CONNECTIONS] = c.reply;
    Add(rig.sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
    Add(rig.sc.generator, Line(G_STOP_SNIFFER, true));
    Add(rig.sc.answering, Line(A_STOP_RECEIVER, false));
    Add(rig.sc.answering, Line(A_STOP_SNIFFER, false));
    Engine& e = rig.Make();
    ASSERT_EQ(rig.host.Result(e.Run()), StartResult::Started);
    ASSERT_TRUE(rig.host.RunToEnd(e));
    auto gen = rig.host.Traced(kGen);
    ASSERT_GE(gen.size(), 3u) << c.text;
    const TracedEntry& line = gen[1];
    if (!c.text.empty()) {
      EXPECT_EQ(line.text, c.text);
    }
    if (c.reply.status < 0) {
      EXPECT_NE(line.text.find(" errno "), std::string::npos) << line.text;
    }
    EXPECT_EQ(line.error, c.error) << c.text;
    EXPECT_EQ(line.warning, c.warning) << c.text;
    EXPECT_EQ(gen.size(), c.goes_on ? 4u : 3u) << c.text;
    EXPECT_EQ(e.PartFailed(kGen), !c.goes_on) << c.text;
    // The other part goes on regardless.
    EXPECT_EQ(rig.host.Traced(kAns).size(), 4u) << c.text;
    EXPECT_FALSE(e.PartFailed(kAns));
    if (!c.goes_on) {
      EXPECT_EQ(rig.host.failed_lines, (std::vector<std::pair<PartId, int32_t>>{{kGen, 0}}));
    }
  }
}

TEST(Runner, LinkFailureFailsThePartVisibly) {
  Rig rig;
  rig.link.fail_after_sends = 1;  // the second request finds Packetron gone
  Add(rig.sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  Add(rig.sc.generator, Line(G_STOP_SNIFFER, true));
  Add(rig.sc.generator, Line(G_START_SNIFFER, true));
  Engine& e = rig.Make();
  ASSERT_EQ(rig.host.Result(e.Run()), StartResult::Started);
  ASSERT_TRUE(rig.host.RunToEnd(e));
  auto gen = rig.host.Traced(kGen);
  ASSERT_EQ(gen.size(), 4u);
  EXPECT_EQ(gen[1].text, "STOP ALL CONNECTIONS: Command successful");
  // Local time of the fake clock is UTC + 1 h.
  EXPECT_EQ(gen[2].text.rfind("STOP SNIFFER: Data link failed with Packetron. (RPC error code is 1727 at 10h05mn", 0),
            0u)
      << gen[2].text;
  EXPECT_TRUE(gen[2].error);
  EXPECT_EQ(gen[2].line, 1);
  EXPECT_TRUE(e.PartFailed(kGen));
  for (auto& [part, message] : rig.host.Posted()) EXPECT_EQ(message, part == kGen ? RunEventKind::PartFailed : RunEventKind::PartEnded);
  EXPECT_EQ(rig.host.Title(kGen), TAG_LAST);
  // The empty answering part finished at once without any entry.
  EXPECT_TRUE(rig.host.Traced(kAns).empty());
}

TEST(Runner, StopScenarioEndsOnlyItsPart) {
  Rig rig;
  Add(rig.sc.generator, Line(G_COMMENT, true));
  Add(rig.sc.generator, Line(G_STOP_SCENARIO, true));
  Add(rig.sc.generator, Line(G_STOP_SNIFFER, true));
  Add(rig.sc.answering, Line(A_STOP_RECEIVER, false));
  Add(rig.sc.answering, WaitLine(WAIT_DURATION, false, 0, 0, 2));
  Add(rig.sc.answering, Line(A_STOP_SNIFFER, false));
  Engine& e = rig.Make();
  ASSERT_EQ(rig.host.Result(e.Run()), StartResult::Started);
  ASSERT_TRUE(rig.host.RunToEnd(e));
  EXPECT_EQ(rig.host.Texts(kGen),
            (std::vector<std::string>{"-- Starting scenario execution",
                                      "STOP SCENARIO for the IP Generator Part: Scenario stopped by user command line "
                                      "(state: finished)",
                                      "-- The scenario for the IP Generator Part is stopped"}));
  EXPECT_EQ(rig.host.Texts(kAns),
            (std::vector<std::string>{"-- Starting scenario execution", "STOP RECEIVER: Command successful",
                                      "WAIT: Instruction executed", "STOP SNIFFER: Command successful",
                                      "-- The scenario for the IP Answering Part is stopped"}));
  EXPECT_FALSE(e.PartFailed(kGen));
}

TEST(Runner, ExternalApplicationExitStatus) {
  Rig rig;
  Add(rig.sc.generator, LaunchLine("exit 0", true));
  Add(rig.sc.generator, LaunchLine("test \"$0\" = /bin/sh && exit 3", true));
  Add(rig.sc.answering, LaunchLine("true; exit 1", false));
  Engine& e = rig.Make();
  ASSERT_EQ(rig.host.Result(e.Run()), StartResult::Started);
  ASSERT_TRUE(rig.host.RunToEnd(e));
  auto gen = rig.host.Texts(kGen);
  ASSERT_EQ(gen.size(), 4u);
  EXPECT_EQ(gen[1], "LAUNCH EXTERNAL APPLICATION: Command successful");
  EXPECT_EQ(gen[2], "LAUNCH EXTERNAL APPLICATION: The external application failed. Return code: 3");
  auto ans = rig.host.Texts(kAns);
  ASSERT_EQ(ans.size(), 3u);
  EXPECT_EQ(ans[1], "LAUNCH EXTERNAL APPLICATION: The external application doesn't start.");
  EXPECT_TRUE(e.PartFailed(kGen));
  EXPECT_TRUE(e.PartFailed(kAns));
}

// A program the shell cannot find or cannot execute is a process that could not be
// created: status 1, "doesn't start". Other statuses are shown as they are.
TEST(Runner, ProgramThatCannotStartCountsAsStatusOne) {
  const std::string dir = orc::test::MakeTempFolder("orc-exec-shell").string();
  ASSERT_FALSE(dir.empty());
  std::ofstream(dir + "/plain.txt") << "exit 0\n";  // not executable
  struct Case {
    std::string command;
    std::string text;
  } cases[] = {
      {dir + "/no-such-program", "LAUNCH EXTERNAL APPLICATION: The external application doesn't start."},
      {dir + "/plain.txt", "LAUNCH EXTERNAL APPLICATION: The external application doesn't start."},
      {"exit 125", "LAUNCH EXTERNAL APPLICATION: The external application failed. Return code: 125"},
      {"exit 128", "LAUNCH EXTERNAL APPLICATION: The external application failed. Return code: 128"},
  };
  for (const Case& c : cases) {
    Rig rig;
    Add(rig.sc.generator, LaunchLine(c.command.c_str(), true));
    Add(rig.sc.generator, Line(G_STOP_SNIFFER, true));
    Engine& e = rig.Make();
    ASSERT_EQ(rig.host.Result(e.Run()), StartResult::Started);
    ASSERT_TRUE(rig.host.RunToEnd(e));
    auto gen = rig.host.Traced(kGen);
    ASSERT_EQ(gen.size(), 3u) << c.command;
    EXPECT_EQ(gen[1].text, c.text);
    EXPECT_TRUE(gen[1].error);
    EXPECT_TRUE(e.PartFailed(kGen));
  }
  std::filesystem::remove_all(dir);
}

// A host whose runners' calls can be held at the end of a part, and which counts the
// window calls workers make once the test says the window is closing.
class HoldingHost : public TestHost {
 public:
  void MarkLine(PartId part, int32_t line, bool ok) override {
    Count();
    TestHost::MarkLine(part, line, ok);
  }
  void TraceAdded(PartId part, const TraceLine& e, int32_t line, int32_t code) override {
    Count();
    TestHost::TraceAdded(part, e, line, code);
  }
  // Not counted: a Wait pass already under way when the window starts to close may still
  // draw once; what follows the end of a run (trace, marker, progress reset) may not.
  void WaitProgress(PartId, int32_t) override {}
  void ResultsRefresh(PartId, bool on) override {
    Count();
    if (on || std::this_thread::get_id() == ui_thread_ || !hold_end.exchange(false)) return;
    held.store(true);
    WaitFor([&] { return release.load(); }, 10000);
  }

  std::atomic<bool> hold_end{false};  // the next runner to end is held until `release`
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  std::atomic<bool> closing{false};
  std::atomic<int> calls_while_closing{0};

 private:
  void Count() {
    if (closing.load() && std::this_thread::get_id() != ui_thread_) calls_while_closing.fetch_add(1);
  }
  const std::thread::id ui_thread_ = std::this_thread::get_id();
};

void Touch(const std::string& path) { std::ofstream(path) << ""; }
bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// A folder for applications that wait for the test: each start of CountedWait waits for
// its own go file (the first start for go1, the second for go2) and leaves a done file.
// Whatever happens, the applications are let go and have ended before the folder goes.
struct AppDir {
  explicit AppDir(const std::string& name) : path(orc::test::MakeTempFolder("orc-exec-" + name).string()) {}
  ~AppDir() {
    for (int n = 1; n <= 2; ++n) {
      const std::string k = std::to_string(n);
      if (!Exists(path + "/started" + k)) continue;
      Touch(path + "/go" + k);
      WaitFor([&] { return Exists(path + "/done" + k); }, 10000);
    }
    std::filesystem::remove_all(path);
  }
  std::string CountedWait() const {
    return "cd " + path + " && n=$(($(cat count 2>/dev/null || echo 0)+1)) && echo $n > count && touch started$n && " +
           "while [ ! -e go$n ]; do sleep 0.02; done; touch done$n";
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  const std::string path;
};

TEST(Runner, ALeftoverRunnerNeverTouchesTheNextRun) {
  AppDir dir("leftover");
  BasicRig<HoldingHost> rig;
  Add(rig.sc.generator, LaunchLine(dir.CountedWait().c_str(), true));  // the answering part is empty
  Engine& e = rig.Make();
  ASSERT_EQ(rig.host.Result(e.Run()), StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return Exists(dir / "started1"); }));
  // Stop does not wait for the runner, which waits for its application.
  rig.host.Result(e.Stop());
  rig.host.hold_end = true;
  Touch(dir / "go1");
  ASSERT_TRUE(WaitFor([&] { return rig.host.held.load(); }));
  // The stopped run's runner is held at its end while the next run starts.
  ASSERT_EQ(rig.host.Result(e.Run()), StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return Exists(dir / "started2"); }));
  rig.host.release = true;
  // The old runner's end does not count for the new run: its generator part still waits
  // for its application, so the run does not end.
  EXPECT_FALSE(rig.host.Pump(e, [&] { return e.Flags().State() == RS_IDLE; }, 300));
  EXPECT_FALSE(e.Finished(kGen));
  EXPECT_TRUE(e.Finished(kAns));
  Touch(dir / "go2");
  ASSERT_TRUE(rig.host.RunToEnd(e));
  // The new run's trace holds its own lines only.
  std::vector<std::string> texts;
  for (const TraceLine& t : e.Trace(kGen).Snapshot()) texts.emplace_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"-- Starting scenario execution",
                                             "LAUNCH EXTERNAL APPLICATION: Command successful",
                                             "-- The scenario for the IP Generator Part is stopped"}));
  EXPECT_EQ(rig.link.Automation(), (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {0, 1}, {1, 0}, {0, 0}}));
}

TEST(Runner, ClosingEndsTheRunnersWithoutTouchingTheWindows) {
  AppDir dir("closing");
  BasicRig<HoldingHost> rig;
  Add(rig.sc.generator, LaunchLine(dir.CountedWait().c_str(), true));
  Add(rig.sc.answering, WaitLine(WAIT_DURATION, false, 1, 0, 0));
  Engine& e = rig.Make();
  ASSERT_EQ(rig.host.Result(e.Run()), StartResult::Started);
  ASSERT_TRUE(WaitFor([&] { return Exists(dir / "started1") && e.Part(kAns).bWaiting.load(); }));
  const size_t traced = rig.host.Locked([&] { return rig.host.traced.size(); });
  // The main window closes while both parts are busy: the engine goes without waiting for
  // the application, and no runner reaches the windows any more.
  rig.host.closing = true;
  auto closed = std::async(std::launch::async, [&] { rig.engine.reset(); });
  const bool in_time = closed.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  Touch(dir / "go1");  // the application was left running: let it end
  closed.wait();
  EXPECT_TRUE(in_time);
  EXPECT_EQ(rig.host.calls_while_closing.load(), 0);
  EXPECT_EQ(rig.host.Locked([&] { return rig.host.traced.size(); }), traced);
  EXPECT_TRUE(WaitFor([&] { return Exists(dir / "done1"); }));
}

TEST(Runner, StepByStepThenGo) {
  Rig rig;
  Add(rig.sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  Add(rig.sc.generator, Line(G_COMMENT, true));
  Add(rig.sc.generator, WaitLine(WAIT_DURATION, true, 0, 0, 30));
  Add(rig.sc.generator, Line(G_STOP_SNIFFER, true));
  Add(rig.sc.answering, Line(A_STOP_RECEIVER, false));
  Engine& e = rig.Make();
  ASSERT_EQ(rig.host.Result(e.Command(CMD_STEP, kGen)), StartResult::Started);
  EXPECT_EQ(e.Flags().State(), RS_STEP);
  // The part not stepped shows the step mode, then at once that it waits for its step.
  const TitleTag other = rig.host.Title(kAns);
  EXPECT_TRUE(other == TAG_STEP_MODE || other == TAG_PRESS_F11) << other;
  // The first step runs in the active part only; then its runner asks for the next step
  // and has passed over the comment.
  ASSERT_TRUE(rig.host.Pump(e, [&] {
    return rig.host.Traced(kGen).size() == 1 && rig.host.Title(kGen) == TAG_PRESS_F11 &&
           e.Part(kGen).nCurrentLine.load() == 2;
  }));
  EXPECT_TRUE(rig.host.Traced(kAns).empty());
  // A Wait in step mode is not executed.
  ASSERT_EQ(rig.host.Result(e.Command(CMD_STEP, kGen)), StartResult::StepTaken);
  ASSERT_TRUE(rig.host.Pump(e, [&] { return rig.host.Traced(kGen).size() == 2; }));
  EXPECT_EQ(rig.host.Texts(kGen)[1], "WAIT: Command not executed for the step by step mode.");
  // Go runs everything that is left in both parts.
  ASSERT_EQ(rig.host.Result(e.Command(CMD_GO, kGen)), StartResult::Resumed);
  ASSERT_TRUE(rig.host.RunToEnd(e));
  EXPECT_EQ(rig.host.Texts(kGen).back(), "-- The scenario for the IP Generator Part is stopped");
  EXPECT_EQ(rig.host.Texts(kAns), (std::vector<std::string>{"STOP RECEIVER: Command successful",
                                                             "-- The scenario for the IP Answering Part is stopped"}));
}

TEST(Runner, PauseHoldsAndStopAbortsAWait) {
  Rig rig;
  Add(rig.sc.generator, WaitLine(WAIT_DURATION, true, 1, 0, 0));
  Add(rig.sc.generator, Line(G_STOP_SNIFFER, true));
  Add(rig.sc.answering, Line(A_STOP_RECEIVER, false));
  Add(rig.sc.answering, Line(A_STOP_SNIFFER, false));
  Engine& e = rig.Make();
  ASSERT_EQ(rig.host.Result(e.Command(CMD_RUN, kGen)), StartResult::Started);
  ASSERT_TRUE(rig.host.Pump(e, [&] { return e.Part(kGen).bWaiting.load(); }));
  rig.host.Result(e.Command(CMD_PAUSE, kGen));
  EXPECT_EQ(e.Flags().State(), RS_PAUSED);
  EXPECT_EQ(rig.host.Title(kGen), TAG_PAUSE);
  EXPECT_EQ(rig.host.Result(e.Command(CMD_RUN, kGen)), StartResult::Resumed);
  EXPECT_EQ(e.Flags().State(), RS_RUNNING);
  ASSERT_TRUE(rig.host.Pump(e, [&] { return rig.host.Traced(kAns).size() == 4; }));
  rig.host.Result(e.Command(CMD_STOP, kGen));
  EXPECT_EQ(e.Flags().State(), RS_IDLE);
  EXPECT_EQ(rig.host.Title(kGen), TAG_NONE);
  ASSERT_TRUE(e.WaitForWorkers(10000));
  auto gen = rig.host.Traced(kGen);
  ASSERT_EQ(gen.size(), 3u);
  EXPECT_EQ(gen[1].text, "WAIT: Wait aborted");
  EXPECT_TRUE(gen[1].error);
  EXPECT_EQ(rig.link.Automation().back(), (std::pair<int32_t, int32_t>{0, 1}));
  EXPECT_FALSE(rig.link.IsBound());
  // Stopped, not failed: no "[Break]".
  EXPECT_FALSE(e.PartFailed(kGen));
}

TEST(Runner, TraceFilesAreSavedAtRunAndPeriodically) {
  Rig rig;
  const std::string dir = orc::test::MakeTempFolder("orc-exec-periodic").string();
  ASSERT_FALSE(dir.empty());
  rig.sc.trace.bAutoSave = true;
  rig.sc.trace.bOneFile = true;
  rig.sc.trace.nSavePeriod = 5;
  rig.sc.trace.szTraceFile = dir + "/trace.txt";
  Add(rig.sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  Add(rig.sc.generator, WaitLine(WAIT_DURATION, true, 1, 0, 0));
  Engine& e = rig.Make();
  ASSERT_EQ(rig.host.Result(e.Run()), StartResult::Started);
  EXPECT_EQ(e.SavePeriodMs(), 5000);
  ASSERT_TRUE(rig.host.Pump(e, [&] { return e.Part(kGen).bWaiting.load(); }));
  // A tick of the periodic timer saves what the run has traced so far.
  rig.host.Result(e.PeriodicSave());
  std::string saved = files::Slurp(dir + "/trace.txt");
  EXPECT_NE(saved.find("\tSTOP ALL CONNECTIONS: Command successful\r\n"), std::string::npos) << saved;
  rig.host.Result(e.Stop());
  EXPECT_EQ(e.SavePeriodMs(), 0);
  ASSERT_TRUE(e.WaitForWorkers(10000));
  const std::string first_run = FormatResultFile(&e.Trace(kGen), &e.Trace(PartId::Answering), false, rig.clock);
  // The next Run saves the previous run's trace before clearing it.
  ASSERT_EQ(rig.host.Result(e.Run()), StartResult::Started);
  EXPECT_EQ(files::Slurp(dir + "/trace.txt"), first_run);
  rig.host.Result(e.Stop());
  ASSERT_TRUE(e.WaitForWorkers(10000));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orc::execution

namespace orc::execution {
namespace {

using namespace orc::scenario;
using namespace orc::execution::testing;

// A continuous run holds before a line with a breakpoint as a step-by-step run holds before
// its next line: F11 runs that line, Go goes on. The flag is read as each line is copied, so
// one taken away while the part holds is gone for the rest of the run; Run to Here holds
// once at its line.
TEST(Runner, BreakpointsAndRunToHoldAContinuousRun) {
  Rig rig;
  Add(rig.sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));  // 0
  Add(rig.sc.generator, Line(G_STOP_SNIFFER, true));          // 1: breakpoint
  Add(rig.sc.generator, RepeatLine(2, true));                  // 2
  Add(rig.sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));  // 3: breakpoint
  Add(rig.sc.generator, Line(G_END_REPEAT, true));            // 4
  Add(rig.sc.generator, Line(G_COMMENT, true));               // 5
  Add(rig.sc.generator, Line(G_STOP_SNIFFER, true));          // 6: Run to Here
  rig.sc.generator.SetBreakpoint(1, true);
  rig.sc.generator.SetBreakpoint(3, true);
  Engine& e = rig.Make();
  const auto holds_at = [&](int32_t line, size_t traced) {
    return rig.host.Pump(e, [&] {
      return e.Flags().State() == RS_STEP && rig.host.Title(kGen) == TAG_PRESS_F11 &&
             e.Part(kGen).nCurrentLine.load() == line && rig.host.Traced(kGen).size() == traced;
    });
  };

  ASSERT_EQ(rig.host.Result(e.Command(CMD_RUN, kGen)), StartResult::Started);
  ASSERT_TRUE(holds_at(1, 2)) << rig.host.Texts(kGen).size();
  EXPECT_FALSE(e.Enabled(CMD_PAUSE, kGen));
  EXPECT_TRUE(e.Enabled(CMD_GO, kGen));
  // F11 runs the line held before, then the part holds before the next one.
  ASSERT_EQ(rig.host.Result(e.Command(CMD_STEP, kGen)), StartResult::StepTaken);
  ASSERT_TRUE(holds_at(2, 3));
  ASSERT_EQ(rig.host.Result(e.Command(CMD_GO, kGen)), StartResult::Resumed);
  ASSERT_TRUE(holds_at(3, 4));
  // Taken away while held: the second pass of the loop no longer holds there.
  rig.sc.generator.SetBreakpoint(3, false);
  ASSERT_EQ(rig.host.Result(e.RunTo(kGen, 6)), StartResult::Resumed);
  ASSERT_TRUE(holds_at(6, 8));
  EXPECT_EQ(e.Part(kGen).nRunToLine.load(), -1);
  ASSERT_EQ(rig.host.Result(e.Command(CMD_GO, kGen)), StartResult::Resumed);
  ASSERT_TRUE(rig.host.RunToEnd(e));
  EXPECT_EQ(rig.host.Texts(kGen), (std::vector<std::string>{
                                      "-- Starting scenario execution",
                                      "STOP ALL CONNECTIONS: Command successful",
                                      "STOP SNIFFER: Command successful",
                                      "(Repeat - 01/02) REPEAT: Instruction executed",
                                      "(Repeat - 01/02) STOP ALL CONNECTIONS: Command successful",
                                      "(Repeat - 01/02) END REPEAT: Instruction executed",
                                      "(Repeat - 02/02) STOP ALL CONNECTIONS: Command successful",
                                      "END REPEAT: Instruction executed",
                                      "STOP SNIFFER: Command successful",
                                      "-- The scenario for the IP Generator Part is stopped",
                                  }));

  // From idle, Run to Here starts the run; the other part holds too once the run is in
  // steps, and Stop ends it there.
  rig.sc.generator.SetBreakpoint(1, false);
  Add(rig.sc.answering, Line(A_STOP_RECEIVER, false));
  Add(rig.sc.answering, RepeatLine(100000, false));
  Add(rig.sc.answering, Line(A_STOP_SNIFFER, false));
  Add(rig.sc.answering, Line(A_END_REPEAT, false));
  ASSERT_EQ(rig.host.Result(e.RunTo(kGen, 2)), StartResult::Started);
  ASSERT_TRUE(rig.host.Pump(e, [&] {
    return e.Flags().State() == RS_STEP && e.Part(kGen).nCurrentLine.load() == 2 &&
           rig.host.Title(kAns) == TAG_PRESS_F11;
  }));
  const size_t answered = rig.host.Traced(kAns).size();
  EXPECT_FALSE(rig.host.Pump(e, [&] { return rig.host.Traced(kAns).size() > answered; }, 300));
  rig.host.Result(e.Command(CMD_STOP, kGen));
  ASSERT_TRUE(e.WaitForWorkers(10000));
  EXPECT_EQ(e.Part(kGen).nRunToLine.load(), -1);
}

}  // namespace
}  // namespace orc::execution
