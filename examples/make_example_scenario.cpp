// Writes the example scenario used by the demo: both parts, a Repeat loop, a short Wait, and
// a Stop Sniffer line that the demo's simulator answers with a warning.
#include <cstdio>
#include <cstring>

#include "scenario/scenario_file.h"

using namespace orc::scenario;

namespace {

// The flag picks the G_ or A_ command and is also handed to MakeLine, so callers pass true for
// lines going into sc.generator and false for sc.answering.
CommandLine Comment(const char* text, bool generator) {
  CommandLine line = MakeLine(generator ? G_COMMENT : A_COMMENT, generator);
  CopyText(line.szComment, text);
  return line;
}

CommandLine WaitSeconds(int seconds, bool generator) {
  CommandLine line = MakeLine(generator ? G_WAIT : A_WAIT, generator);
  // The braces zero the fields that are not set below; the other parameter records in this program
  // rely on the same.
  WaitParams p{};
  p.nWaitKind = WAIT_DURATION;
  p.nSecond = seconds;
  line.Set(p);
  return line;
}

void Add(ScenarioPart& part, const CommandLine& line, int indent = 0) {
  // The indent is set on a copy, leaving the caller's line as it was. Inserting at LineCount()
  // appends, so the order of the Add calls is the order of the script.
  CommandLine l = line;
  l.nIndent = indent;
  part.Insert(part.LineCount(), l, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("usage: make-example-scenario [FILE.scn]\n"
                "Writes the demo's example scenario to FILE.scn (default examples/demo.scn).\n");
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("make-example-scenario %s\n", ORC_VERSION);
    return 0;
  }
  // Help and version are handled before this, so any other leading dash is an error. With two or
  // more arguments the second is named, as in "a.scn b.scn", which reports b.scn; a lone "-x"
  // reports itself. Returning here leaves no file written.
  if (argc > 2 || (argc > 1 && argv[1][0] == '-')) {
    std::fprintf(stderr, "make-example-scenario: unknown argument \"%s\"\nusage: make-example-scenario [FILE.scn]\n",
                 argv[argc > 2 ? 2 : 1]);
    return 2;
  }
  const char* path = argc > 1 ? argv[1] : "examples/demo.scn";
  Scenario sc;

  ScenarioPart& ans = sc.answering;
  Add(ans, Comment("Receiver side: accept UDP on port 5001 and echo it", false));
  {
    CommandLine l = MakeLine(A_SET_CONNECTIONS, false);
    SetCnxParams p{};
    // The generator's burst line below sets the same two elements, port 5001 and UDP; change them
    // together, or the burst no longer matches what this receiver is set up for.
    p.aConnections[0] = 1;
    p.aConnections[1] = 1;
    p.nPort = 5001;
    CopyUnterminated(p.szProtocol, "UDP");
    p.nInterPacketDelay = 0;
    p.nReceiveMode = RECEIVE_MODE_ECHOER;
    l.Set(p);
    Add(ans, l);
  }
  Add(ans, MakeLine(A_START_RECEIVER, false));
  Add(ans, WaitSeconds(3, false));
  Add(ans, MakeLine(A_STOP_RECEIVER, false));

  ScenarioPart& gen = sc.generator;
  Add(gen, Comment("Sender side: three bursts towards the receiver", true));
  {
    CommandLine l = MakeLine(G_REPEAT, true);
    RepeatParams p{};
    // The three lines added with indent 1 form the loop body, up to G_END_REPEAT. With a count of
    // 3 the one-second wait in it adds up to 3 seconds.
    p.nCount = 3;
    l.Set(p);
    Add(gen, l);
  }
  {
    CommandLine l = MakeLine(G_SET_AND_START, true);
    StartCnxParams p{};
    p.aConnections[0] = 1;
    p.aConnections[1] = 1;
    CopyText(p.szRemoteAddress, "127.0.0.1");
    p.nPort = 5001;
    CopyUnterminated(p.szProtocol, "UDP");
    p.nPacketSize = 1000;
    p.nInterPacketDelay = 10;
    p.wDscp = 0x2e;
    p.nVolume = 200;
    CopyUnterminated(p.szVolumeUnit, "Pkts");
    l.Set(p);
    CopyText(l.szComment, "burst");
    Add(gen, l, 1);
  }
  Add(gen, WaitSeconds(1, true), 1);
  Add(gen, MakeLine(G_STOP_ALL_CONNECTIONS, true), 1);
  Add(gen, MakeLine(G_END_REPEAT, true));
  {
    CommandLine l = MakeLine(G_REGISTER_STATS, true);
    RegisterStatsParams p{};
    p.aStatItems[0] = 1;
    p.aStatItems[10] = 1;
    // Statistics are requested for the first connection element only, although the burst sets two.
    p.aConnections[0] = 1;
    CopyText(p.szStatsFile, "demo-stats.csv");
    p.wRttSummary = 1;
    l.Set(p);
    Add(gen, l);
  }
  {
    CommandLine l = MakeLine(G_STOP_SNIFFER, true);
    CopyText(l.szComment, "no capture runs: Packetron warns");
    Add(gen, l);
  }

  // The scenario is complete in memory before this single write. A failed save returns 2, the same
  // status as a bad argument, so a calling script tells them apart by the message on stderr.
  FileResult r = SaveScenarioFile(path, sc);
  if (r.status != FileStatus::Ok) {
    std::fprintf(stderr, "make-example-scenario: %s\n", r.Describe(path).c_str());
    return 2;
  }
  std::printf("wrote %s\n", path);
  return 0;
}
