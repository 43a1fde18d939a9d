// Packetron process control with real processes: locate, presence probe, launch without a
// shell, the process list with kill by name, Close and Bring to the Top through the window
// handle, and the monitor worker.
#include <sys/un.h>

#include <atomic>
#include <future>
#include <memory>

#include "link/packetron_process.h"
#include "link/packetron_rpc_link.h"
#include "link/packetron_session.h"
#include "link/packetron_watch.h"
#include "link/packetron_window.h"
#include "link/window_exchange.h"
#include "platform/local_pipe.h"
#include "platform/named_marker.h"
#include "platform/processes.h"
#include "tests/link/link_test_support.h"

using namespace orc;
using namespace orc::link;
using linktest::LinkEnvTest;
using linktest::ReadFile;
using linktest::WaitFor;

namespace {

class ProcessTest : public LinkEnvTest {
 protected:
  void TearDown() override {
    EXPECT_EQ(chdir("/"), 0);
    LinkEnvTest::TearDown();
  }
  // The window handle as a session keeps it, and the window commands acting through it.
  std::atomic<int64_t>& PacketronWindowHandle() { return window_; }
  bool ClosePacketron() { return link::ClosePacketron(window_.load()); }
  bool BringPacketronToTop() { return link::BringPacketronToTop(window_.load()); }
  std::atomic<int64_t> window_{0};
  std::string Installed(const std::string& folder_name) {
    std::filesystem::path folder = dir_ / folder_name;
    std::filesystem::create_directories(folder);
    std::filesystem::path exe = folder / "PACKETRON.exe";
    std::filesystem::create_symlink(ORC_SIM_PATH, exe);
    return exe.string();
  }
  bool PresencePipeUp() const { return std::filesystem::exists(dir_ / "run" / "pipe.Packetronnamedpipe"); }
};

TEST_F(ProcessTest, LocateReadsUserKeyThenMachineKeyAndNeedsTheFile) {
  EXPECT_EQ(LocatePacketron(false, true), 0);  // no value anywhere
  const std::string exe = Installed("inst");
  PutUserSettings("\"PACKETRONPATH\"=\"\"");
  PutMachineKey("\"packetronpath\"=\"" + RegText(exe) + "\"");
  EXPECT_EQ(LocatePacketron(false, true), 1);   // empty user value: the machine key's path
  EXPECT_EQ(LocatePacketron(false, false), 0);  // installed, not running, no launch
  PutUserSettings("\"PACKETRONPATH\"=\"" + RegText((dir_ / "inst" / "missing.exe").string()) + "\"");
  EXPECT_EQ(LocatePacketron(false, true), 0);   // the named file must exist
}

TEST_F(ProcessTest, BusyPresencePipeCountsAsRunningAndNothingIsLaunched) {
  const std::string exe = Installed("inst");
  PutUserSettings("\"PACKETRONPATH\"=\"" + RegText(exe) + "\"");
  EXPECT_FALSE(PacketronRunning());
  // A server that takes nobody: its queue fills up and further clients are refused as busy.
  const std::string path = platform::PipePath(kPresencePipe);
  int server = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(server, 0), 0);
  std::vector<int> waiting;
  for (int i = 0; i < 64; ++i) {
    int c = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0);
    waiting.push_back(c);
    if (connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno == EAGAIN) break;
  }
  EXPECT_EQ(platform::ProbeLocalPipe(kPresencePipe), 1);
  EXPECT_EQ(LocatePacketron(true, false), 1);
  EXPECT_EQ(DebugText().find("CreateProcess"), std::string::npos);  // no launch
  for (int c : waiting) close(c);
  close(server);
}

