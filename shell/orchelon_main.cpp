// orchelon: the tool's start-up without its windows. Parses the command line, serves a
// "-STOP" request, or starts as the single instance: settings, "OrchelonPath", the window-
// handle exchange with a running Packetron and the monitor worker; then stays up, holding
// the single-instance object, until SIGTERM or SIGINT, and leaves as the tool does at exit.
#include <signal.h>

#include <cstdio>

#include "link/packetron_process.h"
#include "link/packetron_rpc_link.h"
#include "link/window_exchange.h"
#include "platform/processes.h"
#include "diag/app_flags.h"
#include "diag/debug_trace.h"
#include "diag/settings.h"
#include "diag/time_reference.h"
#include "shell/startup.h"
#include "shell/stop_request.h"

using namespace orc;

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

  // Workers inherit this mask, so only the wait below takes the signals.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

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
  shell::StoreOwnPath();

  link::RpcPacketronLink& rpc = link::ProcessLink();
  rpc.SetPort(loaded.nRpcPort);
  // Without the main window no run can be started: the exchanges may always bind.
  const auto nothing_runs = [] { return true; };
  link::PacketronWindowHandle().store(0);
  if (link::LocatePacketron(false, false) == 1) link::RegisterWindowExchange(rpc, 0, nothing_runs);
  link::MonitorWorker monitor(rpc, [] { return 0; }, nothing_runs);
  monitor.Start();
  rpc.SetNetworkAddress(link::kLocalAddress);
  if (app::bOpenScenario || app::bStartScenario) diag::Trace(diag::TRACE_COMMAND, "Launch requested");

  int received = 0;
  sigwait(&stop_signals, &received);

  monitor.Stop();
  link::UnregisterWindowExchange(rpc, 0, nothing_runs);
  instance.reset();
  return 0;
}
