// packetron-sim: a stand-in for the Packetron traffic generator, for tests and the demo.
//   packetron-sim [--port N] [--config FILE] [--log FILE] [-FROMAUTOMATION] | --help | --version
// Serves until SIGTERM or SIGINT, then removes its named objects and ends with status 0.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "simulator/service.h"

namespace {

constexpr const char* kUsage = "usage: packetron-sim [--port N] [--config FILE] [--log FILE] [-FROMAUTOMATION]\n";

constexpr const char* kHelp =
    "\n"
    "A stand-in for the Packetron traffic generator: its RPC server, its presence objects and\n"
    "the pipe the remote-control library talks to. Serves until SIGTERM or Ctrl-C.\n"
    "\n"
    "  --port N          TCP port of the RPC server (default: \"RPCPORT\" of the settings, else 1001)\n"
    "  --config FILE     script of its answers (format at the top of simulator/config.h)\n"
    "  --log FILE        log every call as one JSON line\n"
    "  -FROMAUTOMATION   the argument the automation tool launches Packetron with\n"
    "  --help, --version this text, the version\n";

void Usage() { std::fprintf(stderr, "%s", kUsage); }

// --help or --version anywhere on the command line: printed on stdout, nothing started.
bool HelpOrVersion(int argc, char** argv) {
  // This scan runs before any option is checked, so a request for help is answered even beside an
  // argument that ParseOptions would refuse.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf("%s%s", kUsage, kHelp);
      return true;
    }
    if (arg == "--version") {
      std::printf("packetron-sim %s\n", ORC_VERSION);
      return true;
    }
  }
  return false;
}

bool ParseOptions(int argc, char** argv, sim::Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the word after the option and moves i onto it, so the loop goes on behind the value.
    // With "--port 5000" at positions 1 and 2, the next pass looks at position 3. An option at the
    // end of the line gives null.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "packetron-sim: %s needs a value\n", name);
        return nullptr;
      }
      return argv[++i];
    };
    if (arg == "--port") {
      const char* v = value("--port");
      if (v == nullptr) return false;
      char* end = nullptr;
      long port = std::strtol(v, &end, 10);
      // The number must fill the whole text, so "80x" is refused. An overflowing number comes back
      // as the limit of long and fails the range test. Port 0 is refused because main uses 0 for
      // "not given".
      if (*v == '\0' || *end != '\0' || port < 1 || port > 65535) {
        std::fprintf(stderr, "packetron-sim: invalid port \"%s\"\n", v);
        return false;
      }
      options->port = static_cast<int>(port);
    } else if (arg == "--config") {
      const char* v = value("--config");
      if (v == nullptr) return false;
      options->config_path = v;
    } else if (arg == "--log") {
      const char* v = value("--log");
      if (v == nullptr) return false;
      options->log_path = v;
    } else if (arg == "-FROMAUTOMATION") {
      options->from_automation = true;
    } else {
      std::fprintf(stderr, "packetron-sim: unknown argument \"%s\"\n", arg.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

// Ends with 2 when the arguments, the configuration, the log or the creation of the services fail,
// with 1 when a service cannot start, and with 0 after help, version or a stop signal.
int main(int argc, char** argv) {
  if (HelpOrVersion(argc, argv)) return 0;
  sim::Options options;
  options.port = 0;  // not given: the RPC server takes "RPCPORT" from the settings, else 1001
  if (!ParseOptions(argc, argv, &options)) {
    Usage();
    return 2;
  }
  sim::Config config;
  std::string error;
  if (!options.config_path.empty() && !config.Load(options.config_path, &error)) {
    std::fprintf(stderr, "packetron-sim: %s\n", error.c_str());
    return 2;
  }
  sim::CallLog log;
  if (!options.log_path.empty() && !log.Open(options.log_path, &error)) {
    std::fprintf(stderr, "packetron-sim: %s\n", error.c_str());
    return 2;
  }
  // Declared after the log, so the services are destroyed before it. The pipe server keeps a plain
  // pointer to the log and its thread writes there, so the log must outlive it.
  std::vector<std::unique_ptr<sim::Service>> services;
  if (!sim::MakeServices(options, config, &log, &services, &error)) {
    std::fprintf(stderr, "packetron-sim: %s\n", error.c_str());
    return 2;
  }

  // The servers' threads inherit this mask, so only the sigwait below takes the signals.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Writing to a client that has hung up then returns an error instead of ending the whole
  // process.
  signal(SIGPIPE, SIG_IGN);

  size_t started = 0;
  // A failed start leaves the loop early, so started stays below the number of services and the
  // wait is skipped.
  for (; started < services.size(); ++started) {
    if (!services[started]->Start(&error)) {
      std::fprintf(stderr, "packetron-sim: %s: %s\n", services[started]->Name(), error.c_str());
      break;
    }
  }
  int status = 0;
  if (started == services.size()) {
    int received = 0;
    // The main thread sleeps here while the services work. A stop signal that arrived during the
    // starts is still pending, as it was blocked, and ends the wait at once.
    sigwait(&stop_signals, &received);
  } else {
    status = 1;
  }
  // Stops in reverse order of starting; with three services i is 2, 1, 0, and testing before the
  // decrement keeps the unsigned index from wrapping. After a failed start this also reaches
  // services that never ran, so each Stop must cope with that, as the pipe server's does by
  // checking what it holds.
  for (size_t i = services.size(); i-- > 0;) services[i]->Stop();
  return status;
}
