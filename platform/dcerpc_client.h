#pragma once
// Client side of connection-oriented DCE RPC over TCP ("ncacn_ip_tcp"), NDR 2.0 transfer
// syntax, octet stubs in and out (the caller encodes and decodes the procedure bodies).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dcerpc_pdu.h"
#include "platform/dcerpc_status.h"

namespace orc::platform {

struct RpcInterfaceId {
  RpcUuid uuid{};
  uint16_t major = 0;
  uint16_t minor = 0;
};

struct RpcClientOptions {
  int connect_timeout_ms = 5000;
  // Longest silence tolerated while a bind or a reply is awaited. Generous: a call may
  // legitimately take long on the server.
  int receive_timeout_ms = 60000;
  uint16_t max_xmit_frag = kDefaultFragSize;  // offered in the bind (at least 1432)
  uint16_t max_recv_frag = kDefaultFragSize;
  size_t max_reply_stub = 1 << 20;  // reassembled reply above this: protocol error
  size_t idle_connections = 4;      // connections kept for reuse after a call
};

// Composes "protseq:netaddr[endpoint]". Only "ncacn_ip_tcp" is supported; the network address
// may be empty (the local machine), "localhost" or a dotted IPv4 address; the endpoint is a
// decimal port of at most 5 digits.
RpcStatus RpcComposeStringBinding(std::string_view protseq, std::string_view netaddr,
                                  std::string_view endpoint, std::string& out);

// One binding to one interface on one server. Call() may be used from several threads at
// once: each call runs on a connection of its own, taken from a small pool of bound
// connections; a connection that failed in any way is closed, never reused. The binding
// must outlive the calls made on it.
class RpcBinding {
 public:
  // Parses a string binding such as "ncacn_ip_tcp:127.0.0.1[1001]". Does not contact the
  // server: an absent server shows at the first call.
  static RpcStatus FromStringBinding(std::string_view string_binding, const RpcInterfaceId& iface,
                                     const RpcClientOptions& options,
                                     std::unique_ptr<RpcBinding>& out);
  ~RpcBinding();
  RpcBinding(const RpcBinding&) = delete;
  RpcBinding& operator=(const RpcBinding&) = delete;

  // Calls opnum with stub_in; on kRpcOk stub_out holds the reply stub. Any other status is
  // a failure: a runtime status (1722, 1726, 1727, 1728, 1717, ...) or a fault's status as
  // sent by the server. Never throws.
  RpcStatus Call(uint16_t opnum, const std::vector<uint8_t>& stub_in,
                 std::vector<uint8_t>& stub_out);

  uint16_t port() const { return port_; }

 private:
  struct Connection;
  RpcBinding(uint32_t ipv4, uint16_t port, const RpcInterfaceId& iface,
             const RpcClientOptions& options);
  RpcStatus Open(std::unique_ptr<Connection>& out);
  std::unique_ptr<Connection> TakeIdle();
  void GiveBack(std::unique_ptr<Connection> conn);
  RpcStatus CallOn(Connection& conn, uint16_t opnum, const std::vector<uint8_t>& stub_in,
                   std::vector<uint8_t>& stub_out);

  const uint32_t ipv4_;
  const uint16_t port_;
  const RpcInterfaceId iface_;
  const RpcClientOptions options_;
  std::atomic<uint32_t> next_call_id_{1};
  std::mutex pool_mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;  // guarded by pool_mutex_
};

}  // namespace orc::platform
