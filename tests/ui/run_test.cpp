// Runs from the main window against packetron-sim over TCP: a warning and a failing line,
// the titles, rows and markers they leave, the command enabling through the run, and
// closing the window while a run goes on; a scenario built with keys and mouse, then run.
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

#include <QPointer>
#include <QProcess>

#include <cstring>
#include <map>

#include "diag/time_reference.h"
#include "execution/clock.h"
#include "link/packetron_rpc_link.h"
#include "link/packetron_session.h"
#include "platform/processes.h"
#include "tests/link/link_test_support.h"
#include "tests/ui/ui_fixture.h"
#include "ui/problems_pane.h"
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
  ASSERT_TRUE(frame_->Documents().OpenPath(Save(sc)));

  // Edit mode: no run command.
  for (int id : {ID_CMD_RUN, ID_CMD_STEP, ID_CMD_GO, ID_CMD_PAUSE, ID_CMD_STOP, ID_CMD_REWIND}) EXPECT_FALSE(Enabled(id));
  ASSERT_TRUE(frame_->Windows().EnterExecMode());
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
  ASSERT_TRUE(WaitUntil([&] { return frame_->Runs().RunStateNow() == execution::RS_IDLE && ended(true) && ended(false); },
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
  ASSERT_TRUE(frame_->Windows().EnterEditMode());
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
  ASSERT_TRUE(frame_->Documents().OpenPath(Save(sc)));
  // The options name a file for the generator's trace: saved there without a dialog.
  const std::string configured = (dir_ / "configured sender.txt").string();
  frame_->Set().At(0).data.trace.szGeneratorTraceFile = configured;
  ASSERT_TRUE(frame_->Windows().EnterExecMode());

  // "1" per enabled item, in menu order: Clear (scenario, generator, answering), Save (the
  // same), options; a popup that does not open is "none".
  const auto menu = [&] {
    std::string on;
    for (int id : kTraceIds) on += Enabled(id) ? '1' : '0';
    return on;
  };
  const auto popup = [&](bool generator) {
    const std::unique_ptr<QMenu> shown = frame_->Traces().MakeTracePopup(Window(generator));
    if (shown == nullptr) return std::string("none");
    std::string on;
    for (QAction* item : shown->actions()) {
      if (!item->isSeparator()) on += item->isEnabled() ? '1' : '0';
    }
    return on;
  };
  EXPECT_EQ(menu(), "0000001");
  EXPECT_EQ(popup(true), "none");  // empty list

  frame_->Runs().RunCommand(ID_CMD_RUN);
  execution::Engine& engine = frame_->Runs().RunOf(&frame_->Set().At(0))->Engine();
  ASSERT_TRUE(WaitUntil([&] {
    return frame_->Runs().RunStateNow() == execution::RS_RUNNING && engine.Finished(execution::PartId::Generator) &&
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
  frame_->Runs().RunCommand(ID_CMD_STOP);
  ASSERT_TRUE(WaitUntil([&] { return frame_->Runs().RunStateNow() == execution::RS_IDLE; }));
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
      const std::unique_ptr<QMenu> shown = frame_->Traces().MakeTracePopup(Window(c.generator_window));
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
  frame_->View().SetLocalTime(true);
  frame_->Action(ID_TRACE_SAVE_GENERATOR)->trigger();
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(configured).find("Local Date\\Time\tResults") != std::string::npos; }));
  frame_->View().SetLocalTime(false);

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
  ASSERT_TRUE(frame_->Documents().OpenPath(Save(sc)));
  ASSERT_TRUE(frame_->Windows().EnterExecMode());
  frame_->Runs().RunCommand(ID_CMD_RUN);
  ASSERT_TRUE(WaitUntil([&] { return Window(true)->Lines()->MarkerRow() == 1; }, 20000));
  sim_->Signal(SIGKILL);
  sim_->Wait();

  ASSERT_TRUE(WaitUntil([&] { return frame_->Runs().RunStateNow() == execution::RS_IDLE; }, 30000));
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
  ASSERT_TRUE(frame_->Windows().EnterEditMode());
  QTest::keyClick(frame_.get(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(frame_->Set().Count(), 2u);
}

TEST_F(RunFrameTest, ClosingDuringARunAsksAndNeverHangs) {
  StartFrame("[rpc]\n");
  Scenario sc;
  sc.generator.Insert(0, WaitSeconds(30, true), nullptr);
  sc.answering.Insert(0, WaitSeconds(30, false), nullptr);
  ASSERT_TRUE(frame_->Documents().OpenPath(Save(sc)));
  ASSERT_TRUE(frame_->Windows().EnterExecMode());
  frame_->Runs().RunCommand(ID_CMD_RUN);
  ASSERT_TRUE(WaitUntil([&] { return frame_->Runs().RunStateNow() == execution::RS_RUNNING; }, 20000));
  EXPECT_TRUE(WaitUntil([&] { return Enabled(ID_CMD_STOP) && Enabled(ID_CMD_PAUSE); }));
  EXPECT_FALSE(Enabled(ID_CMD_RUN));
  EXPECT_FALSE(Enabled(ID_EDIT_MODE));
  EXPECT_EQ(Title(true), "run.scn - IP Generator Part [Running]");

  // Pause and Go through the menu items.
  frame_->Action(ID_CMD_PAUSE)->trigger();
  ASSERT_TRUE(WaitUntil([&] { return frame_->Runs().RunStateNow() == execution::RS_PAUSED; }));
  EXPECT_TRUE(WaitUntil([&] { return Title(true) == "run.scn - IP Generator Part [Pause]"; })) << Title(true);
  EXPECT_TRUE(WaitUntil([&] { return Enabled(ID_CMD_RUN); }));
  frame_->Runs().RunCommand(ID_CMD_RUN);
  ASSERT_TRUE(WaitUntil([&] { return frame_->Runs().RunStateNow() == execution::RS_RUNNING; }));

  {
    ModalAnswer no(Press(QMessageBox::No));
    frame_->close();
    EXPECT_EQ(no.Text(), "A scenario is running. Are you sure you want to close the Automation Tool for \"Packetron\"?");
  }
  EXPECT_TRUE(frame_->isVisible());
  EXPECT_EQ(frame_->Runs().RunStateNow(), execution::RS_RUNNING);
  {
    ModalAnswer yes(Press(QMessageBox::Yes));
    frame_->close();
  }
  EXPECT_FALSE(frame_->isVisible());
  EXPECT_TRUE(frame_->Set().Empty());
}

// Answers every message box that opens while it lives (OK), counting them by text.
class BoxCounter {
 public:
  BoxCounter() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || box == last_) return;
      last_ = box;
      ++count_[box->text().toStdString()];
      box->button(QMessageBox::Ok)->click();
    });
    timer_.start();
  }
  int Count(const std::string& text) const {
    const auto it = count_.find(text);
    return it == count_.end() ? 0 : it->second;
  }

 private:
  QTimer timer_;
  QPointer<QMessageBox> last_;
  std::map<std::string, int> count_;
};

