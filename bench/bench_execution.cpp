// The execution engine against packetron-sim on loopback: lines per second of a part of
// 4999 "Stop All Connections" lines against the raw SendGeneratorCommand rate of the same
// link in the same run (goal: at least 0.95); and a trace of 1,000,000 entries: bytes per
// entry (goal: at most 300) and the cost of the last appends against the first (flat: ~1).
// The bench and the simulator it starts run on one processor (see OneProcessor).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_net.h"
#include "bench/quiet_host.h"
#include "execution/engine.h"
#include "link/packetron_rpc_link.h"
#include "link/packetron_session.h"

extern char** environ;

using namespace orc;
using namespace orc::execution;
using orc::bench::FreePort;
using orc::bench::QuietHost;
using Steady = std::chrono::steady_clock;

namespace {

double Seconds(Steady::time_point start) { return std::chrono::duration<double>(Steady::now() - start).count(); }

int BenchEngine() {
  char tmpl[] = "/tmp/orc_bench_exec_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::filesystem::path dir = tmpl;
  std::filesystem::create_directory(dir / "run");
  chmod((dir / "run").c_str(), 0700);
  std::filesystem::create_directory(dir / "reg");
  setenv("ORCHELON_RUNTIME_DIR", (dir / "run").c_str(), 1);
  setenv("ORCHELON_REGISTRY_ROOT", (dir / "reg").c_str(), 1);

  const uint16_t port = FreePort();
  std::string port_text = std::to_string(port);
  char* argv[] = {const_cast<char*>(PACKETRON_SIM), const_cast<char*>("--port"), port_text.data(), nullptr};
  pid_t sim = -1;
  if (posix_spawn(&sim, PACKETRON_SIM, nullptr, nullptr, argv, environ) != 0) return 1;
  for (int i = 0; i < 500 && !std::filesystem::exists(dir / "run" / "pipe.Packetronnamedpipe"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  link::RpcPacketronLink rpc;
  rpc.SetPort(port);
  rpc.SetNetworkAddress(link::kLocalAddress);
  const int lines = 4999;
  const scenario::CommandLine stop_all = scenario::MakeLine(scenario::G_STOP_ALL_CONNECTIONS, true);

  // The machine may be shared: each rate is the best of a few alternating rounds.
  double raw_rate = 0, engine_rate = 0;
  size_t traced = 0;
  scenario::Scenario sc;
  for (int i = 0; i < lines; ++i) sc.generator.AppendLoaded(stop_all);
  sc.generator.FinishLoading();
  for (int round = 0; round < 9; ++round) {
    // Raw rate: the same requests straight through the link.
    rpc.Bind();
    link::CommandResult result{};
    int32_t status = 0;
    for (int i = 0; i < 200; ++i) rpc.SendCommand(true, stop_all, result, status);  // warm-up
    auto start = Steady::now();
    for (int i = 0; i < lines; ++i) {
      if (rpc.SendCommand(true, stop_all, result, status) != link::kRpcOk) {
        std::fprintf(stderr, "bench_execution: the raw call failed\n");
        break;
      }
    }
    raw_rate = std::max(raw_rate, lines / Seconds(start));
    rpc.Unbind();

    // Engine rate: a whole run of a part of 4999 such lines, preconditions included.
    QuietHost host;
    link::PacketronSession session(rpc);
    EngineOptions options;
    options.session = &session;
    options.events = &host;
    options.port = port;
    Engine engine(options);
    engine.SetScenario(&sc);
    start = Steady::now();
    engine.Run();  // the host tells a run that did not start
    if (!host.WaitFinished(120)) std::fprintf(stderr, "bench_execution: the run did not finish\n");
    engine_rate = std::max(engine_rate, lines / Seconds(start));
    engine.WaitForWorkers(10000);
    traced = engine.Trace(PartId::Generator).Size();
  }

  kill(sim, SIGTERM);
  waitpid(sim, nullptr, 0);
  std::filesystem::remove_all(dir);

  std::printf("engine: %d lines, %zu trace entries\n", lines, traced);
  std::printf("  raw SendGeneratorCommand     %10.0f calls/s\n", raw_rate);
  std::printf("  engine run                   %10.0f lines/s\n", engine_rate);
  std::printf("  ratio engine/raw             %10.2f (goal >= 0.95)\n", engine_rate / raw_rate);
  return 0;
}

void BenchTrace() {
  const size_t total = 1000000, slice = 100000;
  link::CommandResult r{};
  TraceLine entry = MakeTraceLine(SystemTime{}, r, "(Repeat - 01/03) STOP ALL CONNECTIONS: Command successful");
  // Best of three fillings for each slice, so that a busy machine does not pass for growth.
  std::vector<double> best(total / slice, 1e9);
  double bytes = 0;
  for (int round = 0; round < 3; ++round) {
    TraceList list;
    for (size_t k = 0; k < total / slice; ++k) {
      auto start = Steady::now();
      for (size_t i = 0; i < slice; ++i) list.Append(entry);
      best[k] = std::min(best[k], Seconds(start));
    }
    bytes = static_cast<double>(list.MemoryBytes()) / static_cast<double>(list.Size());
  }
  std::printf("trace: %zu entries of %zu characters\n", total, std::strlen(entry.text));
  std::printf("  bytes per entry              %10.1f (goal <= 300)\n", bytes);
  std::printf("  append ns, first 100k        %10.1f\n", best.front() * 1e9 / slice);
  std::printf("  append ns, last 100k         %10.1f\n", best.back() * 1e9 / slice);
  std::printf("  ratio last/first             %10.2f (flat: about 1)\n", best.back() / best.front());
}

}  // namespace

int main() {
  bench::OneProcessor("bench_execution");
  int rc = BenchEngine();
  BenchTrace();
  return rc;
}
