// Command mode, the error state, the pipe exchange and load/unload, against a real
// packetron-sim and real client processes.
#include <regex>

#include "tests/remote_library/pk_harness.h"

namespace pktest {
namespace {

class LinkTest : public PacketronTest {};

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
  EXPECT_EQ(lib.SetState(2), 0) << "user mode cannot be confirmed";
  EXPECT_EQ(lib.GetState(), 9);
  EXPECT_EQ(lib.GetState(), 8) << "the link is closed now";
}

TEST_F(LinkTest, CommandModeHeldByAnotherProcessUntilItDies) {
  StartSim();
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t holder = Spawn({PK_HOLDER}, out[1]);
  ::close(out[1]);
  char said[32] = {};
  ssize_t n = ::read(out[0], said, sizeof(said) - 1);
  ::close(out[0]);
  ASSERT_GT(n, 0);
  ASSERT_STREQ(said, "held\n");

  Load();
  size_t count = Requests().size();
  EXPECT_EQ(lib.GetState(), 10);
  EXPECT_TRUE(Traced("PKDLL : GetState Unique Semaphore already existing"));
  EXPECT_EQ(lib.SetState(1), 0);
  EXPECT_EQ(lib.GetState(), 2);
  EXPECT_EQ(lib.GetState(), 10);
  EXPECT_EQ(Requests().size(), count) << "a refused process opens nothing and sends nothing";

  ::kill(holder, SIGKILL);
  Reap(holder);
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

}  // namespace
}  // namespace pktest
