// Runs from the main window against packetron-sim over TCP: a warning and a failing line,
// the titles, rows and markers they leave, the command enabling through the run, and
// closing the window while a run goes on.
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMenu>
#include <QStatusBar>

#include "diag/time_reference.h"
#include "execution/clock.h"
#include "link/packetron_rpc_link.h"
#include "link/packetron_session.h"
#include "tests/link/link_test_support.h"
#include "tests/ui/ui_fixture.h"
#include "ui/results_view.h"
#include "ui/scenario_view.h"

namespace orc::ui::test {
namespace {

using namespace orc::scenario;

CommandLine WaitSeconds(int seconds, bool generator) {
  CommandLine line = MakeLine(generator ? G_WAIT : A_WAIT, generator);
  WaitParams p{};
  p.nWaitKind = WAIT_DURATION;
  p.nSecond = seconds;
  line.Set(p);
  return line;
}

class RunFrameTest : public linktest::LinkEnvTest {
 protected:
  void StartFrame(const std::string& sim_config) {
    uint16_t port = 0;
    sim_ = &StartSim(sim_config, &port);
    PutUserSettings("\"OrchelonDebugLevel\"=dword:00000000");
    // Times in UTC, as start-up sets it from "UseLocalTime" = 0.
    settings::SetUseLocalTime(false);
    rpc_.SetPort(port);
    rpc_.SetNetworkAddress(link::kLocalAddress);
    session_ = std::make_unique<link::PacketronSession>(rpc_);
    RunSetup setup;
    setup.session = session_.get();
    setup.port = port;
    frame_ = std::make_unique<MainFrame>(false, setup);
    frame_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
  }
  void TearDown() override {
    frame_.reset();
    session_.reset();
    settings::SetUseLocalTime(true);
    LinkEnvTest::TearDown();
  }
  std::string Save(const Scenario& sc) {
    const std::string path = (dir_ / "run.scn").string();
    EXPECT_EQ(SaveScenarioFile(path, sc).status, FileStatus::Ok);
    return path;
  }
  PartWindow* Window(bool generator) { return frame_->WindowOf(&frame_->Set().At(0), generator); }
  std::string Title(bool generator) { return Window(generator)->windowTitle().toStdString(); }
  bool Enabled(int id) {
    frame_->UpdateCommands();
    return frame_->Action(id)->isEnabled();
  }

