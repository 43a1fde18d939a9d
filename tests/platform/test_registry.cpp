/*
 * Checks a registry kept as .reg text files, one per hive, by comparing what RegKey returns with
 * the exact bytes on disk. The fixture points ORCHELON_REGISTRY_ROOT at a temporary folder, tests
 * plant hive text with Put, act through RegKey, and look at the file again with Get. Open must not
 * create anything, Create makes the key, and a write through an open key works on the file as it
 * is at that moment, not as it was when the key was opened. The later tests cover damaged text and
 * several processes writing at once.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/temp_folder.h"

namespace fs = std::filesystem;
using namespace orc::platform;

namespace {

// The path starts below the hive and has no hive name in it; the section lines in the files carry
// the hive name in front.
constexpr const char* kSettings = "SOFTWARE\\Quillon\\Packetron\\Settings";

// A plain literal converts to a view that ends at its first zero byte. Data with zeros in it is
// therefore passed as std::string with an explicit length.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The environment variable is set for each test and removed afterwards, so hive files resolve
// inside root_ and not in the user's own configuration.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = orc::test::MakeTempFolder("orc_registry");
    ASSERT_FALSE(root_.empty());
    ::setenv("ORCHELON_REGISTRY_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ORCHELON_REGISTRY_ROOT");
    fs::remove_all(root_);
  }

  // Built from root_ and not from HivePath, so it keeps naming the same file when a test changes
  // the variable.
  fs::path Hive(RegHive hive = RegHive::CURRENT_USER) const { return root_ / (std::string(HiveName(hive)) + ".reg"); }
  void Put(const std::string& text, RegHive hive = RegHive::CURRENT_USER) const {
    // The temporary stream closes at the end of this statement, so the text is complete on disk
    // before the next call reads it. Binary mode keeps zeros and line ends as given.
    std::ofstream(Hive(hive), std::ios::binary) << text;
  }
  // A missing file reads as an empty string, so tests that care about the file's absence ask
  // fs::exists.
  std::string Get(RegHive hive = RegHive::CURRENT_USER) const {
    std::ifstream in(Hive(hive), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    // Directory order is unspecified; comparing the result with a list is sound only while one
    // name is expected.
    for (const auto& e : fs::directory_iterator(root_)) names.push_back(e.path().filename().string());
    return names;
  }

  fs::path root_;
};

TEST_F(RegistryTest, HivePlacesFollowTheOneVariable) {
  EXPECT_EQ(HivePath(RegHive::CURRENT_USER), (root_ / "HKEY_CURRENT_USER.reg").string());
  EXPECT_EQ(HivePath(RegHive::LOCAL_MACHINE), (root_ / "HKEY_LOCAL_MACHINE.reg").string());
  ::unsetenv("ORCHELON_REGISTRY_ROOT");
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // The text is copied because the pointer from getenv may no longer be valid after setenv.
  const std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(HivePath(RegHive::CURRENT_USER), "/cfg/orchelon/HKEY_CURRENT_USER.reg");
  // The machine's hive ignores XDG_CONFIG_HOME, which moves only the user's hive.
  EXPECT_EQ(HivePath(RegHive::LOCAL_MACHINE), "/etc/orchelon/HKEY_LOCAL_MACHINE.reg");
  // The pointer decides, not the copy: a variable that was set but empty must come back as empty,
  // not as unset.
  if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
}

// Every kind of value the writer knows, in the exact text it produces, read back with the
// same type and bytes; a write never leaves its temporary file behind.
TEST_F(RegistryTest, WritesGoldenTextAndReadsItBack) {
  ::setenv("ORCHELON_REGISTRY_ROOT", (root_ / "new" / "folder").c_str(), 1);
  RegKey missing;
  EXPECT_EQ(RegKey::Open(RegHive::CURRENT_USER, kSettings, missing).status, RegStatus::REG_STATUS_NOT_FOUND);
  EXPECT_FALSE(fs::exists(root_ / "new")) << "opening must not create anything";

  RegKey key;
  // Neither "new" nor "folder" exists yet, so Create has to make both levels before it can write
  // the hive.
  ASSERT_TRUE(RegKey::Create(RegHive::CURRENT_USER, kSettings, key).Ok());
  ASSERT_TRUE(key.SetString("PACKETRONPATH", "C:\\Program Files\\\"P\"\\PACKETRON.exe").Ok());
  ASSERT_TRUE(key.SetDword("RPCPORT", 300).Ok());
  ASSERT_TRUE(key.SetValue("Blob", REG_BINARY, Bytes("\x01\xab")).Ok());
  // The length of 4 takes in the closing zero, which shows up as the final 00 of
  // hex(2):25,50,25,00.
  ASSERT_TRUE(key.SetValue("Expand", REG_EXPAND_SZ, Bytes(std::string("%P%\0", 4))).Ok());
  // A line break cannot stand inside a quoted one-line value, so this string is expected as
  // hex(1), with its terminating zero written out.
  ASSERT_TRUE(key.SetString("Two lines", "a\nb").Ok());
  // The dword: form always stands for four bytes. One byte is kept exactly by the hex(4) form, and
  // FirstDword must still read it as 7.
  ASSERT_TRUE(key.SetValue("Short dword", REG_DWORD, Bytes("\x07")).Ok());
  // The empty name is the key's default value, written as @ and without quotes.
  ASSERT_TRUE(key.SetString("", "default").Ok());
  ASSERT_TRUE(key.SetDword("rpcport", 1001).Ok()) << "same value, other case: replaced in place";

  const fs::path dir = root_ / "new" / "folder";
  std::ifstream in(dir / "HKEY_CURRENT_USER.reg", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\Quillon\\Packetron\\Settings]\n"
            "\"PACKETRONPATH\"=\"C:\\\\Program Files\\\\\\\"P\\\"\\\\PACKETRON.exe\"\n"
            "\"RPCPORT\"=dword:000003e9\n"
            "\"Blob\"=hex:01,ab\n"
            "\"Expand\"=hex(2):25,50,25,00\n"
            "\"Two lines\"=hex(1):61,0a,62,00\n"
            "\"Short dword\"=hex(4):07\n"
            "@=\"default\"\n");
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(dir)) entries.push_back(e.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{"HKEY_CURRENT_USER.reg"});
  // The hive is readable and writable by its owner only.
  EXPECT_EQ(fs::status(dir / "HKEY_CURRENT_USER.reg").permissions() & fs::perms::all, fs::perms(0600));

  RegKey again;
  ASSERT_TRUE(RegKey::Open(RegHive::CURRENT_USER, "software\\QUILLON\\packetron\\settings", again).Ok());
  // Eight writes give seven values, because rpcport went into the place of RPCPORT and left its
  // spelling unchanged.
  ASSERT_EQ(again.Values().size(), 7u);
  const std::vector<std::string> names = {"PACKETRONPATH", "RPCPORT", "Blob", "Expand", "Two lines", "Short dword", ""};
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(again.Values()[i].name, names[i]);
  EXPECT_EQ(again.Find("packetronpath")->Text(), "C:\\Program Files\\\"P\"\\PACKETRON.exe");
  EXPECT_EQ(again.Find("PacketronPath")->type, REG_SZ);
  // 1001 is 0x3E9, held as four bytes with the lowest first: e9 03 00 00.
  EXPECT_EQ(again.Find("RPCport")->data, Bytes(std::string("\xe9\x03\0\0", 4)));
  EXPECT_EQ(again.Find("RPCPORT")->type, REG_DWORD);
  EXPECT_EQ(again.Find("Expand")->type, REG_EXPAND_SZ);
  EXPECT_EQ(again.Find("Expand")->data, Bytes(std::string("%P%\0", 4)));
  EXPECT_EQ(again.Find("two LINES")->data, Bytes(std::string("a\nb\0", 4)));
  EXPECT_EQ(again.Find("Short dword")->FirstDword(), 7u);
  EXPECT_EQ(again.Find("Blob")->data, Bytes("\x01\xab"));
  EXPECT_EQ(again.Find("Nothing"), nullptr);
}

// A file written by hand or by another program: CR LF, comments, continued hex lists, a
// value given twice, a key split over two sections, other hives' keys.
TEST_F(RegistryTest, ReadsHandWrittenFileInOrderIgnoringCase) {
  // The byte order mark, the lower case section name and the upper case DWORD must all be
  // accepted.
  Put("\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
      "\r\n"
      "; kept by hand\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillon\\Packetron\\Settings]\r\n"
      "\"Zeta\"=dword:00000001\r\n"
      "[hkey_current_user\\software\\quillon\\packetron\\settings]\r\n"
      "\"Zeta\"=DWORD:0000ABCD\r\n"
      "\"Alpha\"=hex:01,02,\\\r\n"
      "  03,04\r\n"
      "@=\"root\"\r\n"
      "\"zeta\"=\"again\"\r\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Other]\r\n"
      "\"Alpha\"=\"other key\"\r\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Quillon\\Packetron\\Settings]\r\n"
      "\"Mid\" = \"spaced\"\r\n");
  RegKey key;
  ASSERT_TRUE(RegKey::Open(RegHive::CURRENT_USER, kSettings, key).Ok());
  // The four are Zeta, Alpha, the default value and Mid. Zeta under the machine hive and Alpha
  // under Other must not be mixed in, while the second Settings section adds to the first.
  ASSERT_EQ(key.Values().size(), 4u);
  EXPECT_EQ(key.Values()[0].name, "Zeta");
  EXPECT_EQ(key.Values()[0].type, REG_SZ) << "a later line for the same name wins, the place stays";
  EXPECT_EQ(key.Values()[0].Text(), "again");
  EXPECT_EQ(key.Values()[1].name, "Alpha");
  // The backslash at the line's end joins the next line to the list, and that line's indent is
  // skipped.
  EXPECT_EQ(key.Values()[1].data, Bytes("\x01\x02\x03\x04"));
  EXPECT_EQ(key.Values()[2].name, "");
  EXPECT_EQ(key.Values()[3].Text(), "spaced");

  RegKey parent;
  EXPECT_TRUE(RegKey::Open(RegHive::CURRENT_USER, "SOFTWARE\\Quillon", parent).Ok()) << "a key's parents exist";
  EXPECT_TRUE(parent.Values().empty());
  RegKey other;
  // Quill is only the beginning of the name Quillon; a path must match whole names between
  // backslashes.
  EXPECT_EQ(RegKey::Open(RegHive::CURRENT_USER, "SOFTWARE\\Quill", other).status, RegStatus::REG_STATUS_NOT_FOUND);
  // An empty name between two backslashes makes the path itself invalid, which is reported
  // differently from a key that is absent.
  EXPECT_EQ(RegKey::Open(RegHive::CURRENT_USER, "SOFTWARE\\\\Quillon", other).status, RegStatus::REG_STATUS_BAD_NAME);
}

// A write changes only the lines of its value: comments, other keys, other hives' sections
// and lines it cannot read stay byte for byte, and the file keeps its own line ends.
TEST_F(RegistryTest, WriteTouchesOnlyItsOwnLines) {
  const std::string before =
      "Windows Registry Editor Version 5.00\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Quillon\\Packetron\\Settings]\r\n"
      "; a comment\r\n"
      "\"RPCPORT\"=dword:00000074\r\n"
      "\"Broken\"=dword:xyz\r\n"
      "\"UseLocalTime\"=dword:00000001\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Other]\r\n"
      "\"RPCPORT\"=\"untouched\"\r\n";
  Put(before);
  RegKey key;
  ASSERT_TRUE(RegKey::Open(RegHive::CURRENT_USER, kSettings, key).Ok());
  ASSERT_TRUE(key.SetDword("rpcport", 1001).Ok());
  // A new value goes after the last value of its section and before the blank line, so the gap to
  // the next section survives.
  ASSERT_TRUE(key.SetString("OrchelonPath", "/opt/orchelon").Ok());
  EXPECT_EQ(Get(),
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\Quillon\\Packetron\\Settings]\r\n"
            "; a comment\r\n"
            "\"RPCPORT\"=dword:000003e9\r\n"
            "\"Broken\"=dword:xyz\r\n"
            "\"UseLocalTime\"=dword:00000001\r\n"
            "\"OrchelonPath\"=\"/opt/orchelon\"\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\Other]\r\n"
            "\"RPCPORT\"=\"untouched\"\r\n");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"HKEY_CURRENT_USER.reg"});
  // RPCPORT, UseLocalTime and OrchelonPath count; Broken stays in the file but is no value.
  ASSERT_EQ(key.Values().size(), 3u) << "the open key sees its own writes";
  EXPECT_EQ(key.Find("RPCPORT")->FirstDword(), 1001u);
}

// The key was removed by another program after it was opened: a write must not bring it back.
TEST_F(RegistryTest, WriteToRemovedKeyFails) {
  Put("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Quillon\\Packetron\\Settings]\n");
  RegKey key;
  ASSERT_TRUE(RegKey::Open(RegHive::CURRENT_USER, kSettings, key).Ok());
  // Stands in for the other program: the hive remains valid but the section is gone, while key is
  // still open.
  Put("Windows Registry Editor Version 5.00\n");
  EXPECT_EQ(key.SetDword("OrchelonDebugLevel", 0).status, RegStatus::REG_STATUS_NOT_FOUND);
  EXPECT_EQ(Get(), "Windows Registry Editor Version 5.00\n");
  // The second round removes the whole file, which a write must not recreate either.
  fs::remove(Hive());
  EXPECT_EQ(key.SetDword("OrchelonDebugLevel", 0).status, RegStatus::REG_STATUS_NOT_FOUND);
  EXPECT_FALSE(fs::exists(Hive()));
  // A key that was never opened has a status of its own, apart from one whose section has
  // disappeared.
  RegKey never;
  EXPECT_EQ(never.SetDword("X", 1).status, RegStatus::REG_STATUS_NOT_OPEN);
}

// Damaged files: never a crash, what can be read is read, and a write either leaves every
// original line in place or, for a file that is not a hive at all, is refused and changes nothing.
TEST_F(RegistryTest, DamagedFilesAreReadAsFarAsPossibleAndNeverDestroyed) {
  const std::string header = "Windows Registry Editor Version 5.00\n";
  const std::string section = "[HKEY_CURRENT_USER\\SOFTWARE\\Quillon\\Packetron\\Settings]\n";
  // bKeyReadable says whether Open succeeds and finds Good as 5; bWritable says whether a write is
  // accepted or refused as a bad hive. The two differ for a file that has sections but no header.
  struct Case {
    const char* what;
    std::string text;
    bool bKeyReadable;
    bool bWritable;
  };
  // Each bad line fails in its own way: an open quote, a dword that is no hex or has nine digits,
  // an unknown escape, a one-digit byte, text after the closing quote. Strings with zeros inside
  // give their length, or they would be cut at the first one.
  const std::vector<Case> cases = {
      {"bad lines in a good hive",
       header + section +
           "\"Open\"=\"no end\n\"D1\"=dword:zz\n\"D2\"=dword:123456789\n\"Esc\"=\"a\\qb\"\n\"H\"=hex:1,02\n"
           "\"Tail\"=\"x\" junk\nloose text\n=dword:1\n\"Good\"=dword:00000005\n\"Cont\"=hex:01,\\\n",
       true, true},
      {"unclosed section hides nothing of the next one",
       header + "[HKEY_CURRENT_USER\\SOFTWARE\n\"Lost\"=dword:1\n" + section + "\"Good\"=dword:00000005\n", true, true},
      {"a removal section owns the lines below it",
       header + section + "\"Good\"=dword:00000005\n[-HKEY_CURRENT_USER\\SOFTWARE\\X]\n\"Orphan\"=dword:1\n", true,
       true},
      {"a continued list stops before a section", header + section + "\"Good\"=dword:00000005\n\"B\"=hex:01,\\\n" +
                                                      "[HKEY_CURRENT_USER\\SOFTWARE\\Y]\n\"Y\"=dword:2\n",
       true, true},
      {"no header", section + "\"Good\"=dword:00000005\n", true, false},
      {"binary", std::string("\x00\x01[\xff\n\0\0\"\n", 9) + section + "\"Good\"=dword:00000005\n", true, false},
      {"UTF-16 export", std::string("\xff\xfeW\0i\0n\0\n\0", 10), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(c.text);
    RegKey key;
    const RegResult opened = RegKey::Open(RegHive::CURRENT_USER, kSettings, key);
    ASSERT_EQ(opened.Ok(), c.bKeyReadable);
    if (c.bKeyReadable) {
      // Good must be the only value: bad lines yield none, and Lost, Orphan and Y stand under
      // other section lines.
      ASSERT_EQ(key.Values().size(), 1u);
      EXPECT_EQ(key.Find("Good")->FirstDword(), 5u);
    }
    RegKey created;
    // Without an open key there is nothing to call SetDword on, so Create is the write tried on
    // the unreadable file.
    const RegResult result = c.bKeyReadable ? key.SetDword("OrchelonDebugLevel", 0)
                                            : RegKey::Create(RegHive::CURRENT_USER, kSettings, created);
    if (!c.bWritable) {
      EXPECT_EQ(result.status, RegStatus::REG_STATUS_BAD_HIVE);
      EXPECT_EQ(Get(), c.text);
      continue;
    }
    ASSERT_TRUE(result.Ok()) << result.Text();
    std::string after = Get();
    const std::string added = "\"OrchelonDebugLevel\"=dword:00000000\n";
    const size_t at = after.find(added);
    ASSERT_NE(at, std::string::npos);
    after.erase(at, added.size());
    // Taking the added line out again must give back the original text. The one difference allowed
    // is a line end after a last line that had none.
    EXPECT_EQ(after, c.text.back() == '\n' ? c.text : c.text + "\n");
  }
}

// Writers in several processes at once: the folder lock keeps every change.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  RegKey key;
  // The section exists before the fork, so the children only need to open it.
  ASSERT_TRUE(RegKey::Create(RegHive::CURRENT_USER, kSettings, key).Ok());
  constexpr int kProcs = 4;
  constexpr int kValues = 20;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcs; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves by _exit, so it never reaches the fixture's TearDown, which would delete
    // the folder its siblings are still writing to.
    if (pid == 0) {
      RegKey mine;
      bool ok = RegKey::Open(RegHive::CURRENT_USER, kSettings, mine).Ok();
      // Names run from P0V0 to P3V19 and never repeat, so a lost update shows as a missing value.
      // The first failed write ends the loop and the child reports it by its exit code.
      for (int v = 0; ok && v < kValues; ++v) ok = mine.SetDword("P" + std::to_string(p) + "V" + std::to_string(v), v).Ok();
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  RegKey all;
  ASSERT_TRUE(RegKey::Open(RegHive::CURRENT_USER, kSettings, all).Ok());
  // 4 processes with 20 values each leave 80. A writer that saved over a sibling's change from
  // stale text would leave fewer.
  EXPECT_EQ(all.Values().size(), static_cast<size_t>(kProcs * kValues));
}

}  // namespace
