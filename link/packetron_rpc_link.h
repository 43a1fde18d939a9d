#pragma once
// The RPC implementation of PacketronLink: one process-wide binding to Packetron's RPC
// server over the DCE RPC runtime of the platform layer.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "link/packetron_link.h"
#include "platform/dcerpc_client.h"

namespace orc::link {

inline constexpr const char* kProtocolSequence = "ncacn_ip_tcp";
inline constexpr const char* kLocalAddress = "127.0.0.1";

class RpcPacketronLink : public PacketronLink {
 public:
  RpcPacketronLink() = default;
  ~RpcPacketronLink() override;

  // Connection settings, taken by the next Bind: the port ("RPCPORT", default 1001) and the
  // network address (empty, the local machine, until start-up sets "127.0.0.1").
  void SetPort(int32_t port) { port_.store(port); }
  int32_t Port() const { return port_.load(); }
  void SetNetworkAddress(std::string_view address);
  // Runtime options of the bindings made from now on (tests shorten the time-outs).
  void SetClientOptions(const platform::RpcClientOptions& options);

  // The composed string binding while bound, else empty.
  std::string StringBinding() const;

  bool Bind() override;
  void Unbind() override;
  bool IsBound() const override;

  RpcStatus SendCommand(bool generator, const scenario::CommandLine& line, CommandResult& result,
                        int32_t& status) override;
  RpcStatus GetServerVersion(int32_t& version) override;
  RpcStatus GetServerState(int32_t& state) override;
  RpcStatus SetAutomationState(int32_t running, int32_t stopped_by_user) override;
  RpcStatus KeepAlive() override;
  RpcStatus ExchangeWindowHandles(int32_t client_window, int32_t register_flag,
                                  int32_t& server_window) override;
  // A binding of its own with the connect and reply time-outs cut to `limit_ms`, made from
  // the current string binding (unbound now: its calls fail with 1702).
  std::unique_ptr<PacketronLink> Bounded(int limit_ms) override;
  int ReplyLimitMs() const override;

 private:
  friend class BoundedRpcLink;
  // One call on the current binding. Callers on several threads each hold the binding
  // they started with, so an Unbind on another thread never pulls it from under a call.
  RpcStatus Call(uint16_t opnum, const std::vector<uint8_t>& request, std::vector<uint8_t>& reply);
  RpcStatus CallInt32(uint16_t opnum, const std::vector<uint8_t>& request, int32_t& value);
  void UnbindLocked();

  std::atomic<int32_t> port_{1001};
  mutable std::mutex mutex_;
  std::string network_address_;                       // guarded by mutex_
  platform::RpcClientOptions options_;                // guarded by mutex_
  std::shared_ptr<platform::RpcBinding> handle_;      // Packetronrpc_Handle; guarded by mutex_
  std::string string_binding_;                        // pszStringBinding; guarded by mutex_
};

// Memory callbacks of the client stubs: a block from the general heap, traced.
void* RpcUserAllocate(size_t size);
void RpcUserFree(void* block);

}  // namespace orc::link
