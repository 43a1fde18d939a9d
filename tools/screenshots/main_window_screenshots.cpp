// orchelon-screenshots: the tool's main window in the states the README shows, written as
// PNG files. Meant to run under a real X server (Xvfb): the window is the program's own
// main frame, driven through its commands, with a private registry; its runs go to a
// packetron-sim started for the purpose.
//
//   orchelon-screenshots OUTPUT_FOLDER SCENARIO [SCENARIO...]
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "execution/run_state.h"
#include "link/packetron_rpc_link.h"
#include "link/packetron_session.h"
#include "scenario/scenario_file.h"
#include "ui/main_frame.h"
#include "window_shots.h"
#include "ui/problems_pane.h"
#include "ui/part_window.h"
#include "ui/results_view.h"
#include "ui/scenario_view.h"

using namespace orc;

namespace {

bool Save(QWidget& window, const QString& folder, const char* name) {
  return shots::SaveWindow(window, folder, name, "orchelon-screenshots", 200);
}

// A second scenario beside the example: a throughput campaign started at a fixed date.
std::string WriteCampaign(const QString& folder) {
  using namespace orc::scenario;
  Scenario sc;
  const auto add = &shots::AddLine;
  {
    CommandLine l = MakeLine(G_WAIT, true);
    WaitParams p{};
    p.nWaitKind = WAIT_DATE_TIME;
    p.nMonth = 12;
    p.nDay = 31;
    p.nYear = 2026;
    p.nHour = 22;
    l.Set(p);
    add(sc.generator, l, 0, "start in the evening");
  }
  {
    CommandLine l = MakeLine(G_REPEAT, true);
    RepeatParams p{};
    p.nCount = 12;
    l.Set(p);
    add(sc.generator, l, 0, nullptr);
  }
  {
    CommandLine l = MakeLine(G_SET_AND_START, true);
    StartCnxParams p{};
    p.aConnections[2] = 1;
    CopyText(p.szRemoteAddress, "192.168.10.20");
    p.nPort = 5201;
    CopyUnterminated(p.szProtocol, "TCP");
    p.nThroughput = 8000;
    p.nPacketSize = 1400;
    p.nInterPacketDelay = -1;
    p.bSizeFixed = 1;
    p.wDscp = -1;
    p.nDuration = 300;
    l.Set(p);
    add(sc.generator, l, 1, "five minutes at 8 Mb/s");
  }
  {
    CommandLine l = MakeLine(G_WAIT, true);
    WaitParams p{};
    p.nWaitKind = WAIT_DURATION;
    p.nMinute = 5;
    l.Set(p);
    add(sc.generator, l, 1, nullptr);
  }
  add(sc.generator, MakeLine(G_STOP_ALL_CONNECTIONS, true), 1, nullptr);
  add(sc.generator, MakeLine(G_END_REPEAT, true), 0, nullptr);
  {
    CommandLine l = MakeLine(A_SET_CONNECTIONS, false);
    SetCnxParams p{};
    p.aConnections[2] = 1;
    p.nPort = 5201;
    CopyUnterminated(p.szProtocol, "TCP");
    p.nInterPacketDelay = -1;
    p.nReceiveMode = RECEIVE_MODE_ABSORBER;
    l.Set(p);
    add(sc.answering, l, 0, "absorb everything");
  }
  add(sc.answering, MakeLine(A_START_RECEIVER, false), 0, nullptr);
  const std::string path = QDir(folder).filePath("campaign.scn").toStdString();
  if (SaveScenarioFile(path, sc).status != FileStatus::Ok) return std::string();
  return path;
}

// A night's check of the test bed: its Stop All Connections line gets a warning from
// Packetron and its Stop Receiver line a failure (the simulator is told so).
std::string WriteNightCheck(const QString& folder) {
  using namespace orc::scenario;
  Scenario sc;
  auto add = [](ScenarioPart& part, CommandLine line, const char* comment) {
    if (comment != nullptr) CopyText(line.szComment, comment);
    part.Insert(part.LineCount(), line, nullptr);
  };
  {
    CommandLine l = MakeLine(G_SET_AND_START, true);
    StartCnxParams p{};
    p.aConnections[0] = 1;
    p.aConnections[1] = 1;
    CopyText(p.szRemoteAddress, "192.168.10.20");
    p.nPort = 5001;
    CopyUnterminated(p.szProtocol, "UDP");
    p.nPacketSize = 1000;
    p.nInterPacketDelay = 10;
    p.wDscp = -1;
    l.Set(p);
    add(sc.generator, l, "two flows to the far end");
  }
  add(sc.generator, MakeLine(G_STOP_ALL_CONNECTIONS, true), nullptr);
  {
    CommandLine l = MakeLine(G_WAIT, true);
    WaitParams p{};
    p.nWaitKind = WAIT_DURATION;
    p.nSecond = 6;
    l.Set(p);
    add(sc.generator, l, "let the queues drain");
  }
  add(sc.generator, MakeLine(G_STOP_SNIFFER, true), nullptr);
  {
    CommandLine l = MakeLine(A_SET_CONNECTIONS, false);
    SetCnxParams p{};
    p.aConnections[0] = 1;
    p.aConnections[1] = 1;
    p.nPort = 5001;
    CopyUnterminated(p.szProtocol, "UDP");
    p.nInterPacketDelay = -1;
    p.nReceiveMode = RECEIVE_MODE_ABSORBER;
    l.Set(p);
    add(sc.answering, l, nullptr);
  }
  add(sc.answering, MakeLine(A_START_RECEIVER, false), nullptr);
  add(sc.answering, MakeLine(A_STOP_RECEIVER, false), "the receiver must still be there");
  add(sc.answering, MakeLine(A_STOP_SNIFFER, false), nullptr);
  const std::string path = QDir(folder).filePath("night-check.scn").toStdString();
  if (SaveScenarioFile(path, sc).status != FileStatus::Ok) return std::string();
  return path;
}

// A scenario left half done: a loop never closed, a Wait already past, a port the page
// refuses and an End Repeat of no loop, for the Problems pane.
std::string WriteUnfinished(const QString& folder) {
  using namespace orc::scenario;
  Scenario sc;
  const auto add = &shots::AddLine;
  {
    CommandLine l = MakeLine(G_REPEAT, true);
    RepeatParams p{};
    p.nCount = 4;
    l.Set(p);
    add(sc.generator, l, 0, "four rounds");
  }
  {
    CommandLine l = MakeLine(G_WAIT, true);
    WaitParams p{};
    p.nWaitKind = WAIT_DATE_TIME;
    p.nYear = 2025;
    p.nMonth = 6;
    p.nDay = 30;
    p.nHour = 22;
    l.Set(p);
    add(sc.generator, l, 1, "start in the evening");
  }
  {
    CommandLine l = MakeLine(G_SET_AND_START, true);
    StartCnxParams p{};
    p.aConnections[0] = 1;
    CopyText(p.szRemoteAddress, "192.168.10.20");
    p.nPort = 0;
    CopyUnterminated(p.szProtocol, "UDP");
    p.nPacketSize = 1000;
    p.nInterPacketDelay = 10;
    p.wDscp = -1;
    l.Set(p);
    add(sc.generator, l, 1, "the port is still to be chosen");
  }
  add(sc.generator, MakeLine(G_STOP_ALL_CONNECTIONS, true), 1, nullptr);
  add(sc.answering, MakeLine(A_START_RECEIVER, false), 0, nullptr);
  add(sc.answering, MakeLine(A_END_REPEAT, false), 0, nullptr);
  const std::string path = QDir(folder).filePath("unfinished.scn").toStdString();
  if (SaveScenarioFile(path, sc).status != FileStatus::Ok) return std::string();
  return path;
}

// Runs the event loop until `done` holds (false after `ms`).
using shots::WaitFor;

// The Packetron the runs talk to: the simulator, with a warning and a failure to report.
// False when it did not come up.
bool StartSimulator(QProcess& sim, const QString& runtime, quint16 port) {
  return shots::StartSimulator(sim, ORC_SIM_PATH, runtime, port, "[rpc]\nresult.18 = 1|0|Connections still closing\nresult.42 = 2|0|No receiver on this port\n", "orchelon-screenshots");
}

// Edit mode: the scenarios named on the command line and a campaign, then exec mode, then
// a cut and paste. False when a picture could not be written; -1 without any scenario.
int EditPictures(ui::MainFrame& frame, const QString& folder, const QString& scratch, int argc, char** argv) {
  for (int i = 2; i < argc; ++i) frame.Documents().OpenPath(argv[i]);
  const std::string campaign = WriteCampaign(scratch);
  if (!campaign.empty()) frame.Documents().OpenPath(campaign);
  if (frame.Set().Count() == 0) return -1;
  // As the tool lays them out itself: what a user sees after opening them.
  bool ok = Save(frame, folder, "edit-mode.png");

  frame.Set().Activate(&frame.Set().At(0));
  frame.Windows().EnterExecMode();
  ok = Save(frame, folder, "exec-mode.png") && ok;
  frame.Windows().EnterEditMode();

  // The first scenario's Generator part after the Wait and Stop of its loop were cut and
  // pasted before the line that started the connections.
  ui::PartWindow* gen = frame.WindowOf(&frame.Set().At(0), true);
  frame.Mdi()->setActiveSubWindow(gen);
  gen->raise();
  gen->Lines()->setFocus();
  gen->Lines()->SelectRows({3, 4});
  frame.Editing().EditCommand(ui::ID_EDIT_CUT);
  gen->Lines()->SelectRows({2});
  frame.Editing().EditCommand(ui::ID_EDIT_PASTE_BEFORE);
  ok = Save(frame, folder, "cut-and-paste.png") && ok;

  // Command > Check Scenario on a scenario left half done, and a double click on a finding.
  const std::string unfinished = WriteUnfinished(scratch);
  if (unfinished.empty() || !frame.Documents().OpenPath(unfinished)) return 0;
  frame.Action(ui::ID_CMD_CHECK)->trigger();
  ui::ProblemsPane* pane = frame.Checks().Pane();
  QTest::qWait(200);
  pane->View()->setCurrentIndex(pane->Model()->index(1, 0));
  emit pane->View()->activated(pane->View()->currentIndex());
  QTest::qWait(200);
  ok = Save(frame, folder, "problems-pane.png") && ok;
  frame.Documents().CloseScenario();
  pane->hide();
  return ok ? 1 : 0;
}

// The Edit menu open after the cut and paste, offering to take the paste back. The menu is
// a window of its own: the picture is taken from the screen.
bool UndoPicture(ui::MainFrame& frame, const QString& folder) {
  QMenu* edit = frame.Menu("menuEdit");
  // Wholly on the screen, where the picture is taken.
  const QPoint was = frame.pos();
  frame.move(0, 0);
  QTest::qWait(300);
  frame.activateWindow();
  frame.UpdateCommands();
  frame.menuBar()->setActiveAction(edit->menuAction());
  if (!WaitFor([&] { return edit->isVisible(); }, 3000)) {
    std::fprintf(stderr, "orchelon-screenshots: the Edit menu did not open\n");
    return false;
  }
  QApplication::processEvents();
  QTest::qWait(300);
  const QRect area = frame.frameGeometry();
  const QString path = QDir(folder).filePath("undo.png");
  const bool ok = frame.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path);
  edit->close();
  frame.menuBar()->setActiveAction(nullptr);
  frame.move(was);
  if (ok) std::printf("wrote %s\n", path.toLocal8Bit().constData());
  return ok;
}

