// orchelon: the Automation Tool for Packetron. Parses the command line, serves a "-STOP"
// request, or starts as the single instance: settings, the main window, "OrchelonPath", the
// window-handle exchange with a running Packetron and the monitor worker; a scenario named
// on the command line is opened (and run for "-START:") once the window is up. SIGTERM and
// SIGINT end the program as its Exit does, without the questions.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>

#include "diag/app_flags.h"
#include "diag/debug_trace.h"
#include "diag/settings.h"
#include "diag/time_reference.h"
#include "link/packetron_process.h"
#include "link/packetron_rpc_link.h"
#include "link/window_exchange.h"
#include "platform/processes.h"
#include "shell/startup.h"
#include "shell/stop_request.h"
#include "ui/main_frame.h"

using namespace orc;

namespace {

// Qt's own diagnostics belong in the debug trace, not on the terminal of a tool that other
// programs start and read.
void QtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  diag::Trace(type == QtDebugMsg || type == QtInfoMsg ? diag::TRACE_WORKER : diag::TRACE_MAJOR, "Qt: %s",
              text.toLocal8Bit().constData());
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

  // Workers inherit this mask, so only the window thread's notifier takes the signals.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  const int signal_fd = signalfd(-1, &stop_signals, SFD_CLOEXEC | SFD_NONBLOCK);

  auto instance = shell::TakeSingleInstance([](const char* message) {
    if (app::bSilent) {
      diag::Trace(diag::TRACE_MAJOR, "%s", message);
    } else {
      std::fprintf(stderr, "%s\n", message);
    }
  });
  if (!instance) return 1;

  const int os_kind = shell::OsKind();
  (void)os_kind;  // only the one Windows version that asks about elevation uses it
  const settings::Settings loaded = shell::LoadSettings();
  settings::SetUseLocalTime(loaded.bUseLocalTime);
  const platform::SystemVersion version = platform::GetSystemVersion();
  diag::Trace(diag::TRACE_MAJOR, "Version %d minor %d", version.nMajor, version.nMinor);

  qInstallMessageHandler(QtMessages);
  QApplication application(argc, argv);
  QApplication::setApplicationName("Orchelon");
  QApplication::setApplicationVersion(ORC_VERSION);
  ui::MainFrame frame;
  frame.show();
  shell::StoreOwnPath();

  std::unique_ptr<QSocketNotifier> stop_notifier;
  if (signal_fd >= 0) {
    stop_notifier = std::make_unique<QSocketNotifier>(signal_fd, QSocketNotifier::Read);
    QObject::connect(stop_notifier.get(), &QSocketNotifier::activated, [signal_fd] {
      signalfd_siginfo info{};
      while (::read(signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      }
      QApplication::exit(0);
    });
  }

  link::RpcPacketronLink& rpc = link::ProcessLink();
  rpc.SetPort(loaded.nRpcPort);
  // The tool serves no window pipe of its own, so it hands Packetron no window to post to.
  const int32_t window = 0;
  // Runs are not started from this window yet: the exchanges may always bind.
  const auto nothing_runs = [] { return true; };
  link::PacketronWindowHandle().store(0);
  if (link::LocatePacketron(false, false) == 1) link::RegisterWindowExchange(rpc, window, nothing_runs);
  link::MonitorWorker monitor(rpc, [window] { return window; }, nothing_runs);
  monitor.Start();
  rpc.SetNetworkAddress(link::kLocalAddress);
  if (app::bOpenScenario || app::bStartScenario) {
    // Message 1035: handled once the window is up.
    const std::string path = request.szScenarioPath;
    QTimer::singleShot(0, &frame, [&frame, path] { frame.LaunchRequest(path); });
  }

  const int status = QApplication::exec();

  monitor.Stop();
  link::UnregisterWindowExchange(rpc, window, nothing_runs);
  stop_notifier.reset();
  if (signal_fd >= 0) ::close(signal_fd);
  instance.reset();
  return status;
}
