/*
 * Drives the set of open scenarios against a scripted host and real files in a temporary folder.
 * The set reaches the user through the host for messages, questions and paths, so a test queues
 * the replies beforehand, calls the set, then reads back what the host recorded. The cases cover
 * numbering, the limit of 20 open scenarios, refused files, labels, saving, closing and the recent
 * list. The global silent flag also steers the set, so the fixture resets it around each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diag/app_flags.h"
#include "scenario/scenario_file.h"
#include "scenario/scenario_set.h"
#include "tests/temp_folder.h"

namespace orc::scenario {
namespace {

namespace fs = std::filesystem;

// An unscripted question counts as the user backing out: with an empty queue, Ask returns Cancel
// and AskSavePath returns no path. Tests use this to play a cancelled dialog without queueing
// anything.
struct FakeHost : DocumentHost {
  std::vector<UserMessage> shown;
  std::vector<std::string> questions;
  std::deque<Answer> answers;
  std::deque<std::optional<std::string>> save_paths;
  std::vector<std::string> proposed;
  std::optional<std::string> open_path;
  std::vector<std::string> recent;
  std::vector<std::string> removed;
  // Filled in by SetUp, because the set is constructed from the host and so can't exist before it.
  ScenarioSet* set = nullptr;

  void Show(const UserMessage& m) override { shown.push_back(m); }
  std::optional<std::string> AskOpenPath() override { return open_path; }
  std::optional<std::string> AskSavePath(const std::string& p) override {
    proposed.push_back(p);
    if (save_paths.empty()) return std::nullopt;
    auto answer = save_paths.front();
    save_paths.pop_front();
    return answer;
  }
  Answer Ask(const std::string& q) override {
    questions.push_back(q);
    if (answers.empty()) return Answer::Cancel;
    Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  OpenScenario* WindowScenario() override { return set->Active(); }
  void Removing(OpenScenario& s) override { removed.push_back(s.label); }
  void RecentFile(const std::string& path) override { recent.push_back(path); }
};

class ScenarioSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = orc::test::MakeTempFolder("scenario_set");
    ASSERT_FALSE(dir_.empty());
    ::setenv("ORCHELON_REGISTRY_ROOT", (dir_ / "registry").c_str(), 1);
    ::setenv("ORCHELON_EVENT_LOG", (dir_ / "no-log").c_str(), 1);
    host_.set = &set_;
    // The flag is global and outlives a test, hence the reset here and again in TearDown.
    app::bSilent = false;
  }
  void TearDown() override {
    app::bSilent = false;
    fs::remove_all(dir_);
  }
  // Writes the file with SaveScenarioFile, so it is in the format that the set can open. A failed
  // save is reported but doesn't stop the test, and the path is returned either way.
  std::string WriteFile(const std::string& name, int lines = 1) {
    Scenario sc;
    for (int i = 0; i < lines; ++i) sc.generator.Insert(0, MakeLine(G_COMMENT, true), nullptr);
    const std::string path = (dir_ / name).string();
    EXPECT_EQ(SaveScenarioFile(path, sc).status, FileStatus::Ok);
    return path;
  }
  std::vector<std::string> Labels() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < set_.Count(); ++i) out.push_back(set_.TreeLabel(set_.At(i)));
    return out;
  }

  fs::path dir_;
  // Must stay declared before set_: members are built in order of declaration, and set_ is
  // constructed from this host. They are destroyed in reverse, so the host also outlives the set.
  FakeHost host_;
  ScenarioSet set_{host_};
};

// Closing Scenario1 doesn't free its number, so the next is Scenario2. The opened file takes 3
// although its label shows the file name, which is why the last one is Scenario4.
TEST_F(ScenarioSetTest, NumbersAreNeverReusedAndEveryOpenUsesOne) {
  OpenScenario* first = set_.NewScenario();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->data.name, "Scenario1");
  EXPECT_EQ(set_.Active(), first);
  ASSERT_TRUE(set_.CloseScenario(first));
  EXPECT_EQ(set_.Active(), nullptr);
  EXPECT_EQ(set_.NewScenario()->data.name, "Scenario2");
  ASSERT_NE(set_.OpenScenarioFile(WriteFile("a.scn")), nullptr);
  OpenScenario* fourth = set_.NewScenario();
  EXPECT_EQ(fourth->data.name, "Scenario4");
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Scenario2", "a.scn", "Scenario4 (Active Scenario)"}));
  EXPECT_TRUE(host_.shown.empty());
}

TEST_F(ScenarioSetTest, TheTwentyFirstNewOrOpenIsRefusedAndChangesNothing) {
  for (int i = 0; i < 20; ++i) ASSERT_NE(set_.NewScenario(), nullptr);
  const std::string path = WriteFile("b.scn");
  EXPECT_EQ(set_.NewScenario(), nullptr);
  EXPECT_EQ(set_.OpenScenarioFile(path), nullptr);
  // The dialog returns a path to a valid file, so the refusal comes from the limit and not from a
  // cancelled dialog.
  host_.open_path = path;
  EXPECT_EQ(set_.OpenScenarioDialog(), nullptr);
  EXPECT_EQ(set_.Count(), 20u);
  EXPECT_EQ(set_.Counter(), 20);
  ASSERT_EQ(host_.shown.size(), 3u);
  for (const auto& m : host_.shown) {
    EXPECT_EQ(m.nStringId, kMsgTooManyScenarios);
    EXPECT_EQ(m.text, kTooManyScenariosText);
    EXPECT_EQ(m.icon, MessageIcon::Warning);
  }
}

TEST_F(ScenarioSetTest, RefusedFilesGiveTheirMessageAndCreateNothing) {
  const std::string good = WriteFile("good.scn");
  const std::string missing = (dir_ / "missing.scn").string();
  const std::string folder = (dir_ / "folder.scn").string();
  fs::create_directories(folder);
  const std::string bad = (dir_ / "bad.scn").string();
  std::ofstream(bad) << std::string(800, 'x');
  const std::string empty = (dir_ / "empty.scn").string();
  std::ofstream(empty).flush();
  // Opened first so that opening the same path again in the table is a duplicate. It also accounts
  // for the one scenario and the one number expected after the loop.
  ASSERT_NE(set_.OpenScenarioFile(good), nullptr);
  host_.shown.clear();

  // The source of the request picks the message id: 0 for Direct, a kMsg constant for a dialog or
  // command line. For an invalid file the wording differs too: the second form puts the product
  // name in quotes and ends with a full stop.
  struct Case {
    std::string path;
    OpenFrom from;
    UserMessage expected;
  };
  const std::vector<Case> cases = {
      {missing, OpenFrom::Direct,
       {0,
        "Error: can't open the scenario file. \nReturned error code: 2. \nReturned error text:No such file or "
        "directory",
        MessageIcon::Error}},
      {missing, OpenFrom::DialogOrCommandLine,
       {kMsgCantOpenFile,
        "Error: can't open the scenario file. \nReturned error code: 2. \nReturned error text:No such file or "
        "directory",
        MessageIcon::Error}},
      {folder, OpenFrom::Direct,
       {0, "Error: can't open the scenario file. \nReturned error code: 21. \nReturned error text:Is a directory",
        MessageIcon::Error}},
      {good, OpenFrom::Direct, {0, "The file '" + good + "' is already opened", MessageIcon::Warning}},
      {good, OpenFrom::DialogOrCommandLine,
       {kMsgAlreadyOpen, "The file '" + good + "' is already opened", MessageIcon::Warning}},
      {bad, OpenFrom::Direct,
       {0, "The file '" + bad + "' is not a valid scenario file usable by the Automation Tool for Packetron",
        MessageIcon::Error}},
      {empty, OpenFrom::DialogOrCommandLine,
       {kMsgNotValid,
        "The file '" + empty + "' is not a valid scenario file usable by the Automation Tool for \"Packetron\".",
        MessageIcon::Error}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    host_.shown.clear();
    EXPECT_EQ(set_.OpenScenarioFile(c.path, c.from), nullptr);
    ASSERT_EQ(host_.shown.size(), 1u);
    EXPECT_EQ(host_.shown[0].nStringId, c.expected.nStringId);
    EXPECT_EQ(host_.shown[0].text, c.expected.text);
    EXPECT_EQ(host_.shown[0].icon, c.expected.icon);
  }
  EXPECT_EQ(set_.Count(), 1u);
  EXPECT_EQ(set_.Counter(), 1);

  // Silent: nothing is shown, the open still fails.
  host_.shown.clear();
  app::bSilent = true;
  EXPECT_EQ(set_.OpenScenarioFile(missing, OpenFrom::DialogOrCommandLine), nullptr);
  EXPECT_TRUE(host_.shown.empty());
}

TEST_F(ScenarioSetTest, OpenNamesTitlesAndRecentList) {
  const std::string path = WriteFile("campaign.v2.dat", 3);
  OpenScenario* opened = set_.OpenScenarioFile(path);
  ASSERT_NE(opened, nullptr);
  // The name keeps the full path, while the label drops the folder and swaps just the last
  // extension: campaign.v2.dat becomes campaign.v2.scn.
  EXPECT_EQ(opened->data.name, path);
  EXPECT_TRUE(opened->data.bHasFile);
  EXPECT_EQ(opened->data.generator.LineCount(), 3u);
  EXPECT_EQ(set_.TreeLabel(*opened), "campaign.v2.scn (Active Scenario)");
  EXPECT_EQ(ScenarioSet::BaseTitle(*opened, true), "campaign.v2.scn - IP Generator Part");
  EXPECT_EQ(host_.recent, std::vector<std::string>{path});
  OpenScenario* fresh = set_.NewScenario();
  EXPECT_EQ(ScenarioSet::BaseTitle(*fresh, false), "Scenario2 - IP Answering Part");
  EXPECT_EQ(set_.TreeLabel(*opened), "campaign.v2.scn");
  set_.Activate(opened);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"campaign.v2.scn (Active Scenario)", "Scenario2"}));
}

TEST_F(ScenarioSetTest, SaveOfANewScenarioAsksForANameAndCancelKeepsItModified) {
  OpenScenario* s = set_.NewScenario();
  set_.MarkModified(*s, true);
  // No path is queued, so the host returns none and the save gives up.
  EXPECT_FALSE(set_.SaveScenario(s));
  EXPECT_EQ(host_.proposed, std::vector<std::string>{"Scenario1"});
  EXPECT_TRUE(s->Modified());
  EXPECT_FALSE(s->data.bHasFile);

  const std::string path = (dir_ / "saved.scn").string();
  host_.save_paths.push_back(path);
  EXPECT_TRUE(set_.SaveScenario(s));
  EXPECT_FALSE(s->Modified());
  EXPECT_TRUE(s->data.bHasFile);
  EXPECT_EQ(s->label, "saved.scn");
  EXPECT_EQ(host_.recent, std::vector<std::string>{path});
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(ScenarioSetTest, AReadOnlyTargetLeavesTheScenarioModifiedWithoutAFile) {
  const std::string path = WriteFile("locked.scn");
  OpenScenario* s = set_.OpenScenarioFile(path);
  const auto before = fs::file_size(path);
  ::chmod(path.c_str(), 0444);
  s->data.generator.Insert(0, MakeLine(G_COMMENT, true), nullptr);
  set_.MarkModified(*s, true);
  EXPECT_FALSE(set_.SaveScenario(s));
  ASSERT_EQ(host_.shown.size(), 1u);
  EXPECT_EQ(host_.shown[0].text, kCantCreateFileText);
  // A failed write makes the scenario forget its file, which is why the next Save asks for a name
  // as if it had never been saved.
  EXPECT_FALSE(s->data.bHasFile);
  EXPECT_TRUE(s->Modified());
  // An unchanged size shows that the target wasn't truncated before the write was refused.
  EXPECT_EQ(fs::file_size(path), before);
  // The next Save asks for a name, proposing the old path.
  EXPECT_FALSE(set_.SaveScenario(s));
  EXPECT_EQ(host_.proposed, std::vector<std::string>{path});
}

TEST_F(ScenarioSetTest, ClosingTheActiveScenarioPassesTheMarking) {
  OpenScenario* a = set_.NewScenario();
  OpenScenario* b = set_.NewScenario();
  OpenScenario* c = set_.NewScenario();
  // The newest scenario is active after creation, so the marking is moved to the middle one, which
  // has a neighbour on both sides.
  set_.Activate(b);
  ASSERT_TRUE(set_.CloseScenario(b));  // middle: the next one
  EXPECT_EQ(set_.Active(), c);
  ASSERT_TRUE(set_.CloseScenario(c));  // last: the previous one
  EXPECT_EQ(set_.Active(), a);
  ASSERT_TRUE(set_.CloseScenario(a));
  EXPECT_EQ(set_.Active(), nullptr);
  EXPECT_TRUE(host_.questions.empty());
}

TEST_F(ScenarioSetTest, CloseAllStopsAtACancelAndSilentClosingSaves) {
  for (int i = 0; i < 3; ++i) {
    OpenScenario* s = set_.NewScenario();
    // The flag runs true, false, true, yet Scenario2, marked with false, is asked about below just
    // as Scenario1 is.
    set_.MarkModified(*s, i % 2 == 0);
  }
  set_.Activate(&set_.At(0));
  // No lets Scenario1 go without saving; Cancel at Scenario2 ends the run there, so Scenario2 and
  // Scenario3 stay open and the third is not asked about.
  host_.answers = {Answer::No, Answer::Cancel};
  EXPECT_FALSE(set_.CloseAllScenarios());
  EXPECT_EQ(host_.removed, std::vector<std::string>{"Scenario1"});
  EXPECT_EQ(host_.questions, (std::vector<std::string>{"Do you want to save changes for the Scenario \"Scenario1.scn\" ?",
                                                        "Do you want to save changes for the Scenario \"Scenario2.scn\" ?"}));
  EXPECT_EQ(set_.Count(), 2u);

  // Silent: no question; a scenario with a file is written, one without is asked a name
  // (Cancel here) and still closes.
  const std::string path = WriteFile("silent.scn");
  OpenScenario* opened = set_.OpenScenarioFile(path);
  // WriteFile put one line in the file, so this makes two; reading two back at the end proves that
  // the silent close wrote the file.
  opened->data.generator.Insert(0, MakeLine(G_COMMENT, true), nullptr);
  set_.MarkModified(*opened, true);
  app::bSilent = true;
  host_.questions.clear();
  EXPECT_TRUE(set_.CloseAllScenarios());
  EXPECT_TRUE(host_.questions.empty());
  EXPECT_TRUE(set_.Empty());
  Scenario reread;
  ASSERT_EQ(LoadScenarioFile(path, reread, nullptr).status, FileStatus::Ok);
  EXPECT_EQ(reread.generator.LineCount(), 2u);
}

TEST_F(ScenarioSetTest, RecentFilesKeepSixDistinctPathsAcrossRuns) {
  RecentFiles recent;
  recent.Load();
  EXPECT_TRUE(recent.Paths().empty());
  // After eight additions the list is 8, 7, 6, 5, 4, 3. Adding 5 again moves it to the front
  // instead of making a second entry, so nothing falls off the end.
  for (int i = 1; i <= 8; ++i) recent.Add("/s/" + std::to_string(i) + ".scn");
  recent.Add("/s/5.scn");
  // A second object loaded before Store finds nothing: Add changes memory alone, and Store is what
  // makes the list last.
  RecentFiles unsaved;
  unsaved.Load();
  EXPECT_TRUE(unsaved.Paths().empty());
  recent.Store();
  RecentFiles again;
  again.Load();
  EXPECT_EQ(again.Paths(),
            (std::vector<std::string>{"/s/5.scn", "/s/8.scn", "/s/7.scn", "/s/6.scn", "/s/4.scn", "/s/3.scn"}));
}

}  // namespace
}  // namespace orc::scenario