// A run of the night check in exec mode: while the Generator part waits, and at its end,
// its trace in either time reference. -1 when the scenario could not be opened.
int RunPictures(ui::MainFrame& frame, const QString& folder, const QString& scratch) {
  const std::string night = WriteNightCheck(scratch);
  if (night.empty() || !frame.Documents().OpenPath(night)) return -1;
  scenario::OpenScenario* checked = &frame.Set().At(frame.Set().Count() - 1);
  frame.Set().Activate(checked);
  frame.Mdi()->setActiveSubWindow(frame.WindowOf(checked, true));
  if (!frame.Windows().EnterExecMode()) return -1;
  ui::PartWindow* run_gen = frame.WindowOf(checked, true);
  ui::PartWindow* run_ans = frame.WindowOf(checked, false);
  const auto title_has = [](ui::PartWindow* w, const char* tag) { return w->windowTitle().contains(tag); };
  frame.Runs().RunCommand(ui::ID_CMD_RUN);
  // The Wait runs (third line) and the Answering part has stopped at its failure.
  const bool waiting = WaitFor([&] { return run_gen->Lines()->MarkerRow() == 2 && title_has(run_ans, "[Break]"); }, 10000);
  QTest::qWait(1500);  // a second of the Wait counted down
  bool ok = waiting && Save(frame, folder, "run-in-progress.png");
  const bool ended = WaitFor(
      [&] { return frame.Runs().RunStateNow() == execution::RS_IDLE && title_has(run_gen, "[Finished]"); }, 20000);
  ok = ended && Save(frame, folder, "run-finished.png") && ok;
  // The same trace in UTC and in local time (View > Time Reference Options).
  frame.View().SetLocalTime(false);
  ok = ended && Save(frame, folder, "results-utc.png") && ok;
  frame.View().SetLocalTime(true);
  ok = ended && Save(frame, folder, "results-local.png") && ok;
  if (!waiting || !ended) std::fprintf(stderr, "orchelon-screenshots: the run did not go as planned\n");
  frame.Windows().EnterEditMode();
  return ok ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: orchelon-screenshots OUTPUT_FOLDER SCENARIO [SCENARIO...]\n");
    return 2;
  }
  // Local time an hour ahead of UTC, so that the two time references show apart.
  ::setenv("TZ", "Europe/Paris", 1);
  ::tzset();
  QTemporaryDir registry;
  QTemporaryDir runtime;
  ::setenv("ORCHELON_REGISTRY_ROOT", registry.path().toLocal8Bit().constData(), 1);
  ::setenv("ORCHELON_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
  ::setenv("ORCHELON_EVENT_LOG", QDir(runtime.path()).filePath("event-log").toLocal8Bit().constData(), 1);
  QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QApplication app(argc, argv);
  QApplication::setApplicationVersion(ORC_VERSION);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);

  const quint16 port = 47000 + static_cast<quint16>(QCoreApplication::applicationPid() % 2000);
  QProcess sim;
  if (!StartSimulator(sim, runtime.path(), port)) return 1;
  link::RpcPacketronLink rpc;
  rpc.SetPort(port);
  rpc.SetNetworkAddress(link::kLocalAddress);
  link::PacketronSession session(rpc);
  ui::RunSetup runs;
  runs.session = &session;
  runs.port = port;

  ui::MainFrame frame(false, runs);
  // The whole screen, as a test engineer would have it: long lines and trace texts fit.
  frame.resize(1280, 800);
  frame.show();
  frame.activateWindow();
  if (!QTest::qWaitForWindowExposed(&frame)) return 1;
  const bool empty_ok = Save(frame, folder, "empty-frame.png");
  QTemporaryDir scratch;
  const int edited = EditPictures(frame, folder, scratch.path(), argc, argv);
  if (edited < 0) return 1;
  const bool undo_ok = UndoPicture(frame, folder);
  const int ran = RunPictures(frame, folder, scratch.path());
  if (ran < 0) return 1;
  sim.terminate();
  sim.waitForFinished(3000);
  return empty_ok && undo_ok && edited == 1 && ran == 1 ? 0 : 1;
}
