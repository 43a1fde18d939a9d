/*
 * Turns a string binding into remote calls over TCP. Call takes a pooled connection or has Open
 * connect and bind a new one, CallOn sends the request in fragments and reassembles the reply, and
 * a connection goes back to the pool after success alone. Statuses separate losses before the
 * whole request was sent, which did not execute, from later ones, whose outcome is unknown; the
 * retry in Call rests on that split. Threads share just the call id counter and the pool, since a
 * connection belongs to one call at a time.
 */
#include "platform/dcerpc_client.h"

#include <arpa/inet.h>

#include <algorithm>

#include "platform/dcerpc_io_linux.h"

namespace orc::platform {

using rpcio::IoResult;
using rpcio::ReadResult;

namespace {

constexpr std::string_view kProtseqTcp = "ncacn_ip_tcp";
constexpr uint32_t kLoopback = 0x7F000001;
// A fragment must carry at least one 8-byte-aligned chunk of stub after its header.
constexpr uint16_t kSmallestUsableFrag = sizeof(RpcRequestHead) + 8;

RpcStatus ParseNetAddr(std::string_view text, uint32_t& ipv4) {
  if (text.empty() || text == "localhost") {
    ipv4 = kLoopback;
    return kRpcOk;
  }
  if (text.size() > 15) return kRpcInvalidNetAddr;
  std::string s(text);
  in_addr a{};
  if (inet_pton(AF_INET, s.c_str(), &a) != 1) return kRpcInvalidNetAddr;
  ipv4 = ntohl(a.s_addr);
  return kRpcOk;
}

// Takes decimal digits alone, without sign or space. Five digits reach at most 99999, so value
// cannot overflow before the range check: "65535" passes, "65536" and "0" are refused, and "00080"
// gives 80.
RpcStatus ParseEndpoint(std::string_view text, uint16_t& port) {
  if (text.empty() || text.size() > 5) return kRpcInvalidEndpointFormat;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return kRpcInvalidEndpointFormat;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value == 0 || value > 65535) return kRpcInvalidEndpointFormat;
  port = static_cast<uint16_t>(value);
  return kRpcOk;
}

RpcStatus ParseProtseq(std::string_view text) {
  if (text.empty()) return kRpcInvalidStringBinding;
  return text == kProtseqTcp ? kRpcOk : kRpcProtseqNotSupported;
}

RpcStatus ParseStringBinding(std::string_view binding, uint32_t& ipv4, uint16_t& port) {
  size_t colon = binding.find(':');
  size_t open = binding.find('[');
  if (colon == std::string_view::npos || open == std::string_view::npos || open < colon ||
      binding.back() != ']')
    return kRpcInvalidStringBinding;
  RpcStatus s = ParseProtseq(binding.substr(0, colon));
  if (s != kRpcOk) return s;
  s = ParseNetAddr(binding.substr(colon + 1, open - colon - 1), ipv4);
  if (s != kRpcOk) return s;
  return ParseEndpoint(binding.substr(open + 1, binding.size() - open - 2), port);
}

}  // namespace

// Validates by parsing, then joins the texts as given, so an empty address stays empty:
// "ncacn_ip_tcp:[1001]", which ParseStringBinding later reads as the local machine. out is left
// alone on failure.
RpcStatus RpcComposeStringBinding(std::string_view protseq, std::string_view netaddr,
                                  std::string_view endpoint, std::string& out) {
  uint32_t ipv4;
  uint16_t port;
  RpcStatus s = ParseProtseq(protseq);
  if (s == kRpcOk) s = ParseNetAddr(netaddr, ipv4);
  if (s == kRpcOk) s = ParseEndpoint(endpoint, port);
  if (s != kRpcOk) return s;
  out.assign(protseq);
  out += ':';
  out += netaddr;
  out += '[';
  out += endpoint;
  out += ']';
  return kRpcOk;
}

struct RpcBinding::Connection {
  Connection(int fd, int timeout_ms) : sock(fd, timeout_ms) {}
  rpcio::Socket sock;
  uint16_t xmit_frag = kMinFragSize;  // largest fragment the server takes
  uint16_t context_id = 0;
  // Set by TakeIdle; it permits the retry in Call.
  bool reused = false;
};

RpcStatus RpcBinding::FromStringBinding(std::string_view string_binding,
                                        const RpcInterfaceId& iface,
                                        const RpcClientOptions& options,
                                        std::unique_ptr<RpcBinding>& out) {
  uint32_t ipv4 = 0;
  uint16_t port = 0;
  RpcStatus s = ParseStringBinding(string_binding, ipv4, port);
  if (s != kRpcOk) return s;
  out.reset(new RpcBinding(ipv4, port, iface, options));
  return kRpcOk;
}