  linktest::Child* sim_ = nullptr;
  link::RpcPacketronLink rpc_;
  std::unique_ptr<link::PacketronSession> session_;
  std::unique_ptr<MainFrame> frame_;
};

TEST_F(RunFrameTest, ARunWithAWarningAndAFailureLeavesItsRowsTitlesAndMarkers) {
  StartFrame("[rpc]\nresult.18 = 1|0|Connections still closing\nresult.42 = 2|0|No receiver\n");
  Scenario sc;
  sc.generator.Insert(0, MakeLine(G_STOP_ALL_CONNECTIONS, true), nullptr);
  sc.generator.Insert(1, MakeLine(G_STOP_SNIFFER, true), nullptr);
  sc.answering.Insert(0, MakeLine(A_START_RECEIVER, false), nullptr);
  sc.answering.Insert(1, MakeLine(A_STOP_RECEIVER, false), nullptr);
  sc.answering.Insert(2, MakeLine(A_STOP_SNIFFER, false), nullptr);
  ASSERT_TRUE(frame_->OpenPath(Save(sc)));

  // Edit mode: no run command.
  for (int id : {ID_CMD_RUN, ID_CMD_STEP, ID_CMD_GO, ID_CMD_PAUSE, ID_CMD_STOP, ID_CMD_REWIND}) EXPECT_FALSE(Enabled(id));
  ASSERT_TRUE(frame_->EnterExecMode());
  EXPECT_TRUE(Enabled(ID_CMD_RUN));
  EXPECT_TRUE(Enabled(ID_CMD_STEP));
  EXPECT_TRUE(Enabled(ID_CMD_REWIND));
  EXPECT_FALSE(Enabled(ID_CMD_GO));
  EXPECT_FALSE(Enabled(ID_CMD_PAUSE));
  EXPECT_FALSE(Enabled(ID_CMD_STOP));

  QTest::keyClick(frame_.get(), Qt::Key_F5);
  // While the command is handled a second one is dropped.
  EXPECT_FALSE(Enabled(ID_CMD_RUN));
  // "[Running]" also holds a bracket: wait for the tags a part gets when it ends.
  const auto ended = [&](bool generator) {
    const std::string t = Title(generator);
    return t.find("[Finished]") != std::string::npos || t.find("[Break]") != std::string::npos;
  };
  ASSERT_TRUE(WaitUntil([&] { return frame_->RunStateNow() == execution::RS_IDLE && ended(true) && ended(false); },
                        20000))
      << Title(true) << " / " << Title(false);
  // The run ended by itself once both parts ended: the titles keep their last tag.
  EXPECT_EQ(Title(true), "run.scn - IP Generator Part [Finished]");
  EXPECT_EQ(Title(false), "run.scn - IP Answering Part [Break]");

  ResultsView* gen = Window(true)->Results();
  ResultsView* ans = Window(false)->Results();
  ASSERT_TRUE(WaitUntil([&] { return gen->Model()->rowCount() >= 2 && ans->Model()->rowCount() >= 2; }));
  auto flags_of = [](ResultsView* v, const char* text) {
    for (int r = 0; r < v->Model()->rowCount(); ++r) {
      const QModelIndex i = v->Model()->index(r, 0);
      if (i.data().toString().contains(text)) return i.data(ResultsModel::FlagsRole).toInt();
    }
    return -1;
  };
  EXPECT_EQ(flags_of(gen, "STOP ALL CONNECTIONS"), 2);  // warning: orange
  EXPECT_EQ(flags_of(ans, "STOP RECEIVER"), 1);         // failure: red
  EXPECT_EQ(flags_of(gen, "STOP SNIFFER"), 0);
  EXPECT_EQ(flags_of(ans, "STOP SNIFFER"), -1);  // the Answering part stopped at its failure
  EXPECT_TRUE(ans->Model()->index(0, 0).data().toString().contains(" (UTC) "));
  // The failed line keeps the failed marker.
  EXPECT_EQ(Window(false)->Lines()->MarkerRow(), 1);
  EXPECT_FALSE(Window(false)->Lines()->MarkerOk());

  // Idle in exec mode again: Run and back to edit mode are offered.
  EXPECT_TRUE(Enabled(ID_CMD_RUN));
  EXPECT_TRUE(Enabled(ID_EDIT_MODE));
  ASSERT_TRUE(frame_->EnterEditMode());
  EXPECT_EQ(Title(true), "run.scn - IP Generator Part");
  EXPECT_EQ(Window(false)->Lines()->MarkerRow(), -1);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The Trace commands in menu order, as the enabling strings below list them.
constexpr int kTraceIds[] = {ID_TRACE_CLEAR, ID_TRACE_CLEAR_GENERATOR, ID_TRACE_CLEAR_ANSWERING, ID_TRACE_SAVE,
                             ID_TRACE_SAVE_GENERATOR, ID_TRACE_SAVE_ANSWERING, ID_TRACE_OPTIONS};

// Clear and Save follow the run in the menu bar and in the results popups (a part's list may
// be used once that part has finished); the saves write what the engine's result file format
// gives for the chosen parts, through the dialog or straight to the file the options name.
TEST_F(RunFrameTest, TraceMenuAndPopupFollowTheRunAndSaveTheEngineFormat) {
  StartFrame("[rpc]\n");
  Scenario sc;
  sc.generator.Insert(0, MakeLine(G_STOP_ALL_CONNECTIONS, true), nullptr);
  sc.answering.Insert(0, WaitSeconds(30, false), nullptr);
  ASSERT_TRUE(frame_->OpenPath(Save(sc)));
  // The options name a file for the generator's trace: saved there without a dialog.
  const std::string configured = (dir_ / "configured sender.txt").string();
  frame_->Set().At(0).data.trace.szGeneratorTraceFile = configured;
  ASSERT_TRUE(frame_->EnterExecMode());

  // "1" per enabled item, in menu order: Clear (scenario, generator, answering), Save (the
  // same), options; a popup that does not open is "none".
  const auto menu = [&] {
    std::string on;
    for (int id : kTraceIds) on += Enabled(id) ? '1' : '0';
    return on;
  };
  const auto popup = [&](bool generator) {
    const std::unique_ptr<QMenu> shown = frame_->MakeTracePopup(Window(generator));
    if (shown == nullptr) return std::string("none");
    std::string on;
    for (QAction* item : shown->actions()) {
      if (!item->isSeparator()) on += item->isEnabled() ? '1' : '0';
    }
    return on;
  };
  EXPECT_EQ(menu(), "0000001");
  EXPECT_EQ(popup(true), "none");  // empty list

  frame_->RunCommand(ID_CMD_RUN);
  execution::Engine& engine = frame_->RunOf(&frame_->Set().At(0))->Engine();
  ASSERT_TRUE(WaitUntil([&] {
    return frame_->RunStateNow() == execution::RS_RUNNING && engine.Finished(execution::PartId::Generator) &&
           Window(true)->Results()->Model()->rowCount() > 0 && Window(false)->Results()->Model()->rowCount() > 0;
  }, 20000));
  // The generator has finished, the answering part waits: only the generator's list is free.
  frame_->Mdi()->setActiveSubWindow(Window(true));
  EXPECT_EQ(menu(), "0100100");
  EXPECT_EQ(popup(true), "1101100");
  EXPECT_EQ(popup(false), "none");
  frame_->Mdi()->setActiveSubWindow(Window(false));
  EXPECT_EQ(menu(), "0000000");

  ASSERT_TRUE(WaitUntil([&] { return Enabled(ID_CMD_STOP); }));
  frame_->RunCommand(ID_CMD_STOP);
  ASSERT_TRUE(WaitUntil([&] { return frame_->RunStateNow() == execution::RS_IDLE; }));
  frame_->Mdi()->setActiveSubWindow(Window(false));
  EXPECT_EQ(menu(), "1011011");
  EXPECT_EQ(popup(false), "1011011");
  frame_->Mdi()->setActiveSubWindow(Window(true));
  EXPECT_EQ(menu(), "1101101");

  execution::SystemClock clock;
  const auto& gen = engine.Trace(execution::PartId::Generator);
  const auto& ans = engine.Trace(execution::PartId::Answering);
  struct Case {
    int id;
    bool generator_window;
    bool from_popup;
    std::string proposed;  // what the dialog proposes; empty: no dialog
    const execution::TraceList* gen;
    const execution::TraceList* ans;
  };
  const Case cases[] = {
      {ID_TRACE_SAVE_ANSWERING, false, true, "run_ReceiverResults", nullptr, &ans},
      {ID_TRACE_SAVE, true, false, "run_Results", &gen, &ans},
      {ID_TRACE_SAVE_GENERATOR, true, false, "", &gen, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string path = c.proposed.empty() ? configured : (dir_ / (c.proposed + "_chosen.txt")).string();
    std::string proposed;
    ModalAnswer chooser([&](QWidget* w) {
      if (auto* name = w->findChild<QLineEdit*>("fileNameEdit")) proposed = name->text().toStdString();
      ChooseFile(path)(w);
    });
    frame_->Mdi()->setActiveSubWindow(Window(c.generator_window));
    if (c.from_popup) {
      const std::unique_ptr<QMenu> shown = frame_->MakeTracePopup(Window(c.generator_window));
      ASSERT_NE(shown, nullptr);
      shown->findChild<QAction*>(QString("popup") + frame_->Action(c.id)->objectName().mid(6))->trigger();
    } else {
      frame_->Action(c.id)->trigger();
    }
    EXPECT_EQ(chooser.Seen(), c.proposed.empty() ? 0 : 1);
    EXPECT_EQ(chooser.Name(), c.proposed.empty() ? "" : "traceSaveDialog");
    EXPECT_EQ(proposed, c.proposed);
    const std::string expected = execution::FormatResultFile(c.gen, c.ans, false, clock);
    EXPECT_NE(expected.find("UTC Date\\Time\tResults\r\n"), std::string::npos);
    // Written by the engine's worker: the window only hears of it later.
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(path) == expected; })) << ReadFile(path);
  }

