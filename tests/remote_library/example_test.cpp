// The C example runs against the simulator and leaves the expected requests behind.
#include "tests/remote_library/pk_harness.h"

namespace pktest {
namespace {

class ExampleTest : public PacketronTest {};

TEST_F(ExampleTest, ExampleRunsItsSequence) {
  StartSim();
  pid_t pid = Spawn({PACKETRON_EXAMPLE});
  int status = Reap(pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::vector<int32_t> codes;
  for (const auto& r : Requests()) codes.push_back(r.code);
  EXPECT_EQ(codes, (std::vector<int32_t>{2, 7, 5, 9, 1, 2}));
}

}  // namespace
}  // namespace pktest
