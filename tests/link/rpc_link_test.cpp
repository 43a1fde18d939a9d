// The RPC link over real TCP: binding and its traces, the connection settings, and every
// procedure against packetron-sim, scripted results and injected faults included.
#include <atomic>
#include <cstring>
#include <thread>

#include "link/packetron_messages.h"
#include "link/packetron_rpc_link.h"
#include "link/window_exchange.h"
#include "diag/settings.h"
#include "tests/link/link_test_support.h"

using namespace orc;
using namespace orc::link;
using linktest::LinkEnvTest;

namespace {

// Each test gets its own link to the local address, with time limits so that a silent server fails
// a call and does not hang the run. The port is left to the test: BindToSim takes it from the
// simulator it starts, other tests set it themselves.
class RpcLinkTest : public LinkEnvTest {
 protected:
  void SetUp() override {
    LinkEnvTest::SetUp();
    platform::RpcClientOptions options;
    options.connect_timeout_ms = 5000;
    options.receive_timeout_ms = 15000;
    link_.SetClientOptions(options);
    link_.SetNetworkAddress(kLocalAddress);
  }
  // Binds the link to a simulator started with `config`.
  void BindToSim(const std::string& config) {
    // StartSim fills in the port, which must be set before Bind because the binding is composed
    // from it. A failed assertion here leaves only this helper, and the test body goes on.
    uint16_t port = 0;
    StartSim(config, &port);
    link_.SetPort(port);
    ASSERT_TRUE(link_.Bind());
  }
  static scenario::CommandLine Line(int32_t code) {
    scenario::CommandLine line{};
    line.nCommand = code;
    return line;
  }
  RpcPacketronLink link_;
};

TEST_F(RpcLinkTest, EndpointComesFromRpcPortSetting) {
  struct Case {
    std::string lines;
    const char* binding;
  };
  // 0x74 is 116. The second case has no RPCPORT line and gets 1001, as does a link whose SetPort
  // was never called. No simulator is needed, since binding contacts nobody.
  for (const Case& c : {Case{"\"RPCPORT\"=dword:00000074", "ncacn_ip_tcp:127.0.0.1[116]"},
                        Case{"\"UseLocalTime\"=dword:00000001", "ncacn_ip_tcp:127.0.0.1[1001]"}}) {
    PutUserSettings(c.lines);
    link_.SetPort(settings::ReadSettings().nRpcPort);
    ASSERT_TRUE(link_.Bind());
    EXPECT_EQ(link_.StringBinding(), c.binding);
    link_.Unbind();
  }
  // Before start-up sets the address, the empty address names the local machine.
  RpcPacketronLink fresh;
  ASSERT_TRUE(fresh.Bind());
  EXPECT_EQ(fresh.StringBinding(), "ncacn_ip_tcp:[1001]");
}

TEST_F(RpcLinkTest, BindAndUnbindTraces) {
  ASSERT_TRUE(link_.Bind());
  EXPECT_TRUE(link_.IsBound());
  ASSERT_TRUE(link_.Bind());  // rebinding releases the old binding first
  EXPECT_EQ(CountInDebug("Packetronrpc_Handle is free\n"), 1u);
  link_.Unbind();
  // Finds nothing left to free and stays silent. The two releases counted below are those of the
  // second Bind and of the first Unbind.
  link_.Unbind();
  EXPECT_FALSE(link_.IsBound());
  EXPECT_EQ(CountInDebug("Packetronrpc_Handle is free\n"), 2u);
  EXPECT_EQ(CountInDebug("pszStringBinding is free\n"), 2u);

  int32_t value = 0;
  EXPECT_EQ(link_.GetServerVersion(value), kRpcInvalidBinding);

  // None of these lies in 1 to 65535, so composing fails. The trace must be that one line alone:
  // no binding is held, so none is freed.
  for (int32_t port : {0, 70000, -5}) {
    ClearDebug();
    link_.SetPort(port);
    EXPECT_FALSE(link_.Bind());
    EXPECT_FALSE(link_.IsBound());
    EXPECT_EQ(DebugText(), "RCP compose failed cause 1706\n") << port;
  }
}

TEST_F(RpcLinkTest, IdleSimulatorAnswersEveryProcedure) {
  BindToSim("");
  int32_t value = -1;
  ASSERT_EQ(link_.GetServerVersion(value), kRpcOk);
  EXPECT_EQ(value, 608);
  ASSERT_EQ(link_.GetServerState(value), kRpcOk);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(link_.SetAutomationState(1, 0), kRpcOk);
  EXPECT_EQ(link_.KeepAlive(), kRpcOk);
  ASSERT_EQ(link_.ExchangeWindowHandles(0x1234, 1, value), kRpcOk);
  // With no window configured, the simulator answers with its own process id.
  EXPECT_EQ(value, children_.back()->pid());
  for (bool generator : {true, false}) {
    CommandResult result;
    int32_t status = -7;
    ASSERT_EQ(link_.SendCommand(generator, Line(generator ? 13 : 33), result, status), kRpcOk);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ResultCode(result), 0);
  }
  // The reply record went through the traced memory callbacks of the stubs.
  EXPECT_NE(DebugText().find("RPC:Alloc 1032 bytes to "), std::string::npos);
  EXPECT_NE(DebugText().find("RPC:freeing "), std::string::npos);
  // The simulator logged each request stub as it arrived.
  const std::string log = linktest::ReadFile(SimLogPath());
  // In the log "code" is the procedure number, not a command code: 4 is SetAutomationState, 6 the
  // window exchange, 1 SendCommand with generator false. Values are little-endian, so 0x1234 reads
  // 34120000 and command 33 begins with 21000000.
  EXPECT_NE(log.find("\"code\":4,\"size\":8,\"request\":\"0100000000000000\""), std::string::npos);
  EXPECT_NE(log.find("\"code\":6,\"size\":8,\"request\":\"3412000001000000\""), std::string::npos);
  EXPECT_NE(log.find("\"code\":1,\"size\":604,\"request\":\"21000000"), std::string::npos);
}

