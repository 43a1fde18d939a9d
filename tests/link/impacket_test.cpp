// Interoperability with an independent DCE RPC implementation (Debian's python3-impacket):
// its client against packetron-sim, and our client against a Packetron stand-in built on it.
#include <cstring>
#include <sstream>

#include "link/packetron_messages.h"
#include "link/packetron_rpc_link.h"
#include "tests/link/link_test_support.h"

using namespace orc;
using namespace orc::link;
using linktest::Child;
using linktest::ReadFile;
using linktest::WaitFor;

namespace {

// Runs Python scripts as child processes and checks the link code against them in both directions.
// In one test the script's client calls the simulator, and the stubs it prints are looked up in
// the simulator's log and partly compared with our encoder. In the other, RpcPacketronLink calls a
// script server that returns the received stub as the result text, which must equal the encoded
// message. The scripts' output files bring the stubs and the server's port back to the test.
constexpr const char* kPython = "/usr/bin/python3";

// Two lowercase digits a byte, high half first, to match the hex text the client script prints: 46
// gives "2e".
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

class ImpacketTest : public linktest::LinkEnvTest {
 protected:
  void SetUp() override {
    LinkEnvTest::SetUp();
    // A status other than 0 skips the test. That includes -1, which Wait gives when Python can't
    // be started or isn't done within 30 seconds.
    if (Child({kPython, "-c", "import impacket.dcerpc.v5.rpcrt"}).Wait(30000) != 0)
      GTEST_SKIP() << kPython << " cannot import impacket";
  }
  std::string Script(const char* name) const { return std::string(ORC_LINK_TEST_DIR) + "/" + name; }
};

// The requests of the client script, as our encoder makes them from records.
std::vector<uint8_t> OurSetAndStart() {
  // These values have to equal those of the client script's request with opnum 0; a change on one
  // side only breaks the byte comparison.
  scenario::CommandLine line{};
  line.nCommand = scenario::G_SET_AND_START;
  scenario::StartCnxParams p{};
  p.aConnections[0] = p.aConnections[2] = 1;
  scenario::CopyText(p.szRemoteAddress, "10.1.2.3");
  p.nPort = 5001;
  scenario::CopyUnterminated(p.szProtocol, "UDP");
  p.nVolume = 100;
  p.nDuration = 60;
  p.nPacketSize = 1400;
  p.nInterPacketDelay = 10;
  p.nThroughput = 2000;
  p.bSizeFixed = 1;
  p.wDscp = 46;
  scenario::CopyUnterminated(p.szVolumeUnit, "Pkts");
  line.Set(p);
  std::vector<uint8_t> out;
  EncodeCommandMessage(line, out);
  return out;
}

std::vector<uint8_t> OurTimeDevice() {
  scenario::CommandLine line{};
  line.nCommand = scenario::A_SET_TIME_DEVICE;
  scenario::TimeDeviceParams p{};
  p.nComPort = 2;
  p.wSavePosition = 1;
  p.nSynchroTimeout = 30;
  p.nPositionPeriod = 5;
  p.nDeviceType = 3;
  scenario::CopyText(p.szNtpAddress, "127.0.0.1");
  line.Set(p);
  std::vector<uint8_t> out;
  EncodeCommandMessage(line, out);
  return out;
}

TEST_F(ImpacketTest, ImpacketClientAgainstSimulator) {
  uint16_t port = 0;
  StartSim("[rpc]\nwindow = 0x5150\nstates = 3, 0\nresult.13 = 2|-1|No route\n", &port);
  const std::string out_path = (dir_ / "client.out").string();
  Child client({kPython, Script("impacket_packetron_client.py"), std::to_string(port)}, out_path);
  const int status = client.Wait(60000);  // its receive loop never gives up on its own
  const std::string out = ReadFile(out_path);
  ASSERT_EQ(status, 0) << out;
  // Without this check, size() - 3 would wrap round for a shorter output and substr would throw.
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out.substr(out.size() - 3), "OK\n") << out;

  // Each stub reached the simulator byte for byte, in order.
  std::istringstream lines(out);
  const std::string log = ReadFile(SimLogPath());
  size_t at = 0;
  int stubs = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("STUB ", 0) != 0) continue;
    std::istringstream fields(line.substr(5));
    std::string opnum, hex;
    fields >> opnum >> hex;
    const std::string entry = "\"channel\":\"rpc\",\"code\":" + opnum + ",\"size\":" +
                              std::to_string(hex.size() / 2) + ",\"request\":\"" + hex + "\"";
    // The search starts from the last hit, so a stub logged ahead of the one before it isn't
    // found.
    at = log.find(entry, at);
    ASSERT_NE(at, std::string::npos) << entry;
    if (opnum == "0") {
      EXPECT_EQ(hex, Hex(OurSetAndStart()));
    } else if (opnum == "1") {
      EXPECT_EQ(hex, Hex(OurTimeDevice()));
    }
    ++stubs;
  }
  // Guards against a script that prints fewer stubs: with none at all, the loop would check
  // nothing.
  EXPECT_EQ(stubs, 9);
}