RpcBinding::RpcBinding(uint32_t ipv4, uint16_t port, const RpcInterfaceId& iface,
                       const RpcClientOptions& options)
    : ipv4_(ipv4), port_(port), iface_(iface), options_([&] {
        // Small fragment sizes are raised to kMinFragSize here, in a copy, because options_ is
        // const once built.
        RpcClientOptions o = options;
        o.max_xmit_frag = std::max(o.max_xmit_frag, kMinFragSize);
        o.max_recv_frag = std::max(o.max_recv_frag, kMinFragSize);
        return o;
      }()) {}

RpcBinding::~RpcBinding() = default;

RpcStatus RpcBinding::Open(std::unique_ptr<Connection>& out) {
  int fd = rpcio::ConnectTcp(ipv4_, port_, options_.connect_timeout_ms);
  if (fd < 0) return kRpcServerUnavailable;
  auto conn = std::make_unique<Connection>(fd, options_.receive_timeout_ms);

  RpcBindPdu bind;
  bind.call_id = next_call_id_.fetch_add(1, std::memory_order_relaxed);
  bind.max_xmit_frag = options_.max_xmit_frag;
  bind.max_recv_frag = options_.max_recv_frag;
  bind.contexts.push_back({0, {iface_.uuid, iface_.major, iface_.minor}, {kNdr20Syntax}});
  std::vector<uint8_t> buf;
  EncodeRpcPdu(bind, buf);
  // Nothing of the call has gone out yet: every loss here is "did not execute".
  if (conn->sock.SendAll(buf) != IoResult::kOk)
    return kRpcCallFailedDne;
  RpcCommonHeader h;
  switch (rpcio::ReadPdu(conn->sock, options_.max_recv_frag, false, buf, h)) {
    case ReadResult::kOk:
      break;
    case ReadResult::kMalformed:
    case ReadResult::kOversized:
      return kRpcProtocolError;
    default:
      return kRpcCallFailedDne;
  }
  if (h.call_id != bind.call_id) return kRpcProtocolError;
  if (h.ptype == kPtypeBindNak) {
    RpcBindNakPdu nak;
    return DecodeRpcPdu(buf, nak) == RpcPduError::kOk ? kRpcUnknownIf : kRpcProtocolError;
  }
  RpcBindAckPdu ack;
  if (h.ptype != kPtypeBindAck || DecodeRpcPdu(buf, ack) != RpcPduError::kOk ||
      ack.results.empty() || ack.max_recv_frag < kSmallestUsableFrag)
    return kRpcProtocolError;
  const RpcContextResult& r = ack.results[0];
  if (r.result != kResultAcceptance) {
    return r.reason == kReasonTransferSyntaxesNotSupported ? kRpcUnsupportedTransSyn
                                                            : kRpcUnknownIf;
  }
  if (!SameSyntax(r.transfer_syntax, kNdr20Syntax)) return kRpcUnsupportedTransSyn;
  // A server that hung up right after accepting the bind never sees the request.
  if (conn->sock.HungUpOrReadable()) return kRpcCallFailedDne;
  // Requests must fit both sides: if 5840 is offered and the server takes 4280, fragments of at
  // most 4280 bytes go out.
  conn->xmit_frag = std::min(options_.max_xmit_frag, ack.max_recv_frag);
  out = std::move(conn);
  return kRpcOk;
}

std::unique_ptr<RpcBinding::Connection> RpcBinding::TakeIdle() {
  std::lock_guard<std::mutex> lock(pool_mutex_);
  // Takes the most recently returned connection first; those found dead are closed as conn goes
  // out of scope, until a usable one turns up or the pool is empty.
  while (!idle_.empty()) {
    std::unique_ptr<Connection> conn = std::move(idle_.back());
    idle_.pop_back();
    // A server that closed the connection meanwhile would make the call fail for nothing.
    if (!conn->sock.HungUpOrReadable()) {
      conn->reused = true;
      return conn;
    }
  }
  return nullptr;
}

void RpcBinding::GiveBack(std::unique_ptr<Connection> conn) {
  std::lock_guard<std::mutex> lock(pool_mutex_);
  // With the pool full, conn is destroyed instead of kept, which closes its socket.
  if (idle_.size() < options_.idle_connections) idle_.push_back(std::move(conn));
}

