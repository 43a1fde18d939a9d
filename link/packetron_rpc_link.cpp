/*
 * Carries the link's procedures over a DCE RPC binding. Bind composes a string binding from the
 * address and port and makes the handle from it; each procedure then encodes its request, runs it
 * on that handle and decodes the reply. mutex_ guards the address, options, string binding and
 * handle, but is not held while a call runs. Bounded makes a view with a second binding from the
 * same string and shorter time-outs, so its calls do not use the parent's handle. Without a
 * binding, a request that encodes ends in kRpcInvalidBinding.
 */
#include "link/packetron_rpc_link.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "link/packetron_messages.h"
#include "platform/dcerpc_status.h"
#include "diag/debug_trace.h"

namespace orc::link {

using diag::Trace;
using diag::TRACE_MAJOR;
using diag::TRACE_WORKER;

namespace {

// Used by both Bind and Bounded, so a view addresses the same interface and version as its parent.
platform::RpcInterfaceId PacketronInterface() {
  platform::RpcInterfaceId id;
  platform::ParseRpcUuid(kPacketronInterfaceUuid, id.uuid);
  id.major = kPacketronInterfaceMajor;
  id.minor = kPacketronInterfaceMinor;
  return id;
}

// Both names denote the same type here, so the cast changes no value.
RpcStatus ToLinkStatus(platform::RpcStatus status) { return static_cast<RpcStatus>(status); }

}  // namespace

void* RpcUserAllocate(size_t size) {
  // malloc(0) may return null, so one byte is requested instead; null then means only that the
  // allocation failed.
  void* block = std::malloc(size == 0 ? 1 : size);
  Trace(TRACE_WORKER, "RPC:Alloc %d bytes to %p", static_cast<int>(size), block);
  return block;
}

void RpcUserFree(void* block) {
  // Traced before the free, because the pointer's value must not be used afterwards.
  Trace(TRACE_WORKER, "RPC:freeing %p", block);
  std::free(block);
}

RpcPacketronLink::~RpcPacketronLink() {
  std::lock_guard<std::mutex> lock(mutex_);
  handle_.reset();
  string_binding_.clear();
}

// Takes effect at the next Bind. Until then the present binding, and views made from its string,
// keep the old address.
void RpcPacketronLink::SetNetworkAddress(std::string_view address) {
  std::lock_guard<std::mutex> lock(mutex_);
  network_address_.assign(address);
}

// The next Bind or Bounded reads these options, while ReplyLimitMs reports the new time-out at
// once.
void RpcPacketronLink::SetClientOptions(const platform::RpcClientOptions& options) {
  std::lock_guard<std::mutex> lock(mutex_);
  options_ = options;
}

std::string RpcPacketronLink::StringBinding() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return string_binding_;
}

bool RpcPacketronLink::Bind() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The old binding goes first, so a Bind that fails leaves the link unbound rather than on its
  // former binding.
  UnbindLocked();
  // The port is read once per Bind; a later change does not alter the string already composed.
  const std::string endpoint = std::to_string(port_.load());
  std::string composed;
  platform::RpcStatus s =
      platform::RpcComposeStringBinding(kProtocolSequence, network_address_, endpoint, composed);
  if (s != platform::kRpcOk) {
    Trace(TRACE_MAJOR, "RCP compose failed cause %d", static_cast<int>(s));
    return false;
  }
  string_binding_ = composed;
  std::unique_ptr<platform::RpcBinding> binding;
  s = platform::RpcBinding::FromStringBinding(string_binding_, PacketronInterface(), options_,
                                              binding);
  if (s != platform::kRpcOk) {
    Trace(TRACE_MAJOR, "RCP binding failed cause %d", static_cast<int>(s));
    // Keeps the rule that the string is set only while a handle exists, which StringBinding and
    // Bounded rely on.
    string_binding_.clear();
    return false;
  }
  handle_ = std::move(binding);
  return true;
}

void RpcPacketronLink::Unbind() {
  std::lock_guard<std::mutex> lock(mutex_);
  UnbindLocked();
}

