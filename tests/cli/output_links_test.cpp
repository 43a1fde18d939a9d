// Every file the tool writes under a user-given name, against names that lead through
// symbolic links: a link of the user, another user's link in a shared sticky folder, the
// link of that folder's owner, a link to nothing and a link to a file the user may not write.
// Run as root (as here), root's rights let it write anything: the rule must refuse anyway.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "diag/debug_trace.h"
#include "execution/clock.h"
#include "execution/trace.h"
#include "platform/files.h"
#include "platform/system_text.h"
#include "scenario/scenario_file.h"
#include "tests/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace orc;

constexpr uid_t kOtherUser = 65534;
constexpr const char kVictimText[] = "victim's own bytes";

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Spawned {
  int status = -1;
  std::string err;
};

Spawned RunCli(const fs::path& dir, std::vector<std::string> args) {
  args.insert(args.begin(), ORC_CLI_PATH);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string err_path = (dir / "stderr").string();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Spawned s;
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
    int w = 0;
    ::waitpid(pid, &w, 0);
    s.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  s.err = Slurp(err_path);
  return s;
}

// One way of writing a file: true when it says it wrote (or, for a run that cannot reach
// Packetron here, that it did not refuse the name), with what it told in *told.
using Writer = std::function<bool(const fs::path& dir, const std::string& path, std::string* told)>;

struct Output {
  const char* name;
  Writer write;
  bool checks_content;  // a success replaces the file the link names
};

scenario::Scenario OneLineScenario() {
  scenario::Scenario sc;
  scenario::CommandLine line{};
  line.nCommand = scenario::G_WAIT;
  line.bGenerator = 1;
  sc.generator.Insert(0, line, nullptr);
  return sc;
}

std::string SavedScenario(const fs::path& dir, const scenario::Scenario& sc, const char* name = "in.scn") {
  const std::string path = (dir / name).string();
  EXPECT_EQ(scenario::SaveScenarioFile(path, sc).status, scenario::FileStatus::Ok);
  return path;
}

bool RefusedRun(const Spawned& s, std::string* told) {
  *told = s.err;
  return !(s.status == 2 && s.err.find("symbolic link") != std::string::npos);
}

std::vector<Output> Outputs() {
  return {
      {"ReplaceFile", [](const fs::path&, const std::string& p, std::string* told) {
         const int err = platform::ReplaceFile(p, "new", 0644);
         *told = platform::ErrorText(err);
         return err == 0;
       }, true},
      {"scenario save (window, convert)", [](const fs::path&, const std::string& p, std::string* told) {
         const scenario::FileResult r = scenario::SaveScenarioFile(p, OneLineScenario());
         *told = r.Describe(p);
         return r.status == scenario::FileStatus::Ok;
       }, true},
      {"trace save and text export", [](const fs::path&, const std::string& p, std::string* told) {
         int err = 0;
         const bool ok = execution::WriteTextFile(p, "text", &err);
         *told = platform::ErrorText(err);
         return ok;
       }, true},
      {"automatic trace save", [](const fs::path&, const std::string& p, std::string*) {
         scenario::TraceSettings settings;
         settings.bAutoSave = true;
         settings.bOneFile = true;
         settings.szTraceFile = p;
         execution::TraceList g, a;
         execution::TraceLine line{};
         std::strcpy(line.text, "entry");
         g.Append(line);
         execution::SystemClock clock;
         return execution::AutoSaveTrace(settings, g, a, false, clock, nullptr);
       }, true},
      {"debug trace file", [](const fs::path&, const std::string& p, std::string*) {
         const bool ok = diag::OpenTraceFile(p);
         diag::CloseTraceFile();
         return ok;
       }, true},
      {"orchelon-cli convert", [](const fs::path& dir, const std::string& p, std::string* told) {
         const Spawned s = RunCli(dir, {"convert", SavedScenario(dir, OneLineScenario()), p});
         *told = s.err;
         return s.status == 0;
       }, true},
      {"orchelon-cli run --junit", [](const fs::path& dir, const std::string& p, std::string* told) {
         return RefusedRun(RunCli(dir, {"run", SavedScenario(dir, OneLineScenario()), "--attach", "--port", "1",
                                        "--wait", "0", "--junit", p}), told);
       }, true},  // the report is written however the run ends
      {"orchelon-cli run --trace", [](const fs::path& dir, const std::string& p, std::string* told) {
         return RefusedRun(RunCli(dir, {"run", SavedScenario(dir, OneLineScenario()), "--attach", "--port", "1",
                                        "--wait", "0", "--trace", p}), told);
       }, false},
      {"orchelon-cli run, the scenario's automatic save", [](const fs::path& dir, const std::string& p,
                                                             std::string* told) {
         scenario::Scenario sc = OneLineScenario();
         sc.trace.bAutoSave = true;
         sc.trace.bOneFile = true;
         sc.trace.nSavePeriod = 1;
         sc.trace.szTraceFile = p;
         return RefusedRun(RunCli(dir, {"run", SavedScenario(dir, sc), "--attach", "--port", "1", "--wait", "0"}),
                           told);
       }, false},
  };
}

