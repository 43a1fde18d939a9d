// Command mode, the error state, the pipe exchange and load/unload, against a real
// packetron-sim and real client processes.
#include <regex>

#include "platform/local_pipe.h"
#include "platform/named_semaphore.h"
#include "tests/remote_library/pk_harness.h"

namespace pktest {
namespace {

class LinkTest : public PacketronTest {
 protected:
  // A holder left running by a failed assertion would keep the test's output open.
  void TearDown() override {
    StopHolder();
    PacketronTest::TearDown();
  }

  void StopHolder() {
    if (holder_ <= 0) return;
    ::kill(holder_, SIGKILL);
    Reap(holder_);
    holder_ = -1;
  }

  // Runs pk_holder with `args` (kept in holder_) and returns the first thing it says.
  std::string StartHolder(const std::vector<std::string>& args) {
    int out[2];
    if (::pipe(out) != 0) return "";
    std::vector<std::string> argv{PK_HOLDER};
    argv.insert(argv.end(), args.begin(), args.end());
    holder_ = Spawn(argv, out[1]);
    ::close(out[1]);
    char said[64] = {};
    ssize_t n = ::read(out[0], said, sizeof(said) - 1);
    ::close(out[0]);
    return n > 0 ? std::string(said, static_cast<size_t>(n)) : std::string();
  }

  pid_t holder_ = -1;

  // A Packetron stand-in in a child process for one client: answers the switch to command
  // mode with `to_command` and the switch back with `to_user`; a negative status hangs up
  // instead of answering.
  pid_t FakePacketron(int32_t to_command, int32_t to_user) {
    int err = 0;
    auto sem = orc::platform::NamedSemaphore::Create("PacketronExternalName", 0, 100, &err);
    int listen_fd = orc::platform::PipeListen("PacketronPipe", &err);
    if (!sem || listen_fd < 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
      int fd = -1;
      if (orc::platform::PipeWaitReadable(listen_fd, 10000, &err) == 1) {
        fd = orc::platform::PipeAccept(listen_fd, &err);
      }
      for (int32_t status : {to_command, to_user}) {
        uint8_t m[12] = {};
        if (fd < 0 || orc::platform::PipeWaitReadable(fd, 10000, &err) != 1 ||
            orc::platform::PipeRead(fd, m, sizeof(m), &err) != 12 || status < 0) {
          break;
        }
        std::memcpy(m + 4, &status, 4);
        orc::platform::PipeWrite(fd, m, sizeof(m), &err);
      }
      ::_exit(0);
    }
    ::close(listen_fd);
    return pid;
  }
};

TEST_F(LinkTest, CommandModeTakenOnceGivenBackOnceAndStateArgumentChecked) {
  StartSim();
  Load();
  EXPECT_EQ(lib.SetState(0), 0);
  EXPECT_EQ(lib.GetState(), 6);
  EXPECT_EQ(lib.SetState(3), 0);
  EXPECT_EQ(lib.GetState(), 6);
  EXPECT_EQ(lib.SetState(2), 0) << "user mode without a pipe";
  EXPECT_EQ(lib.GetState(), 2);
  EXPECT_TRUE(Requests().empty()) << "nothing may be sent before command mode";

  ASSERT_EQ(lib.SetState(1), 1);
  auto sent = Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 2);
  EXPECT_EQ(sent[0].bytes.size(), 12u);
  EXPECT_EQ(sent[0].bytes[8], 1) << "mode byte: command mode";
  EXPECT_EQ(lib.SetState(1), 0) << "the marker exists, this process included";
  EXPECT_EQ(lib.GetState(), 2);
  EXPECT_EQ(lib.GetState(), 4) << "then Packetron's state";

