// The tool's link with Packetron against packetron-sim on loopback: round trips of
// GetServerState and of a 776-byte SendGeneratorCommand through the process-wide binding,
// against a raw TCP ping-pong of the same byte counts in the same run; and calls per second
// of four threads sharing the binding against one thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_net.h"
#include "link/packetron_rpc_link.h"

using Clock = std::chrono::steady_clock;
using namespace orc;
using orc::bench::FreePort;
using orc::bench::RawPingPong;

extern char** environ;

namespace {

template <typename Call>
double RoundTrip(Call call, int rounds) {
  call();  // opens the connection
  auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) call();
  return std::chrono::duration<double>(Clock::now() - start).count() / rounds;
}

double CallsPerSecond(link::PacketronLink& l, int threads, int calls_each) {
  std::vector<std::thread> pool;
  auto start = Clock::now();
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      int32_t state = 0;
      for (int i = 0; i < calls_each; ++i) l.GetServerState(state);
    });
  for (auto& t : pool) t.join();
  return threads * calls_each / std::chrono::duration<double>(Clock::now() - start).count();
}

// Starts packetron-sim with its named objects in `runtime` (made here); waits until it serves.
pid_t StartSim(const std::string& runtime, const std::string& config, uint16_t* port) {
  std::filesystem::create_directory(runtime);
  chmod(runtime.c_str(), 0700);
  setenv("ORCHELON_RUNTIME_DIR", runtime.c_str(), 1);
  *port = FreePort();
  std::vector<std::string> args{PACKETRON_SIM, "--port", std::to_string(*port)};
  if (!config.empty()) {
    args.push_back("--config");
    args.push_back(config);
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, PACKETRON_SIM, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  const std::string presence = runtime + "/pipe.Packetronnamedpipe";
  for (int i = 0; i < 1000 && !std::filesystem::exists(presence); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return pid;
}

}  // namespace

int main() {
  // The simulator's named objects go to a private folder of this run.
  char tmpl[] = "/tmp/orc_bench_link_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::string dir = tmpl;
  setenv("ORCHELON_REGISTRY_ROOT", dir.c_str(), 1);
  // One simulator answering at once, one spending 1 ms on each call (a server that is not
  // CPU-bound, where sharing the binding between threads must pay off).
  const std::string slow_config = dir + "/slow.cfg";
  if (FILE* f = std::fopen(slow_config.c_str(), "w")) {
    std::fputs("[rpc]\ndelay_ms = 1\n", f);
    std::fclose(f);
  }
  uint16_t port = 0, slow_port = 0;
  pid_t sim = StartSim(dir + "/fast", "", &port);
  pid_t slow_sim = StartSim(dir + "/slow", slow_config, &slow_port);
  if (sim < 0 || slow_sim < 0) {
    std::fprintf(stderr, "cannot start packetron-sim\n");
    return 1;
  }

  link::RpcPacketronLink l;
  l.SetNetworkAddress(link::kLocalAddress);
  l.SetPort(port);
  int status = 0;
  if (!l.Bind()) {
    status = 1;
  } else {
    scenario::CommandLine line{};
    line.nCommand = scenario::G_DOWNLOAD_REMOTE;  // the 776-byte arm
    auto state = [&] {
      int32_t v = 0;
      l.GetServerState(v);
    };
    auto command = [&] {
      link::CommandResult r;
      int32_t s = 0;
      l.SendCommand(true, line, r, s);
    };
    const int rounds = 5000;
    // Same byte counts on the wire: request and response PDUs with their 24-byte headers.
    // Each figure is the best of three interleaved runs, to ride out a busy machine.
    double raw_state = 1e9, rpc_state = 1e9, raw_cmd = 1e9, rpc_cmd = 1e9, one = 0, four = 0;
    for (int run = 0; run < 3; ++run) {
      raw_state = std::min(raw_state, RawPingPong(24, 28, rounds));
      rpc_state = std::min(rpc_state, RoundTrip(state, rounds));
      raw_cmd = std::min(raw_cmd, RawPingPong(24 + 776, 24 + 1032, rounds));
      rpc_cmd = std::min(rpc_cmd, RoundTrip(command, rounds));
      one = std::max(one, CallsPerSecond(l, 1, 10000));
      four = std::max(four, CallsPerSecond(l, 4, 2500));
    }
    std::printf("GetServerState against packetron-sim: link %.1f us, raw tcp %.1f us, ratio %.2f (goal <= 1.5)\n",
                rpc_state * 1e6, raw_state * 1e6, rpc_state / raw_state);
    std::printf("776-byte SendGeneratorCommand:        link %.1f us, raw tcp %.1f us, ratio %.2f (goal <= 1.5)\n",
                rpc_cmd * 1e6, raw_cmd * 1e6, rpc_cmd / raw_cmd);
    std::printf("GetServerState calls per second:      1 thread %.0f, 4 threads on one binding %.0f, ratio %.2f (goal >= 1.5)\n",
                one, four, four / one);
    l.SetPort(slow_port);
    if (l.Bind()) {
      double one_slow = 0, four_slow = 0;
      for (int run = 0; run < 3; ++run) {
        one_slow = std::max(one_slow, CallsPerSecond(l, 1, 300));
        four_slow = std::max(four_slow, CallsPerSecond(l, 4, 300));
      }
      std::printf("same, server spending 1 ms per call:  1 thread %.0f, 4 threads on one binding %.0f, ratio %.2f (goal >= 1.5)\n",
                  one_slow, four_slow, four_slow / one_slow);
    }
    l.Unbind();
  }
  for (pid_t pid : {sim, slow_sim}) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  std::filesystem::remove_all(dir);
  return status;
}
