#pragma once
// Server side of connection-oriented DCE RPC over TCP on 127.0.0.1: one interface, one
// handler per opnum, a thread per client connection.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dcerpc_client.h"
#include "platform/dcerpc_pdu.h"
#include "platform/dcerpc_status.h"

namespace orc::platform {

// What a handler makes of one call.
struct RpcReply {
  enum class Action {
    kRespond,         // send stub_out in a response
    kFault,           // send a fault PDU carrying fault_status
    kDropConnection,  // close the connection without answering
  };
  Action action = Action::kRespond;
  RpcStatus fault_status = 0;
  std::vector<uint8_t> stub_out;

  static RpcReply Respond(std::vector<uint8_t> stub) { return {Action::kRespond, 0, std::move(stub)}; }
  static RpcReply Fault(RpcStatus status) { return {Action::kFault, status, {}}; }
  static RpcReply Drop() { return {Action::kDropConnection, 0, {}}; }
};

// Called on the connection's thread; handlers of different connections run concurrently.
using RpcHandler = std::function<RpcReply(const std::vector<uint8_t>& stub_in)>;

struct RpcServerOptions {
  uint16_t max_xmit_frag = kDefaultFragSize;
  uint16_t max_recv_frag = kDefaultFragSize;
  size_t max_request_stub = 1 << 20;  // reassembled request above this: connection closed
  int receive_timeout_ms = 60000;     // longest silence inside a PDU or a fragmented request
  size_t max_connections = 64;        // further clients are closed at once, as are clients
                                      // that would leave the process almost no descriptors
};

class RpcServer {
 public:
  explicit RpcServer(const RpcInterfaceId& iface, const RpcServerOptions& options = {});
  ~RpcServer();  // stops
  RpcServer(const RpcServer&) = delete;
  RpcServer& operator=(const RpcServer&) = delete;

  // Handlers are registered before Start (false once started: connection threads read
  // them without a lock). Unregistered opnums are answered with a fault nca_s_op_rng_error.
  bool SetHandler(uint16_t opnum, RpcHandler handler);

  // Listens on 127.0.0.1:port (0: an ephemeral port, see port()).
  RpcStatus Start(uint16_t port);
  uint16_t port() const { return port_.load(); }
  // Closes the listener and every client connection and waits for their threads.
  void Stop();

 private:
  struct Conn {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
  };
  void AcceptLoop();
  void Serve(Conn& conn);
  void ReapFinished(bool all);
  RpcReply Dispatch(uint16_t opnum, const std::vector<uint8_t>& stub_in) const;

  const RpcInterfaceId iface_;
  const RpcServerOptions options_;
  std::map<uint16_t, RpcHandler> handlers_;  // fixed once started
  int listen_fd_ = -1;
  int wake_fd_ = -1;  // eventfd that ends the accept loop
  std::atomic<uint16_t> port_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<uint32_t> next_assoc_group_{0x5a000001};
  std::thread acceptor_;
  std::mutex conns_mutex_;
  std::list<std::unique_ptr<Conn>> conns_;  // guarded by conns_mutex_
};

}  // namespace orc::platform
