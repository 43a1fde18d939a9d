// The tool's start-up as a real process: single instance, refusals, "OrchelonPath" and the
// window-handle exchanges with a running Packetron.
#include <sstream>

#include "platform/named_marker.h"
#include "scenario/scenario_file.h"
#include "shell/startup.h"
#include "tests/key_feed.h"
#include "tests/link/link_test_support.h"

using namespace orc;
using linktest::Child;
using linktest::ReadFile;
using linktest::WaitFor;

namespace {

class InstanceTest : public linktest::LinkEnvTest {
 protected:
  std::string Output(const std::string& name) const { return (dir_ / (name + ".out")).string(); }
  // Runs orchelon with `args` to its end; returns its exit status.
  int RunToEnd(const std::vector<std::string>& args, const std::string& name) {
    std::vector<std::string> argv{ORC_ORCHELON_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    Child c(argv, Output(name));
    return c.Wait();
  }
  static bool InstanceHeld() { return platform::NamedMarker::Exists(shell::kInstanceName); }
  // packetron-sim with `config`, and the settings that lead the tool to it.
  void StartSimForTheTool(const std::string& config) {
    uint16_t port = 0;
    StartSim(config, &port);
    char dword[16];
    std::snprintf(dword, sizeof dword, "%08x", port);
    PutUserSettings("\"RPCPORT\"=dword:" + std::string(dword) + "\n\"PACKETRONPATH\"=\"" +
                    RegText(ORC_SIM_PATH) + "\"");
  }
  // The requests of the simulator's calls of procedure `opnum`, in order.
  std::vector<std::string> SimCalls(int opnum) const {
    std::vector<std::string> requests;
    std::istringstream in(ReadFile(SimLogPath()));
    const std::string code = "\"channel\":\"rpc\",\"code\":" + std::to_string(opnum) + ",";
    for (std::string line; std::getline(in, line);) {
      if (line.find(code) == std::string::npos) continue;
      const size_t at = line.find("\"request\":\"") + 11;
      requests.push_back(line.substr(at, line.find('"', at) - at));
    }
    return requests;
  }
};

TEST_F(InstanceTest, SecondStartIsRefusedAndACrashedFirstDoesNotBlock) {
  PutUserSettings("\"UseLocalTime\"=dword:00000001");
  Child first({ORC_ORCHELON_PATH}, Output("first"));
  ASSERT_TRUE(WaitFor([] { return InstanceHeld(); }));

  {
    // A user who started it from a desktop menu has no terminal: the refusal is also an
    // error box, which holds the program until its OK (Enter, through the keyboard feed).
    test::KeyFeed keys;
    ASSERT_TRUE(keys.Ok());
    setenv("QT_QPA_GENERIC_PLUGINS", keys.Plugins().c_str(), 1);
    Child second({ORC_ORCHELON_PATH}, Output("second"));
    unsetenv("QT_QPA_GENERIC_PLUGINS");
    ASSERT_TRUE(WaitFor([&] { return ReadFile(Output("second")).find(shell::kMsgOneInstance) != std::string::npos; }));
    EXPECT_EQ(second.Wait(1000), -1) << "ended without waiting for its box";
    keys.Press(KEY_ENTER);
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_EQ(ReadFile(Output("second")), std::string(shell::kMsgOneInstance) + "\n");
  }
  // Started from the command line it is silent: the message goes to the debug trace only.
  EXPECT_EQ(RunToEnd({"-START:/tmp/a.scn"}, "silent"), 1);
  EXPECT_EQ(ReadFile(Output("silent")), "");
  EXPECT_NE(DebugText().find(shell::kMsgOneInstance), std::string::npos);

  // The tool's path went to the settings key, which exists (the first instance writes it
  // after taking the instance, so it may come a moment later).
  EXPECT_TRUE(WaitFor([&] {
    return ReadFile(dir_ / "reg" / "HKEY_CURRENT_USER.reg")
               .find("\"OrchelonPath\"=\"" + RegText(ORC_ORCHELON_PATH) + "\"") != std::string::npos;
  }));

  first.Signal(SIGKILL);
  EXPECT_EQ(first.Wait(), 128 + SIGKILL);
  Child next({ORC_ORCHELON_PATH, "/tmp/scenario one.scn"}, Output("next"));
  ASSERT_TRUE(WaitFor([] { return InstanceHeld(); }));
  next.Signal(SIGTERM);
  EXPECT_EQ(next.Wait(), 0);
  EXPECT_FALSE(InstanceHeld());
  EXPECT_EQ(ReadFile(Output("next")), "");
}

// "-START:" on the real program: it opens the scenario, runs it in exec mode to its end and
// says nothing, not even for the failing line; the window then stays up until told to end.
TEST_F(InstanceTest, CommandLineStartRunsTheScenarioSilently) {
  StartSimForTheTool("[rpc]\nresult.42 = 2|0|No receiver\n");
  scenario::Scenario sc;
  for (int i = 0; i < 3; ++i) {
    sc.generator.Insert(sc.generator.LineCount(), scenario::MakeLine(scenario::G_STOP_ALL_CONNECTIONS, true), nullptr);
  }
  sc.answering.Insert(0, scenario::MakeLine(scenario::A_STOP_RECEIVER, false), nullptr);
  const std::string path = (dir_ / "started run.scn").string();
  ASSERT_EQ(scenario::SaveScenarioFile(path, sc).status, scenario::FileStatus::Ok);

  Child tool({ORC_ORCHELON_PATH, "-START:" + path}, Output("tool"));
  // Started, then ended by itself once both parts were done.
  const std::vector<std::string> run{"0100000000000000", "0000000000000000"};
  ASSERT_TRUE(WaitFor([&] { return SimCalls(4) == run; }, 20000)) << ReadFile(SimLogPath());
  EXPECT_TRUE(InstanceHeld());
  tool.Signal(SIGTERM);
  EXPECT_EQ(tool.Wait(), 0);
  EXPECT_EQ(ReadFile(Output("tool")), "");
}

TEST_F(InstanceTest, ShortParameterEndsWithItsMessage) {
  EXPECT_EQ(RunToEnd({"abcd"}, "short"), 1);
  EXPECT_EQ(ReadFile(Output("short")), "Parameter [abcd] is invalid (size < 5 bytes)\n");
  EXPECT_FALSE(InstanceHeld());
}

TEST_F(InstanceTest, ExchangesWindowHandlesWithARunningPacketron) {
  StartSimForTheTool("[rpc]\nwindow = 555\n");
  Child tool({ORC_ORCHELON_PATH}, Output("tool"));
  const std::string registered = "\"code\":6,\"size\":8,\"request\":\"0000000001000000\"";
  ASSERT_TRUE(WaitFor([&] { return ReadFile(SimLogPath()).find(registered) != std::string::npos; }));
  tool.Signal(SIGTERM);
  EXPECT_EQ(tool.Wait(), 0);
  // At exit: the unregister exchange.
  EXPECT_NE(ReadFile(SimLogPath()).find("\"code\":6,\"size\":8,\"request\":\"0000000000000000\""),
            std::string::npos);
}

}  // namespace
