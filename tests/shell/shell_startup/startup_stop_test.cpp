// "-STOP" with real processes. It ends every Packetron and tool process it can see, so each
// case runs in a process namespace of its own (unshare), where it sees only its own.
#include <algorithm>

#include "platform/named_marker.h"
#include "shell/startup.h"
#include "tests/link/link_test_support.h"

using namespace orc;
using linktest::Child;
using linktest::WaitFor;

namespace {

// Runs the current test again as the first process of a private process namespace; true
// when this is that run. Outside, the test is done once the inner run has reported.
bool RunIsolated() {
  if (getpid() == 1) return true;
  if (Child({"/usr/bin/unshare", "-Ufp", "--mount-proc", "--map-root-user", "/bin/true"}).Wait() != 0) {
    ADD_FAILURE() << "no private process namespace (unshare): \"-STOP\" would end other processes";
    return false;
  }
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  std::string self(4096, '\0');
  self.resize(static_cast<size_t>(std::max<ssize_t>(0, readlink("/proc/self/exe", self.data(), self.size()))));
  Child inner({"/usr/bin/unshare", "-Ufp", "--mount-proc", "--map-root-user", self, filter});
  EXPECT_EQ(inner.Wait(60000), 0) << "the isolated run failed (its output is above)";
  return false;
}

class StopTest : public linktest::LinkEnvTest {};

TEST_F(StopTest, NothingRunningOnlyTraces) {
  if (!RunIsolated()) return;
  Child stop({ORC_ORCHELON_PATH, "-STOP"});
  EXPECT_EQ(stop.Wait(), 0);
  const std::string trace = DebugText();
  for (const char* line : {"Is other instance already launch ?", "Stop without running instance of Packetron",
                           "Process Packetron not found",
                           "Stop without running instance of Automation for Packetron"}) {
    EXPECT_NE(trace.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(trace.find("killed"), std::string::npos);
}

TEST_F(StopTest, EndsPacketronAndTheOtherInstance) {
  if (!RunIsolated()) return;
  Child& sim = StartSim("");
  Child tool({ORC_ORCHELON_PATH});
  ASSERT_TRUE(WaitFor([] { return platform::NamedMarker::Exists(shell::kInstanceName); }));
  Child stop({ORC_ORCHELON_PATH, "-stop"});
  EXPECT_EQ(stop.Wait(), 0);
  EXPECT_EQ(sim.Wait(), 128 + SIGKILL);
  EXPECT_EQ(tool.Wait(), 128 + SIGKILL);
  const std::string trace = DebugText();
  EXPECT_NE(trace.find("Process Packetron killed"), std::string::npos);
  EXPECT_NE(trace.find("Process Automation for Packetron killed"), std::string::npos);
  EXPECT_EQ(trace.find("Stop without running instance"), std::string::npos);
  // Both named objects went with their holders.
  EXPECT_TRUE(WaitFor([] { return !platform::NamedMarker::Exists(shell::kInstanceName); }));
  EXPECT_FALSE(platform::NamedMarker::Exists(shell::kPacketronInstanceName));
}

}  // namespace
