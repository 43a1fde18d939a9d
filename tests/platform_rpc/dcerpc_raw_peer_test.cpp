// The runtime against a hand-driven peer on a raw socket: every way a peer can break a
// call maps to its status, and a hostile client cannot hang or crash the server.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "platform/dcerpc_client.h"
#include "platform/dcerpc_pdu.h"
#include "platform/dcerpc_server.h"
#include "platform/dcerpc_status.h"
#include "tests/platform_rpc/rpc_test_support.h"

using namespace orc::platform;

namespace {

// Blocking socket with a receive timeout, so a script can never wait forever.
struct Peer {
  // Owned: the destructor closes it. A script that simply returns thereby closes the connection,
  // and several cases rely on that.
  int fd = -1;

  explicit Peer(int f) : fd(f) {
    // Ten seconds is longer than the timeouts given to the client (at most 5 s) and the server (1
    // s), so the side under test gives up first.
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~Peer() { close(fd); }

  // Loops because recv may deliver fewer bytes than asked. False means the stream closed, failed
  // or timed out before n bytes came; n of 0 succeeds without touching the socket.
  bool ReadExact(uint8_t* p, size_t n) {
    size_t done = 0;
    while (done < n) {
      ssize_t r = recv(fd, p + done, n - done, 0);
      if (r <= 0) return false;
      done += static_cast<size_t>(r);
    }
    return true;
  }
  // One PDU as it came (frag_length from the header, no checks).
  bool ReadPdu(std::vector<uint8_t>& pdu) {
    // Sized before reading, so even after a failure the buffer holds at least 16 bytes.
    pdu.resize(16);
    if (!ReadExact(pdu.data(), 16)) return false;
    uint16_t len;
    std::memcpy(&len, pdu.data() + 8, 2);
    // Without this check, len - 16u below would wrap around to a huge size.
    if (len < 16) return false;
    pdu.resize(len);
    return ReadExact(pdu.data() + 16, len - 16u);
  }
  bool Send(const std::vector<uint8_t>& bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into a false result; otherwise SIGPIPE
    // would end the whole test process. A partial send counts as failure too.
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Reads until the other side closes (or the receive timeout strikes: false).
  bool WaitClosed() {
    uint8_t b[512];
    for (;;) {
      ssize_t r = recv(fd, b, sizeof b, 0);
      if (r == 0) return true;
      // A reset is also a close: TCP sends one when a socket is closed with input still unread.
      // The timeout arrives as another errno and gives false.
      if (r < 0) return errno == ECONNRESET;
    }
  }
  // Answers the bind with exactly one result, however many contexts were offered, and echoes its
  // call id. Returns 0 if no valid bind came, and then sends nothing.
  uint32_t AckBind(uint16_t result = kResultAcceptance, uint16_t reason = 0) {
    std::vector<uint8_t> pdu;
    RpcBindPdu bind;
    if (!ReadPdu(pdu) || DecodeRpcPdu(pdu, bind) != RpcPduError::kOk) return 0;
    RpcBindAckPdu ack;
    ack.call_id = bind.call_id;
    ack.sec_addr = "1";
    ack.results.push_back({result, reason, kNdr20Syntax});
    std::vector<uint8_t> out;
    EncodeRpcPdu(ack, out);
    Send(out);
    return bind.call_id;
  }
  // Reads a whole request; returns its call id.
  uint32_t ReadRequest() {
    std::vector<uint8_t> pdu;
    RpcRequestPdu req;
    // Each pass overwrites pdu and with it the bytes behind req.stub. That is harmless here, as
    // only the flags and the call id are used.
    do {
      if (!ReadPdu(pdu) || DecodeRpcPdu(pdu, req) != RpcPduError::kOk) return 0;
    } while (!(req.flags & kPfcLastFrag));
    return req.call_id;
  }
};

// A flags value of 3 marks the first and last fragment at once, a whole response in one PDU.
std::vector<uint8_t> Response(uint32_t call_id, uint8_t flags, std::vector<uint8_t> stub) {
  RpcResponsePdu resp;
  resp.flags = flags;
  resp.call_id = call_id;
  resp.alloc_hint = static_cast<uint32_t>(stub.size());
  resp.stub = stub;
  std::vector<uint8_t> out;
  EncodeRpcPdu(resp, out);
  return out;
}

// Builds just the 16 header bytes, with whatever frag_length the case wants. EncodeRpcPdu cannot
// do this, since it writes the true length. The first data representation byte, 0x10, means
// little-endian.
std::vector<uint8_t> Header(uint8_t ptype, uint16_t frag_length, uint32_t call_id) {
  RpcCommonHeader h{5, 0, ptype, 3, {0x10, 0, 0, 0}, frag_length, 0, call_id};
  std::vector<uint8_t> out(sizeof h);
  std::memcpy(out.data(), &h, sizeof h);
  return out;
}

// Listens on an ephemeral loopback port and runs a script on the first connection.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::function<void(Peer&)> script) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listen_fd_, 4);
    // The address was bound with port 0, so the kernel chose the port and it must be asked for.
    // This and listen() come before the thread starts: port() is valid once the constructor
    // returns, and a client that connects before accept() waits in the backlog.
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, script] {
      int fd = accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) return;
      Peer peer(fd);
      script(peer);
    });
  }
  ~ScriptedPeer() {
    shutdown(listen_fd_, SHUT_RDWR);  // frees accept() if the client never came
    // Joined before the listening socket is closed, so accept() never runs on a closed descriptor.
    // The join also waits for the script to finish.
    thread_.join();
    close(listen_fd_);
  }
  uint16_t port() const { return port_; }

 private:
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