struct LinkCase {
  const char* name;
  bool needs_root;   // making a link or file of another user
  bool allowed;
  const char* why;   // what a refusal says
};

const LinkCase kCases[] = {
    {"the user's own link in a shared sticky folder", false, true, ""},
    {"another user's link in a shared sticky folder", true, false, "symbolic link of another user"},
    {"the link of the sticky folder's owner", true, true, ""},
    {"a link to nothing", false, false, "file that does not exist"},
    {"a link to a file the user may not write", false, false, "you may not write"},
};

class OutputLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = orc::test::MakeTempFolder("orc_links");
    ASSERT_FALSE(dir_.empty());
    ::chmod(dir_.c_str(), 0755);
    fs::create_directories(dir_ / "reg");
    ::setenv("ORCHELON_REGISTRY_ROOT", (dir_ / "reg").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A fresh set of files for one case; the name to write in *link, the file it names in *victim.
  void Lay(const LinkCase& c, int index, fs::path* link, fs::path* victim) {
    const fs::path root = dir_ / ("c" + std::to_string(index));
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path shared = root / "shared";  // as /tmp: everyone writes, the sticky bit set
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    *victim = root / "victim.txt";
    std::ofstream(*victim) << kVictimText;
    ::chmod(victim->c_str(), 0600);
    // A scenario file's name, which every writer takes (convert writes by the extension).
    *link = shared / "out.scn";
    switch (index) {
      case 0:
        fs::create_symlink(*victim, *link);
        break;
      case 1:
        fs::create_symlink(*victim, *link);
        ASSERT_EQ(::lchown(link->c_str(), kOtherUser, static_cast<gid_t>(-1)), 0);
        break;
      case 2:
        ASSERT_EQ(::chown(shared.c_str(), kOtherUser, static_cast<gid_t>(-1)), 0);
        fs::create_symlink(*victim, *link);
        ASSERT_EQ(::lchown(link->c_str(), kOtherUser, static_cast<gid_t>(-1)), 0);
        break;
      case 3:
        *victim = root / "planted.txt";  // where the link's owner wants a file to appear
        fs::create_symlink(*victim, *link);
        break;
      case 4:
        // Another user's private file; without root, the user's own file without a write bit.
        if (::geteuid() == 0) {
          ASSERT_EQ(::chown(victim->c_str(), kOtherUser, static_cast<gid_t>(-1)), 0);
        } else {
          ::chmod(victim->c_str(), 0400);
        }
        *link = root / "mine.scn";
        fs::create_symlink(*victim, *link);
        break;
    }
    (void)c;
  }

  fs::path dir_;
};

