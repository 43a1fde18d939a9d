// The README's line that builds the C example with pkg-config, run as written against the
// build tree's .pc, and the program it makes run against the simulator.
#include "tests/remote_library/pk_harness.h"

namespace pktest {
namespace {

class PkgConfigTest : public PacketronTest {};

TEST_F(PkgConfigTest, ReadmeLineBuildsTheExample) {
  std::string line;
  for (const std::string& l : Lines(ReadFile(std::string(PK_SOURCE_DIR) + "/README.md"))) {
    if (l.find("cc examples/packetron_example.c") != std::string::npos) line = l;
  }
  ASSERT_FALSE(line.empty()) << "the README shows no line building the example";
  // Where the README's reader stands: the sources' top folder (only the examples are needed).
  const std::string top = dir_ + "/top";
  ASSERT_EQ(::mkdir(top.c_str(), 0700), 0);
  ASSERT_EQ(::symlink((std::string(PK_SOURCE_DIR) + "/examples").c_str(), (top + "/examples").c_str()), 0);
  const std::string script = "cd '" + top + "' && export PKG_CONFIG_PATH='" + PK_PKGCONFIG_DIR + "' &&" + line +
                             " 2>'" + dir_ + "/cc.err'";
  int status = Reap(Spawn({"/bin/sh", "-c", script}));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << line << "\n" << ReadFile(dir_ + "/cc.err");

  StartSim();
  ExpectExampleSequence(top + "/a.out");
}

}  // namespace
}  // namespace pktest
