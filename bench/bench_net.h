#pragma once
// Loopback helpers shared by the benchmarks: a free port, the raw TCP ping-pong that the
// RPC round trips are measured against, and one processor for both ends of the calls.
#include <arpa/inet.h>
#include <sched.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace orc::bench {

inline bool ReadAll(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// A loopback port free at the time of the call.
inline uint16_t FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Seconds per round trip of `request` bytes out and `reply` bytes back over plain TCP.
inline double RawPingPong(size_t request, size_t reply, int rounds) {
  int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(lfd, 1);
  ::getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
  std::thread server([&] {
    int fd = ::accept(lfd, nullptr, nullptr);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::vector<uint8_t> in(request), out(reply);
    while (ReadAll(fd, in.data(), in.size())) {
      if (::send(fd, out.data(), out.size(), MSG_NOSIGNAL) < 0) break;
    }
    ::close(fd);
  });
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::vector<uint8_t> out(request), in(reply);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    ReadAll(fd, in.data(), in.size());
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(fd);
  server.join();
  ::close(lfd);
  return secs / rounds;
}

// Keeps both ends of every loopback call on the processor the bench starts on; the
// simulator and any program started after inherit it. Left free, the scheduler puts the caller and the
// simulator's thread now on one processor, now on two, for whole runs at a time; on a
// machine of few virtual processors a round trip between two took several times longer, so
// each figure (raw calls and engine alike) told where the two ends had landed rather than
// what the engine costs.
inline void OneProcessor(const char* who) {
  const int cpu = sched_getcpu();
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) std::fprintf(stderr, "%s: runs unpinned\n", who);
}

}  // namespace orc::bench