TEST_F(ProcessTest, LaunchPassesTheArgumentAloneAndNeverUsesAShell) {
  // A folder name a shell would split and execute.
  const std::string exe = Installed("Pack etron;touch INJECTED;$(touch INJECTED2)");
  const uint16_t port = linktest::UnusedPort();
  char dword[16];
  std::snprintf(dword, sizeof dword, "%08x", port);
  PutUserSettings("\"PACKETRONPATH\"=\"" + RegText(exe) + "\"\n\"RPCPORT\"=dword:" + dword);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  ASSERT_EQ(LocatePacketron(true, false), 1);
  ASSERT_TRUE(WaitFor([&] { return PresencePipeUp(); }));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "INJECTED"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "INJECTED2"));
  EXPECT_NE(DebugText().find("CreateProcess '" + exe + " -FROMAUTOMATION' done."), std::string::npos);

  // Found by its name's prefix, ignoring case, with its own arguments as started.
  std::vector<int32_t> ids = FindProcesses("PACKETRON");
  int32_t launched = -1;
  for (int32_t id : ids) {
    std::string cmdline = ReadFile("/proc/" + std::to_string(id) + "/cmdline");
    if (cmdline == exe + std::string(1, '\0') + "-FROMAUTOMATION" + std::string(1, '\0')) launched = id;
  }
  ASSERT_GT(launched, 0);
  // In a session of its own: a Ctrl-C on the tool's terminal does not reach it.
  EXPECT_EQ(getsid(launched), launched);
  EXPECT_NE(getsid(launched), getsid(0));
  EXPECT_NE(DebugText().find("NRV2 : TaskList platform 2 Major "), std::string::npos);
  EXPECT_NE(DebugText().find("comparing 'packetron-sim' / 'PACKETRON'"), std::string::npos);
  EXPECT_NE(DebugText().find("NRV2 : TaskList found  "), std::string::npos);
  EXPECT_EQ(LocatePacketron(true, false), 1);  // running now: no second launch
  EXPECT_EQ(CountInDebug("CreateProcess '"), 1u);

  // It answers on the "RPCPORT" of the settings.
  RpcPacketronLink link;
  link.SetPort(port);
  ASSERT_TRUE(link.Bind());
  int32_t version = 0;
  ASSERT_EQ(link.GetServerVersion(version), kRpcOk);
  EXPECT_EQ(version, 608);

  EXPECT_EQ(KillProcess(launched), 0);
  ASSERT_TRUE(WaitFor([&] {
    platform::ReapStarted();
    auto now = FindProcesses("packetron");
    return std::find(now.begin(), now.end(), launched) == now.end();
  }));
  EXPECT_EQ(KillProcess(launched), -1);  // no longer listed
}

TEST_F(ProcessTest, LaunchFailureIsTraced) {
  std::filesystem::create_directories(dir_ / "inst");
  const std::string exe = (dir_ / "inst" / "PACKETRON.exe").string();
  linktest::WriteFile(exe, "not a program");  // present, not executable
  PutUserSettings("\"PACKETRONPATH\"=\"" + RegText(exe) + "\"");
  EXPECT_EQ(LocatePacketron(true, false), 1);
  EXPECT_NE(DebugText().find("CreateProcess failed.\n"), std::string::npos);
}

TEST_F(ProcessTest, CloseAndBringToTopActThroughTheWindowHandle) {
  EXPECT_FALSE(ClosePacketron());  // no handle yet: nothing happens
  EXPECT_FALSE(BringPacketronToTop());
  uint16_t port = 0;
  linktest::Child& sim = StartSim("[rpc]\nwindow = 31337\n", &port);
  RpcPacketronLink link;
  link.SetPort(port);
  ASSERT_TRUE(RegisterWindowExchange(link, 0, [] { return true; }, window_));
  ASSERT_EQ(PacketronWindowHandle().load(), 31337);

  ASSERT_TRUE(BringPacketronToTop());
  ASSERT_TRUE(WaitFor([&] {
    return ReadFile(SimLogPath()).find("\"channel\":\"window\",\"code\":6,") != std::string::npos;
  }));
  const std::string log = ReadFile(SimLogPath());
  EXPECT_LT(log.find("\"channel\":\"window\",\"code\":61728,"), log.find("\"channel\":\"window\",\"code\":6,"));
  EXPECT_TRUE(PacketronRunning());

  ASSERT_TRUE(ClosePacketron());
  EXPECT_EQ(sim.Wait(), 0);  // ended cleanly, as on SIGTERM
  EXPECT_FALSE(PacketronRunning());
  EXPECT_FALSE(PresencePipeUp());
  EXPECT_FALSE(ClosePacketron());  // the handle now names nothing
}

