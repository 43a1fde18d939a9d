// orchelon-cli run as a real process against packetron-sim over TCP on 127.0.0.1.
#include <gtest/gtest.h>

#include <regex>

#include "link/packetron_rpc_link.h"
#include "link/packetron_session.h"
#include "link/window_exchange.h"
#include "scenario/scenario_file.h"
#include "tests/execution/execution_test_util.h"
#include "tests/link/link_test_support.h"

namespace orc::execution {
namespace {

using namespace orc::scenario;
using orc::execution::testing::Add;
using orc::execution::testing::Line;
using orc::execution::testing::RepeatLine;
using orc::execution::testing::WaitLine;
using linktest::ReadFile;

class CliRunTest : public linktest::LinkEnvTest {
 protected:
  void SetUp() override {
    LinkEnvTest::SetUp();
    PutUserSettings("\"OrchelonDebugLevel\"=dword:00000000\n\"UseLocalTime\"=dword:00000000");
  }
  std::string Save(const Scenario& sc) {
    std::string path = (dir_ / "run.scn").string();
    EXPECT_EQ(SaveScenarioFile(path, sc).status, FileStatus::Ok);
    return path;
  }
  // Runs orchelon-cli run with `args` after the scenario; its output (stdout and stderr).
  int Cli(const std::string& scenario, std::vector<std::string> args, std::string* output,
          const std::function<void(linktest::Child&)>& during = nullptr) {
    args.insert(args.begin(), {ORC_CLI_PATH, "run", scenario});
    const std::string out = (dir_ / "cli.out").string();
    linktest::Child cli(args, out);
    if (during) during(cli);
    int status = cli.Wait(60000);
    *output = ReadFile(out);
    return status;
  }
  std::vector<std::string> SimCalls(int opnum) {
    std::vector<std::string> requests;
    std::istringstream in(ReadFile(SimLogPath()));
    const std::string code = "\"channel\":\"rpc\",\"code\":" + std::to_string(opnum) + ",";
    for (std::string line; std::getline(in, line);) {
      if (line.find(code) == std::string::npos) continue;
      size_t at = line.find("\"request\":\"");
      requests.push_back(line.substr(at + 11, line.find('"', at + 11) - at - 11));
    }
    return requests;
  }
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(CliRunTest, WarningsFailuresAndTheResultFile) {
  uint16_t port = 0;
  StartSim("[rpc]\nresult.18 = 1|0|Connections still closing\nresult.42 = 2|0|No receiver\n", &port);
  Scenario sc;
  Add(sc.generator, RepeatLine(2, true));
  Add(sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  Add(sc.generator, Line(G_END_REPEAT, true));
  Add(sc.generator, WaitLine(WAIT_DURATION, true, 0, 0, 1));
  Add(sc.generator, Line(G_STOP_SNIFFER, true));
  Add(sc.answering, Line(A_START_RECEIVER, false));
  Add(sc.answering, Line(A_STOP_RECEIVER, false));
  Add(sc.answering, Line(A_STOP_SNIFFER, false));
  const std::string trace = (dir_ / "result.txt").string();
  std::string out;
  EXPECT_EQ(Cli(Save(sc), {"--attach", "--port", std::to_string(port), "--trace", trace}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "(UTC) [IP Generator Part] WARNING: (Repeat - 02/02) STOP ALL CONNECTIONS: Connections still closing"))
      << out;
  EXPECT_TRUE(Has(out, "(UTC) [IP Answering Part] ERROR: STOP RECEIVER: No receiver")) << out;
  EXPECT_TRUE(Has(out, "[IP Generator Part] STOP SNIFFER: Command successful")) << out;
  EXPECT_FALSE(Has(out, "[IP Answering Part] STOP SNIFFER")) << out;

  const std::string file = ReadFile(trace);
  EXPECT_EQ(file.rfind("-- IP Generator Part Execution Results\r\n\r\nUTC Date\\Time\tResults\r\n", 0), 0u) << file;
  EXPECT_TRUE(Has(file, "\tWAIT: Instruction executed\r\n")) << file;
  EXPECT_TRUE(Has(file, "is stopped\r\n\r\n\r\n-- IP Answering Part Execution Results\r\n\r\nUTC Date\\Time\tResults\r\n"));
  const std::string tail = "\t-- The scenario for the IP Answering Part is stopped\r\n";
  EXPECT_EQ(file.substr(file.size() - tail.size()), tail);
  std::regex entry(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\.\d{3}\t[^\r\n]*\r\n)");
  EXPECT_EQ(std::distance(std::sregex_iterator(file.begin(), file.end(), entry), std::sregex_iterator()), 13);

  // The run began with SetAutomationState(1, 0) and ended by itself with (0, 0).
  EXPECT_EQ(SimCalls(4), (std::vector<std::string>{"0100000000000000", "0000000000000000"}));
  EXPECT_GE(SimCalls(5).size(), 2u);  // keep-alive worker and after the Wait
}

TEST_F(CliRunTest, JsonLinesAndLinkFailure) {
  uint16_t port = 0;
  // Every answering request loses its connection; a warning text that JSON must escape.
  StartSim("[rpc]\ndrop_opnum = 1\nresult.18 = 1|0|He said \"stop\" \\ caf\xe9\n", &port);
  Scenario sc;
  Add(sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  Add(sc.answering, Line(A_COMMENT, false));
  Add(sc.answering, Line(A_STOP_RECEIVER, false));
  Add(sc.answering, Line(A_STOP_SNIFFER, false));
  std::string out;
  EXPECT_EQ(Cli(Save(sc), {"--attach", "--json", "--port", std::to_string(port)}, &out), 1) << out;
  std::regex object(
      R"re(\{"type":"trace","scenario":"[^"]+","part":"(generator|answering)","line":(null|[1-9]\d*),"command":"[a-z0-9_]*","label":"[^"\\]*","time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z","code":\d+,"text":"(\\.|[^"\\])*","error":(true|false),"warning":(true|false)\})re");
  std::istringstream lines(out);
  int n = 0;
  int said = 0;  // the parts' summary lines, which go to stderr (merged here)
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("orchelon-cli: IP ", 0) == 0) ++said;
    if (line.rfind("{\"type\":\"trace\",", 0) != 0) continue;
    EXPECT_TRUE(std::regex_match(line, object)) << line;
    ++n;
  }
  EXPECT_EQ(n, 6) << out;
  EXPECT_EQ(said, 2) << out;
  // Lines counted from 1, as the summary lines and the JUnit report count them.
  // Each names its line's command key and label, for reports made from the stream alone.
  EXPECT_TRUE(Has(out, "\"part\":\"generator\",\"line\":1,\"command\":\"stop_all_connections\",\"label\":"
                       "\"STOP ALL CONNECTIONS\",\"time\":"))
      << out;
  EXPECT_TRUE(Has(out, ",\"code\":1,\"text\":\"STOP ALL CONNECTIONS: He said \\\"stop\\\" \\\\ caf\\u00e9\",\"error\":false,"
                       "\"warning\":true}"))
      << out;
  // The lost request fails its part visibly, with the data-link wording and the RPC status.
  EXPECT_TRUE(Has(out, "\"part\":\"answering\",\"line\":2,\"command\":\"stop_receiver\",\"label\":"
                       "\"STOP RECEIVER\",\"time\":"))
      << out;
  EXPECT_TRUE(Has(out, ",\"code\":2,\"text\":\"STOP RECEIVER: Data link failed with Packetron. (RPC error code is "))
      << out;
  EXPECT_FALSE(Has(out, "STOP SNIFFER")) << out;
}

TEST_F(CliRunTest, PacketronKilledDuringTheRun) {
  uint16_t port = 0;
  linktest::Child& sim = StartSim("", &port);
  Scenario sc;
  Add(sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  Add(sc.generator, WaitLine(WAIT_DURATION, true, 0, 0, 2));
  Add(sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  Add(sc.answering, Line(A_STOP_RECEIVER, false));
  Add(sc.answering, testing::LaunchLine("sleep 2", false));
  Add(sc.answering, Line(A_STOP_RECEIVER, false));
  std::string out;
  const int status = Cli(Save(sc), {"--attach", "--port", std::to_string(port)}, &out, [&](linktest::Child&) {
    ASSERT_TRUE(linktest::WaitFor([&] { return !SimCalls(0).empty() && !SimCalls(1).empty(); }));
    sim.Kill();
  });
  EXPECT_EQ(status, 1) << out;
  // The Wait completes, and its keep-alive finds Packetron gone.
  EXPECT_TRUE(Has(out, "[IP Generator Part] ERROR: WAIT: RPC connection with Packetron failed. Can't send a "
                       "command. Return code "))
      << out;
  // The request after the external application fails on the link: an error entry, not silence.
  EXPECT_TRUE(Has(out, "[IP Answering Part] ERROR: STOP RECEIVER: Data link failed with Packetron. (RPC error code is "))
      << out;
  EXPECT_TRUE(Has(out, "-- The scenario for the IP Answering Part is stopped")) << out;
}

TEST_F(CliRunTest, RefusedRuns) {
  struct Case {
    const char* config;
    const char* message;
    int status;  // 3 refused by Packetron, 4 no Packetron to run with
  } cases[] = {
      {"[rpc]\nversion = 607\n", "Your version of the Packetron software is not compatible", 3},
      {"[rpc]\nstates = 4\n", "Can't run the scenario. The Packetron application must be in the idle state before "
                              "running the scenario (no active incoming or outgoing connections).", 3},
      {"[rpc]\nstates = 7\n", "Can't run the scenario. The Packetron Offline Traffic Analysis is activated.", 3},
      {"[rpc]\nfault_opnum.4 = 1727\n", "Data link failed with Packetron.\n(RPC error code is 1727 at ", 4},
  };
  Scenario sc;
  Add(sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  const std::string path = Save(sc);
  for (const Case& c : cases) {
    uint16_t port = 0;
    linktest::Child& sim = StartSim(c.config, &port);
    std::string out;
    EXPECT_EQ(Cli(path, {"--attach", "--port", std::to_string(port)}, &out), c.status) << c.config << out;
    EXPECT_TRUE(Has(out, c.message)) << out;
    EXPECT_FALSE(Has(out, "STOP ALL CONNECTIONS")) << out;
    // Ended by SIGTERM, the simulator removes its presence pipe before the next one starts.
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 0);
  }
}

TEST_F(CliRunTest, WaitsForAStartingPacketronThenRuns) {
  uint16_t port = 0;
  StartSim("[rpc]\nstates = 3, 3, 3, 0\n", &port);
  Scenario sc;
  Add(sc.answering, Line(A_STOP_RECEIVER, false));
  std::string out;
  EXPECT_EQ(Cli(Save(sc), {"--attach", "--port", std::to_string(port)}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "STOP RECEIVER: Command successful")) << out;
  EXPECT_GE(SimCalls(3).size(), 4u);
}

TEST_F(CliRunTest, ScenarioTraceOptionsSaveBothParts) {
  uint16_t port = 0;
  StartSim("", &port);
  Scenario sc;
  sc.trace.bAutoSave = true;
  sc.trace.bOneFile = false;
  sc.trace.nSavePeriod = 1;
  sc.trace.szGeneratorTraceFile = (dir_ / "gen.txt").string();
  sc.trace.szAnsweringTraceFile = (dir_ / "ans.txt").string();
  Add(sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  Add(sc.generator, WaitLine(WAIT_DURATION, true, 0, 0, 2));
  Add(sc.answering, Line(A_STOP_RECEIVER, false));
  std::string out;
  EXPECT_EQ(Cli(Save(sc), {"--attach", "--port", std::to_string(port)}, &out), 0) << out;
  // The files hold the whole run: the command line ends with the process, so the lines
  // added after the last periodic save are saved at the end.
  const std::string gen = ReadFile(dir_ / "gen.txt");
  EXPECT_EQ(gen.rfind("-- IP Generator Part Execution Results\r\n", 0), 0u) << gen;
  EXPECT_TRUE(Has(gen, "\tWAIT: Instruction executed\r\n")) << gen;
  EXPECT_TRUE(Has(gen, "\t-- The scenario for the IP Generator Part is stopped\r\n\r\n\r\n")) << gen;
  const std::string ans = ReadFile(dir_ / "ans.txt");
  EXPECT_EQ(ans.rfind("-- IP Answering Part Execution Results\r\n", 0), 0u) << ans;
  EXPECT_TRUE(Has(ans, "\tSTOP RECEIVER: Command successful\r\n")) << ans;
}

TEST_F(CliRunTest, InterruptStopsTheRun) {
  uint16_t port = 0;
  StartSim("", &port);
  Scenario sc;
  Add(sc.generator, WaitLine(WAIT_DURATION, true, 0, 10, 0));
  std::string out;
  const int status = Cli(Save(sc), {"--attach", "--port", std::to_string(port)}, &out, [&](linktest::Child& cli) {
    ASSERT_TRUE(linktest::WaitFor([&] { return SimCalls(5).size() >= 1; }));
    cli.Signal(SIGINT);
  });
  EXPECT_EQ(status, 1) << out;
  EXPECT_TRUE(Has(out, "ERROR: WAIT: Wait aborted")) << out;
  EXPECT_EQ(SimCalls(4), (std::vector<std::string>{"0100000000000000", "0000000001000000"}));
}

// With nothing listening, and with a Packetron stopped before the run: the run says at once
// what it waits for, shows that it still waits, and waits as long as --wait says.
TEST_F(CliRunTest, SaysWhatItWaitsForAndHowLong) {
  Scenario sc;
  Add(sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  const std::string path = Save(sc);
  const std::string port = std::to_string(linktest::UnusedPort());
  std::string out;
  bool said_at_once = false;
  EXPECT_EQ(Cli(path, {"--attach", "--json", "--wait", "11", "--port", port}, &out,
                [&](linktest::Child&) {
                  said_at_once = linktest::WaitFor(
                      [&] { return Has(ReadFile(dir_ / "cli.out"), "(up to 11 s; Ctrl-C to stop)"); }, 3000);
                }),
            4)
      << out;
  EXPECT_TRUE(said_at_once) << out;
  EXPECT_TRUE(Has(out, "orchelon-cli: waiting for Packetron to answer on port " + port + " (up to 11 s; Ctrl-C to stop)\n"))
      << out;
  // Not a terminal: a plain line every 10 s; with --json an event object as well.
  EXPECT_TRUE(Has(out, "orchelon-cli: still waiting for Packetron on port " + port + ", ")) << out;
  EXPECT_TRUE(Has(out, "{\"type\":\"waiting\",\"scenario\":\"" + path + "\",\"port\":" + port + ",\"remaining_s\":11}\n"))
      << out;
  EXPECT_TRUE(Has(out, "Can't dialog with the local Packetron on port " + port + ". Return error code : 1722")) << out;

  uint16_t sim_port = 0;
  linktest::Child& sim = StartSim("", &sim_port);
  sim.Signal(SIGSTOP);
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(Cli(path, {"--attach", "--wait", "2", "--port", std::to_string(sim_port)}, &out), 4) << out;
  // A Packetron that accepts and never answers is waited for as long as asked, not for the
  // checks, then the whole wait again, then the stop's exchange (5 s and more).
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(4500)) << out;
  sim.Signal(SIGCONT);
  EXPECT_TRUE(Has(out, "orchelon-cli: waiting for Packetron to answer on port " + std::to_string(sim_port) +
                       " (up to 2 s; Ctrl-C to stop)\n"))
      << out;
  EXPECT_TRUE(Has(out, "Can't dialog with the local Packetron on port " + std::to_string(sim_port))) << out;
  EXPECT_EQ(Cli(path, {"--attach", "--wait", "x"}, &out), 2);
  EXPECT_TRUE(Has(out, "invalid wait 'x'")) << out;
}

// A Packetron that stops answering in the middle of a run (SIGSTOP) holds neither a first
// Ctrl-C, whose exchanges on the way out are short-bounded, nor a second, which ends the
// program at once.
TEST_F(CliRunTest, InterruptEndsPromptlyWhenPacketronStopsAnswering) {
  Scenario sc;
  Add(sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  Add(sc.generator, WaitLine(WAIT_DURATION, true, 0, 10, 0));
  Add(sc.answering, Line(A_STOP_RECEIVER, false));
  const std::string path = Save(sc);
  for (const int interrupts : {1, 2}) {
    uint16_t port = 0;
    linktest::Child& sim = StartSim("", &port);
    const std::string out_path = (dir_ / "stalled.out").string();
    linktest::Child cli({ORC_CLI_PATH, "run", path, "--attach", "--port", std::to_string(port)}, out_path);
    ASSERT_TRUE(linktest::WaitFor([&] { return Has(ReadFile(out_path), "STOP RECEIVER: Command successful"); }));
    sim.Signal(SIGSTOP);
    cli.Signal(SIGINT);
    if (interrupts == 2) {
      // The second once the first has been taken (signals of one kind do not queue up).
      EXPECT_TRUE(linktest::WaitFor([&] { return Has(ReadFile(out_path), "orchelon-cli: run stopped"); }));
      cli.Signal(SIGINT);
    }
    // Bounded, far below the reply time-out of a minute that held it before.
    const int status = cli.Wait(6000);
    sim.Signal(SIGCONT);
    const std::string out = ReadFile(out_path);
    EXPECT_EQ(status, interrupts == 1 ? 1 : 130) << out;
    if (interrupts == 1) {
      EXPECT_TRUE(Has(out, "orchelon-cli: run stopped")) << out;
    }
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 0);
  }
}

// Packetron stops answering in the middle of a run: once the reply has been awaited 2 s the
// run says so once, on the terminal and as a JSON record, with the limit still ahead.
TEST_F(CliRunTest, SaysOnceWhenAReplyDoesNotCome) {
  Scenario sc;
  Add(sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  uint16_t port = 0;
  StartSim("[rpc]\nfreeze_opnum = 0\n", &port);
  std::string out;
  Cli(Save(sc), {"--attach", "--json", "--port", std::to_string(port)}, &out, [&](linktest::Child& cli) {
    EXPECT_TRUE(linktest::WaitFor([&] { return Has(ReadFile(dir_ / "cli.out"), "reply_awaited"); }, 15000));
    linktest::WaitFor([] { return false; }, 1500);  // time for a second word, which must not come
    cli.Signal(SIGINT);
  });
  // Seconds as the watch found them: 2 and 58 unless the machine is very slow.
  const std::string said = "orchelon-cli: IP Generator Part: no reply from Packetron for ";
  EXPECT_TRUE(Has(out, said)) << out;
  EXPECT_EQ(out.find(said), out.rfind(said)) << out;
  EXPECT_TRUE(Has(out, " s to line 1 (STOP ALL CONNECTIONS); waiting at most ")) << out;
  EXPECT_TRUE(Has(out, "\"type\":\"reply_awaited\",\"scenario\":\"" + (dir_ / "run.scn").string() +
                       "\",\"part\":\"generator\",\"line\":1,\"waited_s\":"))
      << out;
  EXPECT_TRUE(Has(out, ",\"text\":\"IP Generator Part: no reply from Packetron for ")) << out;
}

TEST_F(CliRunTest, LaunchesPacketronFromItsInstallationPath) {
  const uint16_t port = linktest::UnusedPort();
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", port);
  PutUserSettings(std::string("\"OrchelonDebugLevel\"=dword:00000000\n\"RPCPORT\"=dword:") + hex +
                  "\n\"PACKETRONPATH\"=\"" + RegText(ORC_SIM_PATH) + "\"");
  Scenario sc;
  Add(sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  std::string out;
  EXPECT_EQ(Cli(Save(sc), {}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "STOP ALL CONNECTIONS: Command successful")) << out;
  // Close the launched simulator through its window, as Close "Packetron" does.
  link::RpcPacketronLink rpc;
  rpc.SetPort(port);
  rpc.SetNetworkAddress(link::kLocalAddress);
  link::PacketronSession session(rpc);
  ASSERT_TRUE(session.Register(0));
  EXPECT_TRUE(link::ClosePacketron(session.Window()));
  EXPECT_TRUE(linktest::WaitFor(
      [&] { return !std::filesystem::exists(dir_ / "run" / "pipe.Packetronnamedpipe"); }));
}

// The JUnit report read back by an independent XML parser (Python's).
std::string JunitSummary(const std::filesystem::path& report, const std::filesystem::path& out) {
  const std::string cmd = std::string("/usr/bin/python3 '") + ORC_JUNIT_SUMMARY + "' '" + report.string() + "' > '" +
                          out.string() + "' 2>&1";
  const int rc = std::system(cmd.c_str());
  const std::string text = ReadFile(out);
  EXPECT_EQ(rc, 0) << text;
  return text;
}

TEST_F(CliRunTest, JunitReportOfARunWithAWarningAndAFailure) {
  uint16_t port = 0;
  // Trace texts with markup, a character XML cannot carry and a Latin-1 letter.
  StartSim("[rpc]\nresult.18 = 1|0|Still <closing> & \"busy\" ]]> \x01 caf\xe9\nresult.42 = 2|0|No receiver\n", &port);
  const Scenario sc = testing::WarningFailureRepeatScenario();
  const auto report = dir_ / "report.xml";
  std::string out;
  EXPECT_EQ(Cli(Save(sc), {"--attach", "--port", std::to_string(port), "--junit", report.string()}, &out), 1) << out;
  EXPECT_EQ(JunitSummary(report, dir_ / "summary.txt"),
            "suite|run: IP Generator Part|6|0\n"
            "case|line 1: REPEAT|run.generator||(Repeat - 01/02) REPEAT: Instruction executed\n"
            "case|line 2: STOP ALL CONNECTIONS|run.generator||WARNING: (Repeat - 01/02) STOP ALL CONNECTIONS: Still "
            "<closing> & \"busy\" ]]>  caf\xc3\xa9\n"
            "case|line 3: END REPEAT|run.generator||(Repeat - 01/02) END REPEAT: Instruction executed\n"
            "case|line 2: STOP ALL CONNECTIONS [2]|run.generator||WARNING: (Repeat - 02/02) STOP ALL CONNECTIONS: "
            "Still <closing> & \"busy\" ]]>  caf\xc3\xa9\n"
            "case|line 3: END REPEAT [2]|run.generator||END REPEAT: Instruction executed\n"
            "case|line 4: STOP SNIFFER|run.generator||STOP SNIFFER: Command successful\n"
            "notice|-- Starting scenario execution\n"
            "notice|-- The scenario for the IP Generator Part is stopped\n"
            "suite|run: IP Answering Part|2|1\n"
            "case|line 1: START RECEIVER|run.answering||START RECEIVER: Command successful\n"
            "case|line 2: STOP RECEIVER|run.answering|STOP RECEIVER: No receiver|ERROR: STOP RECEIVER: No receiver\n"
            "notice|-- Starting scenario execution\n"
            "notice|-- The scenario for the IP Answering Part is stopped\n");
}

TEST_F(CliRunTest, JunitReportOfAStoppedOrRefusedRun) {
  uint16_t port = 0;
  linktest::Child& sim = StartSim("", &port);
  Scenario sc;
  Add(sc.generator, WaitLine(WAIT_DURATION, true, 0, 10, 0));
  const std::string path = Save(sc);
  const auto report = dir_ / "stopped.xml";
  std::string out;
  const int status = Cli(path, {"--attach", "--port", std::to_string(port), "--junit", report.string()}, &out,
                         [&](linktest::Child& cli) {
                           ASSERT_TRUE(linktest::WaitFor([&] { return SimCalls(5).size() >= 1; }));
                           cli.Signal(SIGINT);
                         });
  EXPECT_EQ(status, 1) << out;
  const std::string stopped = JunitSummary(report, dir_ / "stopped.txt");
  EXPECT_TRUE(Has(stopped, "case|line 1: WAIT|run.generator|WAIT: Wait aborted|ERROR: WAIT: Wait aborted\n")) << stopped;
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(), 0);

  // A refused run still leaves a failing report, never a green one.
  StartSim("[rpc]\nversion = 607\n", &port);
  const auto refused = dir_ / "refused.xml";
  EXPECT_EQ(Cli(path, {"--attach", "--port", std::to_string(port), "--junit", refused.string()}, &out), 3) << out;
  const std::string text = JunitSummary(refused, dir_ / "refused.txt");
  EXPECT_TRUE(Has(text, "suite|run: run|1|1\ncase|run|run.run|Error: impossible to run the scenario. Your version of the Packetron "
                        "software is not compatible"))
      << text;
}

// Every way out a process sees leaves a complete trace file and a valid, failing JUnit
// report: a first SIGINT, SIGTERM or SIGHUP stops the run (in a Wait or in a loop that never
// waits), a second SIGINT ends the program at once. While the run lasts the trace is on
// disk already, in the partial files beside the target.
TEST_F(CliRunTest, SignalsLeaveTheTraceAndTheReport) {
  struct Case {
    const char* name;
    bool in_wait;
    std::vector<int> signals;
    int status;
  } cases[] = {
      {"INT in a Wait", true, {SIGINT}, 1},
      {"INT in a tight loop", false, {SIGINT}, 1},
      // An external application holds the answering part after the first: the second comes
      // while the program still waits for it.
      {"INT twice", false, {SIGINT, SIGINT}, 130},
      {"TERM", false, {SIGTERM}, 1},
      {"HUP", false, {SIGHUP}, 1},
  };
  uint16_t port = 0;
  StartSim("", &port);
  Scenario loop;
  Add(loop.generator, RepeatLine(1000000, true));
  Add(loop.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  Add(loop.generator, Line(G_END_REPEAT, true));
  Add(loop.answering, Line(A_STOP_RECEIVER, false));
  Add(loop.answering, WaitLine(WAIT_DURATION, false, 0, 10, 0));
  Scenario wait;
  Add(wait.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  Add(wait.generator, WaitLine(WAIT_DURATION, true, 0, 10, 0));
  Add(wait.answering, Line(A_STOP_RECEIVER, false));
  std::filesystem::rename(Save(loop), dir_ / "loop.scn");
  loop.answering.Clear();
  Add(loop.answering, Line(A_STOP_RECEIVER, false));
  Add(loop.answering, testing::LaunchLine("sleep 4", false));
  std::filesystem::rename(Save(loop), dir_ / "launch.scn");
  const std::string wait_path = Save(wait);
  const std::regex entry(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\.\d{3}\t[^\r\n]*)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto trace = dir_ / "signal.txt";
    const auto report = dir_ / "signal.xml";
    std::filesystem::remove(trace);
    std::filesystem::remove(report);
    const std::string out_path = (dir_ / "signal.out").string();
    const std::string scenario =
        c.in_wait ? wait_path : (dir_ / (c.signals.size() == 2 ? "launch.scn" : "loop.scn")).string();
    linktest::Child cli({ORC_CLI_PATH, "run", scenario, "--attach",
                         "--port", std::to_string(port), "--trace", trace.string(), "--junit", report.string(),
                         "--json"},
                        out_path);
    // The entries reach the disk while the run lasts.
    const std::string partial = trace.string() + ".partial";
    ASSERT_TRUE(linktest::WaitFor([&] {
      const std::string p = ReadFile(partial);
      return (c.in_wait ? Has(p, "STOP ALL CONNECTIONS") && SimCalls(5).size() >= 1
                        : Has(p, "(Repeat - 20/1000000) STOP ALL CONNECTIONS")) &&
             Has(ReadFile(trace.string() + ".answering.partial"), "\tSTOP RECEIVER: Command successful\r\n");
    }));
    const auto begun = std::chrono::steady_clock::now();
    for (size_t i = 0; i < c.signals.size(); ++i) {
      // The second once the first was taken (signals of one kind do not queue up).
      if (i > 0) {
        ASSERT_TRUE(linktest::WaitFor([&] { return Has(ReadFile(out_path), "orchelon-cli: run stopped"); }));
      }
      cli.Signal(c.signals[i]);
    }
    const int status = cli.Wait(20000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
    const std::string out = ReadFile(out_path);
    ASSERT_EQ(status, c.status) << out;
    EXPECT_LT(took.count(), 8000) << out;  // far above the 2 s it takes: only a hang fails
    // The stream ends on its run_ended record, with the status, however the program left.
    EXPECT_TRUE(Has(out, "{\"type\":\"run_ended\",\"scenario\":\"" + scenario + "\",\"status\":" +
                         std::to_string(c.status) + ","))
        << out;
    if (c.signals.size() == 1) {
      EXPECT_TRUE(Has(out, "orchelon-cli: run stopped")) << out;
      // Stopped, whatever the line it was on: the aborted Wait is an error entry, not a failure
      // of the part. The answering part of the Wait scenario had ended before.
      EXPECT_TRUE(Has(out, "IP Generator Part: stopped, ")) << out;
      EXPECT_TRUE(Has(out, c.in_wait ? "IP Answering Part: finished, " : "IP Answering Part: stopped, ")) << out;
    }

    // The whole trace under its own name, both parts, every line an entry.
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_FALSE(std::filesystem::exists(trace.string() + ".answering.partial"));
    const std::string file = ReadFile(trace);
    const std::string gen_head = "-- IP Generator Part Execution Results\r\n\r\nUTC Date\\Time\tResults\r\n";
    const std::string ans_head = "\r\n\r\n-- IP Answering Part Execution Results\r\n\r\nUTC Date\\Time\tResults\r\n";
    ASSERT_EQ(file.rfind(gen_head, 0), 0u) << file.substr(0, 200);
    const size_t ans = file.find(ans_head);
    ASSERT_NE(ans, std::string::npos);
    size_t entries = 0;
    for (const auto& [from, to] : {std::pair{gen_head.size(), ans}, std::pair{ans + ans_head.size(), file.size()}}) {
      std::istringstream lines(file.substr(from, to - from));
      for (std::string line; std::getline(lines, line);) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        ASSERT_TRUE(std::regex_match(line, entry)) << line;
        ++entries;
      }
    }
    EXPECT_GE(entries, c.in_wait ? 4u : 20u);
    EXPECT_TRUE(Has(file, "\tSTOP RECEIVER: Command successful\r\n"));

    // The report reads back with both parsers (its counts agree with its cases), and is not
    // green.
    JunitSummary(report, dir_ / "signal.summary");
    const std::string cmd = std::string("/usr/bin/python3 '") + ORC_JUNIT_TOTALS + "' '" + report.string() + "' > '" +
                            (dir_ / "signal.totals").string() + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadFile(dir_ / "signal.totals");
    int tests = 0, failures = 0;
    std::istringstream(ReadFile(dir_ / "signal.totals")) >> tests >> failures;
    EXPECT_GE(tests, c.in_wait ? 2 : 20);
    EXPECT_GE(failures, 1);
  }
}

// A run whose Packetron never answered is never green, however short the wait: the give-up
// used to race the outcome of the Run command, and about one run in four exited 0 with an
// empty, passing report.
TEST_F(CliRunTest, AnUnreachablePacketronIsNeverGreen) {
  Scenario sc;
  Add(sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  const std::string path = Save(sc);
  const auto report = dir_ / "unreachable.xml";
  for (int i = 0; i < 24; ++i) {
    std::filesystem::remove(report);
    std::string out;
    const std::string port = std::to_string(linktest::UnusedPort());
    ASSERT_EQ(Cli(path, {"--attach", "--wait", "0", "--port", port, "--junit", report.string()}, &out), 4)
        << "run " << i << "\n" << out;
    const std::string text = JunitSummary(report, dir_ / "unreachable.txt");
    ASSERT_TRUE(Has(text, "suite|run: run|1|1\n")) << "run " << i << "\n" << text;
  }
}

TEST_F(CliRunTest, UsageAndFileErrors) {
  std::string out;
  EXPECT_EQ(Cli("", {}, &out), 2);
  EXPECT_EQ(Cli((dir_ / "missing.scn").string(), {"--attach"}, &out), 2);
  EXPECT_EQ(Cli((dir_ / "missing.scn").string(), {"--port", "70000"}, &out), 2);
  EXPECT_TRUE(Has(out, "invalid port")) << out;
  // A report that could not be written is found before the run, not after it: nothing
  // listens on the port, and the run would wait for minutes.
  Scenario sc;
  Add(sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  const std::string missing = (dir_ / "missing" / "report.xml").string();
  EXPECT_EQ(Cli(Save(sc), {"--attach", "--port", std::to_string(linktest::UnusedPort()), "--junit", missing}, &out), 2);
  EXPECT_EQ(out, "orchelon-cli: cannot write the JUnit report " + missing + ": No such file or directory\n");
}

}  // namespace
}  // namespace orc::execution