  ASSERT_EQ(lib.SetState(2), 1);
  sent = Requests();
  EXPECT_EQ(sent.back().code, 2);
  EXPECT_EQ(sent.back().bytes[8], 0) << "mode byte: user mode";
  EXPECT_TRUE(Traced("PKDLL : Switch to user mode ret 1"));
  size_t count = sent.size();
  EXPECT_EQ(lib.SetState(2), 0);
  EXPECT_EQ(lib.GetState(), 2);
  EXPECT_EQ(Requests().size(), count) << "a second user-mode switch sends nothing";
  EXPECT_EQ(lib.SetState(1), 1) << "command mode can be taken again";
}

TEST_F(LinkTest, ErrorStateIsReportedOnceThenPacketronIsAsked) {
  StartSim();
  Load();
  ASSERT_EQ(lib.SetState(1), 1);
  size_t count = Requests().size();
  EXPECT_EQ(lib.StartConnection(17, 2), 0);
  EXPECT_EQ(lib.GetState(), 6);
  EXPECT_EQ(Requests().size(), count) << "a pending error is answered without a message";
  EXPECT_TRUE(Traced("PKDLL : GetState return x6"));
  EXPECT_EQ(lib.GetState(), 4);
  auto sent = Requests();
  ASSERT_EQ(sent.size(), count + 1);
  EXPECT_EQ(sent.back().code, 1);
  EXPECT_EQ(sent.back().bytes.size(), 8u);
  // A success clears the pending flag.
  EXPECT_EQ(lib.StartConnection(17, 2), 0);
  EXPECT_EQ(lib.StartCapture(), 1);
  EXPECT_EQ(lib.GetState(), 4);
}

TEST_F(LinkTest, GetStateConnectsWithoutCommandMode) {
  StartSim("[pipe]\nstate = 3\n");
  Load();
  EXPECT_EQ(lib.StartCapture(), 0);
  EXPECT_EQ(lib.GetState(), 2) << "not connected yet";
  EXPECT_EQ(lib.GetState(), 3);
  EXPECT_EQ(lib.StartCapture(), 1) << "the link GetState opened stays open";
  ASSERT_EQ(lib.SetState(1), 1) << "and is reused for command mode";
}

TEST_F(LinkTest, StatusesFromPacketronBecomeErrorCodes) {
  StartSim("[pipe]\nstatus.9 = 7\nstatus.2 = 5\n");
  Load();
  EXPECT_EQ(lib.SetState(1), 0);
  EXPECT_EQ(lib.GetState(), 5);
  EXPECT_TRUE(Traced("PKDLL : SendToPipe failed err 5"));
  EXPECT_EQ(lib.StartCapture(), 0) << "a refused switch closes the pipe";
  EXPECT_EQ(lib.GetState(), 2);
  EXPECT_EQ(lib.GetState(), 0) << "connects without command mode";
  EXPECT_EQ(lib.StartConnection(1, 2), 0);
  EXPECT_EQ(lib.GetState(), 7);
}

TEST_F(LinkTest, ShortReplyFailsTheExchange) {
  StartSim("[pipe]\nshort_reply.13 = 4\n");
  Load();
  ASSERT_EQ(lib.SetState(1), 1);
  EXPECT_EQ(lib.StartCapture(), 0);
  EXPECT_EQ(lib.GetState(), 9);
  EXPECT_TRUE(Traced("PKDLL : SendToPipe() ReadFile error 8/4 bRet 1 err 0"));
  EXPECT_TRUE(Traced("PKDLL : CommonCapture SendToPipe failed ret 0"));
  EXPECT_EQ(lib.StopCapture(), 1) << "the pipe stays usable after a failed exchange";
}

TEST_F(LinkTest, WithoutPacketronTheLinkCannotBeOpened) {
  Load();
  EXPECT_EQ(lib.SetState(1), 0);
  EXPECT_EQ(lib.GetState(), 8);
  EXPECT_EQ(lib.GetState(), 8);
  EXPECT_EQ(lib.StartCapture(), 0);
  EXPECT_EQ(lib.GetState(), 2);
  bool create_line = false, get_line = false;
  for (const auto& l : Trace()) {
    create_line |= l.rfind("PKDLL : SwitchToCmdMode(CreateFile) failed err ", 0) == 0;
    get_line |= l.rfind("PKDLL : GetState hPipe can't be created (error ", 0) == 0;
  }
  EXPECT_TRUE(create_line && get_line);
}

TEST_F(LinkTest, PacketronEndingMidLinkFailsWithNine) {
  StartSim();
  Load();
  ASSERT_EQ(lib.SetState(1), 1);
  StopSim();
  EXPECT_EQ(lib.StartCapture(), 0);
  EXPECT_EQ(lib.GetState(), 9);
  EXPECT_EQ(lib.SetState(2), 0) << "the link went with Packetron";
  EXPECT_EQ(lib.GetState(), 2);
  EXPECT_EQ(lib.GetState(), 8) << "no Packetron to open a link to";
}

// Packetron killed while this process holds command mode, then started again: the call that
// meets the dead link fails with 9, and the next one reaches the new Packetron, whose command
// mode this process can take again (before, GetState answered 9 for ever).
TEST_F(LinkTest, PacketronKilledAndRestartedIsReachedAgain) {
  struct Case {
    const char* what;
    bool restart_first;  // Packetron is back before the call that meets the dead link
    bool user_mode;      // that call is SetState(2) rather than StartCapture
  };
  const Case cases[] = {
      {"a call fails, then Packetron comes back", false, false},
      {"Packetron is back before the next call", true, false},
      {"user mode asked of the dead link", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartSim();
    Load();
    ASSERT_EQ(lib.SetState(1), 1);
    ASSERT_EQ(::kill(sim_, SIGKILL), 0);
    Reap(sim_);
    sim_ = -1;
    // A killed Packetron leaves its pipe's name behind; the new one must be the one waited for.
    ::unlink((dir_ + "/run/pipe.PacketronPipe").c_str());
    if (c.restart_first) StartSim();
    EXPECT_EQ(c.user_mode ? lib.SetState(2) : lib.StartCapture(), 0);
    EXPECT_EQ(lib.GetState(), 9) << "the exchange failed";
    if (!c.restart_first) StartSim();
    EXPECT_EQ(lib.GetState(), 4) << "the next call reconnects";
    EXPECT_EQ(lib.SetState(1), 1) << "command mode is taken again";
    EXPECT_EQ(lib.StartCapture(), 1);
    EXPECT_EQ(lib.SetState(2), 1);
    Unload();
    StopSim();
  }
}

TEST_F(LinkTest, CommandModeHeldByAnotherProcessUntilItDies) {
  StartSim();
  ASSERT_EQ(StartHolder({}), "held\n");

  Load();
  size_t count = Requests().size();
  EXPECT_EQ(lib.GetState(), 10);
  EXPECT_TRUE(Traced("PKDLL : GetState Unique Semaphore already existing"));
  EXPECT_EQ(lib.SetState(1), 0);
  EXPECT_EQ(lib.GetState(), 2);
  EXPECT_EQ(lib.GetState(), 10);
  EXPECT_EQ(Requests().size(), count) << "a refused process opens nothing and sends nothing";

  StopHolder();
  EXPECT_EQ(lib.SetState(1), 1) << "a dead holder leaves command mode free";
}

TEST_F(LinkTest, LoadAndUnloadInCommandMode) {
  StartSim();
  Load();
  ASSERT_EQ(lib.SetState(1), 1);
  Unload();
  auto sent = Requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].code, 2);
  EXPECT_EQ(sent[1].bytes[8], 0) << "unloading gives command mode back";