// The watch behind the Packetron menu: its answers follow the real process, each change is
// told through the callback, and its window requests reach Packetron's window.
TEST_F(ProcessTest, WatchFollowsThePacketronProcessAndCarriesOutWindowRequests) {
  std::atomic<int> told{0};
  auto watch = std::make_unique<PacketronWatch>([this] { return window_.load(); }, [&told] { ++told; });
  watch->Ask(PacketronWatch::OPEN);
  ASSERT_TRUE(WaitFor([&] { return told.load() >= 1; }));
  EXPECT_TRUE(watch->TakeNotInstalled());
  EXPECT_FALSE(watch->TakeNotInstalled());  // taken once
  EXPECT_FALSE(watch->Installed());
  EXPECT_FALSE(watch->Running());

  PutUserSettings("\"PACKETRONPATH\"=\"" + RegText(Installed("inst")) + "\"");
  uint16_t port = 0;
  linktest::Child& sim = StartSim("[rpc]\nwindow = 31337\n", &port);
  RpcPacketronLink link;
  link.SetPort(port);
  ASSERT_TRUE(RegisterWindowExchange(link, 0, [] { return true; }, window_));
  const int before = told.load();
  ASSERT_TRUE(WaitFor([&] { return watch->Installed() && watch->Running(); }));
  EXPECT_TRUE(WaitFor([&] { return told.load() > before; }));

  watch->Ask(PacketronWatch::CLOSE);
  EXPECT_EQ(sim.Wait(), 0);  // closed through its window
  EXPECT_TRUE(WaitFor([&] { return !watch->Running(); }));
  EXPECT_TRUE(watch->Installed());
  watch.reset();  // joined, whatever it was doing
}

TEST_F(ProcessTest, WindowRequestsNeverWaitForAHungPacketron) {
  // A window that takes no client and reads nothing, as a hung Packetron's.
  PacketronWindowHandle().store(5150);
  const std::string name = WindowPipeName(5150);
  const std::string path = platform::PipePath(name);
  int server = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(server, 0), 0);
  int err = 0;
  std::vector<int> waiting;
  int first = platform::PipeOpenNoWait(name, &err);
  ASSERT_GE(first, 0) << err;
  waiting.push_back(first);
  // Its queue of waiting clients fills up: a further client is refused at once.
  for (int i = 0; i < 64; ++i) {
    int c = platform::PipeOpenNoWait(name, &err);
    if (c < 0) break;
    waiting.push_back(c);
  }
  EXPECT_EQ(err, EAGAIN);
  // A client that got in has its sends refused once its unread ones fill the buffer.
  const WindowMessage message{WINDOW_TO_TOP, 5150};
  long n = 0;
  for (int i = 0; i < 1000000 && (n = platform::PipeWrite(first, &message, sizeof message, &err)) > 0; ++i) {
  }
  EXPECT_EQ(n, -1);
  EXPECT_EQ(err, EAGAIN);

  auto posted = std::async(std::launch::async, [this] { return std::make_pair(ClosePacketron(), BringPacketronToTop()); });
  const bool returned = posted.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  close(server);  // frees a caller stuck waiting to connect
  ASSERT_TRUE(returned) << "Close waited for a Packetron that takes nothing";
  const auto [closed, to_top] = posted.get();
  EXPECT_FALSE(closed);
  EXPECT_FALSE(to_top);
  for (int c : waiting) close(c);
}