TEST_F(RpcLinkTest, ScriptedVersionStatesAndResults) {
  // States are handed out one per call and the last repeats, so a fourth call gets 4 again. A
  // result line is keyed by command code and holds result code, status and text between bars; an
  // empty result code, as for 14, reads as 0.
  BindToSim(
      "[rpc]\n"
      "version = 607\n"
      "states = 3, 3, 4\n"
      "result.13 = 2|-1|No route to 10.0.0.9\n"
      "result.39 = 1|0|Receiver already started\n"
      "result.14 = |0|whatever\n");
  int32_t value = 0;
  ASSERT_EQ(link_.GetServerVersion(value), kRpcOk);
  EXPECT_EQ(value, 607);
  std::vector<int32_t> states;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(link_.GetServerState(value), kRpcOk);
    states.push_back(value);
  }
  EXPECT_EQ(states, (std::vector<int32_t>{3, 3, 4, 4}));

  struct Case {
    bool generator;
    int32_t code;
    int32_t result_code;
    int32_t status;
    const char* text;
  };
  for (const Case& c : {Case{true, 13, 2, -1, "No route to 10.0.0.9"},
                        Case{false, 39, 1, 0, "Receiver already started"},
                        Case{true, 14, 0, 0, "whatever"}}) {
    CommandResult result;
    int32_t status = 99;
    ASSERT_EQ(link_.SendCommand(c.generator, Line(c.code), result, status), kRpcOk);
    EXPECT_EQ(ResultCode(result), c.result_code) << c.code;
    EXPECT_EQ(status, c.status) << c.code;
    EXPECT_STREQ(result.szText, c.text);
  }
}

