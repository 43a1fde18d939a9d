// Client and server of the RPC runtime talking over real loopback TCP.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/dcerpc_client.h"
#include "platform/dcerpc_server.h"
#include "platform/dcerpc_status.h"
#include "tests/platform_rpc/rpc_test_support.h"

using namespace orc::platform;
using rpctest::Int32;
using rpctest::Pattern;
using rpctest::ReadInt32;

namespace {

// These numbers go over the wire as operation numbers and have to match the handlers set in
// StartServer. The gaps are left without handlers.
enum Op : uint16_t { kEcho = 0, kGenerate = 1, kVersion = 2, kFault = 5, kDrop = 6, kRendezvous = 7 };
constexpr int kThreads = 4;

class RpcCallTest : public ::testing::Test {
 protected:
  // Port 0 lets the system pick a free port, which tests then read from port().
  void SetUp() override { ASSERT_EQ(StartServer(server_, 0), kRpcOk); }

  // Takes the server to fill as a parameter, so a test can run a second one with the same
  // handlers. Handlers are set before Start, so that no call can arrive ahead of them.
  RpcStatus StartServer(std::unique_ptr<RpcServer>& server, uint16_t port) {
    server = std::make_unique<RpcServer>(rpctest::TestIface());
    server->SetHandler(kEcho, [](const std::vector<uint8_t>& in) { return RpcReply::Respond(in); });
    // The request holds just the wanted length, so a long reply is tested without a long request.
    server->SetHandler(kGenerate, [](const std::vector<uint8_t>& in) {
      return RpcReply::Respond(Pattern(static_cast<size_t>(ReadInt32(in)), 3));
    });
    server->SetHandler(kVersion, [](const std::vector<uint8_t>&) { return RpcReply::Respond(Int32(608)); });
    server->SetHandler(kFault, [](const std::vector<uint8_t>& in) {
      return RpcReply::Fault(static_cast<RpcStatus>(ReadInt32(in)));
    });
    server->SetHandler(kDrop, [](const std::vector<uint8_t>&) { return RpcReply::Drop(); });
    // Answers 1 only once kThreads calls are inside the handler at the same time, which
    // needs one connection per concurrent call.
    server->SetHandler(kRendezvous, [this](const std::vector<uint8_t>&) {
      std::unique_lock<std::mutex> lock(mutex_);
      ++inside_;
      cv_.notify_all();
      // Waiting releases the mutex, which is what lets the other calls in. inside_ never goes
      // down, so a thread that wakes late still sees the full count. After 20 seconds the answer
      // is 0 and the test fails instead of hanging.
      bool met = cv_.wait_for(lock, std::chrono::seconds(20), [&] { return inside_ >= kThreads; });
      return RpcReply::Respond(Int32(met ? 1 : 0));
    });
    return server->Start(port);
  }

  std::unique_ptr<RpcServer> server_;
  std::mutex mutex_;
  std::condition_variable cv_;
  int inside_ = 0;
};

TEST_F(RpcCallTest, OpnumsRepliesFaultsAndDrops) {
  auto b = rpctest::Bind(server_->port());
  ASSERT_TRUE(b);
  std::vector<uint8_t> out;
  ASSERT_EQ(b->Call(kVersion, {}, out), kRpcOk);
  EXPECT_EQ(ReadInt32(out), 608);
  ASSERT_EQ(b->Call(kEcho, {}, out), kRpcOk);
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(b->Call(kEcho, {1, 2, 3}, out), kRpcOk);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));

  EXPECT_EQ(b->Call(42, {}, out), kNcaOpRangeError);
  // The echo before left three bytes in out; a failed call must clear them.
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(b->Call(kFault, Int32(5), out), 5u);
  // -1 passes through the cast as 0xFFFFFFFF, so the fault code must arrive with all 32 bits
  // intact.
  EXPECT_EQ(b->Call(kFault, Int32(-1), out), 0xFFFFFFFFu);
  EXPECT_EQ(b->Call(kFault, Int32(0), out), kRpcCallFailed) << "a fault must not read as success";
  EXPECT_EQ(b->Call(kDrop, {}, out), kRpcCallFailed);
  // The broken connection was dropped; the next call goes through on a new one.
  ASSERT_EQ(b->Call(kVersion, {}, out), kRpcOk);
  EXPECT_EQ(ReadInt32(out), 608);
}