TEST_F(ProcessTest, SilentWindowClientsNeitherStayNorShutOutACloseRequest) {
  linktest::Child& sim = StartSim("[rpc]\nwindow = 2024\n");
  PacketronWindowHandle().store(2024);
  const std::string name = WindowPipeName(2024);
  // More clients that connect and say nothing than the window takes at once.
  auto connect_silent = [&](std::vector<int>& fds) {
    for (int i = 0; i < 20; ++i) {
      int err = 0, fd = -1;
      ASSERT_TRUE(WaitFor([&] { return (fd = platform::PipeOpenNoWait(name, &err)) >= 0; })) << err;
      fds.push_back(fd);
    }
  };
  std::vector<int> silent;
  connect_silent(silent);
  // Every one of them is let go, the oldest to make room, the others after their silence.
  for (int fd : silent) {
    int err = 0;
    EXPECT_TRUE(WaitFor([&] { return platform::PipeWaitReadable(fd, 0, &err) == 1; }));
    char byte = 0;
    EXPECT_EQ(platform::PipeRead(fd, &byte, 1, &err), 0);
    EXPECT_EQ(err, EPIPE);
  }
  // A close request behind a fresh crowd of silent clients still reaches the window.
  std::vector<int> crowd;
  connect_silent(crowd);
  ASSERT_TRUE(WaitFor([this] { return ClosePacketron(); }));
  EXPECT_EQ(sim.Wait(), 0);
  for (int fd : silent) close(fd);
  for (int fd : crowd) close(fd);
}

TEST_F(ProcessTest, SimulatorHoldsItsNamedObjectsUntilSigterm) {
  linktest::Child& sim = StartSim("");
  EXPECT_TRUE(PacketronRunning());
  EXPECT_TRUE(platform::NamedMarker::Exists("PacketronInternalSemaphore"));
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(), 0);
  EXPECT_FALSE(PacketronRunning());
  EXPECT_FALSE(PresencePipeUp());
  EXPECT_FALSE(platform::NamedMarker::Exists("PacketronInternalSemaphore"));
  // A wrong configuration is refused with its reason.
  const std::string cfg = (dir_ / "bad.cfg").string();
  for (const char* text : {"[rpc]\nstates = 1, x\n", "[rpc]\nfault_opnum.3 = 0\n", "[rpc]\nversoin = 608\n"}) {
    linktest::WriteFile(cfg, text);
    const std::string out = (dir_ / "bad.out").string();
    linktest::Child bad({ORC_SIM_PATH, "--port", std::to_string(linktest::UnusedPort()), "--config", cfg}, out);
    EXPECT_EQ(bad.Wait(), 2) << text;
    EXPECT_NE(ReadFile(out).find("rpc."), std::string::npos) << ReadFile(out);
  }
}

TEST_F(ProcessTest, MonitorWorkerRefreshesTheWindowHandle) {
  PutUserSettings("\"PACKETRONPATH\"=\"" + RegText(ORC_SIM_PATH) + "\"");
  RpcPacketronLink link;
  PacketronSession session(link);
  session.StartMonitor([] { return 5; }, 20);
  ASSERT_TRUE(WaitFor([&] { return session.MonitorRounds() >= 2; }));
  EXPECT_EQ(session.Window(), 0);  // nothing running: no exchange
  uint16_t port = 0;
  StartSim("[rpc]\nwindow = 4242\n", &port);
  link.SetPort(port);
  EXPECT_TRUE(WaitFor([&] { return session.Window() == 4242; }));
  session.StopMonitor();
  EXPECT_FALSE(link.IsBound());
  EXPECT_NE(DebugText().find("Start of thread (x"), std::string::npos);
  EXPECT_NE(ReadFile(SimLogPath()).find("\"code\":6,\"size\":8,\"request\":\"0500000001000000\""),
            std::string::npos);
}

}  // namespace