struct ClientCase {
  const char* what;
  RpcStatus expected;
  std::function<void(Peer&)> script;
  // Long by default, so that the peer's behaviour decides the status and not the clock. The
  // "silent" cases shorten it to 300 because there the timeout is the point.
  int receive_timeout_ms = 5000;
};

TEST(RpcClientAgainstBadPeer, EveryBreakageHasItsStatus) {
  // The expected status depends on how far the call got. A connection lost before the request was
  // read gives kRpcCallFailedDne, as the call cannot have run; lost afterwards it gives
  // kRpcCallFailed, as it may have. Bytes that break the protocol give kRpcProtocolError.
  const ClientCase cases[] = {
      {"closed during the bind", kRpcCallFailedDne,
       [](Peer& p) { std::vector<uint8_t> b; p.ReadPdu(b); }},
      {"silent during the bind", kRpcCallFailedDne,
       [](Peer& p) { std::vector<uint8_t> b; p.ReadPdu(b); p.WaitClosed(); }, 300},
      {"bind_nak", kRpcUnknownIf,
       [](Peer& p) {
         std::vector<uint8_t> b, out;
         p.ReadPdu(b);
         RpcBindNakPdu nak;
         // The call id sits at offset 12 of the common header. ReadPdu leaves at least 16 bytes in
         // b even when it fails, so the copy stays in bounds.
         std::memcpy(&nak.call_id, b.data() + 12, 4);
         EncodeRpcPdu(nak, out);
         p.Send(out);
       }},
      {"interface rejected", kRpcUnknownIf, [](Peer& p) { p.AckBind(kResultProviderRejection, 1); }},
      {"transfer syntax rejected", kRpcUnsupportedTransSyn,
       [](Peer& p) { p.AckBind(kResultProviderRejection, 2); }},
      {"garbage instead of bind_ack", kRpcProtocolError,
       [](Peer& p) { std::vector<uint8_t> b; p.ReadPdu(b); p.Send(std::vector<uint8_t>(16, 0xff)); }},
      {"closed after the bind_ack, before the request", kRpcCallFailedDne,
       [](Peer& p) {
         // Corked, the FIN rides in the bind_ack's own segment: the client sees both at once.
         int one = 1;
         setsockopt(p.fd, IPPROTO_TCP, TCP_CORK, &one, sizeof one);
         p.AckBind();
         // Closes only the sending half. The client reads an end of stream, while its own bytes
         // can still arrive without provoking a reset.
         shutdown(p.fd, SHUT_WR);
         p.WaitClosed();
       }},
      {"closed after the request", kRpcCallFailed, [](Peer& p) { p.AckBind(); p.ReadRequest(); }},
      {"silent after the request", kRpcCallFailed,
       [](Peer& p) { p.AckBind(); p.ReadRequest(); p.WaitClosed(); }, 300},
      {"truncated response", kRpcCallFailed,
       [](Peer& p) {
         p.AckBind();
         auto r = Response(p.ReadRequest(), 3, {1, 2, 3, 4});
         // The whole response is 28 bytes and its frag_length still says so. The client gets 20
         // and then the close, which counts as a lost connection and not as a protocol error.
         r.resize(20);
         p.Send(r);
       }},
      {"frag_length 0", kRpcProtocolError,
       [](Peer& p) { p.AckBind(); p.Send(Header(kPtypeResponse, 0, p.ReadRequest())); p.WaitClosed(); }},
      {"frag_length 65535", kRpcProtocolError,
       [](Peer& p) { p.AckBind(); p.Send(Header(kPtypeResponse, 65535, p.ReadRequest())); p.WaitClosed(); }},
      {"wrong call id", kRpcProtocolError,
       [](Peer& p) { p.AckBind(); p.Send(Response(p.ReadRequest() + 1, 3, {0, 0, 0, 0})); }},
      {"bind_ack in place of the response", kRpcProtocolError,
       [](Peer& p) {
         p.AckBind();
         // The length of 16 is valid and the call id is right, so the PDU type is what must be
         // refused.
         auto h = Header(kPtypeBindAck, 16, p.ReadRequest());
         p.Send(h);
       }},
      {"response without its first fragment", kRpcProtocolError,
       [](Peer& p) { p.AckBind(); p.Send(Response(p.ReadRequest(), kPfcLastFrag, {0, 0, 0, 0})); }},
      {"short fault body, status as sent", 1764,
       [](Peer& p) {
         p.AckBind();
         auto f = Header(kPtypeFault, 28, p.ReadRequest());
         // Twelve bytes complete the announced 28: eight zero bytes, then the status 0x06e4, which
         // is 1764.
         f.insert(f.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0xe4, 0x06, 0, 0});
         p.Send(f);
       }},
      {"fault with status 0", kRpcCallFailed,
       [](Peer& p) {
         p.AckBind();
         RpcFaultPdu fault;
         // The status keeps its default. Unlike the fault above, this one is not handed on as
         // sent: the call must still report a failure.
         fault.call_id = p.ReadRequest();
         std::vector<uint8_t> out;
         EncodeRpcPdu(fault, out);
         p.Send(out);
       }},
      {"fragments without end", kRpcProtocolError,
       [](Peer& p) {
         p.AckBind();
         uint32_t id = p.ReadRequest();
         // None of these fragments is marked last. The client's cap of 65536 stub bytes is passed
         // by the 17th (68000), long before all 200 are sent; once the client has closed, Send
         // fails and ends the loop.
         for (int i = 0; i < 200; ++i)
           if (!p.Send(Response(id, i == 0 ? kPfcFirstFrag : 0, std::vector<uint8_t>(4000, 7)))) break;
       }},
  };
  for (const ClientCase& c : cases) {
    ScriptedPeer peer(c.script);
    RpcClientOptions options;
    options.receive_timeout_ms = c.receive_timeout_ms;
    options.max_reply_stub = 64 * 1024;
    // Declared after peer, so the binding is destroyed first and the peer's destructor joins the
    // script thread afterwards.
    auto b = rpctest::Bind(peer.port(), options);
    std::vector<uint8_t> out;
    EXPECT_EQ(b->Call(3, {1, 2, 3, 4}, out), c.expected) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
  }
}

