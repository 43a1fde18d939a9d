// Replacing a whole file in one step, as every save of the tool does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/files.h"
#include "platform/text.h"
#include "tests/temp_folder.h"

namespace fs = std::filesystem;
using namespace orc::platform;

namespace {

// Each test gets a folder of its own, because Entries() proves the absence of temporary files by
// counting everything in it.
class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = orc::test::MakeTempFolder("orc_files");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    // The owner's bits come back first: remove_all cannot delete entries of a folder that lacks
    // owner write, which is its state if a test stops between removing that bit and restoring it.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    // The mask drops the file type bits, so the result compares directly with an octal mode such
    // as 0640.
    return st.st_mode & 07777;
  }
  size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }

  fs::path dir_;
};

// A new file gets the asked mode less the umask; an existing one keeps its own bits, and a
// reader holding the old file (here a second name) still sees the old bytes: the new file
// replaces it instead of being written over it.
TEST_F(ReplaceFileTest, ModesAndReplacementInOneStep) {
  // With 027 masked out, 0666 becomes 0640. The umask belongs to the whole process, so the old one
  // is put back once both replacements are done.
  const mode_t old_mask = ::umask(027);
  const fs::path target = dir_ / "f.txt";
  EXPECT_EQ(ReplaceFile(target, "first", 0666), 0);
  EXPECT_EQ(Read(target), "first");
  EXPECT_EQ(ModeOf(target), 0640u);

  ::chmod(target.c_str(), 0604);
  // Both names now lead to the same file. Writing into f.txt in place would change old-name as
  // well.
  fs::create_hard_link(target, dir_ / "old-name");
  EXPECT_EQ(ReplaceFile(target, std::string(100000, 'x'), 0666), 0);
  ::umask(old_mask);
  EXPECT_EQ(Read(target), std::string(100000, 'x'));
  EXPECT_EQ(ModeOf(target), 0604u) << "an existing file keeps its bits, whatever the umask";
  EXPECT_EQ(Read(dir_ / "old-name"), "first");
  EXPECT_EQ(Entries(), 2u) << "no temporary file is left";
}

TEST_F(ReplaceFileTest, LinkStaysALinkAndFailuresLeaveTheTarget) {
  const fs::path real = dir_ / "real.txt";
  const fs::path link = dir_ / "link.txt";
  ASSERT_EQ(ReplaceFile(real, "old", 0644), 0);
  fs::create_symlink(real, link);
  EXPECT_EQ(ReplaceFile(link, "new", 0644), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(real), "new");

  // A missing parent folder is an error and is not created on the way.
  EXPECT_EQ(ReplaceFile(dir_ / "missing" / "f.txt", "x", 0644), ENOENT);
  fs::create_directory(dir_ / "folder");
  EXPECT_EQ(ReplaceFile(dir_ / "folder", "x", 0644), EISDIR);
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  if (::geteuid() != 0) {  // root writes into any folder
    // Adding or renaming an entry needs write permission on the folder, not on the file, so
    // real.txt being writable does not help here.
    fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(ReplaceFile(real, "other", 0644), EACCES);
    fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(Read(real), "new");
  }
  // The three are real.txt, link.txt and folder.
  EXPECT_EQ(Entries(), 3u) << "no temporary file is left";
}

TEST(Text, CaseAndHexDigits) {
  EXPECT_TRUE(EqualNoCase("OrchelonDebugLevel", "orchelondebuglevel"));
  EXPECT_FALSE(EqualNoCase("abc", "abd"));
  // These are the UTF-8 bytes of an upper and a lower case letter. Their second bytes differ by
  // 0x20, just as ASCII cases do, so folding without a range check would make them equal.
  EXPECT_FALSE(EqualNoCase("\xC3\x96", "\xC3\xB6")) << "only ASCII letters fold";
  EXPECT_EQ(CompareNoCase("Rx Volume", "rx volume"), 0);
  // By raw bytes 'T' (0x54) sorts before 'r' (0x72); the order expected here holds only after
  // folding.
  EXPECT_LT(CompareNoCase("rx", "Tx"), 0);
  EXPECT_LT(CompareNoCase("Tx", "tx packets"), 0) << "a text comes before its longer forms";
  EXPECT_GT(CompareNoCase("Z", "a"), 0);
  EXPECT_TRUE(StartsWithNoCase("PACKETRON.exe", "packetron"));
  EXPECT_FALSE(StartsWithNoCase("PACK", "packetron"));
  EXPECT_EQ(HexDigitValue('7'), 7);
  EXPECT_EQ(HexDigitValue('f'), 15);
  EXPECT_EQ(HexDigitValue('C'), 12);
  EXPECT_EQ(HexDigitValue('g'), -1);
  std::string hex;
  // Each byte is appended as two lower case digits with its leading zero kept, so 0x00 adds "00".
  for (uint8_t b : {0x00, 0x5A, 0xFF}) AppendHexByte(hex, b);
  EXPECT_EQ(hex, "005aff");
}

}  // namespace
