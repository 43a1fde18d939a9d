// orc_debug_screenshots: the main window holding a run at a breakpoint, and its find bar,
// written as PNG files. Meant to run under a real X server (Xvfb); the run goes to a
// packetron-sim started for the purpose, with a private registry and runtime folder.
//
//   orc_debug_screenshots OUTPUT_FOLDER
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "execution/run_state.h"
#include "link/packetron_rpc_link.h"
#include "link/packetron_session.h"
#include "scenario/scenario_file.h"
#include "ui/find_bar.h"
#include "ui/main_frame.h"
#include "window_shots.h"
#include "ui/part_window.h"
#include "ui/results_view.h"
#include "ui/scenario_view.h"

using namespace orc;

namespace {

bool Save(QWidget& window, const QString& folder, const char* name) {
  return shots::SaveWindow(window, folder, name, "orc_debug_screenshots", 300);
}

using shots::WaitFor;

// A soak test of a link: start two flows, then a loop of checks with a breakpoint inside.
std::string WriteSoak(const QString& folder) {
  using namespace orc::scenario;
  Scenario sc;
  const auto add = &shots::AddLine;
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
    add(sc.generator, l, 0, "two flows to the far end");
  }
  {
    CommandLine l = MakeLine(G_REPEAT, true);
    RepeatParams p{};
    // The pictures need two passes: the breakpoint holds in the first, Go releases it, and it
    // holds again in the second. A count of 3 leaves one pass to spare.
    p.nCount = 3;
    l.Set(p);
    add(sc.generator, l, 0, nullptr);
  }
  add(sc.generator, MakeLine(G_STOP_SNIFFER, true), 1, "look at the capture here");
  add(sc.generator, MakeLine(G_STOP_ALL_CONNECTIONS, true), 1, nullptr);
  add(sc.generator, MakeLine(G_END_REPEAT, true), 0, nullptr);
  add(sc.generator, MakeLine(G_STOP_SNIFFER, true), 0, "last capture");
  {
    // Connections, port 5001 and protocol repeat those of the generator's start line, so that both
    // parts describe the same two flows; change them together.
    CommandLine l = MakeLine(A_SET_CONNECTIONS, false);
    SetCnxParams p{};
    p.aConnections[0] = 1;
    p.aConnections[1] = 1;
    p.nPort = 5001;
    CopyUnterminated(p.szProtocol, "UDP");
    p.nInterPacketDelay = -1;
    p.nReceiveMode = RECEIVE_MODE_ABSORBER;
    l.Set(p);
    add(sc.answering, l, 0, nullptr);
  }
  add(sc.answering, MakeLine(A_START_RECEIVER, false), 0, nullptr);
  add(sc.answering, MakeLine(A_STOP_SNIFFER, false), 0, nullptr);
  const std::string path = QDir(folder).filePath("soak.scn").toStdString();
  // Failure is reported as an empty path, which Pictures tests before it opens anything.
  if (SaveScenarioFile(path, sc).status != FileStatus::Ok) return std::string();
  return path;
}

bool StartSimulator(QProcess& sim, const QString& runtime, quint16 port) {
  return shots::StartSimulator(sim, ORC_SIM_PATH, runtime, port, "[rpc]\n", "orc_debug_screenshots");
}