TEST_F(RpcLinkTest, FaultsSurfaceAsStatuses) {
  // Failures are picked by procedure number or by a running count of calls, so the same
  // GetServerVersion succeeds as call 1 and fails as call 2. A fault's status reaches the caller
  // unchanged, even a plain 5. A dropped connection carries none and is reported as
  // kRpcCallFailed.
  BindToSim(
      "[rpc]\n"
      "drop_opnum = 5\n"
      "fault_opnum.3 = 0x1c010003\n"
      "fault_opnum.4 = 5\n"
      "fault_call.2 = 1726\n");
  int32_t value = 0;
  EXPECT_EQ(link_.GetServerVersion(value), kRpcOk);             // call 1
  EXPECT_EQ(link_.GetServerVersion(value), kRpcCallFailed);     // call 2: the fault's status
  EXPECT_EQ(link_.GetServerState(value), 0x1c010003);           // nca_s_unk_if, as sent
  EXPECT_EQ(link_.SetAutomationState(0, 1), 5);
  EXPECT_EQ(link_.KeepAlive(), kRpcCallFailed);                 // dropped after the request
  // No Bind comes between the drop and this call: the link reconnects by itself under the same
  // binding.
  EXPECT_EQ(link_.GetServerVersion(value), kRpcOk);             // a fresh connection works
  EXPECT_EQ(value, 608);
}

TEST_F(RpcLinkTest, DroppedCallAndAbsentServer) {
  BindToSim("[rpc]\ndrop_call = 1\n");
  CommandResult result;
  int32_t status = 0;
  EXPECT_EQ(link_.SendCommand(true, Line(18), result, status), kRpcCallFailed);

  link_.SetPort(linktest::UnusedPort());
  ASSERT_TRUE(link_.Bind());  // binding does not contact the server
  int32_t value = 0;
  EXPECT_EQ(link_.GetServerVersion(value), kRpcServerUnavailable);
}

TEST_F(RpcLinkTest, SlowServerFailsTheCallInsteadOfHanging) {
  BindToSim("[rpc]\ndelay_ms = 2000\n");
  platform::RpcClientOptions options;
  // A tenth of the simulator's 2000 ms delay, so the wait for the reply runs out first.
  options.receive_timeout_ms = 200;
  link_.SetClientOptions(options);
  ASSERT_TRUE(link_.Bind());
  EXPECT_EQ(link_.KeepAlive(), kRpcCallFailed);
}

// The status tells how far a call got: kRpcServerUnavailable when no connection is made,
// kRpcCallFailedDne when it is lost before the request goes out, kRpcCallFailed when it is lost
// afterwards and the server may already have acted.
TEST_F(RpcLinkTest, ConnectionLostBeforeTheRequestWentOut) {
  // A listener that takes each connection and closes it at once.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, so the system picks a free one and getsockname below reads it back.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  std::thread closer([fd] {
    int c = accept(fd, nullptr, nullptr);
    if (c >= 0) close(c);
  });
  link_.SetPort(ntohs(a.sin_port));
  ASSERT_TRUE(link_.Bind());
  int32_t value = 0;
  EXPECT_EQ(link_.GetServerState(value), kRpcCallFailedDne);
  closer.join();
  close(fd);
}

// Two threads ask for the state and two send commands while this one remakes the binding 40 times.
// A call that overlaps Unbind must still finish on its binding, and one that starts in the gap
// must get kRpcInvalidBinding. Every other status fails the test.
TEST_F(RpcLinkTest, WorkersCallWhileTheBindingComesAndGoes) {
  BindToSim("[rpc]\nstates = 0\n");
  std::atomic<bool> stop{false};
  std::atomic<int> ok{0}, unbound{0}, other{0}, last_ok{0};
  auto call = [&](int t) {
    if (t % 2 == 0) {
      int32_t state = 0;
      return link_.GetServerState(state);
    }
    CommandResult result;
    int32_t status = 0;
    return link_.SendCommand(true, Line(13), result, status);
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      while (!stop.load()) {
        RpcStatus s = call(t);
        (s == kRpcOk ? ok : s == kRpcInvalidBinding ? unbound : other).fetch_add(1);
      }
      if (call(t) == kRpcOk) last_ok.fetch_add(1);  // bound again for good
    });
  }
  // The user-interface thread releases and remakes the binding under the workers' calls.
  for (int i = 0; i < 40; ++i) {
    link_.Unbind();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(link_.Bind());
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  // Set only after the last Bind, so each worker's final call finds a binding and all four must
  // succeed.
  stop.store(true);
  for (auto& w : workers) w.join();
  EXPECT_EQ(other.load(), 0);  // a call either ran on its binding or found none
  EXPECT_EQ(last_ok.load(), 4);
}

