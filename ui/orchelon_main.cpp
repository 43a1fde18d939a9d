// orchelon: the Automation Tool for Packetron. Parses the command line, serves a "-STOP"
// request, or starts as the single instance: settings, the main window, "OrchelonPath", the
// window-handle exchange with a running Packetron and the monitor worker; a scenario named
// on the command line is opened (and run for "-START:") once the window is up, after what a
// crashed session left has been offered back. SIGTERM and
// SIGINT end the program as its Exit does, without the questions.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "diag/app_flags.h"
#include "diag/debug_trace.h"
#include "diag/settings.h"
#include "diag/time_reference.h"
#include "editor/recovery.h"
#include "execution/reaper.h"
#include "link/packetron_process.h"
#include "link/packetron_rpc_link.h"
#include "link/packetron_session.h"
#include "platform/processes.h"
#include "scenario/messages.h"
#include "shell/startup.h"
#include "shell/stop_request.h"
#include "ui/document_controller.h"
#include "ui/main_frame.h"

using namespace orc;

namespace {

// Qt's own diagnostics belong in the debug trace, not on the terminal of a tool that other
// programs start and read.
void QtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  diag::Trace(type == QtDebugMsg || type == QtInfoMsg ? diag::TRACE_WORKER : diag::TRACE_MAJOR, "Qt: %s",
              text.toLocal8Bit().constData());
}

// How long the unregister exchange at exit may wait for Packetron.
// With the monitor's own bound and the engines' grace, a frozen Packetron holds the exit
// well under two seconds.
constexpr int kUnregisterLimitMs = 500;
constexpr int kWorkerExitLimitMs = 1000;  // what a worker still busy at exit is given

// Blocks the stop signals (workers inherit the mask, so only the window thread's notifier
// takes them) and returns the descriptor they are read from, -1 when there is none.
int BlockStopSignals() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return signalfd(-1, &stop_signals, SFD_CLOEXEC | SFD_NONBLOCK);
}

// The single instance. A refusal is told on standard error and, for a user who may have
// started the tool from a desktop menu with no terminal to read, in an error box; a silent
// start only traces it.
std::unique_ptr<platform::NamedMarker> TakeInstanceOrTell(bool silent, int& argc, char** argv) {
  std::vector<std::string> refusal;
  auto instance = shell::TakeSingleInstance([&refusal](const char* message) { refusal.emplace_back(message); });
  if (instance) return instance;
  if (silent) {
    struct NoSink : MessageSink {
      void Show(const UserMessage&) override {}
    } none;
    SilentSink traced(&none);
    for (const std::string& text : refusal) Report(&traced, {0, text});
    return nullptr;
  }
  std::string box_text;
  for (const std::string& text : refusal) {
    std::fprintf(stderr, "%s\n", text.c_str());
    box_text += (box_text.empty() ? "" : "\n") + text;
  }
  std::fflush(stderr);
  qInstallMessageHandler(QtMessages);
  QApplication application(argc, argv);
  QMessageBox box(QMessageBox::Critical, kAppCaption, QString::fromStdString(box_text), QMessageBox::Ok);
  box.setObjectName("instanceBox");
  box.setAccessibleName("Start refused");
  box.exec();
  return nullptr;
}

// The settings as start-up applies them, with the system's version traced.
settings::Settings LoadStartSettings() {
  const settings::Settings loaded = shell::LoadSettings();
  settings::SetUseLocalTime(loaded.bUseLocalTime);
  const platform::SystemVersion version = platform::GetSystemVersion();
  diag::Trace(diag::TRACE_MAJOR, "Version %d minor %d", version.nMajor, version.nMinor);
  return loaded;
}

// SIGTERM and SIGINT end the loop as Exit does, without the questions.
std::unique_ptr<QSocketNotifier> WatchStopSignals(int signal_fd) {
  if (signal_fd < 0) return nullptr;
  auto notifier = std::make_unique<QSocketNotifier>(signal_fd, QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [signal_fd] {
    signalfd_siginfo info{};
    while (::read(signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    QApplication::exit(0);
  });
  return notifier;
}

// Once the window is up: what a crashed session left is offered first (its question's own
// loop must not open the command line's scenario beneath it), then the scenario named on
// the command line is opened (and run).
void QueueFirstWork(ui::MainFrame* window, const shell::CommandLineRequest& request) {
  const bool launch = app::bOpenScenario || app::bStartScenario;
  const std::string path = request.szScenarioPath;
  QTimer::singleShot(0, window, [window, launch, path] {
    window->Documents().KeepRecovery(editor::RecoveryFolder());
    if (launch) window->Documents().LaunchRequest(path);
  });
}

// The window goes first: its scenarios hand the workers still busy to the reaper, which is
// given a moment; one still inside a call to a Packetron that stopped answering does not
// hold the exit for the call's whole limit.
int EndProgram(std::unique_ptr<ui::MainFrame> frame, execution::Reaper& reaper, int status) {
  frame.reset();
  if (!reaper.JoinWithin(kWorkerExitLimitMs)) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string text = shell::CommandLineText(argc, argv);
  const shell::CommandLineRequest request = shell::ParseCommandLine(text);
  if (const std::string help = shell::HelpOrVersionText(request); !help.empty()) {
    std::fputs(help.c_str(), stdout);
    return 0;
  }
  shell::ApplyToAppFlags(request);
  if (request.bStopRequest) {
    shell::RunStopRequest();
    return 0;
  }
  if (request.EndsAtOnce(text.empty())) return 1;

  // Before the stop signals are blocked: a refusal's box still ends on Ctrl-C or SIGTERM.
  auto instance = TakeInstanceOrTell(request.bSilent, argc, argv);
  if (!instance) return 1;
  const int signal_fd = BlockStopSignals();
  const settings::Settings loaded = LoadStartSettings();

  // The application's one session with Packetron, handed to whatever talks to it, and the
  // reaper that joins the workers closed scenarios leave: declared after the session, it
  // goes first, once the window is gone, so no worker outlives what it uses.
  link::RpcPacketronLink rpc;
  rpc.SetPort(loaded.nRpcPort);
  link::PacketronSession session(rpc);
  execution::Reaper reaper;

  qInstallMessageHandler(QtMessages);
  QApplication application(argc, argv);
  QApplication::setApplicationName("Orchelon");
  QApplication::setApplicationVersion(ORC_VERSION);
  ui::RunSetup runs;
  runs.session = &session;
  runs.reaper = &reaper;
  runs.port = loaded.nRpcPort;
  runs.ensure_packetron = [] { return link::LocatePacketron(true, false) == 1; };
  auto frame = std::make_unique<ui::MainFrame>(true, runs);
  frame->show();
  shell::StoreOwnPath();
  std::unique_ptr<QSocketNotifier> stop_notifier = WatchStopSignals(signal_fd);

  // The tool serves no window pipe of its own, so it hands Packetron no window to post to.
  // On the window thread before its loop: a Packetron that stopped answering must not hold
  // the window (and the stop signals) for a full reply time-out.
  if (link::LocatePacketron(false, false) == 1) session.Register(0, link::kMonitorLimitMs);
  session.StartMonitor([] { return 0; });
  rpc.SetNetworkAddress(link::kLocalAddress);
  QueueFirstWork(frame.get(), request);

  const int status = QApplication::exec();

  session.StopMonitor();
  // On the way out: a Packetron that stopped answering does not hold the exit.
  session.Unregister(0, kUnregisterLimitMs);
  stop_notifier.reset();
  if (signal_fd >= 0) ::close(signal_fd);
  instance.reset();
  return EndProgram(std::move(frame), reaper, status);
}
