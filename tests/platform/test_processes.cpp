#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/processes.h"

namespace orc::platform {
namespace {

// Kernel threads are no programs: a list limited in size must not spend its entries on them,
// or the newest processes (highest ids) fall off its end.
TEST(ListProcesses, HoldsThisProcessAndNoKernelThread) {
  std::vector<ProcessEntry> all;
  int err = 0;
  ASSERT_TRUE(ListProcesses(100000, all, &err)) << err;
  auto has = [&](int32_t pid) {
    return std::any_of(all.begin(), all.end(), [&](const ProcessEntry& e) { return e.nProcessId == pid; });
  };
  EXPECT_TRUE(has(static_cast<int32_t>(::getpid())));

  // kthreadd is pid 2 wherever the kernel's threads are visible.
  std::ifstream comm("/proc/2/comm");
  std::string name;
  if (comm && std::getline(comm, name) && name == "kthreadd") {
    EXPECT_FALSE(has(2));
  }
}

}  // namespace
}  // namespace orc::platform