// A trace folder that goes away during a run with a save every second: the failure is boxed
// once, the later ones are told in the status bar, saving resumes when the folder is back,
// and Stop stays at hand (F3).
TEST_F(RunFrameTest, AutoSaveFailingEverySecondBoxesOnceAndResumes) {
  StartFrame("[rpc]\n");
  Scenario sc;
  sc.generator.Insert(0, MakeLine(G_STOP_ALL_CONNECTIONS, true), nullptr);
  sc.generator.Insert(1, WaitSeconds(60, true), nullptr);
  sc.answering.Insert(0, WaitSeconds(60, false), nullptr);
  ASSERT_TRUE(frame_->Documents().OpenPath(Save(sc)));
  const fs::path folder = dir_ / "traces";
  fs::create_directories(folder);
  const fs::path file = folder / "trace.txt";
  TraceSettings& options = frame_->Set().At(0).data.trace;
  options.bAutoSave = 1;
  options.bOneFile = 1;
  options.nSavePeriod = 1;
  options.szTraceFile = file.string();
  ASSERT_TRUE(frame_->Windows().EnterExecMode());
  BoxCounter boxes;
  frame_->Runs().RunCommand(ID_CMD_RUN);
  ASSERT_TRUE(WaitUntil([&] { return frame_->Runs().RunStateNow() == execution::RS_RUNNING && fs::exists(file); }, 20000));

  fs::remove_all(folder);
  const std::string failed = "Error: impossible to create the Trace File.";
  EXPECT_TRUE(WaitUntil([&] { return frame_->statusBar()->currentMessage().contains("Trying again every 1 s"); },
                        10000))
      << frame_->statusBar()->currentMessage().toStdString();
  EXPECT_TRUE(frame_->statusBar()->currentMessage().contains(QString::fromStdString(file.string())));
  QTest::qWait(3000);  // three more failures
  EXPECT_EQ(boxes.Count(failed), 1);
  EXPECT_TRUE(Enabled(ID_CMD_STOP));

  fs::create_directories(folder);
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(file); }, 10000));
  EXPECT_TRUE(WaitUntil([&] { return frame_->statusBar()->currentMessage() == "The Trace File is saved again."; }));
  EXPECT_NE(ReadFile(file.string()).find("STOP ALL CONNECTIONS"), std::string::npos);

  frame_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
  QTest::keyClick(frame_.get(), Qt::Key_F3);
  EXPECT_TRUE(WaitUntil([&] { return frame_->Runs().RunStateNow() == execution::RS_IDLE; }, 10000));
  EXPECT_EQ(boxes.Count(failed), 1);
}

