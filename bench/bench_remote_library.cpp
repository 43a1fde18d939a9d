// One library exchange (StartCapture, 8 bytes each way, through packetron-sim) against a
// raw Unix-socket ping-pong of the same size between two processes, in the same run.
// Goal: at most 1.5 times the ping-pong; no descriptor or memory growth over 100,000 calls.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/runtime_dir.h"
#include "remote_library/include/packetron.h"

namespace {

constexpr int kCalls = 100000;

int OpenDescriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d) != nullptr) ++n;
    ::closedir(d);
  }
  return n;
}

long ResidentKb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Baseline: the same request/reply over a SOCK_SEQPACKET pair, echoed by a child process.
struct PingPong {
  int fd = -1;
  pid_t child = -1;
  bool Start() {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return false;
    child = ::fork();
    if (child == 0) {
      ::close(sv[0]);
      char buf[8];
      while (::recv(sv[1], buf, sizeof(buf), 0) == 8) {
        if (::send(sv[1], buf, 8, MSG_NOSIGNAL) != 8) break;
      }
      ::_exit(0);
    }
    ::close(sv[1]);
    fd = sv[0];
    return child > 0;
  }
  bool Exchange() {
    char buf[8] = {13};
    return ::send(fd, buf, 8, 0) == 8 && ::recv(fd, buf, 8, 0) == 8;
  }
  void Stop() {
    ::close(fd);
    ::waitpid(child, nullptr, 0);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Both sides run on one CPU unless --no-pin: on this kind of virtual machine a wake-up on
  // another CPU costs anything from 1 to 10 times the exchange itself, varying from run to
  // run, and would decide the figure. The pin is inherited by the ping-pong child and the
  // simulator alike.
  const bool pin = !(argc > 1 && std::string(argv[1]) == "--no-pin");
  if (pin) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<int>(::sched_getcpu() < 0 ? 0 : ::sched_getcpu()), &one);
    ::sched_setaffinity(0, sizeof(one), &one);
  }
  std::printf("remote_library: %s\n", pin ? "both sides pinned to one CPU (--no-pin to let them move)"
                                          : "not pinned");
  char tmpl[] = "/tmp/pkbench-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 1;
  std::string run = std::string(tmpl) + "/run";
  ::setenv("ORCHELON_RUNTIME_DIR", run.c_str(), 1);
  ::setenv("ORCHELON_REGISTRY_ROOT", (std::string(tmpl) + "/registry").c_str(), 1);

  PingPong ping;
  if (!ping.Start()) return 1;

  // A port of its own for the simulator's RPC server, which this benchmark does not use.
  std::string port = std::to_string(FreePort());
  pid_t sim = ::fork();
  if (sim == 0) {
    ::execl(PACKETRON_SIM, PACKETRON_SIM, "--port", port.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string pipe_path = orc::platform::RuntimePath("pipe.PacketronPipe");
  for (int i = 0; i < 500 && ::access(pipe_path.c_str(), F_OK) != 0; ++i) ::usleep(10000);
  int status = 1;
  if (SetState(1) == 1) {
    // Alternating rounds, so that load from other programs hits both sides alike; the
    // fastest round of each side is compared.
    constexpr int kRounds = 10;
    constexpr int kPerRound = kCalls / kRounds;
    double best_lib = 1e9, best_raw = 1e9, total_lib = 0;
    int failures = 0, fds_before = 0;
    long rss_before = 0;
    OpenDescriptors();  // the readers' own buffers are touched once here, not counted as growth
    ResidentKb();
    for (int r = 0; r < kRounds; ++r) {
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kPerRound; ++i) failures += ping.Exchange() ? 0 : 1;
      double raw = Seconds(start);
      start = std::chrono::steady_clock::now();
      for (int i = 0; i < kPerRound; ++i) {
        if (StartCapture() != 1 && failures++ == 0) {
          std::fprintf(stderr, "remote_library: StartCapture failed, error %d\n", GetState());
        }
      }
      double lib = Seconds(start);
      if (r == 0) {  // growth is counted after the first round has warmed everything up
        fds_before = OpenDescriptors();
        rss_before = ResidentKb();
      }
      total_lib += lib;
      best_raw = std::min(best_raw, raw);
      best_lib = std::min(best_lib, lib);
    }
    int fd_growth = OpenDescriptors() - fds_before;
    long rss_growth = ResidentKb() - rss_before;
    SetState(2);
    std::printf("remote_library: %d StartCapture exchanges in %.3f s; best round %.2f us each, "
                "raw Unix-socket ping-pong best round %.2f us each\n",
                kCalls, total_lib, best_lib * 1e6 / kPerRound, best_raw * 1e6 / kPerRound);
    std::printf("remote_library: ratio %.2fx (goal <= 1.5x), failures %d, growth over the last %d "
                "calls: %d descriptors, %ld kB resident\n",
                best_lib / best_raw, failures, kCalls - kPerRound, fd_growth, rss_growth);
    status = failures == 0 && fd_growth == 0 ? 0 : 1;
  } else {
    std::fprintf(stderr, "remote_library: command mode refused (error %d)\n", GetState());
  }
  ping.Stop();
  ::kill(sim, SIGTERM);
  ::waitpid(sim, nullptr, 0);
  std::string cmd = std::string("rm -rf '") + tmpl + "'";
  if (std::system(cmd.c_str()) != 0) status = 1;
  return status;
}
