// Start-up's reading of the settings: reading, then the trace part applied.
#include <regex>
#include <vector>

#include "diag_fixture.h"
#include "shell/startup.h"

using namespace orc;
namespace fs = std::filesystem;

namespace {

// Without the settings key every default stays, category-1 lines reach the debugger output
// with the time prefix, and nothing is created or written anywhere.
TEST_F(SettingsTest, NoSettingsKey) {
  for (const bool bHiveFile : {false, true}) {
    SCOPED_TRACE(bHiveFile ? "hive holds other keys" : "no hive file");
    const std::string other = kRegHeader + "[HKEY_CURRENT_USER\\SOFTWARE\\Quillon\\Packetron]\n\"RPCPORT\"=dword:00000074\n";
    if (bHiveFile) Put(UserHive(), other);
    const settings::Settings s = shell::LoadSettings();
    EXPECT_FALSE(s.bKeyFound);
    EXPECT_EQ(s.nDebugLevel, 0x101u);
    EXPECT_TRUE(s.bUseLocalTime);
    EXPECT_EQ(s.nRpcPort, 1001);
    EXPECT_EQ(diag::TraceMask(), 0x101u);
    EXPECT_FALSE(diag::TraceFileOpen());
    diag::Trace(diag::TRACE_MAJOR, "no key");
    diag::Trace(diag::TRACE_WORKER, "hidden");
    EXPECT_TRUE(std::regex_match(DebugText(), std::regex(std::string(kTimePrefix) + "no key\n", std::regex::extended)))
        << DebugText();
    EXPECT_FALSE(settings::WriteOrchelonPath("/opt/orchelon/orchelon"));
    if (bHiveFile) EXPECT_EQ(Read(UserHive()), other);
    else EXPECT_FALSE(fs::exists(UserHive()));
    ::truncate(DebugPath().c_str(), 0);
  }
}

// A key without "OrchelonDebugLevel" gets it as 0 after its other values; nothing is traced.
TEST_F(SettingsTest, KeyWithoutLevelCreatesItAndTracesNothing) {
  Put(UserHive(), kRegHeader + kRegUserKey + "\"RPCPORT\"=dword:00000074\n\"UseLocalTime\"=dword:00000000\n\n" + kRegMachineKey);
  const settings::Settings s = shell::LoadSettings();
  EXPECT_TRUE(s.bKeyFound);
  EXPECT_EQ(s.nDebugLevel, 0u);
  EXPECT_EQ(diag::TraceMask(), 0u);
  EXPECT_EQ(s.nRpcPort, 116);
  EXPECT_FALSE(s.bUseLocalTime);
  diag::Trace(diag::TRACE_MAJOR, "major");
  diag::Trace(diag::TRACE_WORKER, "worker");
  EXPECT_EQ(DebugText(), "");
  EXPECT_EQ(Read(UserHive()), kRegHeader + kRegUserKey +
                                  "\"RPCPORT\"=dword:00000074\n\"UseLocalTime\"=dword:00000000\n"
                                  "\"OrchelonDebugLevel\"=dword:00000000\n\n" +
                                  kRegMachineKey);
}

// Mask 0x91 with a file: categories 1 and 16 go to the debugger output and to the file,
// without time prefix; category 2 nowhere.
TEST_F(SettingsTest, Mask0x91WithFile) {
  const fs::path trace = dir_ / "trace.txt";
  Put(UserHive(), kRegHeader + kRegUserKey + "\"OrchelonDebugFileName\"=\"" + trace.string() +
                      "\"\n\"orchelondebuglevel\"=dword:00000091\n");
  const settings::Settings s = shell::LoadSettings();
  EXPECT_EQ(s.szDebugFileName, trace.string());
  EXPECT_EQ(s.nDebugLevel, 0x91u);
  diag::Trace(diag::TRACE_MAJOR, "one");
  diag::Trace(diag::TRACE_COMMAND, "two");
  diag::Trace(diag::TRACE_WORKER, "sixteen");
  EXPECT_EQ(DebugText(), "one\nsixteen\n");
  EXPECT_TRUE(std::regex_match(Read(trace), std::regex(std::string(kSessionHeader) + "one\r\nsixteen\r\n",
                                                       std::regex::extended)))
      << Read(trace);
}

// How values are taken: names in any case, empty data passed over, types not verified (the
// first four bytes count), the last of two spellings wins.
TEST_F(SettingsTest, ValuesAreReadAsStored) {
  struct Case {
    const char* what;
    std::string values;
    int32_t nPort;
    bool bLocal;
    bool bFile;
  };
  const std::vector<Case> cases = {
      {"names in any case", "\"rpcPort\"=dword:00000074\n\"USELOCALTIME\"=dword:00000002\n", 116, true, false},
      {"empty data keeps defaults", "\"RPCPORT\"=hex:\n\"OrchelonDebugFileName\"=\"\"\n\"UseLocalTime\"=hex(4):\n", 1001,
       true, false},
      {"types not verified", "\"RPCPORT\"=\"5\"\n\"UseLocalTime\"=hex:00,00,00,00,01\n", 0x35, false, false},
      {"short data reads as zero-padded", "\"RPCPORT\"=hex:74\n", 116, true, false},
      {"negative port kept as read", "\"RPCPORT\"=dword:ffffffff\n", -1, true, false},
      {"file in a missing folder", "\"OrchelonDebugFileName\"=\"/nonexistent/dir/t.txt\"\n", 1001, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    diag::CloseTraceFile();
    Put(UserHive(), kRegHeader + kRegUserKey + c.values + "\"OrchelonDebugLevel\"=dword:00000001\n");
    const settings::Settings s = shell::LoadSettings();
    EXPECT_EQ(s.nRpcPort, c.nPort);
    EXPECT_EQ(s.bUseLocalTime, c.bLocal);
    EXPECT_EQ(diag::TraceFileOpen(), c.bFile);
    EXPECT_EQ(s.nDebugLevel, 1u);
  }
}

}  // namespace
