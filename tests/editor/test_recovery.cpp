// Recovery files without windows: their bytes read back whole and nothing else reads as
// one, the folder is the user's alone, and the writer's worker does what it is asked in
// order while the asking thread goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "editor/recovery.h"
#include "tests/temp_folder.h"

namespace orc::editor {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

scenario::Scenario Sample(size_t lines) {
  scenario::Scenario sc;
  sc.name = "/home/someone/with\nnewline.scn";
  sc.bHasFile = true;
  sc.bAnsweringModified = true;
  for (size_t i = 0; i < lines; ++i) sc.answering.Insert(0, scenario::MakeLine(scenario::A_COMMENT, false), nullptr);
  sc.trace.bAutoSave = true;
  sc.trace.szTraceFile = "/tmp/trace.txt";
  return sc;
}

class RecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeTempFolder("orc_recovery");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(RecoveryTest, BytesReadBackWholeAndNothingElseReads) {
  const scenario::Scenario sc = Sample(3);
  const std::string bytes = RecoveryBytes(sc, 1700000000);
  RecoveredScenario back;
  ASSERT_TRUE(ParseRecovery(bytes, back));
  EXPECT_EQ(back.name, sc.name);
  EXPECT_TRUE(back.has_file);
  EXPECT_EQ(back.written, 1700000000);
  EXPECT_FALSE(back.data.bGeneratorModified);
  EXPECT_TRUE(back.data.bAnsweringModified);
  EXPECT_EQ(back.data.answering.LineCount(), 3u);
  EXPECT_TRUE(back.data.trace == sc.trace);

  // Cut anywhere, or changed in its header, it is not a recovery file.
  for (size_t cut : {size_t{0}, size_t{10}, size_t{40}, bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(ParseRecovery(std::string_view(bytes).substr(0, cut), back));
  }
  for (const char* bad : {"ORCHELON-RECOVERY 2\n", "written -1\n", "flags 121\n", "name 999999\n", "lines 5\n"}) {
    SCOPED_TRACE(bad);
    std::string changed = bytes;
    const std::string_view key = std::string_view(bad).substr(0, std::string_view(bad).find(' ') + 1);
    const size_t at = changed.find(key);
    ASSERT_NE(at, std::string::npos);
    changed.replace(at, changed.find('\n', at) + 1 - at, bad);
    EXPECT_FALSE(ParseRecovery(changed, back));
  }
  EXPECT_FALSE(ParseRecovery(bytes + "x", back));
}

TEST_F(RecoveryTest, FolderIsTheUsersAlone) {
  ::setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
  EXPECT_EQ(RecoveryFolder(), (dir_ / "cache" / "orchelon" / "recovery").string());
  ::setenv("XDG_CACHE_HOME", "relative/cache", 1);  // ignored, as the base directory rules say
  ::setenv("HOME", dir_.c_str(), 1);
  EXPECT_EQ(RecoveryFolder(), (dir_ / ".cache" / "orchelon" / "recovery").string());

  const fs::path folder = dir_ / "made" / "orchelon" / "recovery";
  EXPECT_EQ(PrepareRecoveryFolder(folder.string()), 0);
  EXPECT_EQ(ModeOf(folder), 0700u);
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(PrepareRecoveryFolder(folder.string()), 0);
  EXPECT_EQ(ModeOf(folder), 0700u) << "narrowed";

  // A link in its place is not followed; a file in its place is no folder.
  fs::create_directory(dir_ / "elsewhere");
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "linked");
  EXPECT_EQ(PrepareRecoveryFolder((dir_ / "linked").string()), ENOTDIR);
  std::ofstream(dir_ / "plain") << "x";
  EXPECT_NE(PrepareRecoveryFolder((dir_ / "plain").string()), 0);

  // A file others could read is narrowed before it is read; junk is left where it is.
  std::ofstream(folder / "a.recovery", std::ios::binary) << RecoveryBytes(Sample(1), 20);
  std::ofstream(folder / "b.recovery", std::ios::binary) << RecoveryBytes(Sample(2), 10);
  std::ofstream(folder / "junk.recovery") << "junk";
  std::ofstream(folder / ".orc-save.Ab12Cd") << RecoveryBytes(Sample(3), 1);  // a write cut short
  std::ofstream(folder / "other.txt") << RecoveryBytes(Sample(1), 5);
  ::chmod((folder / "a.recovery").c_str(), 0644);
  const std::vector<RecoveredScenario> found = FindRecovered(folder.string());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].file, (folder / "b.recovery").string()) << "oldest first";
  EXPECT_EQ(found[1].data.answering.LineCount(), 1u);
  EXPECT_EQ(ModeOf(folder / "a.recovery"), 0600u);
  EXPECT_TRUE(fs::exists(folder / "junk.recovery"));
  EXPECT_FALSE(fs::exists(folder / ".orc-save.Ab12Cd"));
}

TEST_F(RecoveryTest, WriterDoesWhatItIsAskedInOrder) {
  const fs::path folder = dir_ / "recovery";
  {
    RecoveryWriter writer(folder.string());
    writer.Write("kept.recovery", "first");
    writer.Write("gone.recovery", "x");
    writer.Remove("gone.recovery");
    for (int i = 0; i < 50; ++i) writer.Write("kept.recovery", "version " + std::to_string(i));
    writer.Flush();
    EXPECT_EQ(Slurp(folder / "kept.recovery"), "version 49");
    EXPECT_FALSE(fs::exists(folder / "gone.recovery"));
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(folder / "kept.recovery"), 0600u);

    // One left wider by something else is narrowed when it is replaced.
    ::chmod((folder / "kept.recovery").c_str(), 0644);
    writer.Write("kept.recovery", "again");
    writer.Write("last.recovery", "written at the end");
    writer.Remove("kept.recovery");
  }
  // Everything asked is done before the writer is gone.
  EXPECT_FALSE(fs::exists(folder / "kept.recovery"));
  EXPECT_EQ(Slurp(folder / "last.recovery"), "written at the end");
  EXPECT_EQ(ModeOf(folder / "last.recovery"), 0600u);
}

}  // namespace
}  // namespace orc::editor