  auto lines = Trace();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("PKDLL : Version 1.0.15 (", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "PKDLL : Process attach MAX_SIZE is 3272 (sExternalCap 3272)");
  EXPECT_TRUE(Traced("PKDLL : Process detach"));
  // Every line carries the time stamp with nothing between it and the text.
  std::regex stamped("^[0-9]{2}:[0-9]{2}:[0-9]{2}-[0-9]{3}:PKDLL : .*");
  for (const auto& line : Lines(ReadFile(TracePath()))) {
    EXPECT_TRUE(std::regex_match(line, stamped)) << line;
  }
  // The marker went with the unload: a fresh load takes command mode.
  Load();
  EXPECT_EQ(lib.SetState(1), 1);
}

TEST_F(LinkTest, ExchangeTraceLines) {
  StartSim();
  Load();
  ASSERT_EQ(lib.SetState(1), 1);
  for (const char* line :
       {"PKDLL : SetState hPipe xffffffff eAppState 1", "PKDLL : SendToPipe Writting 12 bytes",
        "PKDLL : Written 12/12 err 0", "PKDLL : SendToPipe() ReadFile OK (12/12) Ret is 0",
        "PKDLL : SetState ret 1 error 0"}) {
    EXPECT_TRUE(Traced(line)) << line;
  }
}

TEST_F(LinkTest, ForkedChildEndingLeavesCommandModeWithItsParent) {
  StartSim();
  EXPECT_EQ(StartHolder({"fork"}), "held after fork 4\n")
      << "the parent's link still works after its child ended";
  auto sent = Requests();
  EXPECT_EQ(sent.size(), 2u) << "the parent's switch and state query, nothing from the child";
  for (const Request& r : sent) {
    EXPECT_FALSE(r.code == 2 && r.bytes.size() > 8 && r.bytes[8] == 0) << "a user-mode switch";
  }

  Load();
  EXPECT_EQ(lib.GetState(), 10) << "the parent still holds command mode";
  EXPECT_EQ(lib.SetState(1), 0);
  EXPECT_EQ(lib.GetState(), 2);
  StopHolder();
  EXPECT_EQ(lib.SetState(1), 1);
}