// Packetron stops answering in the middle of a run: after 2 s the status bar says which
// part waits for which line and how long it will wait at most, Stop stays offered and ends
// the run; the part fails once the reply's limit has passed.
TEST_F(RunFrameTest, FrozenPacketronMidRunIsToldAndStopStaysOffered) {
  platform::RpcClientOptions options;
  options.receive_timeout_ms = 6000;
  rpc_.SetClientOptions(options);
  StartFrame("[rpc]\nfreeze_opnum = 0\n");  // the first command line is never answered
  Scenario sc;
  sc.generator.Insert(0, MakeLine(G_STOP_ALL_CONNECTIONS, true), nullptr);
  sc.answering.Insert(0, WaitSeconds(60, false), nullptr);
  ASSERT_TRUE(frame_->Documents().OpenPath(Save(sc)));
  ASSERT_TRUE(frame_->Windows().EnterExecMode());
  frame_->Runs().RunCommand(ID_CMD_RUN);
  // Offered from the moment the start is handled, before the run state leaves idle.
  EXPECT_TRUE(Enabled(ID_CMD_STOP));
  ASSERT_TRUE(WaitUntil([&] { return frame_->Runs().RunStateNow() == execution::RS_RUNNING; }, 20000));
  ASSERT_TRUE(WaitUntil([&] { return frame_->statusBar()->currentMessage().contains("no reply from Packetron"); },
                        10000));
  const std::string told = frame_->statusBar()->currentMessage().toStdString();
  EXPECT_NE(told.find("IP Generator Part"), std::string::npos) << told;
  EXPECT_NE(told.find("line 1 (STOP ALL CONNECTIONS)"), std::string::npos) << told;
  EXPECT_NE(told.find("waiting at most"), std::string::npos) << told;
  EXPECT_TRUE(Enabled(ID_CMD_STOP));
  frame_->Runs().RunCommand(ID_CMD_STOP);
  EXPECT_TRUE(WaitUntil([&] { return frame_->Runs().RunStateNow() == execution::RS_IDLE; }, 10000));
  // The message goes with the end of the run.
  EXPECT_TRUE(WaitUntil([&] { return !frame_->statusBar()->currentMessage().contains("no reply from Packetron"); }));
  // The runner still in its call ends at the reply's limit.
  EXPECT_TRUE(frame_->Runs().RunOf(&frame_->Set().At(0))->Engine().WaitForWorkers(20000));
}

