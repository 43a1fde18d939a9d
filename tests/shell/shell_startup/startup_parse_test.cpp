// The command line of the tool, parsed as one text, and the OS kind table.
#include <sys/socket.h>
#include <sys/un.h>

#include "shell/startup.h"
#include "tests/link/link_test_support.h"

using namespace orc;
using orc::shell::CommandLineRequest;
using orc::shell::ParseCommandLine;

namespace {

// The link environment supplies the scratch folder and the captured debug text that the trace and
// event log cases read.
class ParseTest : public linktest::LinkEnvTest {};

// One command line and the request expected from it. There is no column for ending at once,
// because the loop expects that to equal `refused`.
struct Case {
  std::string text;
  bool silent, open, start, stop, from_file, refused;
  std::string path;
};

TEST_F(ParseTest, TheFormsOfTheCommandLine) {
  // Keywords match in any case and as a prefix, so "-stopnow" is a stop. "-START" lacks the colon
  // and "-STAR" matches neither keyword, so both become paths; at five bytes or more they also
  // escape the refusal that "abcd" gets with four. Dashes and curly quotes count in their
  // single-byte form (96, 97, 93, 94) and in UTF-8.
  const Case cases[] = {
      // text                                   silent open  start  stop   file   refused path
      {"-start:\"/tmp/My Scen/run 1.scn\"",     true,  true,  true,  false, true,  false, "/tmp/My Scen/run 1.scn"},
      {"-START:/data/a.scn",                    true,  true,  true,  false, true,  false, "/data/a.scn"},
      {"-STOP",                                 true,  false, false, true,  false, false, ""},
      {"-stopnow",                              true,  false, false, true,  false, false, ""},
      {"\x96STOP",                              true,  false, false, true,  false, false, ""},
      {"\xE2\x80\x94stop",                      true,  false, false, true,  false, false, ""},
      {"-STAR",                                 false, true,  false, false, true,  false, "-STAR"},
      {"-START",                                false, true,  false, false, true,  false, "-START"},
      {"\"/tmp/x y.scn\"",                      false, true,  false, false, true,  false, "/tmp/x y.scn"},
      {"\x93/tmp/x y.scn\x94",                  false, true,  false, false, true,  false, "/tmp/x y.scn"},
      {"\xE2\x80\x9C/tmp/x y.scn\xE2\x80\x9D",  false, true,  false, false, true,  false, "/tmp/x y.scn"},
      {"\x97START:\x93/a b.scn\x94",            true,  true,  true,  false, true,  false, "/a b.scn"},
      {"abcd",                                  true,  false, false, false, false, true,  ""},
      // UTF-8 names whose characters hold the bytes 93, 94, 96 and 97 are not quotes or dashes.
      {"/home/\xC3\x96" "ffice/\xD0\x93.scn",        false, true,  false, false, true,  false, "/home/\xC3\x96" "ffice/\xD0\x93.scn"},
      {"-START:/data/\xE4\xB8\x96/x.scn",          true,  true,  true,  false, true,  false, "/data/\xE4\xB8\x96/x.scn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CommandLineRequest r = ParseCommandLine(c.text);
    EXPECT_EQ(r.bSilent, c.silent);
    EXPECT_EQ(r.bOpenScenario, c.open);
    EXPECT_EQ(r.bStartScenario, c.start);
    EXPECT_EQ(r.bStopRequest, c.stop);
    EXPECT_EQ(r.bFileFromCommandLine, c.from_file);
    EXPECT_EQ(r.bRefused, c.refused);
    EXPECT_EQ(r.szScenarioPath, c.path);
    // With false passed, only the refused row ends at once; the stop rows do not.
    EXPECT_EQ(r.EndsAtOnce(false), c.refused);
  }
  // Help and version as the whole parameter; with anything else around them it is a path.
  EXPECT_TRUE(ParseCommandLine("--help").bHelp);
  EXPECT_TRUE(ParseCommandLine("--version").bVersion);
  EXPECT_EQ(ParseCommandLine("./--help").szScenarioPath, "./--help");
  EXPECT_TRUE(orc::shell::HelpOrVersionText(ParseCommandLine("./--help")).empty());
  // Empty text is also under five bytes, yet it must not end the tool: it asks for nothing.
  const CommandLineRequest empty = ParseCommandLine("");
  EXPECT_FALSE(empty.bSilent || empty.bOpenScenario || empty.bStopRequest || empty.EndsAtOnce(true));
}

TEST_F(ParseTest, StopRequestTraces) {
  // The result is dropped because the trace is the subject. It is compared whole, so the order
  // counts: START is tried before STOP. 2d is the leading dash, 57 the final W, and the length 5
  // shows that "NOW" is left out of the match.
  ParseCommandLine("-STOPNOW");
  EXPECT_EQ(DebugText(),
            "Automation Tool - Tiret: 2d 2d\n"
            "Automation Tool - Guillemet: 57 22\n"
            "no START command line parameter found\n"
            "Command line parameter found:[-STOP] (length:5)\n"
            "Command line parameter list: -START: (length:7)\n"
            "No matching\n"
            "Command line parameter list: -STOP (length:5)\n"
            "STOP command line parameter found\n");
}

TEST_F(ParseTest, ShortTextIsRefusedToEventLogTraceAndOutput) {
  // A stand-in system log that the event log writes to.
  const std::string log_path = (dir_ / "syslog.sock").string();
  // Bound before the parse so that the message has somewhere to go. A datagram socket queues it,
  // which lets this same thread read it afterwards.
  int sink = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Copied without its terminator, which the zeroed `addr` provides; the path must therefore be
  // shorter than `sun_path`.
  std::memcpy(addr.sun_path, log_path.c_str(), log_path.size());
  ASSERT_EQ(bind(sink, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  setenv("ORCHELON_EVENT_LOG", log_path.c_str(), 1);

  testing::internal::CaptureStdout();
  // The literal is split because "d" is a hex digit and would join the \x93 escape. The four bytes
  // are refused, and the message shows the curly quote already turned into a plain one.
  const CommandLineRequest r = ParseCommandLine("ab\x93" "d");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(r.bRefused);
  const std::string message = "Parameter [ab\"d] is invalid (size < 5 bytes)";
  EXPECT_EQ(out, message + "\n");
  EXPECT_EQ(DebugText(), message + "\n");
  char event[512] = {};
  timeval tv{5, 0};
  // A missing event then fails the test after five seconds instead of blocking it forever.
  setsockopt(sink, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ASSERT_GT(recv(sink, event, sizeof event - 1, 0), 0);
  EXPECT_NE(std::string(event).find("Orc_Packetron"), std::string::npos) << event;
  EXPECT_NE(std::string(event).find(message), std::string::npos) << event;
  close(sink);
}

TEST(OsKind, WindowsVersionsAndThisSystem) {
  struct Version {
    int major, minor, kind;
  };
  // Kinds do not follow version order: 5.2 shares 3 with 5.0, while 5.1 between them is 4.
  // Versions outside the table, older or newer, give 0.
  for (const Version& v : {Version{4, 0, 1}, Version{4, 10, 2}, Version{4, 90, 2}, Version{5, 0, 3},
                           Version{5, 1, 4}, Version{5, 2, 3}, Version{6, 0, 6}, Version{6, 1, 0},
                           Version{10, 0, 0}, Version{3, 51, 0}}) {
    EXPECT_EQ(shell::OsKindOf(v.major, v.minor), v.kind) << v.major << "." << v.minor;
  }
  EXPECT_EQ(shell::OsKind(), 0);
}

}  // namespace
