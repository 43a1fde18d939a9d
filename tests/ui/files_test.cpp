// Files from the window: both scenario forms through Open, Save and Save As (the YAML bytes
// checked against the real orchelon-cli), the messages of a bad YAML file, absolute paths
// in the recent list, and the recovery files of unsaved changes with the question that
// offers them back.
#include <sys/stat.h>

#include <QMenu>
#include <QMessageBox>

#include "editor/recovery.h"
#include "scenario/scenario_forms.h"
#include "tests/link/link_test_support.h"
#include "tests/ui/ui_fixture.h"
#include "ui/command_ids.h"
#include "ui/document_controller.h"
#include "ui/recovery_keeper.h"

namespace orc::ui::test {
namespace {

using namespace orc::scenario;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What orchelon-cli prints and returns for `args`.
int RunCli(const std::vector<std::string>& args, const fs::path& output, std::string* printed) {
  std::vector<std::string> argv{ORC_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  linktest::Child cli(argv, output.string());
  const int status = cli.Wait(60000);
  *printed = Slurp(output);
  return status;
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) files.push_back(entry.path());
  return files;
}

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class FilesTest : public FrameTest {
 protected:
  // A scenario with a line of each kind that has fields, so that the YAML form says much.
  std::string WriteRichScenario(const std::string& name) {
    Scenario sc;
    CommandLine wait = MakeLine(G_WAIT, true);
    WaitParams w{};
    w.nWaitKind = WAIT_DURATION;
    w.nSecond = 7;
    wait.Set(w);
    sc.generator.Insert(0, wait, nullptr);
    CommandLine repeat = MakeLine(G_REPEAT, true);
    RepeatParams r{};
    r.nCount = 3;
    repeat.Set(r);
    sc.generator.Insert(1, repeat, nullptr);
    sc.generator.Insert(2, MakeLine(G_STOP_ALL_CONNECTIONS, true), nullptr);
    sc.generator.Insert(3, MakeLine(G_END_REPEAT, true), nullptr);
    sc.answering.Insert(0, MakeLine(A_COMMENT, false), nullptr);
    const std::string path = (dir_ / name).string();
    EXPECT_EQ(SaveScenarioFile(path, sc).status, FileStatus::Ok);
    return path;
  }
  fs::path RecoveryDir() const { return dir_ / "cache" / "orchelon" / "recovery"; }
  std::string RecentTop() {
    QMenu* recent = frame_->findChild<QMenu*>("menuRecent");
    return recent->actions().isEmpty() ? std::string() : recent->actions()[0]->text().toStdString();
  }
};

// Open, Save As and Save of either form through the real dialogs: Save As chooses the form
// by the name's extension and gives the bytes orchelon-cli convert gives; an opened YAML
// scenario is shown and saved as YAML; both forms go to the recent list.
TEST_F(FilesTest, BothFormsOpenAndSaveAndYamlIsWhatTheCliWrites) {
  const std::string scn = WriteRichScenario("rich.scn");
  std::string printed;
  ASSERT_EQ(RunCli({"convert", scn, (dir_ / "cli.yaml").string()}, dir_ / "cli.out", &printed), 0) << printed;

  // The open dialog offers both forms together first.
  QString filters;
  ModalAnswer peek([&](QWidget* w) {
    if (auto* dialog = qobject_cast<QFileDialog*>(w)) filters = dialog->nameFilters().join("|");
    ChooseFile(scn)(w);
  });
  frame_->Documents().OpenScenario();
  EXPECT_TRUE(filters.startsWith("Scenarios (*.scn *.yaml)")) << filters.toStdString();
  ASSERT_EQ(frame_->Set().Count(), 1u);

  const std::string yaml = (dir_ / "window.yaml").string();
  {
    ModalAnswer save(ChooseFile(yaml));
    frame_->Documents().SaveScenarioAs();
  }
  ASSERT_TRUE(fs::exists(yaml));
  EXPECT_EQ(Slurp(yaml), Slurp(dir_ / "cli.yaml"));
  EXPECT_EQ(Title(0, true).toStdString(), "window.yaml - IP Generator Part");
  EXPECT_EQ(RecentTop(), "&1 " + yaml);

  // Opened again from the YAML file: the same lines, and a Save keeps the form.
  frame_->Documents().CloseAllScenarios();
  ASSERT_TRUE(frame_->Documents().OpenPath(yaml));
  OpenScenario& opened = frame_->Set().At(0);
  EXPECT_EQ(opened.label, "window.yaml");
  EXPECT_EQ(opened.data.generator.LineCount(), 4u);
  EXPECT_EQ(opened.data.answering.LineCount(), 1u);
  frame_->Set().MarkModified(opened, true);
  frame_->Documents().SaveScenario();
  EXPECT_FALSE(opened.Modified());
  EXPECT_EQ(Slurp(yaml), Slurp(dir_ / "cli.yaml"));

  // And back to the scenario file by the name alone: the bytes of convert's other way.
  ASSERT_EQ(RunCli({"convert", yaml, (dir_ / "cli.scn").string()}, dir_ / "cli2.out", &printed), 0) << printed;
  const std::string back = (dir_ / "back.scn").string();
  {
    ModalAnswer save(ChooseFile(back));
    frame_->Documents().SaveScenarioAs();
  }
  EXPECT_EQ(Slurp(back), Slurp(dir_ / "cli.scn"));
  EXPECT_EQ(Title(0, true).toStdString(), "back.scn - IP Generator Part");
  EXPECT_EQ(RecentTop(), "&1 " + back);
}

// A YAML file that is no scenario is refused as a bad scenario file is, with the line and
// column the command-line tool gives for it; nothing opens.
TEST_F(FilesTest, BadYamlIsRefusedWithWhereAsTheCliTellsIt) {
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"syntax.yaml", "generator:\n  - [unclosed\n"},
      {"unknown.yaml", "generator:\n  - no such command: {}\n"},
      {"field.yaml", "generator:\n  - Wait:\n      seconds: many\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir_ / c.name).string();
    std::ofstream(path) << c.text;
    std::string printed;
    EXPECT_NE(RunCli({"convert", path, (dir_ / "out.scn").string()}, dir_ / "cli.out", &printed), 0);
    ASSERT_FALSE(printed.empty());
    if (printed.back() == '\n') printed.pop_back();
    ASSERT_NE(printed.find(path + ":"), std::string::npos) << printed;
    ModalAnswer box(Press(QMessageBox::Ok));
    EXPECT_FALSE(frame_->Documents().OpenPath(path, OpenFrom::DialogOrCommandLine));
    EXPECT_EQ(box.Text(), "The file '" + path +
                              "' is not a valid scenario file usable by the Automation Tool for \"Packetron\".\n" +
                              printed);
    EXPECT_TRUE(frame_->Set().Empty());
  }
}

// A path given relative to the current folder is kept whole: the recent list, the name and
// "already opened" do not depend on where the program was started.
TEST_F(FilesTest, RecentListHoldsAbsolutePaths) {
  const std::string path = WriteScenario("relative.scn", 1);
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  const bool opened = frame_->Documents().OpenPath("./relative.scn", OpenFrom::DialogOrCommandLine);
  ModalAnswer box(Press(QMessageBox::Ok));
  const bool twice = frame_->Documents().OpenPath(path);
  fs::current_path(before);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(twice);
  EXPECT_EQ(box.Text(), "The file '" + path + "' is already opened");
  EXPECT_EQ(frame_->Set().At(0).data.name, path);
  EXPECT_EQ(frame_->Documents().Recent().Paths().front(), path);
  EXPECT_EQ(RecentTop(), "&1 " + path);
}

// While changes wait their lines are in a recovery file of the user's alone; a save removes
// it, a new change brings it back, closing without saving removes it again.
TEST_F(FilesTest, RecoveryFileFollowsTheUnsavedChanges) {
  const std::string path = WriteRichScenario("kept.scn");
  fs::create_directories(RecoveryDir());
  ::chmod(RecoveryDir().c_str(), 0755);  // left wider by something else: narrowed
  frame_->Documents().KeepRecovery(editor::RecoveryFolder());
  RecoveryKeeper* keeper = frame_->Documents().Recovery();
  ASSERT_NE(keeper, nullptr);
  EXPECT_EQ(keeper->Folder(), RecoveryDir().string());
  ASSERT_TRUE(frame_->Documents().OpenPath(path));
  OpenScenario& open = frame_->Set().At(0);
  keeper->WriteNowAndWait();
  EXPECT_TRUE(FilesIn(RecoveryDir()).empty()) << "nothing to keep before a change";

  open.data.generator.Remove(0);
  frame_->Set().MarkModified(open, true);
  keeper->WriteNowAndWait();
  std::vector<fs::path> files = FilesIn(RecoveryDir());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(ModeOf(RecoveryDir()), 0700u);
  EXPECT_EQ(ModeOf(files[0]), 0600u);
  editor::RecoveredScenario kept;
  ASSERT_TRUE(editor::ParseRecovery(Slurp(files[0]), kept));
  EXPECT_EQ(kept.name, path);
  EXPECT_TRUE(kept.has_file);
  EXPECT_TRUE(kept.data.bGeneratorModified);
  EXPECT_FALSE(kept.data.bAnsweringModified);
  EXPECT_EQ(kept.data.generator.LineCount(), 3u);

  frame_->Documents().SaveScenario();
  keeper->WriteNowAndWait();
  EXPECT_TRUE(FilesIn(RecoveryDir()).empty()) << "saved: nothing to recover";

  frame_->Set().MarkModified(open, false);
  keeper->WriteNowAndWait();
  EXPECT_EQ(FilesIn(RecoveryDir()).size(), 1u);
  ModalAnswer no(Press(QMessageBox::No));
  frame_->Documents().CloseScenario();
  EXPECT_EQ(no.Name(), "questionBox");
  keeper->WriteNowAndWait();
  EXPECT_TRUE(FilesIn(RecoveryDir()).empty()) << "closed without saving: declined";
}

// Leaving through Exit, with changes declined at its questions, leaves no recovery file.
TEST_F(FilesTest, ExitLeavesNoRecoveryFile) {
  frame_->Documents().KeepRecovery(editor::RecoveryFolder());
  ASSERT_TRUE(frame_->Documents().OpenPath(WriteRichScenario("left.scn")));
  frame_->Documents().NewScenario();
  for (size_t i = 0; i < 2; ++i) frame_->Set().MarkModified(frame_->Set().At(i), true);
  frame_->Documents().Recovery()->WriteNowAndWait();
  ASSERT_EQ(FilesIn(RecoveryDir()).size(), 2u);
  int questions = 0;
  std::function<void(QWidget*)> answer = [&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box == nullptr) return;
    ++questions;
    box->button(box->objectName() == "closeToolBox" ? QMessageBox::Yes : QMessageBox::No)->click();
  };
  std::vector<std::unique_ptr<ModalAnswer>> answers;
  for (int i = 0; i < 3; ++i) answers.push_back(std::make_unique<ModalAnswer>(answer));
  frame_->Action(ID_APP_EXIT)->trigger();
  EXPECT_TRUE(WaitUntil([&] { return questions == 3; })) << questions;
  EXPECT_TRUE(frame_->Set().Empty());
  frame_.reset();  // the writer finishes what it was asked
  EXPECT_TRUE(FilesIn(RecoveryDir()).empty());
}