// F5 against a Packetron that answers nothing: Stop is offered while the checks wait.
TEST_F(RunFrameTest, StopIsOfferedWhileTheChecksWaitForAFrozenPacketron) {
  StartFrame("[rpc]\nfreeze_opnum = 2\n");  // GetServerVersion is never answered
  Scenario sc;
  sc.generator.Insert(0, MakeLine(G_STOP_ALL_CONNECTIONS, true), nullptr);
  ASSERT_TRUE(frame_->Documents().OpenPath(Save(sc)));
  ASSERT_TRUE(frame_->Windows().EnterExecMode());
  frame_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
  QTest::keyClick(frame_.get(), Qt::Key_F5);
  QTest::qWait(500);
  EXPECT_EQ(frame_->Runs().RunStateNow(), execution::RS_IDLE);  // still in the checks
  EXPECT_TRUE(Enabled(ID_CMD_STOP));
  EXPECT_FALSE(Enabled(ID_CMD_RUN));
  QTest::keyClick(frame_.get(), Qt::Key_F3);
  // The Stop follows the checks (each bounded) and ends the wait they lead to: idle with
  // nothing handled, Run offered again.
  EXPECT_TRUE(WaitUntil([&] { return frame_->Runs().RunStateNow() == execution::RS_IDLE && Enabled(ID_CMD_RUN); }, 40000));
  EXPECT_TRUE(WaitUntil([&] { return Title(true) == "run.scn - IP Generator Part"; })) << Title(true);
  EXPECT_TRUE(frame_->Runs().RunOf(&frame_->Set().At(0))->Engine().WaitForWorkers(20000));
}

// The real program asked to end (SIGTERM, as its Exit without the questions) while it waits
// on a Packetron that answers nothing: it ends at once, not at the reply's time-out. Frozen
// on a run's first line (the monitor's exchanges then hang too), or on the exchange of
// start-up.
TEST_F(RunFrameTest, TheProgramEndsPromptlyWhilePacketronIsFrozen) {
  struct Case {
    const char* frozen_opnum;
    bool run;
  };
  for (const Case c : {Case{"0", true}, Case{"6", false}}) {
    SCOPED_TRACE(c.frozen_opnum);
    uint16_t port = 0;
    std::filesystem::remove(SimLogPath());
    StartSim(std::string("[rpc]\nfreeze_opnum = ") + c.frozen_opnum + "\n", &port);
    char dword[16];
    std::snprintf(dword, sizeof dword, "%08x", port);
    PutUserSettings(std::string("\"RPCPORT\"=dword:") + dword + "\n\"PACKETRONPATH\"=\"" + RegText(ORC_SIM_PATH) +
                    "\"\n\"OrchelonDebugLevel\"=dword:00000000");
    Scenario sc;
    sc.generator.Insert(0, MakeLine(G_STOP_ALL_CONNECTIONS, true), nullptr);
    const std::string path = Save(sc);
    linktest::Child orchelon({ORC_ORCHELON_PATH, c.run ? "-START:" + path : path}, (dir_ / "orchelon.out").string());
    // The frozen call has reached Packetron, which keeps it.
    const std::string call = std::string("\"code\":") + c.frozen_opnum + ",";
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(SimLogPath()).find(call) != std::string::npos; }, 30000))
        << ReadFile((dir_ / "orchelon.out").string());
    QTest::qWait(1000);  // the monitor's next exchange is under way too
    orchelon.Signal(SIGTERM);
    EXPECT_NE(orchelon.Wait(5000), -1) << "still running 5 s after SIGTERM";
    children_.clear();
  }
}

