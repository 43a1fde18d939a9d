/*
 * Runs a loopback RPC server with one accepting thread and one thread per client. AcceptLoop hands
 * each admitted socket to Serve, which negotiates a bind, reassembles request fragments, calls
 * Dispatch and writes the reply, until the client leaves, breaks the protocol or the server stops.
 * The handler map is read without a lock, so SetHandler refuses changes while the acceptor exists.
 * A served connection's descriptor belongs to its Conn and is closed in ReapFinished after the
 * thread is joined; Stop relies on this when it shuts the sockets down.
 */
#include "platform/dcerpc_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <set>
#include <string>
#include <system_error>

#include "platform/dcerpc_io_linux.h"
#include "platform/descriptors.h"

namespace orc::platform {

using rpcio::IoResult;
using rpcio::ReadResult;

namespace {

// Room for a response head and one 8-byte stub block, 24 + 8 = 32; with less, the chunk computed
// in SendResponse could be zero and its loop would not advance through a non-empty stub.
constexpr uint16_t kSmallestUsableFrag = sizeof(RpcResponseHead) + 8;
constexpr uint16_t kNakReasonNotSpecified = 0;
constexpr uint16_t kNakLocalLimitExceeded = 2;

bool SendFault(rpcio::Socket& sock, uint32_t call_id, uint16_t context_id, RpcStatus status) {
  RpcFaultPdu fault;
  fault.call_id = call_id;
  fault.context_id = context_id;
  fault.status = static_cast<uint32_t>(status);
  std::vector<uint8_t> buf;
  EncodeRpcPdu(fault, buf);
  return sock.SendAll(buf) == IoResult::kOk;
}

bool SendResponse(rpcio::Socket& sock, uint32_t call_id, uint16_t context_id, uint16_t xmit_frag,
                  const std::vector<uint8_t>& stub) {
  // Every fragment but the last carries a multiple of 8 stub bytes, keeping NDR alignment.
  const size_t chunk = (xmit_frag - sizeof(RpcResponseHead)) & ~size_t{7};
  std::vector<uint8_t> buf;
  size_t offset = 0;
  // Runs at least once, so an empty stub still yields one PDU marked both first and last. With
  // xmit_frag 4280 the chunk is 4256, and a 10000-byte stub goes out as 4256, 4256 and 1488 bytes
  // with alloc_hint 10000, 5744 and 1488.
  do {
    size_t n = std::min(chunk, stub.size() - offset);
    RpcResponsePdu resp;
    resp.flags = static_cast<uint8_t>((offset == 0 ? kPfcFirstFrag : 0) |
                                      (offset + n == stub.size() ? kPfcLastFrag : 0));
    resp.call_id = call_id;
    resp.alloc_hint = static_cast<uint32_t>(std::min<size_t>(stub.size() - offset, UINT32_MAX));
    resp.context_id = context_id;
    resp.stub = std::span<const uint8_t>(stub).subspan(offset, n);
    buf.clear();
    EncodeRpcPdu(resp, buf);
    if (sock.SendAll(buf) != IoResult::kOk) return false;
    offset += n;
  } while (offset < stub.size());
  return true;
}

bool SendBindNak(rpcio::Socket& sock, uint32_t call_id, uint16_t reason) {
  RpcBindNakPdu nak;
  nak.call_id = call_id;
  nak.reject_reason = reason;
  nak.versions = {5, 0};
  std::vector<uint8_t> buf;
  EncodeRpcPdu(nak, buf);
  return sock.SendAll(buf) == IoResult::kOk;
}

}  // namespace

RpcServer::RpcServer(const RpcInterfaceId& iface, const RpcServerOptions& options)
    : iface_(iface), options_([&] {
        RpcServerOptions o = options;
        // Limits below kMinFragSize are raised to it, so a configured 1000 becomes 1432 and the
        // rest of the class can rely on that minimum.
        o.max_xmit_frag = std::max(o.max_xmit_frag, kMinFragSize);
        o.max_recv_frag = std::max(o.max_recv_frag, kMinFragSize);
        return o;
      }()) {}

RpcServer::~RpcServer() { Stop(); }

bool RpcServer::SetHandler(uint16_t opnum, RpcHandler handler) {
  if (acceptor_.joinable()) return false;
  handlers_[opnum] = std::move(handler);
  return true;
}

RpcStatus RpcServer::Start(uint16_t port) {
  if (acceptor_.joinable()) return kRpcDuplicateEndpoint;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return kRpcCantCreateEndpoint;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    RpcStatus s = errno == EADDRINUSE ? kRpcDuplicateEndpoint : kRpcCantCreateEndpoint;
    ::close(fd);
    return s;
  }
  socklen_t len = sizeof addr;
  if (::listen(fd, 64) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return kRpcCantCreateEndpoint;
  }
  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    ::close(fd);
    return kRpcCantCreateEndpoint;
  }
  // The members must be set before the thread starts, since AcceptLoop reads them at once; a
  // stopping_ left true by an earlier Stop would end the loop immediately.
  listen_fd_ = fd;
  wake_fd_ = wake;
  port_ = ntohs(addr.sin_port);
  stopping_ = false;
  try {
    acceptor_ = std::thread([this] { AcceptLoop(); });
  } catch (const std::system_error&) {
    ::close(listen_fd_);
    ::close(wake_fd_);
    listen_fd_ = wake_fd_ = -1;
    return kRpcCantCreateEndpoint;
  }
  return kRpcOk;
}

