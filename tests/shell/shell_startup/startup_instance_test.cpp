// The tool's start-up as a real process: single instance, refusals, "OrchelonPath" and the
// window-handle exchanges with a running Packetron.
#include "platform/named_marker.h"
#include "shell/startup.h"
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
};

TEST_F(InstanceTest, SecondStartIsRefusedAndACrashedFirstDoesNotBlock) {
  PutUserSettings("\"UseLocalTime\"=dword:00000001");
  Child first({ORC_ORCHELON_PATH}, Output("first"));
  ASSERT_TRUE(WaitFor([] { return InstanceHeld(); }));

  EXPECT_EQ(RunToEnd({}, "second"), 1);
  EXPECT_EQ(ReadFile(Output("second")), std::string(shell::kMsgOneInstance) + "\n");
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

TEST_F(InstanceTest, ShortParameterEndsWithItsMessage) {
  EXPECT_EQ(RunToEnd({"abcd"}, "short"), 1);
  EXPECT_EQ(ReadFile(Output("short")), "Parameter [abcd] is invalid (size < 5 bytes)\n");
  EXPECT_FALSE(InstanceHeld());
}

TEST_F(InstanceTest, ExchangesWindowHandlesWithARunningPacketron) {
  uint16_t port = 0;
  StartSim("[rpc]\nwindow = 555\n", &port);
  char dword[16];
  std::snprintf(dword, sizeof dword, "%08x", port);
  PutUserSettings("\"RPCPORT\"=dword:" + std::string(dword) + "\n\"PACKETRONPATH\"=\"" +
                  RegText(ORC_SIM_PATH) + "\"");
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