// The run holds at the breakpoint inside the loop's second pass; then the Generator part's
// find bar over its trace.
bool Pictures(ui::MainFrame& frame, const QString& folder, const QString& scratch) {
  const std::string soak = WriteSoak(scratch);
  if (soak.empty() || !frame.Documents().OpenPath(soak)) return false;
  scenario::OpenScenario* open = &frame.Set().At(0);
  ui::PartWindow* gen = frame.WindowOf(open, true);
  // Rows count from 0: the start line, the repeat, then the first line inside the loop as row 2.
  // The held check compares MarkerRow with the same number, so lines added before it in WriteSoak
  // mean changing both.
  gen->Lines()->Model()->Part()->SetBreakpoint(2, true);
  if (!frame.Windows().EnterExecMode()) return false;
  frame.Mdi()->setActiveSubWindow(gen);
  frame.Runs().RunCommand(ui::ID_CMD_RUN);
  // The run state alone does not show that the window has caught up; the marker's row and the key
  // hint in the title must agree before a picture is taken.
  const auto held = [&] {
    return frame.Runs().RunStateNow() == execution::RS_STEP && gen->Lines()->MarkerRow() == 2 &&
           gen->windowTitle().contains("[Press key F11");
  };
  if (!WaitFor(held, 20000)) return false;
  // Go once: the second pass holds there again.
  frame.Runs().RunCommand(ui::ID_CMD_GO);
  // Just after Go the first stop may still satisfy held, so the wait below could succeed at once.
  // Half a second of event handling gives the run time to leave the line first.
  QTest::qWait(500);
  if (!WaitFor(held, 20000)) return false;
  bool ok = Save(frame, folder, "breakpoint-stop.png");

  frame.Mdi()->setActiveSubWindow(gen);
  // Focus goes to the results list first, so that Find is triggered from the trace and not from
  // the scenario lines.
  gen->Results()->List()->setFocus();
  frame.Action(ui::ID_EDIT_FIND)->trigger();
  ui::FindBar* bar = gen->Finder();
  QTest::keyClicks(bar->Field(), "stop all");
  // Save stands before ok so that this picture is written even if the first one failed, and the
  // run is still stopped afterwards.
  ok = Save(frame, folder, "find-bar.png") && ok;
  frame.Runs().RunCommand(ui::ID_CMD_STOP);
  // The result is left out of ok: a run that is slow to become idle does not spoil pictures
  // already written.
  WaitFor([&] { return frame.Runs().RunStateNow() == execution::RS_IDLE; }, 10000);
  return ok;
}

}  // namespace

// Returns 2 for a missing argument, 1 when the simulator, the window or the run fails, and 0 once
// both pictures are saved.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: orc_debug_screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  // Declared first, so both folders outlive the simulator and the window. The variables naming
  // them are set before either exists, so that neither starts on the user's own registry.
  QTemporaryDir registry;
  QTemporaryDir runtime;
  ::setenv("ORCHELON_REGISTRY_ROOT", registry.path().toLocal8Bit().constData(), 1);
  ::setenv("ORCHELON_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
  ::setenv("ORCHELON_EVENT_LOG", QDir(runtime.path()).filePath("event-log").toLocal8Bit().constData(), 1);
  QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);

  // Gives a port from 45000 to 46999, so that copies running side by side seldom meet: process
  // 12345 gets 45345.
  const quint16 port = 45000 + static_cast<quint16>(QCoreApplication::applicationPid() % 2000);
  QProcess sim;
  if (!StartSimulator(sim, runtime.path(), port)) return 1;
  // Link and run setup must carry the port the simulator was started with. The session is built on
  // the link and the frame is given the session, so this order of declaration destroys the frame
  // first.
  link::RpcPacketronLink rpc;
  rpc.SetPort(port);
  rpc.SetNetworkAddress(link::kLocalAddress);
  link::PacketronSession session(rpc);
  ui::RunSetup runs;
  runs.session = &session;
  runs.port = port;

  ui::MainFrame frame(false, runs);
  frame.resize(1280, 800);
  frame.show();
  frame.activateWindow();
  if (!QTest::qWaitForWindowExposed(&frame)) return 1;
  QTemporaryDir scratch;
  const bool ok = Pictures(frame, folder, scratch.path());
  if (!ok) std::fprintf(stderr, "orc_debug_screenshots: the run did not go as planned\n");
  // terminate only asks the process to end; the wait gives it up to three seconds to do so before
  // the QProcess destructor would kill it.
  sim.terminate();
  sim.waitForFinished(3000);
  return ok ? 0 : 1;
}
