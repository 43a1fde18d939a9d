// The library shows exactly its 15 functions in its dynamic symbol table.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

TEST(PacketronSymbols, ExactlyTheFifteenExports) {
  std::string cmd = std::string("nm -D --defined-only '") + PACKETRON_LIB + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::set<std::string> found;
  char line[512];
  while (std::fgets(line, sizeof(line), p) != nullptr) {
    char kind = 0;
    char name[400] = {};
    if (std::sscanf(line, "%*s %c %399s", &kind, name) == 2) found.insert(std::string(1, kind) + " " + name);
  }
  ASSERT_EQ(::pclose(p), 0);
  std::set<std::string> expected;
  for (const char* n : {"SetState", "GetState", "StartConnection", "StopConnection", "SetConnectionState",
                        "SetParameter", "GetParameter", "SetCaptureParameter", "StartCapture",
                        "StopCapture", "SetStatisticParameter", "StartStatistic", "StopStatistic",
                        "LoadContext", "SaveContext"}) {
    expected.insert(std::string("T ") + n);
  }
  EXPECT_EQ(found, expected);
}