  // A file that cannot be created is told in the status bar (the save asks nothing more).
  frame_->Set().At(0).data.trace.szGeneratorTraceFile = (dir_ / "no folder" / "sender.txt").string();
  frame_->Action(ID_TRACE_SAVE_GENERATOR)->trigger();
  EXPECT_TRUE(WaitUntil([&] {
    return frame_->statusBar()->currentMessage().startsWith("Error: impossible to create the Trace File.");
  })) << frame_->statusBar()->currentMessage().toStdString();
  frame_->Set().At(0).data.trace.szGeneratorTraceFile = configured;

  // A switch to local time reaches the files saved from then on.
  frame_->SetLocalTime(true);
  frame_->Action(ID_TRACE_SAVE_GENERATOR)->trigger();
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(configured).find("Local Date\\Time\tResults") != std::string::npos; }));
  frame_->SetLocalTime(false);

  // Clear the generator's trace, then the whole scenario's.
  frame_->Action(ID_TRACE_CLEAR_GENERATOR)->trigger();
  ASSERT_TRUE(WaitUntil([&] { return Window(true)->Results()->Model()->rowCount() == 0; }));
  EXPECT_GT(Window(false)->Results()->Model()->rowCount(), 0);
  EXPECT_EQ(menu(), "1001001");
  EXPECT_EQ(popup(true), "none");
  frame_->Action(ID_TRACE_CLEAR)->trigger();
  ASSERT_TRUE(WaitUntil([&] { return Window(false)->Results()->Model()->rowCount() == 0; }));
  EXPECT_EQ(menu(), "0000001");
}