// Long runs from the window one after another: the later runs hold no more than the first
// (what the window has not shown yet does not pile up), and Clear Scenario Trace gives back
// what the trace held.
TEST_F(RunFrameTest, RunsAfterRunsStayFlatAndClearGivesTheTraceBack) {
  StartFrame("[rpc]\n");
  constexpr int kRepeats = 50000;
  Scenario sc;
  CommandLine repeat = MakeLine(G_REPEAT, true);
  RepeatParams p{};
  p.nCount = kRepeats;
  repeat.Set(p);
  sc.generator.Insert(0, repeat, nullptr);
  sc.generator.Insert(1, MakeLine(G_STOP_ALL_CONNECTIONS, true), nullptr);
  sc.generator.Insert(2, MakeLine(G_END_REPEAT, true), nullptr);
  ASSERT_TRUE(frame_->Documents().OpenPath(Save(sc)));
  ASSERT_TRUE(frame_->Windows().EnterExecMode());
  platform::ReleaseFreeMemory();
  const size_t base = platform::HeapInUseBytes();
  if (base == 0) GTEST_SKIP() << "the allocator does not tell its use";
  std::vector<size_t> peaks;
  for (int run = 0; run < 3; ++run) {
    frame_->Runs().RunCommand(ID_CMD_RUN);
    size_t peak = 0;
    ASSERT_TRUE(WaitUntil([&] {
      peak = std::max(peak, platform::HeapInUseBytes());
      return frame_->Runs().RunStateNow() == execution::RS_IDLE && Enabled(ID_CMD_RUN);
    }, 120000));
    ASSERT_TRUE(WaitUntil([&] { return Window(true)->Results()->Model()->rowCount() >= 2 * kRepeats; }));
    peaks.push_back(peak - base);
  }
  const size_t held = platform::HeapInUseBytes() - base;
  EXPECT_GT(held, size_t{kRepeats} * 2 * 40);  // the trace is there: some 40 bytes an entry at least
  for (int run = 1; run < 3; ++run) EXPECT_LT(peaks[run], peaks[0] + peaks[0] / 4) << "run " << run + 1;

  frame_->Action(ID_TRACE_CLEAR)->trigger();
  ASSERT_TRUE(WaitUntil([&] { return Window(true)->Results()->Model()->rowCount() == 0; }));
  const size_t after = platform::HeapInUseBytes() - std::min(base, platform::HeapInUseBytes());
  EXPECT_LT(after, held / 5) << "held " << held << " bytes, " << after << " after Clear";
}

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