TEST_F(OutputLinksTest, EveryOutputFollowsTheLinkRule) {
  const std::vector<Output> outputs = Outputs();
  for (const Output& out : outputs) {
    for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i) {
      const LinkCase& c = kCases[i];
      SCOPED_TRACE(std::string(out.name) + ", " + c.name);
      if (c.needs_root && ::geteuid() != 0) continue;  // another user's link needs root to make
      fs::path link, victim;
      Lay(c, i, &link, &victim);
      std::string told;
      const bool wrote = out.write(dir_, link.string(), &told);
      EXPECT_TRUE(fs::is_symlink(link)) << "the link itself stays";
      if (c.allowed) {
        EXPECT_TRUE(wrote) << told;
        if (out.checks_content) {
          EXPECT_NE(Slurp(victim), kVictimText) << "the file the link names is written";
        }
      } else {
        EXPECT_FALSE(wrote);
        if (!told.empty()) {
          EXPECT_NE(told.find(c.why), std::string::npos) << told;
        }
        if (i == 3) {
          EXPECT_FALSE(fs::exists(victim)) << "no file appears where the link points";
        } else {
          EXPECT_EQ(Slurp(victim), kVictimText);
        }
      }
    }
  }
}

// Every output of a run is looked at before the run: a missing folder is told at once, in
// the words of the check that runs first, not after the night.
TEST_F(OutputLinksTest, RunChecksEveryOutputBeforeItStarts) {
  const std::string missing = (dir_ / "no-folder" / "out.txt").string();
  scenario::Scenario sc = OneLineScenario();
  sc.trace.bAutoSave = true;
  sc.trace.bOneFile = false;
  sc.trace.nSavePeriod = 1;
  sc.trace.szGeneratorTraceFile = (dir_ / "g.txt").string();
  sc.trace.szAnsweringTraceFile = missing;
  const std::string scn = SavedScenario(dir_, sc, "auto.scn");
  const std::string plain = SavedScenario(dir_, OneLineScenario());
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"run", plain, "--junit", missing}, "cannot write the JUnit report "},
      {{"run", plain, "--trace", missing}, "cannot write the trace file "},
      {{"run", plain, "--report", missing}, "cannot write the HTML report "},
      {{"run", scn}, "cannot write the automatic trace file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> args = c.args;
    for (const char* a : {"--attach", "--port", "1", "--wait", "0"}) args.push_back(a);
    const Spawned s = RunCli(dir_, args);
    EXPECT_EQ(s.status, 2) << s.err;
    EXPECT_NE(s.err.find(std::string(c.says) + missing + ": No such file or directory"), std::string::npos) << s.err;
    EXPECT_EQ(s.err.find("Packetron"), std::string::npos) << "the run never began: " << s.err;
  }
}

// The rule itself: where it leads, and that a run of links is followed link by link (a link
// of the user in a private folder leading to another user's link in /tmp-like folder).
TEST_F(OutputLinksTest, ChainsAreCheckedLinkByLinkAndNewNamesPass) {
  const fs::path shared = dir_ / "shared";
  fs::create_directory(shared);
  ::chmod(shared.c_str(), 01777);
  std::string target;
  EXPECT_EQ(platform::OutputTarget((dir_ / "new.txt").string(), &target), 0);
  EXPECT_EQ(target, (dir_ / "new.txt").string());
  EXPECT_EQ(platform::OutputTarget((dir_ / "no-folder" / "new.txt").string(), &target), 0)
      << "a missing folder is the writer's own failure";

  std::ofstream(dir_ / "real.txt") << "x";
  fs::create_symlink("../real.txt", shared / "hop");
  fs::create_symlink(shared / "hop", dir_ / "start");
  EXPECT_EQ(platform::OutputTarget((dir_ / "start").string(), &target), 0);
  EXPECT_EQ(target, fs::canonical(dir_ / "real.txt").string());
  if (::geteuid() == 0) {
    ASSERT_EQ(::lchown((shared / "hop").c_str(), kOtherUser, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(platform::OutputTarget((dir_ / "start").string(), &target), platform::kForeignLinkRefused);
  }
  // A name the kernel resolves by itself (standard output through /proc) is still written.
  EXPECT_EQ(platform::OutputTarget("/dev/stdout", &target), 0);
}

}  // namespace
