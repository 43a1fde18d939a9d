// The real program, offscreen, given keys through the keyboard feed: killed (-9) during an
// edit, the next start offers the unsaved lines back and restores them as modified; saved,
// nothing is left behind.
#include <filesystem>

#include "editor/recovery.h"
#include "scenario/scenario_file.h"
#include "tests/key_feed.h"
#include "tests/link/link_test_support.h"

namespace orc::ui::test {
namespace {

namespace fs = std::filesystem;
using linktest::Child;
using linktest::ReadFile;
using linktest::WaitFor;

// The recovery files; not a write's temporary file, which the kill may leave too.
std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().extension() == ".recovery") files.push_back(entry.path());
  return files;
}

class RecoveryProcessTest : public linktest::LinkEnvTest {
 protected:
  fs::path RecoveryDir() const { return dir_ / "cache" / "orchelon" / "recovery"; }
  // The program with its keyboard feed; its trace goes to the debug output.
  std::unique_ptr<Child> Start(orc::test::KeyFeed& keys, const std::vector<std::string>& args,
                               const std::string& output) {
    std::vector<std::string> argv{ORC_ORCHELON_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    setenv("QT_QPA_GENERIC_PLUGINS", keys.Plugins().c_str(), 1);
    auto child = std::make_unique<Child>(argv, (dir_ / output).string());
    unsetenv("QT_QPA_GENERIC_PLUGINS");
    return child;
  }
  // The one recovery file, read; false when there is not exactly one.
  bool ReadKept(editor::RecoveredScenario& kept) {
    const std::vector<fs::path> files = FilesIn(RecoveryDir());
    return files.size() == 1 && editor::ParseRecovery(ReadFile(files[0].string()), kept);
  }
};

TEST_F(RecoveryProcessTest, KilledDuringAnEditTheNextStartRestores) {
  PutUserSettings("\"OrchelonDebugLevel\"=dword:000000ff");
  constexpr size_t kLines = 20;
  scenario::Scenario sc;
  for (size_t i = 0; i < kLines; ++i) sc.generator.Insert(0, scenario::MakeLine(scenario::G_STOP_ALL_CONNECTIONS, true), nullptr);
  const std::string path = (dir_ / "edited.scn").string();
  ASSERT_EQ(scenario::SaveScenarioFile(path, sc).status, scenario::FileStatus::Ok);

  // First start: a line deleted (Down selects it, Del deletes it), then killed once its
  // recovery file holds the change.
  size_t kept_lines = 0;
  {
    orc::test::KeyFeed keys;
    ASSERT_TRUE(keys.Ok());
    auto first = Start(keys, {path}, "first.out");
    ASSERT_TRUE(WaitFor([&] { return DebugText().find("Launch requested") != std::string::npos; }, 30000))
        << ReadFile((dir_ / "first.out").string());
    keys.Press(KEY_DOWN);
    keys.Press(KEY_DELETE);
    editor::RecoveredScenario kept;
    ASSERT_TRUE(WaitFor([&] { return ReadKept(kept); }, 30000)) << DebugText();
    EXPECT_EQ(kept.name, path);
    EXPECT_TRUE(kept.has_file);
    EXPECT_TRUE(kept.data.bGeneratorModified);
    kept_lines = kept.data.generator.LineCount();
    EXPECT_LT(kept_lines, kLines);
    first->Signal(SIGKILL);
    EXPECT_EQ(first->Wait(), 128 + SIGKILL);
  }
  ASSERT_EQ(FilesIn(RecoveryDir()).size(), 1u);
  const fs::path crashed_file = FilesIn(RecoveryDir())[0];

  // Second start: the question is up; Enter takes its default, Yes. The restored scenario
  // is modified (its own file replaces the crashed one); Ctrl+S writes it to its file.
  orc::test::KeyFeed keys;
  ASSERT_TRUE(keys.Ok());
  ClearDebug();
  auto second = Start(keys, {}, "second.out");
  ASSERT_TRUE(WaitFor([&] { return DebugText().find("Offering recovered scenario") != std::string::npos; }, 30000))
      << ReadFile((dir_ / "second.out").string()) << DebugText() << FilesIn(RecoveryDir()).size();
  keys.Press(KEY_ENTER);
  editor::RecoveredScenario restored;
  ASSERT_TRUE(WaitFor([&] { return !fs::exists(crashed_file) && ReadKept(restored); }, 30000)) << DebugText();
  EXPECT_EQ(restored.name, path);
  EXPECT_EQ(restored.data.generator.LineCount(), kept_lines);
  keys.Press(KEY_S, {KEY_LEFTCTRL});
  ASSERT_TRUE(WaitFor([&] { return FilesIn(RecoveryDir()).empty(); }, 30000)) << DebugText();
  scenario::Scenario saved;
  ASSERT_EQ(scenario::LoadScenarioFile(path, saved, nullptr).status, scenario::FileStatus::Ok);
  EXPECT_EQ(saved.generator.LineCount(), kept_lines);

  second->Signal(SIGTERM);
  EXPECT_EQ(second->Wait(), 0);
  EXPECT_TRUE(FilesIn(RecoveryDir()).empty());
}

}  // namespace
}  // namespace orc::ui::test
