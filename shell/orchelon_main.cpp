// orchelon: the tool's start-up without its windows. Parses the command line, serves a
// "-STOP" request, or starts as the single instance: settings, "OrchelonPath", the window-
// handle exchange with a running Packetron and the monitor worker; then stays up, holding
// the single-instance object, until SIGTERM or SIGINT, and leaves as the tool does at exit.
#include <signal.h>

#include <cstdio>

#include "link/packetron_process.h"
#include "link/packetron_rpc_link.h"
#include "link/packetron_session.h"
#include "platform/processes.h"
#include "scenario/messages.h"
#include "diag/app_flags.h"
#include "diag/debug_trace.h"
#include "diag/settings.h"
#include "diag/time_reference.h"
#include "shell/startup.h"
#include "shell/stop_request.h"

using namespace orc;

namespace {
// How long the unregister exchange at exit may wait for Packetron.
constexpr int kUnregisterLimitMs = 1000;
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

  // Workers inherit this mask, so only the wait below takes the signals.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // The messages of a silent start go to the debug trace (SilentSink).
  struct StderrSink : MessageSink {
    void Show(const UserMessage& m) override { std::fprintf(stderr, "%s\n", m.text.c_str()); }
  } shown;
  SilentSink silent(&shown);
  MessageSink* messages = request.bSilent ? static_cast<MessageSink*>(&silent) : &shown;
  auto instance = shell::TakeSingleInstance([messages](const char* message) { Report(messages, {0, message}); });
  if (!instance) return 1;

  const int os_kind = shell::OsKind();
  (void)os_kind;  // only the one Windows version that asks about elevation uses it
  const settings::Settings loaded = shell::LoadSettings();
  settings::SetUseLocalTime(loaded.bUseLocalTime);
  const platform::SystemVersion version = platform::GetSystemVersion();
  diag::Trace(diag::TRACE_MAJOR, "Version %d minor %d", version.nMajor, version.nMinor);
  shell::StoreOwnPath();

  // The application's one session with Packetron, handed to whatever talks to it.
  link::RpcPacketronLink rpc;
  rpc.SetPort(loaded.nRpcPort);
  link::PacketronSession session(rpc);
  if (link::LocatePacketron(false, false) == 1) session.Register(0);
  session.StartMonitor([] { return 0; });
  rpc.SetNetworkAddress(link::kLocalAddress);
  if (app::bOpenScenario || app::bStartScenario) diag::Trace(diag::TRACE_COMMAND, "Launch requested");

  int received = 0;
  sigwait(&stop_signals, &received);

  session.StopMonitor();
  // On the way out: a Packetron that stopped answering does not hold the exit.
  session.Unregister(0, kUnregisterLimitMs);
  instance.reset();
  return 0;
}