TEST_F(RpcCallTest, MultiFragmentRequestsAndRepliesAroundFragmentEdges) {
  auto b = rpctest::Bind(server_->port());
  // 4256 is the stub a 4280-byte fragment carries.
  for (size_t n : {size_t{1}, size_t{4255}, size_t{4256}, size_t{4257}, size_t{8512}, size_t{200001}}) {
    // 4255 and 4256 fit one fragment, 4257 puts a single byte into a second, 8512 fills exactly
    // two, and 200001 takes 47. The seed changes with n, so leftovers of an earlier reply would
    // not match.
    std::vector<uint8_t> in = Pattern(n, static_cast<uint8_t>(n)), out;
    ASSERT_EQ(b->Call(kEcho, in, out), kRpcOk) << n;
    EXPECT_EQ(out, in) << n;
    ASSERT_EQ(b->Call(kGenerate, Int32(static_cast<int32_t>(n)), out), kRpcOk) << n;
    EXPECT_EQ(out, Pattern(n, 3)) << n;
  }
  // Smallest fragments both ways.
  RpcClientOptions small;
  // The transmit limit makes the client cut its request and the receive limit makes the server cut
  // its reply.
  small.max_xmit_frag = small.max_recv_frag = kMinFragSize;
  auto s = rpctest::Bind(server_->port(), small);
  std::vector<uint8_t> in = Pattern(10000, 9), out;
  ASSERT_EQ(s->Call(kEcho, in, out), kRpcOk);
  EXPECT_EQ(out, in);
}

TEST_F(RpcCallTest, ReplyAboveTheClientCapIsAProtocolError) {
  RpcClientOptions capped;
  capped.max_reply_stub = 10000;
  auto b = rpctest::Bind(server_->port(), capped);
  std::vector<uint8_t> out;
  // The cap is inclusive: 10000 bytes pass and 10001 fail.
  EXPECT_EQ(b->Call(kGenerate, Int32(10000), out), kRpcOk);
  EXPECT_EQ(b->Call(kGenerate, Int32(10001), out), kRpcProtocolError);
  EXPECT_TRUE(out.empty());
  // The refused reply must not spoil the binding for later calls.
  EXPECT_EQ(b->Call(kVersion, {}, out), kRpcOk);
}