// A scenario of both parts built from an empty one with the keyboard and the mouse alone
// (accelerators, the popup from the menu key, the dialog typed through its widgets), saved,
// closed and reopened from the menus, then run.
TEST_F(RunFrameTest, BuiltWithKeysAndMouseSavedReopenedAndRun) {
  StartFrame("");
  // A key to the window as the keyboard gives it (through the platform, so that shortcuts
  // reach it as they reach a user's).
  auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The offscreen platform gives no window back its activation when a dialog closes.
    if (!frame_->isActiveWindow()) {
      frame_->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    }
    QTest::keyClick(frame_->windowHandle(), k, mods);
    QCoreApplication::processEvents();
  };
  auto click = [](ScenarioView* view, int row) {
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QCoreApplication::processEvents();
  };
  auto view_of = [&](bool generator) { return Window(generator)->Lines(); };
  key(Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(frame_->Set().Count(), 1u);
  std::string seen;

  // IP Generator Part: a double click on the end-of-list line, then Insert After (Ctrl+E) on
  // the last line each time.
  ScenarioView* gen = view_of(true);
  {
    ModalAnswer dialog = TypeLine({"Repeat", "counter", "2", "twice"}, &seen);
    const QRect end = gen->visualRect(gen->model()->index(0, 0));
    QTest::mouseDClick(gen->viewport(), Qt::LeftButton, Qt::NoModifier, end.center());
    ASSERT_EQ(dialog.Name(), "editCommandDialog");
    EXPECT_EQ(seen, "Repeat");
  }
  // Insert After (Ctrl+E) on the last line of a part.
  auto add_after = [&](ScenarioView* view, const Typed& line) {
    click(view, static_cast<int>(view->Model()->Part()->LineCount()) - 1);
    ModalAnswer dialog = TypeLine(line, &seen);
    key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(dialog.Name(), "editCommandDialog") << line.command;
    EXPECT_EQ(seen, line.command);
  };
  add_after(gen, {"Stop All Connections", nullptr, nullptr, "all of them"});
  add_after(gen, {"End Repeat", nullptr, nullptr, ""});
  // The stop line goes one step in.
  click(gen, 1);
  key(Qt::Key_Tab);
  ASSERT_EQ(gen->Model()->Part()->LineCount(), 3u);
  EXPECT_EQ(gen->Model()->Part()->At(1).nIndent, 1);

  // IP Answering Part: the popup from the menu key on its empty list offers Insert Before,
  // chosen with the arrow and Enter keys.
  ScenarioView* ans = view_of(false);
  click(ans, 0);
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
  add_after(ans, {"Comments", nullptr, nullptr, "then stop"});
  add_after(ans, {"Stop Receiver", nullptr, nullptr, ""});
  ASSERT_EQ(ans->Model()->Part()->LineCount(), 3u);
  EXPECT_TRUE(Window(false)->windowTitle().endsWith(" *"));

  std::vector<CommandLine> built[2];
  for (bool g : {true, false}) {
    const ScenarioPart& part = *view_of(g)->Model()->Part();
    built[g ? 0 : 1].assign(part.Lines(), part.Lines() + part.LineCount());
  }

  // Ctrl+S on a new scenario asks for the name.
  const std::string path = (dir_ / "typed.scn").string();
  {
    ModalAnswer save(ChooseFile(path));
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(save.Name(), "saveDialog");
  }
  ASSERT_TRUE(fs::exists(path));
  EXPECT_FALSE(Window(true)->windowTitle().endsWith(" *"));

  // File > Close, then File > Recent Scenarios > 1, from the menu bar's keys.
  auto file_menu = [&] {
    key(Qt::Key_F, Qt::AltModifier);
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
    const ScenarioPart& part = *view_of(g)->Model()->Part();
    const std::vector<CommandLine>& want = built[g ? 0 : 1];
    ASSERT_EQ(part.LineCount(), want.size()) << (g ? "generator" : "answering");
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(std::memcmp(&part.At(i), &want[i], sizeof(CommandLine)), 0) << (g ? "generator " : "answering ") << i;
    }
  }
  EXPECT_STREQ(view_of(true)->Model()->Part()->At(0).szComment, "twice");
  EXPECT_EQ(view_of(true)->Model()->Part()->At(0).Get<RepeatParams>().nCount, 2);

  // Exec mode from its button, then F5.
  auto* exec = frame_->findChild<QToolButton*>("buttonExecMode");
  ASSERT_NE(exec, nullptr);
  QTest::mouseClick(exec, Qt::LeftButton);
  ASSERT_FALSE(frame_->Windows().EditMode());
  key(Qt::Key_F5);
  const auto ended = [&](bool generator) {
    return Window(generator)->windowTitle().contains("[Finished]");
  };
  ASSERT_TRUE(WaitUntil([&] { return frame_->Runs().RunStateNow() == execution::RS_IDLE && ended(true) && ended(false); },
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

// A scenario whose check finds an error: the run asks first (No leaves it unrun), then runs;
// its HTML report is exported from File and parses strictly with html5lib.
namespace orc::ui::test {
namespace {

TEST_F(RunFrameTest, ARunWithErrorsAsksFirstAndItsReportIsExported) {
  StartFrame("[rpc]\nresult.18 = 1|0|Connections still closing\n");
  Scenario sc;
  sc.generator.Insert(0, MakeLine(G_STOP_ALL_CONNECTIONS, true), nullptr);
  sc.generator.Insert(1, MakeLine(G_END_REPEAT, true), nullptr);  // no Repeat before it
  sc.generator.Insert(2, MakeLine(G_STOP_SNIFFER, true), nullptr);
  sc.answering.Insert(0, MakeLine(A_STOP_SNIFFER, false), nullptr);
  ASSERT_TRUE(frame_->Documents().OpenPath(Save(sc)));

  // In the File menu after the scenario commands; no earlier item moves.
  std::vector<std::string> items;
  for (QAction* a : frame_->Menu("menuFile")->actions()) {
    if (!a->isSeparator() && a->isVisible()) items.push_back(a->objectName().toStdString());
  }
  EXPECT_EQ(items, (std::vector<std::string>{"actionNew", "actionOpen", "actionSave", "actionSaveAs", "actionClose",
                                             "actionCloseAll", "actionExportRunReport", "menuRecentTitle",
                                             "actionExit"}));
  ASSERT_TRUE(frame_->Windows().EnterExecMode());
  EXPECT_FALSE(Enabled(ID_FILE_EXPORT_REPORT)) << "no run yet";

  {
    ModalAnswer no(Press(QMessageBox::No));
    QTest::keyClick(frame_.get(), Qt::Key_F5);
    ASSERT_TRUE(WaitUntil([&] { return no.Seen() == 1; }));
    EXPECT_EQ(no.Name(), "runWithErrorsBox");
    EXPECT_NE(no.Text().find("found 1 error"), std::string::npos) << no.Text();
  }
  QTest::qWait(200);
  EXPECT_EQ(frame_->Runs().RunStateNow(), execution::RS_IDLE);
  EXPECT_EQ(Window(true)->Results()->Model()->rowCount(), 0) << "not run";
  EXPECT_TRUE(frame_->Checks().Pane()->isVisible());
  EXPECT_EQ(frame_->Checks().Pane()->Model()->rowCount(), 1);

  {
    // The box took the activation with it.
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    ModalAnswer yes(Press(QMessageBox::Yes));
    QTest::keyClick(frame_.get(), Qt::Key_F5);
    ASSERT_TRUE(WaitUntil([&] { return yes.Seen() == 1; }));
  }
  ASSERT_TRUE(WaitUntil(
      [&] {
        return frame_->Runs().RunStateNow() == execution::RS_IDLE &&
               Title(true).find("[Finished]") != std::string::npos &&
               Title(false).find("[Finished]") != std::string::npos;
      },
      20000))
      << Title(true) << " / " << Title(false);

  ASSERT_TRUE(Enabled(ID_FILE_EXPORT_REPORT));
  const std::string report = (dir_ / "run report.html").string();
  {
    ModalAnswer file(ChooseFile(report));
    frame_->Action(ID_FILE_EXPORT_REPORT)->trigger();
    EXPECT_EQ(file.Name(), "reportSaveDialog");
  }
  ASSERT_TRUE(WaitUntil([&] { return !frame_->Reports().Busy() && fs::exists(report); }, 20000));
  EXPECT_TRUE(frame_->statusBar()->currentMessage().contains("run report.html"));

  // Read as the command line's reports are read: strictly, and what it shows of the run.
  QProcess check;
  check.start("/usr/bin/python3", {ORC_REPORT_CHECK, "html", QString::fromStdString(report)});
  ASSERT_TRUE(check.waitForFinished(60000));
  const std::string out = check.readAllStandardOutput().toStdString();
  ASSERT_EQ(check.exitCode(), 0) << out << check.readAllStandardError().toStdString();
  // A bar per command line run: the lines came through with their entries.
  const size_t at = out.find("timeline|lanes 2|bars ");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_GE(std::stoi(out.substr(at + std::strlen("timeline|lanes 2|bars "))), 3) << out;
  EXPECT_NE(out.find("|warn 1|err 0"), std::string::npos) << out;
  EXPECT_NE(out.find("summary|run.scn|IP Generator Part|finished|"), std::string::npos) << out;
  EXPECT_NE(out.find("summary|run.scn|IP Answering Part|finished|"), std::string::npos) << out;
  EXPECT_EQ(out.find("problem|"), std::string::npos) << "a stream without gaps: " << out;
}

}  // namespace
}  // namespace orc::ui::test