// Packetron dies while the parts wait: the next line fails with the error entry, both parts
// end with " [Break]", and the window goes on working (edit mode, a new scenario).
TEST_F(RunFrameTest, PacketronDyingMidRunBreaksThePartsAndLeavesTheWindowUsable) {
  StartFrame("[rpc]\n");
  Scenario sc;
  sc.generator.Insert(0, MakeLine(G_STOP_ALL_CONNECTIONS, true), nullptr);
  sc.generator.Insert(1, WaitSeconds(2, true), nullptr);
  sc.generator.Insert(2, MakeLine(G_STOP_SNIFFER, true), nullptr);
  sc.answering.Insert(0, WaitSeconds(2, false), nullptr);
  sc.answering.Insert(1, MakeLine(A_STOP_RECEIVER, false), nullptr);
  ASSERT_TRUE(frame_->OpenPath(Save(sc)));
  ASSERT_TRUE(frame_->EnterExecMode());
  frame_->RunCommand(ID_CMD_RUN);
  ASSERT_TRUE(WaitUntil([&] { return Window(true)->Lines()->MarkerRow() == 1; }, 20000));
  sim_->Signal(SIGKILL);
  sim_->Wait();

  ASSERT_TRUE(WaitUntil([&] { return frame_->RunStateNow() == execution::RS_IDLE; }, 30000));
  EXPECT_TRUE(WaitUntil([&] { return Title(true).ends_with("[Break]") && Title(false).ends_with("[Break]"); }))
      << Title(true) << " / " << Title(false);
  ResultsView* gen = Window(true)->Results();
  ASSERT_TRUE(WaitUntil([&] { return gen->Model()->rowCount() >= 3; }));
  bool error_row = false;
  for (int r = 0; r < gen->Model()->rowCount(); ++r) {
    error_row = error_row || gen->Model()->index(r, 0).data(ResultsModel::FlagsRole).toInt() == 1;
  }
  EXPECT_TRUE(error_row);
  EXPECT_FALSE(Window(true)->Lines()->MarkerOk());

  EXPECT_TRUE(Enabled(ID_EDIT_MODE));
  ASSERT_TRUE(frame_->EnterEditMode());
  QTest::keyClick(frame_.get(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(frame_->Set().Count(), 2u);
}

TEST_F(RunFrameTest, ClosingDuringARunAsksAndNeverHangs) {
  StartFrame("[rpc]\n");
  Scenario sc;
  sc.generator.Insert(0, WaitSeconds(30, true), nullptr);
  sc.answering.Insert(0, WaitSeconds(30, false), nullptr);
  ASSERT_TRUE(frame_->OpenPath(Save(sc)));
  ASSERT_TRUE(frame_->EnterExecMode());
  frame_->RunCommand(ID_CMD_RUN);
  ASSERT_TRUE(WaitUntil([&] { return frame_->RunStateNow() == execution::RS_RUNNING; }, 20000));
  EXPECT_TRUE(WaitUntil([&] { return Enabled(ID_CMD_STOP) && Enabled(ID_CMD_PAUSE); }));
  EXPECT_FALSE(Enabled(ID_CMD_RUN));
  EXPECT_FALSE(Enabled(ID_EDIT_MODE));
  EXPECT_EQ(Title(true), "run.scn - IP Generator Part [Running]");

  // Pause and Go through the menu items.
  frame_->Action(ID_CMD_PAUSE)->trigger();
  ASSERT_TRUE(WaitUntil([&] { return frame_->RunStateNow() == execution::RS_PAUSED; }));
  EXPECT_TRUE(WaitUntil([&] { return Title(true) == "run.scn - IP Generator Part [Pause]"; })) << Title(true);
  EXPECT_TRUE(WaitUntil([&] { return Enabled(ID_CMD_RUN); }));
  frame_->RunCommand(ID_CMD_RUN);
  ASSERT_TRUE(WaitUntil([&] { return frame_->RunStateNow() == execution::RS_RUNNING; }));

  {
    ModalAnswer no(Press(QMessageBox::No));
    frame_->close();
    EXPECT_EQ(no.Text(), "A scenario is running. Are you sure you want to close the Automation Tool for \"Packetron\"?");
  }
  EXPECT_TRUE(frame_->isVisible());
  EXPECT_EQ(frame_->RunStateNow(), execution::RS_RUNNING);
  {
    ModalAnswer yes(Press(QMessageBox::Yes));
    frame_->close();
  }
  EXPECT_FALSE(frame_->isVisible());
  EXPECT_TRUE(frame_->Set().Empty());
}

}  // namespace
}  // namespace orc::ui::test