// The callback tells whether nothing runs. If true, the exchange makes and releases its own
// binding; if false, it uses the one already there and leaves it bound. A failed call does not
// clear the handle, so the last known window is kept.
TEST_F(RpcLinkTest, RegisterExchangeBindsOnlyWhenNothingRuns) {
  BindToSim("[rpc]\nwindow = 0x00C0FFEE\n");
  link_.Unbind();
  std::atomic<int64_t> window{0};  // a session's window handle
  // Nothing runs: bind, exchange, unbind.
  ASSERT_TRUE(RegisterWindowExchange(link_, 77, [] { return true; }, window));
  EXPECT_EQ(window.load(), 0x00C0FFEE);
  EXPECT_FALSE(link_.IsBound());
  // During a run: the run's binding is used and stays.
  ASSERT_TRUE(link_.Bind());
  const std::string run_binding = link_.StringBinding();
  ClearDebug();
  ASSERT_TRUE(RegisterWindowExchange(link_, 77, [] { return false; }, window));
  EXPECT_TRUE(link_.IsBound());
  EXPECT_EQ(DebugText().find("is free"), std::string::npos);
  // A failed call abandons the exchange and releases its own binding; the handle stays.
  link_.Unbind();
  link_.SetPort(linktest::UnusedPort());
  EXPECT_FALSE(RegisterWindowExchange(link_, 77, [] { return true; }, window));
  EXPECT_FALSE(link_.IsBound());
  EXPECT_EQ(window.load(), 0x00C0FFEE);
  // A bind that fails is traced and gives up.
  link_.SetPort(0);
  ClearDebug();
  EXPECT_FALSE(RegisterWindowExchange(link_, 77, [] { return true; }, window));
  EXPECT_NE(DebugText().find("Can't bind Packetron RPC Server\n"), std::string::npos);
}

TEST_F(RpcLinkTest, UnregisterExchangeReleasesItsBindingWhenTheCallFails) {
  uint16_t port = 0;
  StartSim("[rpc]\nfault_call.1 = 1726\n", &port);
  const uint16_t absent = linktest::UnusedPort();
  struct Case {
    uint16_t port;
    bool idle;
    bool bound_after;
    const char* what;
  };
  // The order matters. fault_call.1 hits the first call the simulator gets, so only the first case
  // meets the fault and the next two are answered. The second case starts unbound, so the binding
  // it leaves was made by the unregister itself; the third then releases it.
  const Case cases[] = {
      {port, false, false, "the call raises a fault during a run: released all the same"},
      {port, false, true, "answered during a run: the binding stays for the run"},
      {port, true, false, "answered when idle: released"},
      {absent, false, false, "no server during a run: released"},
  };
  for (const Case& c : cases) {
    link_.SetPort(c.port);
    UnregisterWindowExchange(link_, 77, [&] { return c.idle; });
    EXPECT_EQ(link_.IsBound(), c.bound_after) << c.what;
  }
  // Each exchange made sent the unregister flag with the tool's window.
  EXPECT_EQ(linktest::ReadFile(SimLogPath()).find("\"code\":6,\"size\":8,\"request\":\"4d00000001000000\""),
            std::string::npos);
  // 77 is 0x4d, and the second word is the flag: 0 unregisters, 1 would register.
  EXPECT_NE(linktest::ReadFile(SimLogPath()).find("\"code\":6,\"size\":8,\"request\":\"4d00000000000000\""),
            std::string::npos);
  link_.Unbind();
}

}  // namespace