// Joining the acceptor first guarantees that no connection is added after the shutdown pass. The
// sockets are shut down rather than closed, so their numbers can't be reused while threads still
// use them. Must not be called from a handler, because it would wait for its own thread.
void RpcServer::Stop() {
  if (!acceptor_.joinable()) return;
  stopping_ = true;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t w = ::write(wake_fd_, &one, sizeof one);
  acceptor_.join();
  {
    std::lock_guard<std::mutex> lock(conns_mutex_);
    for (auto& c : conns_) ::shutdown(c->fd, SHUT_RDWR);  // wakes every blocked receive
  }
  ReapFinished(true);
  ::close(listen_fd_);
  ::close(wake_fd_);
  listen_fd_ = wake_fd_ = -1;
}

// Joining under the mutex can't deadlock on it, as Serve never takes it. With all set, this waits
// until each Serve returns, including a handler still running; otherwise it joins just the threads
// that have already set done.
void RpcServer::ReapFinished(bool all) {
  std::lock_guard<std::mutex> lock(conns_mutex_);
  for (auto it = conns_.begin(); it != conns_.end();) {
    if (all || (*it)->done.load()) {
      (*it)->thread.join();
      ::close((*it)->fd);
      it = conns_.erase(it);
    } else {
      ++it;
    }
  }
}

void RpcServer::AcceptLoop() {
  while (!stopping_) {
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    int r = poll(p, 2, 1000);  // the timeout only paces the reaping of ended connections
    ReapFinished(false);
    if (r <= 0 || stopping_) continue;
    if (!(p[0].revents & POLLIN)) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors or memory: the pending client stays queued; do not spin on it.
      if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard<std::mutex> lock(conns_mutex_);
    if (conns_.size() >= options_.max_connections || !HasSpareDescriptors(fd)) {
      ::close(fd);
      continue;
    }
    auto conn = std::make_unique<Conn>();
    conn->fd = fd;
    // The thread keeps this pointer while the unique_ptr moves into the list; the Conn itself
    // stays put on the heap and isn't destroyed until its thread has been joined.
    Conn* raw = conn.get();
    try {
      raw->thread = std::thread([this, raw] {
        Serve(*raw);
        ::shutdown(raw->fd, SHUT_RDWR);
        raw->done = true;
      });
    } catch (const std::system_error&) {
      // No thread to serve it (out of threads or memory): this client is dropped.
      ::close(fd);
      continue;
    }
    conns_.push_back(std::move(conn));
  }
}

RpcReply RpcServer::Dispatch(uint16_t opnum, const std::vector<uint8_t>& stub_in) const {
  auto it = handlers_.find(opnum);
  if (it == handlers_.end() || !it->second) return RpcReply::Fault(kNcaOpRangeError);
  return it->second(stub_in);
}