// ---- a hostile client against the server ----

class RpcServerAgainstBadClient : public ::testing::Test {
 public:  // the case table's scripts use the helpers
  void SetUp() override {
    RpcServerOptions options;
    options.receive_timeout_ms = 1000;  // how long a half-sent PDU may hold a connection
    // Chosen to fit the cases: the 7000-byte echo passes, while three fragments of 4000 do not.
    options.max_request_stub = 8000;
    server_ = std::make_unique<RpcServer>(rpctest::TestIface(), options);
    server_->SetHandler(0, [](const std::vector<uint8_t>& in) { return RpcReply::Respond(in); });
    // Port 0 lets the system choose, so Connect and BindRaw ask the server for the real one. A
    // failed ASSERT here keeps the test body from running.
    ASSERT_EQ(server_->Start(0), kRpcOk);
  }
  std::unique_ptr<Peer> Connect() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(server_->port());
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return std::make_unique<Peer>(fd);
  }
  // Binds like a client would; returns the negotiated largest fragment the server sends.
  uint16_t BindRaw(Peer& p) {
    RpcBindPdu bind;
    bind.call_id = 1;
    // Context id 0 is the only one bound, so later requests must name 0 to reach the interface.
    bind.contexts.push_back({0, {rpctest::TestIface().uuid, 1, 0}, {kNdr20Syntax}});
    std::vector<uint8_t> out, in;
    EncodeRpcPdu(bind, out);
    p.Send(out);
    RpcBindAckPdu ack;
    EXPECT_TRUE(p.ReadPdu(in));
    EXPECT_EQ(DecodeRpcPdu(in, ack), RpcPduError::kOk);
    EXPECT_EQ(ack.call_id, 1u);
    // The server's secondary address is its port number as decimal text.
    EXPECT_EQ(ack.sec_addr, std::to_string(server_->port()));
    return ack.max_xmit_frag;
  }
  std::unique_ptr<RpcServer> server_;
};

