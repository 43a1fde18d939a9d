#pragma once
// Shared pieces of the link tests: private folders for the named objects, the registry and
// the debug output; child processes; packetron-sim started with a configuration.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_output.h"
#include "diag/debug_trace.h"
#include "tests/temp_folder.h"

extern char** environ;

#ifndef ORC_SIM_PATH  // tests that start the simulator get its path from the build
#define ORC_SIM_PATH "packetron-sim"
#endif

namespace linktest {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Polls `done` every 10 ms for at most timeout_ms.
inline bool WaitFor(const std::function<bool()>& done, int timeout_ms = 10000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A loopback port nothing listens on (bound, then released).
inline uint16_t UnusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// A started program; killed and reaped on destruction unless it ended before.
class Child {
 public:
  Child() = default;
  explicit Child(const std::vector<std::string>& argv, const std::string& stdout_path = "") {
    Start(argv, stdout_path);
  }
  // Standard output and standard error both go to `output_path` when given.
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Kill(); }

  bool Start(const std::vector<std::string>& argv, const std::string& stdout_path = "") {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stdout_path.empty()) {
      posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = -1;
    return pid_ > 0;
  }
  pid_t pid() const { return pid_; }
  // Exit status when it ends within timeout_ms (128 + signal when killed), else -1.
  int Wait(int timeout_ms = 20000) {
    if (pid_ <= 0) return status_;
    int status = 0;
    bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout_ms);
    if (!ended) return -1;
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }
  void Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
  }
  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// Private runtime folder, registry root and debug output for the test and its children.
class LinkEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = orc::test::MakeTempFolder("orc_link");
    ASSERT_FALSE(dir_.empty());
    std::filesystem::create_directory(dir_ / "run");
    chmod((dir_ / "run").c_str(), 0700);
    std::filesystem::create_directory(dir_ / "reg");
    setenv("ORCHELON_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    setenv("ORCHELON_REGISTRY_ROOT", (dir_ / "reg").c_str(), 1);
    setenv("ORCHELON_DEBUG_OUTPUT", DebugPath().c_str(), 1);
    setenv("ORCHELON_EVENT_LOG", (dir_ / "no-event-log").c_str(), 1);
    // The tool's recovery files (and what it offers back at start) stay the test's own.
    setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
    orc::platform::ResetDebugOutput();
    orc::diag::SetTraceMask(0xFF);  // every category, no time prefix
  }
  void TearDown() override {
    children_.clear();
    unsetenv("ORCHELON_DEBUG_OUTPUT");
    orc::platform::ResetDebugOutput();
    std::filesystem::remove_all(dir_);
  }

  std::string DebugPath() const { return (dir_ / "debug_output.txt").string(); }
  std::string DebugText() const { return ReadFile(DebugPath()); }
  void ClearDebug() const { WriteFile(DebugPath(), ""); }
  size_t CountInDebug(const std::string& line) const {
    std::string text = DebugText();
    size_t n = 0;
    for (size_t at = 0; (at = text.find(line, at)) != std::string::npos; at += line.size()) ++n;
    return n;
  }

  // The user settings key with the given .reg lines ("\"RPCPORT\"=dword:00000074").
  void PutUserSettings(const std::string& lines) const {
    WriteFile(dir_ / "reg" / "HKEY_CURRENT_USER.reg",
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_CURRENT_USER\\SOFTWARE\\Quillon\\Packetron\\Settings]\n" + lines + "\n");
  }
  void PutMachineKey(const std::string& lines) const {
    WriteFile(dir_ / "reg" / "HKEY_LOCAL_MACHINE.reg",
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillon\\Packetron]\n" + lines + "\n");
  }
  // A .reg string: backslashes and quotes escaped.
  static std::string RegText(const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == '\\' || c == '"') out += '\\';
      out += c;
    }
    return out;
  }

  // Starts packetron-sim on a free port with `config`; waits until its presence pipe is up.
  Child& StartSim(const std::string& config, uint16_t* port_out = nullptr,
                  const std::vector<std::string>& extra = {}) {
    const uint16_t port = UnusedPort();
    const std::string cfg = (dir_ / ("sim" + std::to_string(port) + ".cfg")).string();
    WriteFile(cfg, config);
    std::vector<std::string> argv{ORC_SIM_PATH, "--port", std::to_string(port), "--config", cfg,
                                  "--log", SimLogPath()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    children_.push_back(std::make_unique<Child>(argv));
    const std::string presence = (dir_ / "run" / "pipe.Packetronnamedpipe").string();
    bool up = WaitFor([&] { return std::filesystem::exists(presence); });
    EXPECT_TRUE(up) << "packetron-sim did not start";
    if (port_out) *port_out = port;
    return *children_.back();
  }
  std::string SimLogPath() const { return (dir_ / "sim_calls.jsonl").string(); }

  std::filesystem::path dir_;
  std::vector<std::unique_ptr<Child>> children_;
};

}  // namespace linktest