TEST_F(LinkTest, SecondPacketronOnTheSameFolderLeavesTheFirstServing) {
  StartSim();
  std::string err_path = dir_ + "/second.err";
  pid_t second = Spawn({"/bin/sh", "-c",
                        "exec '" + std::string(PACKETRON_SIM) + "' --port " +
                            std::to_string(FreePort()) + " 2>'" + err_path + "'"});
  int status = Reap(second);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "status " << status;
  EXPECT_NE(ReadFile(err_path).find("another pipe server already serves this runtime folder"),
            std::string::npos)
      << ReadFile(err_path);
  EXPECT_EQ(::access((dir_ + "/run/pipe.PacketronPipe").c_str(), F_OK), 0);
  EXPECT_EQ(::access((dir_ + "/run/sem.PacketronExternalName").c_str(), F_OK), 0);

  Load();
  ASSERT_EQ(lib.SetState(1), 1) << "the first simulator still serves the library";
  EXPECT_EQ(lib.GetState(), 4);
}

TEST_F(LinkTest, RestartedPacketronIsSignalledOnItsOwnSemaphore) {
  // A refused switch keeps the request semaphore open; the next Packetron has a new one.
  StartSim("[pipe]\nstatus.2 = 5\n");
  Load();
  EXPECT_EQ(lib.SetState(1), 0);
  EXPECT_EQ(lib.GetState(), 5);
  StopSim();
  StartSim();
  ASSERT_EQ(lib.SetState(1), 1);
  EXPECT_EQ(lib.GetState(), 4);
  EXPECT_FALSE(LogHas("served without a count"));
}

TEST_F(LinkTest, MarkerThatCannotBeCreatedGivesCommandModeBack) {
  struct Case {
    const char* what;
    int32_t to_user;  // Packetron's answer to the switch back; negative: no answer
    int32_t error;
  };
  const Case cases[] = {
      {"switch back accepted", 0, 11},
      {"switch back refused", 7, 7},
      {"switch back unanswered", -1, 9},
  };
  Load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pid_t fake = FakePacketron(0, c.to_user);
    ASSERT_GT(fake, 0);
    // A folder where the marker's file belongs: nobody holds it, nobody can create it.
    std::string marker = dir_ + "/run/marker.PACKETRON_DLL_SEMAPHORE";
    ::mkdir(marker.c_str(), 0700);
    EXPECT_EQ(lib.SetState(1), 0);
    EXPECT_EQ(lib.GetState(), c.error);
    EXPECT_EQ(Reap(fake), 0) << "both switches reached Packetron";
    EXPECT_EQ(lib.StartCapture(), 0) << "the link is closed";
    EXPECT_EQ(lib.GetState(), 2);
  }
}


TEST_F(LinkTest, StalledPacketronFailsTheCallAndTheLinkComesBack) {
  // A Packetron that stops answering: the call fails after the reply time-out with error 9
  // and its failed-exchange line, and once Packetron answers again the next calls reconnect.
  ::setenv("PACKETRON_REPLY_TIMEOUT_MS", "300", 1);
  StartSim();
  struct Resume {
    pid_t pid;
    ~Resume() {
      ::kill(pid, SIGCONT);
      ::unsetenv("PACKETRON_REPLY_TIMEOUT_MS");
    }
  } resume{sim_};
  Load();
  ASSERT_EQ(lib.SetState(1), 1);
  ASSERT_EQ(::kill(sim_, SIGSTOP), 0);
  // kill returns before every thread of the simulator has stopped: wait until it has.
  int stopped = 0;
  ASSERT_EQ(::waitpid(sim_, &stopped, WUNTRACED), sim_);
  ASSERT_TRUE(WIFSTOPPED(stopped)) << stopped;
  EXPECT_EQ(lib.StartCapture(), 0);
  EXPECT_EQ(lib.GetState(), 9);
  EXPECT_TRUE(Traced("PKDLL : CommonCapture SendToPipe failed ret 0"));
  EXPECT_TRUE(Traced("PKDLL : SendToPipe() ReadFile error 8/0 err " + std::to_string(ETIMEDOUT)));
  EXPECT_EQ(lib.StopCapture(), 0) << "the link was closed";
  EXPECT_EQ(lib.GetState(), 2);
  EXPECT_EQ(lib.GetState(), 9) << "a fresh link, and Packetron still stalled";
  ASSERT_EQ(::kill(sim_, SIGCONT), 0);
  EXPECT_EQ(lib.GetState(), 4);
  EXPECT_EQ(lib.SetState(1), 1) << "command mode can be taken again";
  EXPECT_EQ(lib.StartCapture(), 1);
}

}  // namespace
}  // namespace pktest
