// Round trips of the RPC runtime on loopback against a raw TCP ping-pong of the same byte
// counts measured in the same run, and calls per second of four threads sharing one binding
// against one thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/dcerpc_client.h"
#include "platform/dcerpc_server.h"
#include "bench/bench_net.h"

using namespace orc::platform;
using orc::bench::RawPingPong;
using Clock = std::chrono::steady_clock;

namespace {

double RpcRoundTrip(RpcBinding& b, uint16_t opnum, size_t stub, int rounds) {
  std::vector<uint8_t> in(stub), out;
  b.Call(opnum, in, out);  // opens the connection
  auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) b.Call(opnum, in, out);
  return std::chrono::duration<double>(Clock::now() - start).count() / rounds;
}

double CallsPerSecond(RpcBinding& b, uint16_t opnum, int threads, int calls_each) {
  std::vector<std::thread> pool;
  auto start = Clock::now();
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      std::vector<uint8_t> out;
      for (int i = 0; i < calls_each; ++i) b.Call(opnum, {}, out);
    });
  for (auto& t : pool) t.join();
  return threads * calls_each / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  RpcInterfaceId iface;
  ParseRpcUuid("5e905910-710f-4308-a8f4-79b80774f272", iface.uuid);
  iface.major = 1;
  RpcServer server(iface);
  // Reply shapes of the link: the command result record plus status, or one int32.
  server.SetHandler(0, [](const std::vector<uint8_t>&) { return RpcReply::Respond(std::vector<uint8_t>(1032)); });
  server.SetHandler(3, [](const std::vector<uint8_t>&) { return RpcReply::Respond(std::vector<uint8_t>(4)); });
  // A server that spends 200 us on each call (not CPU-bound like the empty handler).
  server.SetHandler(4, [](const std::vector<uint8_t>&) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return RpcReply::Respond(std::vector<uint8_t>(4));
  });
  if (server.Start(0) != kRpcOk) {
    std::fprintf(stderr, "cannot start the server\n");
    return 1;
  }
  std::unique_ptr<RpcBinding> b;
  RpcBinding::FromStringBinding("ncacn_ip_tcp:127.0.0.1[" + std::to_string(server.port()) + "]",
                                iface, {}, b);
  const int rounds = 10000;
  // Same byte counts on the wire: request and response PDUs with their 24-byte headers.
  // Each figure is the best of three interleaved runs, to ride out a busy machine.
  double raw_state = 1e9, rpc_state = 1e9, raw_cmd = 1e9, rpc_cmd = 1e9;
  double one = 0, four = 0, one_slow = 0, four_slow = 0;
  for (int run = 0; run < 3; ++run) {
    raw_state = std::min(raw_state, RawPingPong(24, 28, rounds));
    rpc_state = std::min(rpc_state, RpcRoundTrip(*b, 3, 0, rounds));
    raw_cmd = std::min(raw_cmd, RawPingPong(24 + 776, 24 + 1032, rounds));
    rpc_cmd = std::min(rpc_cmd, RpcRoundTrip(*b, 0, 776, rounds));
    one = std::max(one, CallsPerSecond(*b, 3, 1, 20000));
    four = std::max(four, CallsPerSecond(*b, 3, 4, 5000));
    one_slow = std::max(one_slow, CallsPerSecond(*b, 4, 1, 2000));
    four_slow = std::max(four_slow, CallsPerSecond(*b, 4, 4, 500));
  }
  std::printf("GetServerState-sized round trip: rpc %.1f us, raw tcp %.1f us, ratio %.2f (goal <= 1.5)\n",
              rpc_state * 1e6, raw_state * 1e6, rpc_state / raw_state);
  std::printf("776-byte command round trip:     rpc %.1f us, raw tcp %.1f us, ratio %.2f (goal <= 1.5)\n",
              rpc_cmd * 1e6, raw_cmd * 1e6, rpc_cmd / raw_cmd);
  std::printf("calls per second, empty handler:  1 thread %.0f, 4 threads on one binding %.0f, ratio %.2f (goal >= 1.5)\n",
              one, four, four / one);
  std::printf("calls per second, 200 us handler: 1 thread %.0f, 4 threads on one binding %.0f, ratio %.2f (goal >= 1.5)\n",
              one_slow, four_slow, four_slow / one_slow);
  return 0;
}