// Sets neither opnum nor alloc_hint, so both go out with their defaults.
std::vector<uint8_t> Request(uint32_t call_id, uint8_t flags, uint16_t context, std::vector<uint8_t> stub) {
  RpcRequestPdu req;
  req.flags = flags;
  req.call_id = call_id;
  req.context_id = context;
  req.stub = stub;
  std::vector<uint8_t> out;
  EncodeRpcPdu(req, out);
  return out;
}

TEST_F(RpcServerAgainstBadClient, ClosesOnBadInputAndKeepsServing) {
  struct Case {
    const char* what;
    std::function<void(RpcServerAgainstBadClient&, Peer&)> send;
  };
  // Each input must make the server close the connection. In the "silence" cases nothing further
  // arrives, so only its 1000 ms receive timeout can do that; the header announcing 72 bytes, for
  // example, is followed by none of the other 56.
  const Case cases[] = {
      {"garbage", [](auto&, Peer& p) { p.Send(std::vector<uint8_t>(64, 0xff)); }},
      {"frag_length 0", [](auto&, Peer& p) { p.Send(Header(kPtypeBind, 0, 1)); }},
      {"frag_length 65535", [](auto&, Peer& p) { p.Send(Header(kPtypeBind, 65535, 1)); }},
      {"request before bind", [](auto&, Peer& p) { p.Send(Request(1, 3, 0, {1})); }},
      {"bind with 200 contexts",
       [](auto&, Peer& p) {
         auto h = Header(kPtypeBind, 28, 1);
         h.insert(h.end(), {0xb8, 0x10, 0xb8, 0x10, 0, 0, 0, 0, 200, 0, 0, 0});
         p.Send(h);
       }},
      {"half a PDU, then silence", [](auto&, Peer& p) { p.Send(Header(kPtypeBind, 72, 1)); }},
      {"middle fragment first",
       [](auto& t, Peer& p) { t.BindRaw(p); p.Send(Request(2, 0, 0, {1, 2})); }},
      {"first fragment, then silence",
       [](auto& t, Peer& p) { t.BindRaw(p); p.Send(Request(2, kPfcFirstFrag, 0, {1, 2})); }},
      {"request above the server's cap",
       [](auto& t, Peer& p) {
         t.BindRaw(p);
         // The total reaches 4000, 8000 and then 12000, which is past the cap of 8000. No fragment
         // is marked last, so the request never becomes complete.
         for (int i = 0; i < 3; ++i) p.Send(Request(2, i == 0 ? kPfcFirstFrag : 0, 0, std::vector<uint8_t>(4000)));
       }},
  };
  for (const Case& c : cases) {
    auto p = Connect();
    c.send(*this, *p);
    EXPECT_TRUE(p->WaitClosed()) << c.what;
  }
  // A fresh, well-behaved client is served after all of the above, which shows that the server
  // outlived them.
  auto b = rpctest::Bind(server_->port());
  std::vector<uint8_t> out;
  EXPECT_EQ(b->Call(0, {9}, out), kRpcOk);
  EXPECT_EQ(out, std::vector<uint8_t>{9});
}

