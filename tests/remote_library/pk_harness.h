#pragma once
// Test harness for the remote-control library: a private runtime folder and trace file,
// a real packetron-sim process, the library loaded with dlopen (so each test starts from a
// fresh process-wide state and can unload it), and readers for the simulator's call log.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "remote_library/include/packetron.h"
#include "tests/temp_folder.h"

namespace pktest {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

inline bool WaitFor(const std::string& path, int ms) {
  for (int i = 0; i < ms / 10; ++i) {
    if (::access(path.c_str(), F_OK) == 0) return true;
    ::usleep(10000);
  }
  return false;
}

// Waits up to 10 s for a child; -1 when it had to be killed.
inline int Reap(pid_t pid) {
  int status = 0;
  for (int i = 0; i < 1000; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// A TCP port on 127.0.0.1 that nothing listens on right now (for the simulator's RPC server,
// which tests running side by side must not share).
inline int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

inline pid_t Spawn(const std::vector<std::string>& argv, int stdout_fd = -1) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (stdout_fd >= 0) ::dup2(stdout_fd, 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// One request as the simulator logged it.
struct Request {
  int32_t code = 0;
  std::vector<uint8_t> bytes;
  int32_t I32(size_t offset) const {
    int32_t v = 0;
    if (offset + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + offset, 4);
    return v;
  }
};

struct Exports {
  PK_BOOL (*SetState)(int32_t);
  int32_t (*GetState)();
  PK_BOOL (*StartConnection)(int32_t, int32_t);
  PK_BOOL (*StopConnection)(int32_t, int32_t);
  PK_BOOL (*SetConnectionState)(int32_t, int32_t, int32_t);
  PK_BOOL (*SetParameter)(int32_t, int32_t, const void*);
  PK_BOOL (*GetParameter)(int32_t, int32_t, void*);
  PK_BOOL (*SetCaptureParameter)(PK_CAPTURE*);
  PK_BOOL (*StartCapture)();
  PK_BOOL (*StopCapture)();
  PK_BOOL (*SetStatisticParameter)(const char*, int32_t);
  PK_BOOL (*StartStatistic)(int32_t);
  PK_BOOL (*StopStatistic)(int32_t);
  PK_BOOL (*LoadContext)(const char*);
  PK_BOOL (*SaveContext)(const char*);
};

class PacketronTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = orc::test::MakeTempFolder("pktest").string();
    ASSERT_FALSE(dir_.empty());
    ::setenv("ORCHELON_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
    ::setenv("ORCHELON_DEBUG_OUTPUT", TracePath().c_str(), 1);
    ::setenv("ORCHELON_REGISTRY_ROOT", (dir_ + "/registry").c_str(), 1);
  }

  void TearDown() override {
    Unload();
    StopSim();
    // Every request of a well-behaved client comes with its count on the request semaphore.
    if (expect_counted_) {
      EXPECT_FALSE(LogHas("served without a count")) << "a request reached the simulator unsignalled";
    }
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
  }

  std::string TracePath() const { return dir_ + "/trace.log"; }
  std::string LogPath() const { return dir_ + "/calls.jsonl"; }

  // Starts the simulator with `config` (text of its configuration file).
  void StartSim(const std::string& config = "[pipe]\nstate = 4\n") {
    std::ofstream(dir_ + "/sim.conf") << config;
    sim_ = Spawn({PACKETRON_SIM, "--port", std::to_string(FreePort()), "--config", dir_ + "/sim.conf",
                  "--log", LogPath()});
    ASSERT_GT(sim_, 0);
    ASSERT_TRUE(WaitFor(dir_ + "/run/pipe.PacketronPipe", 10000)) << "simulator did not start";
  }

  // Ends the simulator with SIGTERM; it must end cleanly.
  void StopSim() {
    if (sim_ <= 0) return;
    ::kill(sim_, SIGTERM);
    int status = Reap(sim_);
    sim_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "simulator status " << status;
  }

  void Load() {
    handle_ = ::dlopen(PACKETRON_LIB, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << ::dlerror();
#define PK_RESOLVE(name)                                                     \
  lib.name = reinterpret_cast<decltype(lib.name)>(::dlsym(handle_, #name)); \
  ASSERT_NE(lib.name, nullptr) << #name;
    PK_RESOLVE(SetState) PK_RESOLVE(GetState) PK_RESOLVE(StartConnection) PK_RESOLVE(StopConnection)
    PK_RESOLVE(SetConnectionState) PK_RESOLVE(SetParameter) PK_RESOLVE(GetParameter)
    PK_RESOLVE(SetCaptureParameter) PK_RESOLVE(StartCapture) PK_RESOLVE(StopCapture)
    PK_RESOLVE(SetStatisticParameter) PK_RESOLVE(StartStatistic) PK_RESOLVE(StopStatistic)
    PK_RESOLVE(LoadContext) PK_RESOLVE(SaveContext)
#undef PK_RESOLVE
  }

  void Unload() {
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = nullptr;
  }

  // Requests the simulator has logged so far.
  std::vector<Request> Requests() const {
    std::vector<Request> out;
    for (const std::string& line : Lines(ReadFile(LogPath()))) {
      size_t c = line.find("\"code\":");
      size_t r = line.find("\"request\":\"");
      if (c == std::string::npos || r == std::string::npos) continue;
      Request req;
      req.code = std::atoi(line.c_str() + c + 7);
      for (size_t i = r + 11; i + 1 < line.size() && line[i] != '"'; i += 2) {
        req.bytes.push_back(static_cast<uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
      }
      out.push_back(req);
    }
    return out;
  }

  bool LogHas(const std::string& text) const {
    return ReadFile(LogPath()).find(text) != std::string::npos;
  }

  // Trace lines without their time stamps.
  std::vector<std::string> Trace() const {
    std::vector<std::string> out;
    for (const std::string& line : Lines(ReadFile(TracePath()))) {
      size_t p = line.find("PKDLL : ");
      out.push_back(p == std::string::npos ? line : line.substr(p));
    }
    return out;
  }

  bool Traced(const std::string& text) const {
    for (const auto& line : Trace()) {
      if (line == text) return true;
    }
    return false;
  }

  // Runs the C example (built one way or another) against the running simulator: it ends
  // well and leaves its sequence of requests behind.
  void ExpectExampleSequence(const std::string& program) {
    int status = Reap(Spawn({program}));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::vector<int32_t> codes;
    for (const auto& r : Requests()) codes.push_back(r.code);
    EXPECT_EQ(codes, (std::vector<int32_t>{2, 7, 5, 9, 1, 2}));
  }

  std::string dir_;
  bool expect_counted_ = true;  // off in tests that take counts away on purpose
  pid_t sim_ = -1;
  void* handle_ = nullptr;
  Exports lib{};
};

// A sender record that passes every check.
inline PK_SENDER GoodSender() {
  PK_SENDER s{};
  s.IPAddr = 0x0100007F;  // 127.0.0.1
  s.nPort = 5000;
  s.nProtocol = 1;
  s.Generator.nSource = 0;
  s.Generator.nDataMode = 0;
  s.Generator.nLawIndex = 2;
  s.Generator.nSizeKind = 0;
  s.Generator.PackFix = 512;
  s.Generator.nDelayKind = 0;
  s.Generator.nDelayFix = 10;
  return s;
}

inline PK_RECEIVER GoodReceiver() {
  PK_RECEIVER r{};
  r.IPAddr[0] = 0xFFFFFFFFu;
  r.IPAddr[1] = 0x0200000A;  // 10.0.0.2
  r.nIPaddIndex = 1;
  r.nPort = 6000;
  r.nProtocol = 0;
  r.nMode = 0;
  r.Generator = GoodSender().Generator;
  return r;
}

inline PK_CAPTURE GoodCapture(int entries) {
  PK_CAPTURE c{};
  for (int i = 0; i < entries; ++i) std::snprintf(c.aCaptureList[i], 60, "filter-%d", i);
  std::snprintf(c.szCaptureFile, sizeof(c.szCaptureFile), "/tmp/capture.pcap");
  return c;
}

}  // namespace pktest
