/*
 * Checks the settings functions against hive files written by hand into the private registry root.
 * The tests put a hive text in place, call a function and compare its result, and mostly the
 * file's text too, so that an unwanted write shows up as a difference. Values are added to a key
 * that exists, while a missing key stays missing.
 */
#include <regex>
#include <vector>

#include "diag_fixture.h"
#include "diag/settings.h"

using namespace orc;
namespace fs = std::filesystem;

namespace {

// Reading changes nothing: no trace file, no mask, no value created, whatever the key holds.
TEST_F(SettingsTest, ReadingOnlyReads) {
  const fs::path trace = dir_ / "trace.txt";
  const std::string hive = kRegHeader + kRegUserKey + "\"OrchelonDebugFileName\"=\"" + trace.string() +
                           "\"\n\"RPCPORT\"=dword:00000074\n";
  Put(UserHive(), hive);
  const settings::Settings s = settings::ReadSettings();
  EXPECT_TRUE(s.bKeyFound);
  EXPECT_FALSE(s.bLevelFound);
  EXPECT_EQ(s.nDebugLevel, 0u) << "a key without a level reads as level 0";
  EXPECT_EQ(s.szDebugFileName, trace.string());
  // dword values are hexadecimal: 0x74 is 7 * 16 + 4 = 116.
  EXPECT_EQ(s.nRpcPort, 116);
  // Still the default mask that SetUp put in place.
  EXPECT_EQ(diag::TraceMask(), 0x101u);
  EXPECT_FALSE(diag::TraceFileOpen());
  EXPECT_FALSE(fs::exists(trace));
  EXPECT_EQ(Read(UserHive()), hive);
  EXPECT_EQ(DebugText(), "");

  EXPECT_TRUE(settings::CreateDebugLevel());
  // The new value goes behind the existing ones and holds 0, which is what the missing level was
  // read as, so creating it does not change the level in effect.
  EXPECT_EQ(Read(UserHive()), hive + "\"OrchelonDebugLevel\"=dword:00000000\n");
  const settings::Settings again = settings::ReadSettings();
  EXPECT_TRUE(again.bLevelFound);
  // Now the hive has its header but not the key.
  Put(UserHive(), kRegHeader);
  EXPECT_FALSE(settings::CreateDebugLevel()) << "the key is never created";
  EXPECT_EQ(Read(UserHive()), kRegHeader);
}

// Value names match in any case, and an empty string counts as no value, so the search moves on to
// the machine key. Of two spellings in one key the later one wins: "/a" followed by "/b" gives
// "/b".
TEST_F(SettingsTest, PacketronPathFromUserKeyElseMachineKey) {
  struct Case {
    const char* what;
    std::string user;
    std::string machine;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"user key wins", kRegUserKey + "\"PACKETRONPATH\"=\"/u/PACKETRON.exe\"\n",
       kRegMachineKey + "\"PACKETRONPATH\"=\"/m/PACKETRON.exe\"\n", "/u/PACKETRON.exe"},
      {"empty user value", kRegUserKey + "\"packetronpath\"=\"\"\n", kRegMachineKey + "\"PacketronPath\"=\"/m/PACKETRON.exe\"\n",
       "/m/PACKETRON.exe"},
      {"no user key", "", kRegMachineKey + "\"PACKETRONPATH\"=\"/m/PACKETRON.exe\"\n", "/m/PACKETRON.exe"},
      {"last spelling wins", kRegUserKey + "\"PACKETRONPATH\"=\"/a\"\n\"packetronPATH\"=\"/b\"\n", "", "/b"},
      {"nowhere", kRegUserKey, kRegMachineKey, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both hives are replaced for each case, so a path left by the case before cannot answer for
    // this one.
    Put(UserHive(), kRegHeader + c.user);
    Put(MachineHive(), kRegHeader + c.machine);
    EXPECT_EQ(settings::ReadPacketronPath(), c.expected);
  }
}

TEST_F(SettingsTest, OrchelonPathAndMachineTimeReference) {
  Put(UserHive(), kRegHeader + kRegUserKey + "\"RPCPORT\"=dword:00000074\n");
  EXPECT_TRUE(settings::WriteOrchelonPath("/opt/orchelon/orchelon"));
  EXPECT_EQ(Read(UserHive()),
            kRegHeader + kRegUserKey + "\"RPCPORT\"=dword:00000074\n\"OrchelonPath\"=\"/opt/orchelon/orchelon\"\n");

  // nullopt tells an absent value from a stored false.
  EXPECT_EQ(settings::ReadMachineUseLocalTime(), std::nullopt);
  EXPECT_EQ(settings::WriteMachineUseLocalTime(false), std::nullopt) << "the key is never created";
  EXPECT_FALSE(fs::exists(MachineHive()));

  Put(MachineHive(), kRegHeader + kRegMachineKey + "\"PACKETRONPATH\"=\"/m\"\n");
  const auto written = settings::WriteMachineUseLocalTime(false);
  ASSERT_TRUE(written.has_value());
  EXPECT_TRUE(written->Ok()) << written->Text();
  // An empty optional does not equal false, so this passes only if the value was really written
  // and read.
  EXPECT_EQ(settings::ReadMachineUseLocalTime(), false);
  ASSERT_TRUE(settings::WriteMachineUseLocalTime(true)->Ok());
  EXPECT_EQ(settings::ReadMachineUseLocalTime(), true);
  // Two writes leave one UseLocalTime line: the second replaced the value of the first, and
  // PACKETRONPATH was kept.
  EXPECT_EQ(Read(MachineHive()), kRegHeader + kRegMachineKey + "\"PACKETRONPATH\"=\"/m\"\n\"UseLocalTime\"=dword:00000001\n");
}

}  // namespace