void RpcServer::Serve(Conn& conn) {
  rpcio::Socket sock(conn.fd, options_.receive_timeout_ms);
  // Declared after sock and so destroyed first: Release runs before the Socket destructor on every
  // return path, leaving the close to ReapFinished.
  struct Releaser {  // the descriptor stays open until the connection is reaped
    rpcio::Socket& s;
    ~Releaser() { s.Release(); }
  } releaser{sock};

  bool bound = false;
  std::set<uint16_t> contexts;
  uint16_t xmit_frag = kMinFragSize;
  uint16_t recv_frag = options_.max_recv_frag;
  // The request being reassembled.
  bool assembling = false;
  uint32_t call_id = 0;
  uint16_t opnum = 0;
  uint16_t context_id = 0;
  std::vector<uint8_t> stub;
  std::vector<uint8_t> buf;

  while (!stopping_) {
    RpcCommonHeader h;
    // Between calls a client may stay idle as long as it likes; inside a PDU or a
    // fragmented request, silence is bounded.
    if (rpcio::ReadPdu(sock, recv_frag, !assembling, buf, h) != ReadResult::kOk)
      return;
    if (stopping_) return;

    if (h.ptype == kPtypeBind) {
      RpcBindPdu bind;
      if (bound || DecodeRpcPdu(buf, bind) != RpcPduError::kOk) return;
      if (bind.max_xmit_frag < kSmallestUsableFrag || bind.max_recv_frag < kSmallestUsableFrag) {
        SendBindNak(sock, h.call_id, kNakLocalLimitExceeded);
        return;
      }
      RpcBindAckPdu ack;
      ack.call_id = h.call_id;
      // Each direction takes the smaller limit, with the roles crossed: what the server sends is
      // bounded by what the client can receive. A server limit of 4280 and a client max_recv_frag
      // of 2000 give response fragments of at most 2000 bytes.
      ack.max_xmit_frag = std::min(options_.max_xmit_frag, bind.max_recv_frag);
      ack.max_recv_frag = std::min(options_.max_recv_frag, bind.max_xmit_frag);
      ack.assoc_group_id = bind.assoc_group_id != 0 ? bind.assoc_group_id : next_assoc_group_++;
      ack.sec_addr = std::to_string(port_.load());
      for (const RpcContextElem& c : bind.contexts) {
        // Starts as an interface rejection and changes as the checks pass. Results must keep the
        // order of the offered contexts, since they carry no context id to match them by.
        RpcContextResult r{kResultProviderRejection, kReasonAbstractSyntaxNotSupported, {}};
        // The major version must match, and the client's minor may not be newer: a 1.2 interface
        // serves clients of 1.0 to 1.2.
        bool iface_ok = c.abstract_syntax.uuid == iface_.uuid &&
                        c.abstract_syntax.major == iface_.major &&
                        c.abstract_syntax.minor <= iface_.minor;
        if (iface_ok) {
          r.reason = kReasonTransferSyntaxesNotSupported;
          for (const RpcSyntaxId& t : c.transfer_syntaxes) {
            if (SameSyntax(t, kNdr20Syntax)) {
              r = {kResultAcceptance, 0, kNdr20Syntax};
              contexts.insert(c.context_id);
              break;
            }
          }
        }
        ack.results.push_back(r);
      }
      if (contexts.empty()) {
        SendBindNak(sock, h.call_id, kNakReasonNotSpecified);
        return;
      }
      std::vector<uint8_t> out;
      if (!EncodeRpcPdu(ack, out) || sock.SendAll(out) != IoResult::kOk) return;
      bound = true;
      xmit_frag = ack.max_xmit_frag;
      recv_frag = ack.max_recv_frag;
      continue;
    }

    RpcRequestPdu req;
    if (h.ptype != kPtypeRequest || !bound || DecodeRpcPdu(buf, req) != RpcPduError::kOk) return;
    if (req.flags & kPfcFirstFrag) {
      if (assembling) return;  // a new call inside an unfinished one
      assembling = true;
      // Opnum and context are taken from the first fragment; later ones are matched by call_id
      // alone.
      call_id = req.call_id;
      opnum = req.opnum;
      context_id = req.context_id;
      stub.clear();
    } else if (!assembling || req.call_id != call_id) {
      return;
    }
    // Keeps stub.size() within the limit, so the subtraction can't wrap on the next fragment.
    if (req.stub.size() > options_.max_request_stub - stub.size()) return;
    // The copy is needed because req.stub points into buf, which the next ReadPdu reuses.
    stub.insert(stub.end(), req.stub.begin(), req.stub.end());
    if (!(req.flags & kPfcLastFrag)) continue;
    assembling = false;

    // A context that wasn't accepted at bind gets a fault, and the connection stays usable for
    // further calls.
    RpcReply reply = contexts.count(context_id) ? Dispatch(opnum, stub) : RpcReply::Fault(kNcaUnknownIf);
    switch (reply.action) {
      case RpcReply::Action::kDropConnection:
        return;
      case RpcReply::Action::kFault:
        if (!SendFault(sock, call_id, context_id, reply.fault_status)) return;
        break;
      case RpcReply::Action::kRespond:
        if (!SendResponse(sock, call_id, context_id, xmit_frag, reply.stub_out)) return;
        break;
    }
  }
}

}  // namespace orc::platform