// What a crashed session left is offered back, named with its file and time: taken, it
// opens as modified with the kept lines and its file is replaced by the new session's;
// declined, its file goes. A file that is not ours to read is left alone.
TEST_F(FilesTest, RestoreQuestionRestoresOrDeclines) {
  for (const bool take : {true, false}) {
    SCOPED_TRACE(take ? "restore" : "decline");
    frame_.reset();
    frame_ = std::make_unique<MainFrame>(false);
    frame_->show();
    fs::remove_all(dir_ / "cache");
    fs::create_directories(RecoveryDir());
    Scenario left;
    left.name = (dir_ / "lost.scn").string();
    left.bHasFile = true;
    left.bAnsweringModified = true;
    left.answering.Insert(0, MakeLine(A_COMMENT, false), nullptr);
    left.answering.Insert(1, MakeLine(A_COMMENT, false), nullptr);
    const fs::path old_file = RecoveryDir() / "1-2-3.recovery";
    std::ofstream(old_file, std::ios::binary) << editor::RecoveryBytes(left, 1700000000);
    std::ofstream(RecoveryDir() / "junk.recovery") << "not one of ours";

    std::string question;
    ModalAnswer answer([&](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        question = box->text().toStdString();
        box->button(take ? QMessageBox::Yes : QMessageBox::No)->click();
      }
    });
    frame_->Documents().KeepRecovery(editor::RecoveryFolder());
    EXPECT_EQ(answer.Name(), "restoreBox");
    EXPECT_NE(question.find("\"lost.scn\""), std::string::npos) << question;
    EXPECT_NE(question.find("File: " + left.name + "\n"), std::string::npos) << question;
    char when[32];
    std::tm tm{};
    const std::time_t written = 1700000000;
    ::localtime_r(&written, &tm);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
    EXPECT_NE(question.find(when), std::string::npos) << question;
    frame_->Documents().Recovery()->WriteNowAndWait();
    EXPECT_FALSE(fs::exists(old_file));
    EXPECT_TRUE(fs::exists(RecoveryDir() / "junk.recovery"));
    if (!take) {
      EXPECT_TRUE(frame_->Set().Empty());
      EXPECT_EQ(FilesIn(RecoveryDir()).size(), 1u);
      continue;
    }
    ASSERT_EQ(frame_->Set().Count(), 1u);
    OpenScenario& restored = frame_->Set().At(0);
    EXPECT_EQ(restored.data.name, left.name);
    EXPECT_TRUE(restored.data.bHasFile);
    EXPECT_TRUE(restored.Modified());
    EXPECT_EQ(restored.data.answering.LineCount(), 2u);
    EXPECT_EQ(Title(0, false).toStdString(), "lost.scn - IP Answering Part *");
    EXPECT_EQ(FilesIn(RecoveryDir()).size(), 2u) << "its own file now, beside the junk";
    // Saved where it came from: nothing left to recover.
    frame_->Documents().SaveScenario();
    frame_->Documents().Recovery()->WriteNowAndWait();
    EXPECT_EQ(FilesIn(RecoveryDir()).size(), 1u);
    Scenario saved;
    ASSERT_EQ(LoadScenarioFile(left.name, saved, nullptr).status, FileStatus::Ok);
    EXPECT_EQ(saved.answering.LineCount(), 2u);
  }
}

}  // namespace
}  // namespace orc::ui::test
