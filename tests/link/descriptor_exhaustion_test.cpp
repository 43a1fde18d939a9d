// packetron-sim run out of file descriptors by its clients: it refuses what it cannot take,
// serves again once clients leave, and still ends with status 0 on SIGTERM.
#include <spawn.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "link/packetron_process.h"
#include "link/packetron_rpc_link.h"
#include "link/packetron_window.h"
#include "platform/local_pipe.h"
#include "tests/link/link_test_support.h"

using namespace orc;
using namespace orc::link;
using linktest::LinkEnvTest;
using linktest::WaitFor;

namespace {

// packetron-sim with only the standard descriptors of the test: the limit set on it below
// counts every descriptor it holds.
class Sim {
 public:
  Sim(uint16_t port, const std::string& output_path) {
    std::string port_text = std::to_string(port);
    char* args[] = {const_cast<char*>(ORC_SIM_PATH), const_cast<char*>("--port"), port_text.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Sim() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // Exit status when it ends within timeout_ms (128 + signal when killed), else -1.
  int Wait(int timeout_ms = 20000) {
    int status = 0;
    if (pid_ <= 0 || !WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout_ms))
      return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
};

class DescriptorExhaustionTest : public LinkEnvTest {
 protected:
  void TearDown() override {
    for (int fd : clients_) close(fd);
    LinkEnvTest::TearDown();
  }

  static size_t OpenDescriptors(pid_t pid) {
    std::error_code ec;
    size_t n = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end;
         !ec && it != end; it.increment(ec))
      ++n;
    return n;
  }
  static int HighestDescriptor(pid_t pid) {
    std::error_code ec;
    int highest = -1;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end;
         !ec && it != end; it.increment(ec))
      highest = std::max(highest, std::stoi(it->path().filename().string()));
    return highest;
  }

  // Connects without waiting: a server that is out of descriptors leaves clients queued.
  void ConnectTcp(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    clients_.push_back(fd);
  }
  void ConnectPipe(const std::string& name) {
    int err = 0;
    int fd = platform::PipeOpenNoWait(name, &err);
    if (fd >= 0) clients_.push_back(fd);
  }

  std::vector<int> clients_;
};

TEST_F(DescriptorExhaustionTest, RefusesWhatItCannotTakeAndStillEndsCleanlyOnSigterm) {
  const uint16_t port = linktest::UnusedPort();
  const std::string output = (dir_ / "sim_output.txt").string();
  Sim sim(port, output);
  ASSERT_GT(sim.pid(), 0);
  const std::string presence = (dir_ / "run" / "pipe.Packetronnamedpipe").string();
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(presence); })) << "packetron-sim did not start";

  // A few descriptors beyond what it holds once started; its clients take the rest.
  const rlim_t limit = static_cast<rlim_t>(HighestDescriptor(sim.pid()) + 1 + 8);
  const rlimit lim{limit, limit};
  ASSERT_EQ(prlimit(sim.pid(), RLIMIT_NOFILE, &lim, nullptr), 0) << std::strerror(errno);

  for (int i = 0; i < 40; ++i) ConnectTcp(port);
  for (int i = 0; i < 20; ++i) ConnectPipe("PacketronPipe");
  for (int i = 0; i < 20; ++i) ConnectPipe(WindowPipeName(sim.pid()));
  for (int i = 0; i < 10; ++i) ConnectPipe(kPresencePipe);
  // Every place is taken once the servers have run into the limit.
  ASSERT_TRUE(WaitFor([&] { return OpenDescriptors(sim.pid()) + 4 >= limit; }))
      << OpenDescriptors(sim.pid()) << " of " << limit;
  ASSERT_EQ(sim.Wait(300), -1) << linktest::ReadFile(output);  // still running

  // Once the clients have gone it serves calls again.
  for (int fd : clients_) close(fd);
  clients_.clear();
  RpcPacketronLink link;
  platform::RpcClientOptions options;
  options.connect_timeout_ms = 2000;
  options.receive_timeout_ms = 5000;
  link.SetClientOptions(options);
  link.SetNetworkAddress(kLocalAddress);
  link.SetPort(port);
  ASSERT_TRUE(link.Bind());
  int32_t version = 0;
  EXPECT_TRUE(WaitFor([&] { return link.GetServerVersion(version) == kRpcOk; }, 15000))
      << linktest::ReadFile(output);
  EXPECT_EQ(version, 608);
  link.Unbind();

  // Full again, then SIGTERM.
  for (int i = 0; i < 40; ++i) ConnectTcp(port);
  for (int i = 0; i < 20; ++i) ConnectPipe("PacketronPipe");
  ASSERT_TRUE(WaitFor([&] { return OpenDescriptors(sim.pid()) + 4 >= limit; }));
  kill(sim.pid(), SIGTERM);
  EXPECT_EQ(sim.Wait(), 0) << linktest::ReadFile(output);
  EXPECT_EQ(linktest::ReadFile(output).find("runtime error"), std::string::npos)
      << linktest::ReadFile(output);
}

}  // namespace
