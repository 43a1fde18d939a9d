// A scenario of both parts built from an empty one with the keyboard and the mouse alone
// (accelerators, the popup from the menu key, the dialog typed through its widgets),
// saved, closed, reopened from the menus and run against packetron-sim over TCP.
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>

#include <cstring>

#include "link/packetron_rpc_link.h"
#include "link/packetron_session.h"
#include "tests/link/link_test_support.h"
#include "tests/ui/ui_fixture.h"
#include "ui/results_view.h"
#include "ui/scenario_view.h"

namespace orc::ui::test {
namespace {

using namespace orc::scenario;

class BuildScenarioTest : public linktest::LinkEnvTest {
 protected:
  void SetUp() override {
    LinkEnvTest::SetUp();
    uint16_t port = 0;
    StartSim("", &port);
    PutUserSettings("\"OrchelonDebugLevel\"=dword:00000000");
    rpc_.SetPort(port);
    rpc_.SetNetworkAddress(link::kLocalAddress);
    session_ = std::make_unique<link::PacketronSession>(rpc_);
    RunSetup setup;
    setup.session = session_.get();
    setup.port = port;
    frame_ = std::make_unique<MainFrame>(false, setup);
    frame_->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
  }
  void TearDown() override {
    frame_.reset();
    session_.reset();
    LinkEnvTest::TearDown();
  }
  PartWindow* Window(bool generator) { return frame_->WindowOf(&frame_->Set().At(0), generator); }
  ScenarioView* View(bool generator) { return Window(generator)->Lines(); }

  // A key to the window as the keyboard gives it (through the platform, so that shortcuts
  // and the menu key work as for a user).
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The offscreen platform gives no window back its activation when a dialog closes.
    if (!frame_->isActiveWindow()) {
      frame_->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    }
    QTest::keyClick(frame_->windowHandle(), key, mods);
    QCoreApplication::processEvents();
  }
  void Click(ScenarioView* view, int row) {
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QCoreApplication::processEvents();
  }

  link::RpcPacketronLink rpc_;
  std::unique_ptr<link::PacketronSession> session_;
  std::unique_ptr<MainFrame> frame_;
};

// Answers the Insert dialog: the command typed into its drop-down, the page's fields and
// the comment typed, OK clicked.
struct Typed {
  const char* command;
  const char* field;  // a page field to type into, or null
  const char* value;
  const char* comment;
};

ModalAnswer TypeLine(const Typed& line, std::string* seen) {
  return ModalAnswer([line, seen](QWidget* dialog) {
    auto* list = dialog->findChild<QComboBox*>("commandList");
    if (list == nullptr) return;
    // From the top of the list down to the command with the arrow keys.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = list->findText(line.command); i > 0; --i) QTest::keyClick(list, Qt::Key_Down);
    if (line.field != nullptr) {
      if (auto* edit = dialog->findChild<QLineEdit*>(line.field)) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, line.value);
      }
    }
    auto* comment = dialog->findChild<QLineEdit*>("comment");
    comment->setFocus();
    QTest::keyClicks(comment, line.comment);
    *seen = list->currentText().toStdString();
    QTest::mouseClick(dialog->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  });
}