RpcStatus RpcBinding::Call(uint16_t opnum, const std::vector<uint8_t>& stub_in,
                           std::vector<uint8_t>& stub_out) {
  stub_out.clear();
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::unique_ptr<Connection> conn = TakeIdle();
    if (!conn) {
      RpcStatus s = Open(conn);
      if (s != kRpcOk) return s;
    }
    RpcStatus s = CallOn(*conn, opnum, stub_in, stub_out);
    if (s == kRpcOk) {
      GiveBack(std::move(conn));
      return s;
    }
    stub_out.clear();
    // A kept connection the server dropped before taking the request: the call did not
    // execute, so one retry on a fresh connection is safe.
    if (s != kRpcCallFailedDne || !conn->reused) return s;
  }
  // Reached when both rounds drew a kept connection and each was lost before the whole request was
  // sent.
  return kRpcCallFailedDne;
}

RpcStatus RpcBinding::CallOn(Connection& conn, uint16_t opnum, const std::vector<uint8_t>& stub_in,
                             std::vector<uint8_t>& stub_out) {
  stub_out.clear();
  const uint32_t call_id = next_call_id_.fetch_add(1, std::memory_order_relaxed);
  // Every fragment but the last carries a multiple of 8 stub bytes, keeping NDR alignment.
  const size_t chunk = (conn.xmit_frag - sizeof(RpcRequestHead)) & ~size_t{7};
  std::vector<uint8_t> buf;
  size_t offset = 0;
  // The test comes last because an empty stub must still go out as one fragment, flagged both
  // first and last.
  do {
    // With 1432-byte fragments and the 24-byte request head, chunk is 1408: a stub of 3000 bytes
    // goes out as 1408, 1408 and 184, and alloc_hint counts down 3000, 1592, 184.
    size_t n = std::min(chunk, stub_in.size() - offset);
    RpcRequestPdu req;
    req.flags = static_cast<uint8_t>((offset == 0 ? kPfcFirstFrag : 0) |
                                     (offset + n == stub_in.size() ? kPfcLastFrag : 0));
    req.call_id = call_id;
    req.alloc_hint = static_cast<uint32_t>(std::min<size_t>(stub_in.size() - offset, UINT32_MAX));
    req.context_id = conn.context_id;
    req.opnum = opnum;
    req.stub = std::span<const uint8_t>(stub_in).subspan(offset, n);
    buf.clear();
    EncodeRpcPdu(req, buf);
    if (conn.sock.SendAll(buf) != IoResult::kOk)
      return kRpcCallFailedDne;  // the server never had the whole request
    offset += n;
  } while (offset < stub_in.size());

  // Collects reply fragments until one has the last flag. A failure to read is not reported as
  // "did not execute", because the server may already have run the procedure; Call therefore does
  // not repeat it.
  for (bool first = true;; first = false) {
    RpcCommonHeader h;
    switch (rpcio::ReadPdu(conn.sock, options_.max_recv_frag, false, buf, h)) {
      case ReadResult::kOk:
        break;
      case ReadResult::kMalformed:
      case ReadResult::kOversized:
        return kRpcProtocolError;
      default:
        return kRpcCallFailed;  // lost or silent after the request went out
    }
    if (h.call_id != call_id) return kRpcProtocolError;
    if (h.ptype == kPtypeFault) {
      RpcFaultPdu fault;
      if (DecodeRpcPdu(buf, fault) != RpcPduError::kOk) return kRpcProtocolError;
      stub_out.clear();
      // A fault must never read as success.
      return fault.status != 0 ? static_cast<RpcStatus>(fault.status) : kRpcCallFailed;
    }
    RpcResponsePdu resp;
    if (h.ptype != kPtypeResponse || DecodeRpcPdu(buf, resp) != RpcPduError::kOk)
      return kRpcProtocolError;
    if (((resp.flags & kPfcFirstFrag) != 0) != first) return kRpcProtocolError;
    // Written as a subtraction because stub_out never exceeds the limit, so it cannot wrap. With a
    // limit of 1048576 and 1048000 bytes collected, a fragment of 576 bytes fits and one of 577
    // fails.
    if (resp.stub.size() > options_.max_reply_stub - stub_out.size()) return kRpcProtocolError;
    // The hint comes from the server, so it is capped before memory is reserved for it.
    if (first) stub_out.reserve(std::min<size_t>(resp.alloc_hint, options_.max_reply_stub));
    stub_out.insert(stub_out.end(), resp.stub.begin(), resp.stub.end());
    if (resp.flags & kPfcLastFrag) return kRpcOk;
  }
}

}  // namespace orc::platform
