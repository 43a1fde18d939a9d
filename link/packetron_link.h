#pragma once
// The tool's view of Packetron's RPC interface: seven procedures over one process-wide
// binding. The execution engine talks to Packetron only through this interface, so that
// it can be driven by the real RPC client or by a test double.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/dcerpc_status.h"
#include "scenario/command_line.h"

namespace orc::link {

// Windows RPC status numbers, the runtime's own type; 0 is success. Any other value is a
// failure of the RPC runtime (or a fault status sent by the server) raised by the call.
using platform::RpcStatus;
using platform::kRpcOk;
using platform::kRpcInvalidBinding;  // called while unbound
using platform::kRpcServerUnavailable;
using platform::kRpcCallFailed;
using platform::kRpcCallFailedDne;

constexpr int32_t kRequiredServerVersion = 608;

// Values of GetServerState.
enum ServerState : int32_t {
  SERVER_IDLE = 0,
  SERVER_BINDING_REFUSED = 1,
  SERVER_INITIALISING = 3,
  SERVER_CONNECTIONS_ACTIVE = 4,
  SERVER_DOWNLOADING = 5,
  SERVER_REMOTE_MODE = 6,
  SERVER_OFFLINE_ANALYSIS = 7,
};

#pragma pack(push, 1)
// Reply record of a command line; also the tool's own working record for lines it
// performs itself and for start and stop notices.
struct CommandResult {
  char szCode[3];     // "0" success, "1" warning, "2" failure, zero-terminated
  char szText[1024];  // zero-terminated text for the trace
};
static_assert(sizeof(CommandResult) == 1027);
static_assert(offsetof(CommandResult, szText) == 3);
#pragma pack(pop)

// The result code of a reply: the leading decimal digits of szCode, 0 when there are none.
int32_t ResultCode(const CommandResult& result);

class PacketronLink {
 public:
  virtual ~PacketronLink() = default;

  // Binds to Packetron's RPC server (127.0.0.1, the configured port). Creating the binding
  // does not contact the server. Binding while bound releases the old binding first.
  virtual bool Bind() = 0;
  // Releases the binding; nothing happens when unbound.
  virtual void Unbind() = 0;
  virtual bool IsBound() const = 0;

  // Opnum 0 for a Generator line, 1 for an Answering line. On kRpcOk, `status` holds the
  // server's status (negative: the command failed) and `result` its reply record.
  virtual RpcStatus SendCommand(bool generator, const scenario::CommandLine& line, CommandResult& result,
                                int32_t& status) = 0;
  virtual RpcStatus GetServerVersion(int32_t& version) = 0;
  virtual RpcStatus GetServerState(int32_t& state) = 0;
  virtual RpcStatus SetAutomationState(int32_t running, int32_t stopped_by_user) = 0;
  virtual RpcStatus KeepAlive() = 0;
  virtual RpcStatus ExchangeWindowHandles(int32_t client_window, int32_t register_flag,
                                          int32_t& server_window) = 0;

  // The same procedures on the same binding, each call waiting at most `limit_ms` for
  // Packetron (to connect and to reply): for the places where a Packetron that stopped
  // answering must not hold the tool for a full reply time-out (the checks before a run,
  // the wait for a starting Packetron, the exchanges on the way out). Binding and
  // unbinding stay with this link. The default forwards without a limit (test doubles).
  virtual std::unique_ptr<PacketronLink> Bounded(int limit_ms);
  // How long a call waits for Packetron's reply before it fails (0: not known, no limit).
  virtual int ReplyLimitMs() const { return 0; }
};

// Forwards every call to another link; the base of bounded views and test wrappers.
class ForwardingLink : public PacketronLink {
 public:
  explicit ForwardingLink(PacketronLink& to) : to_(to) {}
  bool Bind() override { return to_.Bind(); }
  void Unbind() override { to_.Unbind(); }
  bool IsBound() const override { return to_.IsBound(); }
  RpcStatus SendCommand(bool generator, const scenario::CommandLine& line, CommandResult& result,
                        int32_t& status) override {
    return to_.SendCommand(generator, line, result, status);
  }
  RpcStatus GetServerVersion(int32_t& version) override { return to_.GetServerVersion(version); }
  RpcStatus GetServerState(int32_t& state) override { return to_.GetServerState(state); }
  RpcStatus SetAutomationState(int32_t running, int32_t stopped_by_user) override {
    return to_.SetAutomationState(running, stopped_by_user);
  }
  RpcStatus KeepAlive() override { return to_.KeepAlive(); }
  RpcStatus ExchangeWindowHandles(int32_t client_window, int32_t register_flag, int32_t& server_window) override {
    return to_.ExchangeWindowHandles(client_window, register_flag, server_window);
  }
  int ReplyLimitMs() const override { return to_.ReplyLimitMs(); }

 private:
  PacketronLink& to_;
};

inline std::unique_ptr<PacketronLink> PacketronLink::Bounded(int /*limit_ms*/) {
  return std::make_unique<ForwardingLink>(*this);
}

}  // namespace orc::link
