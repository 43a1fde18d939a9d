#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <regex>
#include <vector>

#include "diag_fixture.h"

using namespace orc::diag;

namespace {

bool Matches(const std::string& text, const std::string& pattern) {
  return std::regex_match(text, std::regex(pattern));
}

TEST_F(DiagTest, CategoryMaskAndTimePrefix) {
  struct Case {
    uint32_t mask;
    int32_t category;
    bool bWritten;
    bool bPrefix;
  };
  const std::vector<Case> cases = {
      {0x101, TRACE_MAJOR, true, true},    {0x101, TRACE_COMMAND, false, false},
      {0x101, TRACE_WORKER, false, false}, {0x012, TRACE_WORKER, true, false},
      {0x012, TRACE_COMMAND, true, false}, {0x001, TRACE_MAJOR, true, false},
      {0x000, TRACE_MAJOR, false, false},  {0x000, TRACE_ALWAYS, true, true},
      {0x080, TRACE_ALWAYS | TRACE_WORKER, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mask " << c.mask << " category " << c.category);
    ::truncate(DebugPath().c_str(), 0);
    SetTraceMask(c.mask);
    Trace(c.category, "value %d of %s", 7, "x");
    const std::string out = DebugText();
    if (!c.bWritten) {
      EXPECT_EQ(out, "");
    } else if (c.bPrefix) {
      EXPECT_TRUE(Matches(out, std::string(kTimePrefix) + "value 7 of x\n")) << out;
    } else {
      EXPECT_EQ(out, "value 7 of x\n");
    }
  }
}

// The whole line, time prefix included, is cut to 255 characters, on both outputs.
TEST_F(DiagTest, LineIsCutTo255Characters) {
  const std::string file = (dir_ / "trace.txt").string();
  ASSERT_TRUE(OpenTraceFile(file));
  const std::string longText(400, 'x');
  SetTraceMask(0x181);
  Trace(TRACE_MAJOR, "%s", longText.c_str());
  SetTraceMask(0x081);
  Trace(TRACE_MAJOR, "%s", longText.c_str());
  Trace(TRACE_MAJOR, "%s", std::string(255, 'y').c_str());

  const std::string out = DebugText();
  EXPECT_TRUE(Matches(out, std::string(kTimePrefix) + std::string(242, 'x') + "\n" + std::string(255, 'x') + "\n" +
                               std::string(255, 'y') + "\n"))
      << out;
  const std::string traced = Read(file);
  EXPECT_TRUE(Matches(traced, std::string(kSessionHeader) + kTimePrefix + std::string(242, 'x') + "\r\n" +
                                  std::string(255, 'x') + "\r\n" + std::string(255, 'y') + "\r\n"))
      << traced;
}

// The file gets lines only while the mask has 0x80; it is appended to, behind a session header.
TEST_F(DiagTest, FileTakesLinesOnlyWithItsMaskBit) {
  const auto file = dir_ / "trace.txt";
  Put(file, "earlier session\r\n");
  ASSERT_TRUE(OpenTraceFile(file.string()));
  EXPECT_TRUE(TraceFileOpen());
  SetTraceMask(0x001);
  Trace(TRACE_MAJOR, "debugger only");
  SetTraceMask(0x081);
  Trace(TRACE_MAJOR, "both");
  Trace(TRACE_WORKER, "neither");
  EXPECT_EQ(DebugText(), "debugger only\nboth\n");
  EXPECT_TRUE(Matches(Read(file), std::string("earlier session\r\n") + kSessionHeader + "both\r\n")) << Read(file);
  EXPECT_FALSE(OpenTraceFile((dir_ / "no such folder" / "t.txt").string()));
  EXPECT_FALSE(TraceFileOpen());
}

// A write that fails says so on the debugger output once, closes the file and writes no more.
TEST_F(DiagTest, FailedWriteGivesTheFileUp) {
  ::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_TRUE(OpenTraceFile("/proc/self/fd/" + std::to_string(fds[1])));
  char header[128] = {};
  const ssize_t n = ::read(fds[0], header, sizeof header - 1);
  ASSERT_GT(n, 0);
  EXPECT_TRUE(Matches(header, kSessionHeader)) << header;
  ::close(fds[0]);  // no reader any more: the next write fails

  SetTraceMask(0x081);
  Trace(TRACE_MAJOR, "first");
  EXPECT_FALSE(TraceFileOpen());
  Trace(TRACE_MAJOR, "second");
  EXPECT_EQ(DebugText(), "first\nNetr:Write trace failed\nsecond\n");
  ::close(fds[1]);

  // A file that cannot even take its header is given up at once.
  ::truncate(DebugPath().c_str(), 0);
  EXPECT_FALSE(OpenTraceFile("/dev/full"));
  EXPECT_FALSE(TraceFileOpen());
  Trace(TRACE_MAJOR, "third");
  EXPECT_EQ(DebugText(), "Netr:Write trace failed\nthird\n");
}

// One error event per report on the local syslog socket, tagged "Orc_Packetron[pid]", with
// control characters escaped; a socket nobody listens on is traced as the failure it is.
TEST_F(DiagTest, EventLogReportsOneErrorEvent) {
  const std::string path = (dir_ / "log.sock").string();
  const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  timeval timeout{10, 0};
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setenv("ORCHELON_EVENT_LOG", path.c_str(), 1);

  ReportEventLog("Parameter [ab\ncd] is invalid (size < 5 bytes)");
  char buf[1024] = {};
  const ssize_t n = ::recv(sock, buf, sizeof buf - 1, 0);
  ASSERT_GT(n, 0);
  EXPECT_TRUE(Matches(buf, "<11>[A-Z][a-z]{2} [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] Orc_Packetron\\[" +
                               std::to_string(::getpid()) + "\\]: Parameter \\[ab#012cd\\] is invalid \\(size < 5 bytes\\)"))
      << buf;
  EXPECT_EQ(DebugText(), "");
  ::close(sock);

  ::unlink(path.c_str());
  ReportEventLog("lost");
  ::unsetenv("ORCHELON_EVENT_LOG");
  EXPECT_TRUE(Matches(DebugText(), std::string(kTimePrefix) + "MyReportEvent failed: GetLastError returned 2\n\n"))
      << DebugText();
}

}  // namespace
