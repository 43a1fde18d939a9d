// The library shows exactly its 15 functions in its dynamic symbol table. The names come from
// pk_export_names.txt, which also serves the 32-bit check that runs nothing of the library.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

TEST(PacketronSymbols, ExactlyTheFifteenExports) {
  std::set<std::string> expected;
  std::ifstream list(PK_EXPORT_NAMES);
  ASSERT_TRUE(list) << PK_EXPORT_NAMES;
  for (std::string name; std::getline(list, name);) {
    if (!name.empty() && name[0] != '#') expected.insert("T " + name);
  }
  ASSERT_EQ(expected.size(), 15u);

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
  EXPECT_EQ(found, expected);
}