TEST_F(BuildScenarioTest, BuiltWithKeysAndMouseSavedReopenedAndRun) {
  Key(Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(frame_->Set().Count(), 1u);
  std::string seen;

  // IP Generator Part: a double click on the end-of-list line, then Insert After (Ctrl+E) on
  // the last line each time.
  ScenarioView* gen = View(true);
  {
    ModalAnswer dialog = TypeLine({"Repeat", "counter", "2", "twice"}, &seen);
    const QRect end = gen->visualRect(gen->model()->index(0, 0));
    QTest::mouseDClick(gen->viewport(), Qt::LeftButton, Qt::NoModifier, end.center());
    ASSERT_EQ(dialog.Name(), "editCommandDialog");
    EXPECT_EQ(seen, "Repeat");
  }
  const Typed more_gen[] = {{"Stop All Connections", nullptr, nullptr, "all of them"},
                            {"End Repeat", nullptr, nullptr, ""}};
  for (const Typed& line : more_gen) {
    Click(gen, static_cast<int>(gen->Model()->Part()->LineCount()) - 1);
    ModalAnswer dialog = TypeLine(line, &seen);
    Key(Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(dialog.Name(), "editCommandDialog") << line.command;
    EXPECT_EQ(seen, line.command);
  }
  // The stop line goes one step in.
  Click(gen, 1);
  Key(Qt::Key_Tab);
  ASSERT_EQ(gen->Model()->Part()->LineCount(), 3u);
  EXPECT_EQ(gen->Model()->Part()->At(1).nIndent, 1);

  // IP Answering Part: the popup from the menu key on its empty list offers Insert Before,
  // chosen with the arrow and Enter keys.
  ScenarioView* ans = View(false);
  Click(ans, 0);
  ASSERT_EQ(frame_->Mdi()->activeSubWindow(), Window(false));
  {
    ModalAnswer dialog = TypeLine({"Start Receiver", nullptr, nullptr, "listen"}, &seen);
    std::vector<std::string> offered;
    QTimer::singleShot(50, [&offered] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      for (QAction* a : menu->actions()) {
        if (a->isEnabled() && !a->isSeparator()) offered.push_back(a->objectName().toStdString());
      }
      QTest::keyClick(menu, Qt::Key_Down);
      QTest::keyClick(menu, Qt::Key_Return);
    });
    // The menu key as the X11 platform delivers it: a context menu event from the keyboard.
    QContextMenuEvent menu_key(QContextMenuEvent::Keyboard, QPoint(0, 0), ans->viewport()->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(ans->viewport(), &menu_key);
    EXPECT_EQ(offered, std::vector<std::string>{"popupInsertBefore"});
    ASSERT_TRUE(WaitUntil([&] { return dialog.Seen() == 1 && QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(seen, "Start Receiver");
  }
  const Typed more_ans[] = {{"Comments", nullptr, nullptr, "then stop"}, {"Stop Receiver", nullptr, nullptr, ""}};
  for (const Typed& line : more_ans) {
    Click(ans, static_cast<int>(ans->Model()->Part()->LineCount()) - 1);
    ModalAnswer dialog = TypeLine(line, &seen);
    Key(Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(dialog.Name(), "editCommandDialog") << line.command;
    EXPECT_EQ(seen, line.command);
  }
  ASSERT_EQ(ans->Model()->Part()->LineCount(), 3u);
  EXPECT_TRUE(Window(false)->windowTitle().endsWith(" *"));

  std::vector<CommandLine> built[2];
  for (bool g : {true, false}) {
    const ScenarioPart& part = *View(g)->Model()->Part();
    built[g ? 0 : 1].assign(part.Lines(), part.Lines() + part.LineCount());
  }

  // Ctrl+S on a new scenario asks for the name.
  const std::string path = (dir_ / "typed.scn").string();
  {
    ModalAnswer save(ChooseFile(path));
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(save.Name(), "saveDialog");
  }
  ASSERT_TRUE(fs::exists(path));
  EXPECT_FALSE(Window(true)->windowTitle().endsWith(" *"));

  // File > Close, then File > Recent Scenarios > 1, from the menu bar's keys.
  auto file_menu = [&] {
    Key(Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(WaitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    return QApplication::activePopupWidget();
  };
  QTest::keyClick(file_menu(), Qt::Key_C);
  ASSERT_TRUE(WaitUntil([&] { return frame_->Set().Count() == 0; }));
  QWidget* file = file_menu();
  ASSERT_NE(file, nullptr);
  // Up from the top wraps to Exit, then to the recent list above it.
  QTest::keyClick(file, Qt::Key_Up);
  QTest::keyClick(file, Qt::Key_Up);
  QTest::keyClick(file, Qt::Key_Right);
  ASSERT_TRUE(WaitUntil([file] { return QApplication::activePopupWidget() != file; }));
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_1);
  ASSERT_TRUE(WaitUntil([&] { return frame_->Set().Count() == 1; }));
  ASSERT_EQ(frame_->Set().Count(), 1u);
  for (bool g : {true, false}) {
    const ScenarioPart& part = *View(g)->Model()->Part();
    const std::vector<CommandLine>& want = built[g ? 0 : 1];
    ASSERT_EQ(part.LineCount(), want.size()) << (g ? "generator" : "answering");
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(std::memcmp(&part.At(i), &want[i], sizeof(CommandLine)), 0) << (g ? "generator " : "answering ") << i;
    }
  }
  EXPECT_STREQ(View(true)->Model()->Part()->At(0).szComment, "twice");
  EXPECT_EQ(View(true)->Model()->Part()->At(0).Get<RepeatParams>().nCount, 2);

  // Exec mode from its button, then F5.
  auto* exec = frame_->findChild<QToolButton*>("buttonExecMode");
  ASSERT_NE(exec, nullptr);
  QTest::mouseClick(exec, Qt::LeftButton);
  ASSERT_FALSE(frame_->EditMode());
  Key(Qt::Key_F5);
  const auto ended = [&](bool generator) {
    return Window(generator)->windowTitle().contains("[Finished]");
  };
  ASSERT_TRUE(WaitUntil([&] { return frame_->RunStateNow() == execution::RS_IDLE && ended(true) && ended(false); },
                        20000))
      << Window(true)->windowTitle().toStdString() << " / " << Window(false)->windowTitle().toStdString();
  auto shown = [](ResultsView* results, const char* text) {
    int n = 0;
    for (int r = 0; r < results->Model()->rowCount(); ++r) {
      if (results->Model()->index(r, 0).data().toString().contains(text)) ++n;
    }
    return n;
  };
  EXPECT_EQ(shown(Window(true)->Results(), "STOP ALL CONNECTIONS"), 2) << "the repeat ran it twice";
  EXPECT_EQ(shown(Window(false)->Results(), "START RECEIVER"), 1);
  EXPECT_EQ(shown(Window(false)->Results(), "STOP RECEIVER"), 1);
}

}  // namespace
}  // namespace orc::ui::test
