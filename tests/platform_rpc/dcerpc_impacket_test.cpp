// Interoperability with an independent DCE RPC implementation: Debian's python3-impacket,
// its client against our server and our client against a server built on it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/dcerpc_client.h"
#include "platform/dcerpc_server.h"
#include "platform/dcerpc_status.h"
#include "tests/platform_rpc/rpc_test_support.h"

using namespace orc::platform;
using rpctest::Int32;
using rpctest::Pattern;
using rpctest::ReadInt32;

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// A child process with its standard output on a pipe; killed and reaped on destruction.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv) {
    // Everything the child needs is prepared before fork: other threads may hold locks.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      execv(args[0], args.data());
      _exit(127);
    }
    close(fds[1]);
    out_fd_ = fds[0];
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
  }

  // Reads output until `until` appears, the pipe closes or the timeout passes.
  std::string ReadUntil(const std::string& until, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (out_.find(until) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now()).count();
      pollfd p{out_fd_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
      char buf[512];
      ssize_t n = read(out_fd_, buf, sizeof buf);
      if (n <= 0) break;
      out_.append(buf, static_cast<size_t>(n));
    }
    return out_;
  }
  // Exit status once the child ends, -1 if it is still running at the timeout (then killed).
  int Wait(int timeout_ms) {
    for (int waited = 0; waited <= timeout_ms; waited += 20) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      }
      usleep(20000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string out_;
};

bool ImpacketAvailable() {
  Child probe({kPython, "-c", "import impacket.dcerpc.v5.rpcrt"});
  return probe.Wait(30000) == 0;
}

std::string Script(const char* name) { return std::string(ORC_RPC_SCRIPT_DIR) + "/" + name; }

TEST(RpcImpacketInterop, ImpacketClientAgainstOurServer) {
  if (!ImpacketAvailable()) GTEST_SKIP() << "/usr/bin/python3 cannot import impacket";
  RpcServer server(rpctest::TestIface());
  server.SetHandler(0, [](const std::vector<uint8_t>& in) { return RpcReply::Respond(in); });
  server.SetHandler(1, [](const std::vector<uint8_t>& in) {
    return RpcReply::Respond(Pattern(static_cast<size_t>(ReadInt32(in)), 3));
  });
  server.SetHandler(2, [](const std::vector<uint8_t>&) { return RpcReply::Respond(Int32(608)); });
  ASSERT_EQ(server.Start(0), kRpcOk);

  Child client({kPython, Script("impacket_client.py"), std::to_string(server.port())});
  std::string out = client.ReadUntil("\n", 60000);
  EXPECT_EQ(client.Wait(10000), 0) << out;
  EXPECT_EQ(out, "OK\n");
}

TEST(RpcImpacketInterop, OurClientAgainstImpacketServer) {
  if (!ImpacketAvailable()) GTEST_SKIP() << "/usr/bin/python3 cannot import impacket";
  Child server({kPython, Script("impacket_server.py")});
  std::string line = server.ReadUntil("\n", 30000);
  ASSERT_EQ(line.rfind("PORT ", 0), 0u) << line;
  const uint16_t port = static_cast<uint16_t>(std::stoi(line.substr(5)));

  RpcClientOptions options;
  options.receive_timeout_ms = 20000;  // the server is single-connection: never wait forever
  {
    auto b = rpctest::Bind(port, options);
    std::vector<uint8_t> out;
    ASSERT_EQ(b->Call(2, {}, out), kRpcOk);
    EXPECT_EQ(ReadInt32(out), 608);
    ASSERT_EQ(b->Call(0, {}, out), kRpcOk);
    EXPECT_TRUE(out.empty());
    // Fragmented both ways at the offered 4280 bytes.
    std::vector<uint8_t> big = Pattern(30000, 5);
    ASSERT_EQ(b->Call(0, big, out), kRpcOk);
    EXPECT_EQ(out, big);
    ASSERT_EQ(b->Call(1, Int32(12345), out), kRpcOk);
    EXPECT_EQ(out, Pattern(12345, 3));
    EXPECT_EQ(b->Call(42, {}, out), kNcaOpRangeError);
    EXPECT_EQ(b->Call(5, Int32(1726), out), 1726u);
    EXPECT_EQ(b->Call(5, Int32(0x1c010003), out), kNcaUnknownIf);
    EXPECT_EQ(b->Call(6, {}, out), kRpcCallFailed);
    ASSERT_EQ(b->Call(2, {}, out), kRpcOk);
    EXPECT_EQ(ReadInt32(out), 608);
  }  // closes the binding's connection: the server takes one client at a time
  RpcInterfaceId other = rpctest::TestIface();
  other.uuid.data4[7] ^= 0xff;
  std::vector<uint8_t> out;
  EXPECT_EQ(rpctest::Bind(port, options, other)->Call(2, {}, out), kRpcUnknownIf);
}

}  // namespace