// The caller must hold mutex_. Bind uses this instead of Unbind because locking a std::mutex twice
// on one thread is not allowed.
void RpcPacketronLink::UnbindLocked() {
  if (handle_) {
    handle_.reset();  // calls still running keep their own reference until they return
    Trace(TRACE_WORKER, "Packetronrpc_Handle is free");
  }
  if (!string_binding_.empty()) {
    string_binding_.clear();
    Trace(TRACE_WORKER, "pszStringBinding is free");
  }
}

int RpcPacketronLink::ReplyLimitMs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return options_.receive_timeout_ms;
}

bool RpcPacketronLink::IsBound() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return handle_ != nullptr;
}

RpcStatus RpcPacketronLink::Call(uint16_t opnum, const std::vector<uint8_t>& request,
                                 std::vector<uint8_t>& reply) {
  std::shared_ptr<platform::RpcBinding> handle;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The copied reference keeps the binding alive if Unbind or Bind replaces handle_ during the
    // call. Calling outside the lock keeps a slow server from blocking Unbind, IsBound and other
    // calls.
    handle = handle_;
  }
  if (!handle) return kRpcInvalidBinding;
  return ToLinkStatus(handle->Call(opnum, request, reply));
}

// `value` is written only when kRpcOk is returned. Bytes after the first four of a reply are
// ignored.
RpcStatus RpcPacketronLink::CallInt32(uint16_t opnum, const std::vector<uint8_t>& request,
                                      int32_t& value) {
  std::vector<uint8_t> reply;
  RpcStatus s = Call(opnum, request, reply);
  if (s != kRpcOk) return s;
  return DecodeInt32Reply(reply, value);
}

RpcStatus RpcPacketronLink::SendCommand(bool generator, const scenario::CommandLine& line,
                                        CommandResult& result, int32_t& status) {
  std::vector<uint8_t> request;
  RpcStatus s = EncodeCommandMessage(line, request);
  // A line that cannot be encoded ends here with nothing sent: a time-device type of 40000 exceeds
  // 32767 and gives kRpcEnumValueOutOfRange, even while unbound.
  if (s != kRpcOk) return s;
  std::vector<uint8_t> reply;
  // Only the opnum tells the server which kind of line this is; the request body is encoded the
  // same way for both.
  s = Call(generator ? OP_SEND_GENERATOR_COMMAND : OP_SEND_ANSWERING_COMMAND, request, reply);
  if (s != kRpcOk) return s;
  // The out record is unmarshalled into a block of the stub's own, then handed over.
  auto* block = static_cast<uint8_t*>(RpcUserAllocate(reply.size()));
  if (block == nullptr) return kRpcBadStubData;
  std::memcpy(block, reply.data(), reply.size());
  // Copied out before the block is freed, so decoding never touches released memory.
  std::vector<uint8_t> body(block, block + reply.size());
  RpcUserFree(block);
  return DecodeCommandReply(body, result, status);
}

RpcStatus RpcPacketronLink::GetServerVersion(int32_t& version) {
  return CallInt32(OP_GET_SERVER_VERSION, {}, version);
}

RpcStatus RpcPacketronLink::GetServerState(int32_t& state) {
  return CallInt32(OP_GET_SERVER_STATE, {}, state);
}

RpcStatus RpcPacketronLink::SetAutomationState(int32_t running, int32_t stopped_by_user) {
  int32_t ignored = 0;
  // The returned number is dropped but still decoded, so a reply shorter than four bytes fails
  // with kRpcBadStubData.
  return CallInt32(OP_SET_AUTOMATION_STATE, EncodeTwoInt32(running, stopped_by_user), ignored);
}

RpcStatus RpcPacketronLink::KeepAlive() {
  int32_t ignored = 0;
  return CallInt32(OP_KEEP_ALIVE, {}, ignored);
}

RpcStatus RpcPacketronLink::ExchangeWindowHandles(int32_t client_window, int32_t register_flag,
                                                  int32_t& server_window) {
  return CallInt32(OP_EXCHANGE_WINDOW_HANDLES, EncodeTwoInt32(client_window, register_flag),
                   server_window);
}

