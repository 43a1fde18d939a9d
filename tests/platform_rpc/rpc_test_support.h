/*
 * Gives the RPC tests a common interface identity, payloads, and client bindings to a port on
 * 127.0.0.1. A test passes its server's port to Bind, or one from UnusedPort when nobody should
 * answer. Int32 and ReadInt32 are inverses in the host's byte order, and ReadInt32 yields 0 for
 * fewer than four bytes.
 */
#pragma once
// Shared bits of the RPC tests: the interface, ports, byte patterns.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/dcerpc_client.h"
#include "platform/dcerpc_pdu.h"

namespace rpctest {

inline orc::platform::RpcInterfaceId TestIface() {
  orc::platform::RpcInterfaceId id;
  orc::platform::ParseRpcUuid("5e905910-710f-4308-a8f4-79b80774f272", id.uuid);
  id.major = 1;
  id.minor = 0;
  return id;
}

// In a byte, i * 7 repeats every 256 positions; adding i >> 8 shifts each block, so swapped blocks
// show up. With seed 1, byte 0 is 1 and byte 256 is 2.
inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return v;
}

inline std::vector<uint8_t> Int32(int32_t value) {
  std::vector<uint8_t> v(4);
  std::memcpy(v.data(), &value, 4);
  return v;
}

inline int32_t ReadInt32(const std::vector<uint8_t>& v) {
  int32_t value = 0;
  if (v.size() >= 4) std::memcpy(&value, v.data(), 4);
  return value;
}

// A loopback port that nothing listens on (bound, then released).
inline uint16_t UnusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

inline std::unique_ptr<orc::platform::RpcBinding> Bind(
    uint16_t port, const orc::platform::RpcClientOptions& options = {},
    const orc::platform::RpcInterfaceId& iface = TestIface()) {
  std::unique_ptr<orc::platform::RpcBinding> b;
  orc::platform::RpcBinding::FromStringBinding(
      "ncacn_ip_tcp:127.0.0.1[" + std::to_string(port) + "]", iface, options, b);
  return b;
}

}  // namespace rpctest