TEST_F(ImpacketTest, OurClientAgainstImpacketServer) {
  const std::string out_path = (dir_ / "server.out").string();
  Child server({kPython, Script("impacket_packetron_server.py"), ORC_RPC_RUNTIME_TEST_DIR}, out_path);
  std::string out;
  // Waits for the end of the line, not just for some output, so that a half-written port number
  // isn't parsed.
  ASSERT_TRUE(WaitFor([&] { return (out = ReadFile(out_path)).find('\n') != std::string::npos; }, 30000));
  ASSERT_EQ(out.rfind("PORT ", 0), 0u) << out;

  RpcPacketronLink link;
  platform::RpcClientOptions options;
  options.receive_timeout_ms = 20000;  // a stalled peer fails the call instead of hanging
  link.SetClientOptions(options);
  link.SetNetworkAddress(kLocalAddress);
  link.SetPort(std::stoi(out.substr(5)));
  ASSERT_TRUE(link.Bind());

  // Every arm, with a record full of non-zero bytes: the server checks the size from its own
  // table and sends the stub back in the text.
  for (int32_t code : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 19, 23, 24, 26, 28, 29, 33, 35, 36, 39}) {
    SCOPED_TRACE("code " + std::to_string(code));
    scenario::CommandLine line{};
    line.nCommand = code;
    // Gives 1 to 97 and then 1 again, so no byte is zero and a field moved by a few places shows
    // up.
    for (size_t i = 0; i < scenario::kParamsSize; ++i) line.Params[i] = static_cast<uint8_t>(1 + i % 97);
    // For these two codes the pattern would leave an arbitrary device type, so 2 is set and the
    // rest of the record keeps the pattern.
    if (code == 9 || code == 35) {
      scenario::TimeDeviceParams p = line.Get<scenario::TimeDeviceParams>();
      p.nDeviceType = 2;
      line.Set(p);
    }
    std::vector<uint8_t> expected;
    ASSERT_EQ(EncodeCommandMessage(line, expected), kRpcOk);
    const bool generator = code < scenario::kAnsweringCodeBase;
    CommandResult result;
    int32_t status = 0;
    ASSERT_EQ(link.SendCommand(generator, line, result, status), kRpcOk);
    EXPECT_EQ(status, static_cast<int32_t>(CommandMessageSize(code)));
    EXPECT_EQ(ResultCode(result), generator ? 1 : 2);
    EXPECT_EQ(0, std::memcmp(result.szText, expected.data(), expected.size()));
  }

  // The other reply kinds: too short, a fault, no answer at all.
  scenario::CommandLine line{};
  CommandResult result;
  int32_t status = 0;
  // 18, 20 and 22 aren't in the list above; the server answers them with its three bad replies.
  // The 5 expected for code 20 is the status of the fault.
  line.nCommand = 18;
  EXPECT_EQ(link.SendCommand(true, line, result, status), kRpcBadStubData);
  line.nCommand = 20;
  EXPECT_EQ(link.SendCommand(true, line, result, status), 5);
  line.nCommand = 22;
  EXPECT_EQ(link.SendCommand(true, line, result, status), kRpcCallFailed);

  int32_t value = 0;
  // There is no new Bind here: the link has to stay usable after the three failed calls.
  ASSERT_EQ(link.GetServerVersion(value), kRpcOk);
  EXPECT_EQ(value, 608);
  ASSERT_EQ(link.GetServerState(value), kRpcOk);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(link.SetAutomationState(1, 0), kRpcOk);
  EXPECT_EQ(link.KeepAlive(), kRpcOk);
  ASSERT_EQ(link.ExchangeWindowHandles(21, 1, value), kRpcOk);
  // The two replies differ with the second argument alone, 43 for 1 and 42 for 0, which shows that
  // it reaches the server.
  EXPECT_EQ(value, 43);
  ASSERT_EQ(link.ExchangeWindowHandles(21, 0, value), kRpcOk);
  EXPECT_EQ(value, 42);
  link.Unbind();  // lets the single-connection server go
}

}  // namespace