// A view of a link whose calls run on a binding of their own with short time-outs.
class BoundedRpcLink : public ForwardingLink {
 public:
  // `binding` may be null and stays as given for the view's life: a later Bind on the parent does
  // not reach these calls. The parent is held by reference for Bind, Unbind and IsBound, so it
  // must outlive the view.
  BoundedRpcLink(RpcPacketronLink& parent, std::shared_ptr<platform::RpcBinding> binding)
      : ForwardingLink(parent), binding_(std::move(binding)) {}

  // Same steps as the parent's SendCommand, but the reply is decoded directly, without the traced
  // allocation.
  RpcStatus SendCommand(bool generator, const scenario::CommandLine& line, CommandResult& result,
                        int32_t& status) override {
    std::vector<uint8_t> request;
    RpcStatus s = EncodeCommandMessage(line, request);
    if (s != kRpcOk) return s;
    std::vector<uint8_t> reply;
    s = Call(generator ? OP_SEND_GENERATOR_COMMAND : OP_SEND_ANSWERING_COMMAND, request, reply);
    return s != kRpcOk ? s : DecodeCommandReply(reply, result, status);
  }
  RpcStatus GetServerVersion(int32_t& version) override { return CallInt32(OP_GET_SERVER_VERSION, {}, version); }
  RpcStatus GetServerState(int32_t& state) override { return CallInt32(OP_GET_SERVER_STATE, {}, state); }
  RpcStatus SetAutomationState(int32_t running, int32_t stopped_by_user) override {
    int32_t ignored = 0;
    return CallInt32(OP_SET_AUTOMATION_STATE, EncodeTwoInt32(running, stopped_by_user), ignored);
  }
  RpcStatus KeepAlive() override {
    int32_t ignored = 0;
    return CallInt32(OP_KEEP_ALIVE, {}, ignored);
  }
  RpcStatus ExchangeWindowHandles(int32_t client_window, int32_t register_flag, int32_t& server_window) override {
    return CallInt32(OP_EXCHANGE_WINDOW_HANDLES, EncodeTwoInt32(client_window, register_flag), server_window);
  }

 private:
  // Needs no lock, since binding_ is not reassigned after construction.
  RpcStatus Call(uint16_t opnum, const std::vector<uint8_t>& request, std::vector<uint8_t>& reply) {
    if (!binding_) return kRpcInvalidBinding;
    return ToLinkStatus(binding_->Call(opnum, request, reply));
  }
  RpcStatus CallInt32(uint16_t opnum, const std::vector<uint8_t>& request, int32_t& value) {
    std::vector<uint8_t> reply;
    RpcStatus s = Call(opnum, request, reply);
    return s != kRpcOk ? s : DecodeInt32Reply(reply, value);
  }

  std::shared_ptr<platform::RpcBinding> binding_;
};

std::unique_ptr<PacketronLink> RpcPacketronLink::Bounded(int limit_ms) {
  std::shared_ptr<platform::RpcBinding> binding;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An unbound parent leaves `binding` null; the view is still made, and its calls report
    // kRpcInvalidBinding.
    if (handle_ && !string_binding_.empty()) {
      platform::RpcClientOptions options = options_;
      // A limit of zero or less becomes 1 ms.
      const int limit = limit_ms > 0 ? limit_ms : 1;
      // The limit can only shorten a time-out: with a limit of 500, a setting of 30000 becomes 500
      // and one of 200 stays 200. `options` is a copy, so the parent's settings are unchanged.
      options.connect_timeout_ms = std::min(options.connect_timeout_ms, limit);
      options.receive_timeout_ms = std::min(options.receive_timeout_ms, limit);
      options.idle_connections = 1;  // the view's calls share one connection, closed with it
      std::unique_ptr<platform::RpcBinding> made;
      if (platform::RpcBinding::FromStringBinding(string_binding_, PacketronInterface(), options, made) ==
          platform::kRpcOk)
        binding = std::move(made);
    }
  }
  // The result is never null, even when no second binding could be made, so callers learn of that
  // from the status of their first call.
  return std::make_unique<BoundedRpcLink>(*this, std::move(binding));
}

}  // namespace orc::link