TEST_F(RpcCallTest, ConcurrentCallsShareOneBinding) {
  auto b = rpctest::Bind(server_->port());
  std::atomic<int> met{0}, good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, because the loop goes on changing its own copy while the threads
    // start.
    threads.emplace_back([&, t] {
      std::vector<uint8_t> out;
      // Counts only if all four calls were in the handler together, which one shared connection
      // could not provide.
      if (b->Call(kRendezvous, {}, out) == kRpcOk && ReadInt32(out) == 1) ++met;
      for (int i = 0; i < 40; ++i) {
        // Sizes run from 100 to 11800 bytes, so from one to three fragments. The thread number
        // seeds the pattern, so a reply delivered to the wrong thread is noticed.
        std::vector<uint8_t> in = Pattern(static_cast<size_t>(100 + 300 * i), static_cast<uint8_t>(t));
        if (b->Call(kEcho, in, out) == kRpcOk && out == in) ++good;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(met, kThreads) << "concurrent calls were serialised";
  EXPECT_EQ(good, kThreads * 40);
}

TEST_F(RpcCallTest, ServerGoneRestartedAndUnknownInterface) {
  uint16_t port = server_->port();
  auto b = rpctest::Bind(port);
  std::vector<uint8_t> out;
  // This call leaves behind the connection that the restart below turns stale.
  ASSERT_EQ(b->Call(kVersion, {}, out), kRpcOk);
  // A restarted server: the connection kept from the old one must not fail the call.
  server_->Stop();
  std::unique_ptr<RpcServer> again;
  ASSERT_EQ(StartServer(again, port), kRpcOk);
  EXPECT_EQ(b->Call(kVersion, {}, out), kRpcOk);
  again->Stop();
  // With nobody listening the status is that of an unreachable server, not kRpcCallFailed as for a
  // connection lost during a call.
  EXPECT_EQ(b->Call(kVersion, {}, out), kRpcServerUnavailable);
  ASSERT_EQ(StartServer(again, port), kRpcOk);
  EXPECT_EQ(b->Call(kVersion, {}, out), kRpcOk);

  RpcInterfaceId other = rpctest::TestIface();
  other.major = 2;
  // Bind itself still returns a binding; the refusal comes with the first call. A different major
  // version is enough for it, and so is one changed bit in the UUID below.
  EXPECT_EQ(rpctest::Bind(port, {}, other)->Call(kVersion, {}, out), kRpcUnknownIf);
  other = rpctest::TestIface();
  other.uuid.data1 ^= 1;
  EXPECT_EQ(rpctest::Bind(port, {}, other)->Call(kVersion, {}, out), kRpcUnknownIf);

  std::unique_ptr<RpcServer> clash;
  // again still holds the port, so a second server on it must be refused.
  EXPECT_EQ(StartServer(clash, port), kRpcDuplicateEndpoint);
}

TEST(RpcBindingText, StringBindingsParsedAndComposed) {
  struct Case {
    const char* binding;
    RpcStatus status;
  };
  // The host may be empty and 65535 is the highest port. A missing bracket spoils the whole
  // string, while an empty, zero, too large or non-numeric port is reported as a bad endpoint.
  const Case cases[] = {
      {"ncacn_ip_tcp:127.0.0.1[1001]", kRpcOk},
      {"ncacn_ip_tcp:[116]", kRpcOk},
      {"ncacn_ip_tcp:localhost[65535]", kRpcOk},
      {"ncacn_np:127.0.0.1[1001]", kRpcProtseqNotSupported},
      {":127.0.0.1[1001]", kRpcInvalidStringBinding},
      {"ncacn_ip_tcp:127.0.0.1", kRpcInvalidStringBinding},
      {"ncacn_ip_tcp:127.0.0.1[1001", kRpcInvalidStringBinding},
      {"", kRpcInvalidStringBinding},
      {"ncacn_ip_tcp:example.invalid[1001]", kRpcInvalidNetAddr},
      {"ncacn_ip_tcp:127.0.0.1[]", kRpcInvalidEndpointFormat},
      {"ncacn_ip_tcp:127.0.0.1[65536]", kRpcInvalidEndpointFormat},
      {"ncacn_ip_tcp:127.0.0.1[100000]", kRpcInvalidEndpointFormat},
      {"ncacn_ip_tcp:127.0.0.1[0]", kRpcInvalidEndpointFormat},
      {"ncacn_ip_tcp:127.0.0.1[10a]", kRpcInvalidEndpointFormat},
  };
  for (const Case& c : cases) {
    std::unique_ptr<RpcBinding> b;
    EXPECT_EQ(RpcBinding::FromStringBinding(c.binding, rpctest::TestIface(), {}, b), c.status)
        << c.binding;
    // A binding is handed out on success only, so callers can rely on the pointer being null after
    // an error.
    EXPECT_EQ(b != nullptr, c.status == kRpcOk) << c.binding;
  }
  std::string s;
  ASSERT_EQ(RpcComposeStringBinding("ncacn_ip_tcp", "127.0.0.1", "116", s), kRpcOk);
  EXPECT_EQ(s, "ncacn_ip_tcp:127.0.0.1[116]");
  // An empty host leaves nothing between the colon and the bracket, a form the parser accepts
  // above.
  ASSERT_EQ(RpcComposeStringBinding("ncacn_ip_tcp", "", "1001", s), kRpcOk);
  EXPECT_EQ(s, "ncacn_ip_tcp:[1001]");
  EXPECT_EQ(RpcComposeStringBinding("ncacn_ip_tcp", "127.0.0.1", "123456", s), kRpcInvalidEndpointFormat);
  EXPECT_EQ(RpcComposeStringBinding("ncalrpc", "", "1001", s), kRpcProtseqNotSupported);
}

TEST(RpcNothingListening, CallFailsWithServerUnavailable) {
  // Binding succeeds with no server there, so the missing listener can only show in the call.
  auto b = rpctest::Bind(rpctest::UnusedPort());
  std::vector<uint8_t> out;
  EXPECT_EQ(b->Call(2, {}, out), kRpcServerUnavailable);
}

}  // namespace