TEST_F(RpcServerAgainstBadClient, ResponseFragmentsAndFaultsOnTheWire) {
  auto p = Connect();
  uint16_t max_frag = BindRaw(*p);
  ASSERT_EQ(max_frag, kDefaultFragSize);

  // Unknown presentation context: a fault, the connection stays.
  p->Send(Request(5, 3, 7, {}));
  std::vector<uint8_t> pdu;
  ASSERT_TRUE(p->ReadPdu(pdu));
  RpcFaultPdu fault;
  ASSERT_EQ(DecodeRpcPdu(pdu, fault), RpcPduError::kOk);
  EXPECT_EQ(fault.call_id, 5u);
  EXPECT_EQ(fault.status, kNcaUnknownIf);
  // The full form of a fault: 24 bytes of header, 4 of status and 4 reserved.
  EXPECT_EQ(pdu.size(), 32u);

  // A 7000-byte echo sent in odd-sized fragments comes back in fragments of the agreed size.
  std::vector<uint8_t> in = rpctest::Pattern(7000, 1);
  for (size_t off = 0; off < in.size(); off += 1000) {
    // Seven fragments: offset 0 carries the first flag, offset 6000 the last flag, and those
    // between carry neither.
    uint8_t flags = static_cast<uint8_t>((off == 0 ? kPfcFirstFrag : 0) | (off + 1000 >= in.size() ? kPfcLastFrag : 0));
    p->Send(Request(6, flags, 0, std::vector<uint8_t>(in.begin() + static_cast<long>(off),
                                                      in.begin() + static_cast<long>(std::min(in.size(), off + 1000)))));
  }
  std::vector<uint8_t> got;
  for (int frag = 0;; ++frag) {
    ASSERT_TRUE(p->ReadPdu(pdu));
    ASSERT_LE(pdu.size(), max_frag);
    RpcResponsePdu resp;
    ASSERT_EQ(DecodeRpcPdu(pdu, resp), RpcPduError::kOk);
    EXPECT_EQ(resp.call_id, 6u);
    EXPECT_EQ((resp.flags & kPfcFirstFrag) != 0, frag == 0);
    // The hint counts the stub bytes still to come, this fragment included. With fragments of 4280
    // bytes, 4256 of them stub, the hints are 7000 and then 2744.
    EXPECT_EQ(resp.alloc_hint, in.size() - got.size());
    EXPECT_EQ(resp.cancel_count, 0);
    got.insert(got.end(), resp.stub.begin(), resp.stub.end());
    if (resp.flags & kPfcLastFrag) break;
    // Every fragment but the last must carry a multiple of 8 stub bytes; 4256 is 532 times 8.
    EXPECT_EQ(resp.stub.size() % 8, 0u);
    // Ends the loop if the last flag never comes.
    ASSERT_LT(frag, 10);
  }
  EXPECT_EQ(got, in);
}

TEST_F(RpcServerAgainstBadClient, BindWithSeveralContextsAcceptsOnlyTheUsableOne) {
  // As clients offering NDR64 beside NDR do: one result per context, in order.
  RpcSyntaxId ndr64{};
  ASSERT_TRUE(ParseRpcUuid("71710533-beba-4937-8319-b5dbef9ccc36", ndr64.uuid));
  ndr64.major = 1;
  RpcSyntaxId other_iface{rpctest::TestIface().uuid, 1, 0};
  // Flips one bit, 710f to 710e, giving a well-formed UUID that the server does not offer.
  other_iface.uuid.data2 ^= 1;
  RpcBindPdu bind;
  bind.call_id = 9;
  bind.contexts.push_back({0, {rpctest::TestIface().uuid, 1, 0}, {ndr64}});
  bind.contexts.push_back({1, other_iface, {kNdr20Syntax}});
  // The usable syntax comes second in the list, so the server has to search past the first entry.
  bind.contexts.push_back({2, {rpctest::TestIface().uuid, 1, 0}, {ndr64, kNdr20Syntax}});
  auto p = Connect();
  std::vector<uint8_t> out, in;
  EncodeRpcPdu(bind, out);
  p->Send(out);
  RpcBindAckPdu ack;
  ASSERT_TRUE(p->ReadPdu(in));
  ASSERT_EQ(DecodeRpcPdu(in, ack), RpcPduError::kOk);
  ASSERT_EQ(ack.results.size(), 3u);
  EXPECT_EQ(ack.results[0].result, kResultProviderRejection);
  EXPECT_EQ(ack.results[0].reason, kReasonTransferSyntaxesNotSupported);
  EXPECT_EQ(ack.results[1].result, kResultProviderRejection);
  EXPECT_EQ(ack.results[1].reason, kReasonAbstractSyntaxNotSupported);
  EXPECT_EQ(ack.results[2].result, kResultAcceptance);
  EXPECT_TRUE(SameSyntax(ack.results[2].transfer_syntax, kNdr20Syntax));

  // Context 0 was rejected in the bind, so a request on it gets a fault. Context 2 is then tried
  // on the same connection, which must have survived that fault.
  for (uint16_t context : {uint16_t{0}, uint16_t{2}}) {
    p->Send(Request(10 + context, kPfcFirstFrag | kPfcLastFrag, context, {4, 5}));
    ASSERT_TRUE(p->ReadPdu(in));
    RpcResponsePdu resp;
    RpcFaultPdu fault;
    if (context == 2) {
      ASSERT_EQ(DecodeRpcPdu(in, resp), RpcPduError::kOk);
      EXPECT_EQ(std::vector<uint8_t>(resp.stub.begin(), resp.stub.end()), (std::vector<uint8_t>{4, 5}));
      EXPECT_EQ(resp.context_id, 2);
    } else {
      ASSERT_EQ(DecodeRpcPdu(in, fault), RpcPduError::kOk);
      EXPECT_EQ(fault.status, kNcaUnknownIf);
    }
  }
}

}  // namespace
