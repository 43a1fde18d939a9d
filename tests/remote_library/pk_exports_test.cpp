// Each export's checks in their order, its error codes, trace lines and message bytes.
#include <algorithm>
#include <functional>

#include <sys/mman.h>

#include "tests/remote_library/pk_harness.h"

namespace pktest {
namespace {

// Calls the library's exported functions through a freshly loaded copy, with a real simulator
// process behind it, and checks the return value, the code from GetState, the trace file and the
// bytes the simulator logged. SetUp brings up the environment, the simulator and the library in
// that order. Connect then takes command mode and marks a position in the request log, and Sent
// returns what was logged after that mark. The wide checks are tables of cases run in a loop: a
// case either makes its own call or spoils one field of a record that is otherwise accepted. The
// remaining tests cover what a table can't show, such as byte offsets, untouched output buffers
// and reads past the caller's memory.
class ExportsTest : public PacketronTest {
 protected:
  void SetUp() override {
    // Has to run first: it creates the private folder and sets the environment variables, which
    // the simulator process inherits when StartSim forks it.
    PacketronTest::SetUp();
    StartSim();
    Load();
  }
  // Takes command mode and forgets the trace and log up to here.
  void Connect() {
    // A failed ASSERT returns from this helper only, so the calling test would go on with the old
    // mark.
    ASSERT_EQ(lib.SetState(1), 1);
    // Marked after SetState, so any request logged by taking command mode stays out of Sent().
    base_ = Requests().size();
  }
  // Reads and parses the whole log file again at each call, then drops the first base_ requests.
  // The log must not have become shorter than the mark, or the start iterator would lie past the
  // end.
  std::vector<Request> Sent() const {
    auto all = Requests();
    return std::vector<Request>(all.begin() + static_cast<long>(base_), all.end());
  }
  // Index in the simulator's log of the first request that Sent() returns. It is 0 until a test
  // sets it, so without Connect the whole log counts.
  size_t base_ = 0;
};

// One call and its expected outcome. A null line means that the trace is not checked for this
// case, not that the call writes nothing. The message code is compared only when error is 0.
struct CheckCase {
  const char* what;
  bool connected;
  std::function<PK_BOOL(const Exports&)> call;
  int error;          // 0: the call succeeds
  const char* line;   // a trace line the call writes, or nullptr
  int32_t code = 0;   // message sent on success
};

TEST_F(ExportsTest, ChecksRunInOrderWithTheirErrorsAndLines) {
  // Static, so the lambdas below can use the buffers without capturing them, and zero-filled, so a
  // terminator remains after the memset. The lengths sit on both sides of the limit: 259
  // characters plus the zero fill a 260-byte field and are accepted, while 260 characters are
  // rejected.
  static char name259[261], name260[262];
  std::memset(name259, 'a', 259);
  std::memset(name260, 'a', 260);
  static char stat_name[260] = "/tmp/stats.csv";
  static char empty_name[260] = "";
  // Several cases break more than one rule at once, and the expected error shows which check comes
  // first. StartConnection(99, 9) without a connection gives 2, so the connection is tested before
  // the arguments; StartConnection(-1, 9) reports the CnxID, so that is tested before the tab.
  // SetParameter, GetParameter and the statistic calls differ: a bad tab gives 6 even when not
  // connected. The ranges differ too: StartConnection takes CnxID 0, while SetParameter and
  // GetParameter reject it.
  const CheckCase cases[] = {
      {"start not connected", false, [](auto& l) { return l.StartConnection(99, 9); }, 2,
       "PKDLL : StartConnection No PIPE"},
      {"start cnx -1", true, [](auto& l) { return l.StartConnection(-1, 9); }, 6,
       "PKDLL : StartConnection Invalid CnxID"},
      {"start cnx 17", true, [](auto& l) { return l.StartConnection(17, 2); }, 6,
       "PKDLL : StartConnection Invalid CnxID"},
      {"start tab 1", true, [](auto& l) { return l.StartConnection(0, 1); }, 6,
       "PKDLL : StartConnection Invalid tab"},
      {"start cnx 0", true, [](auto& l) { return l.StartConnection(0, 2); }, 0,
       "PKDLL : StartConnection 0 tab 2", 9},
      {"stop not connected", false, [](auto& l) { return l.StopConnection(1, 2); }, 2,
       "PKDLL : StopConnection No PIPE"},
      {"stop tab 4", true, [](auto& l) { return l.StopConnection(16, 4); }, 6,
       "PKDLL : StopConnection Invalid tab"},
      {"stop cnx 16", true, [](auto& l) { return l.StopConnection(16, 3); }, 0, nullptr, 10},
      {"cnx state not connected", false, [](auto& l) { return l.SetConnectionState(99, 9, 9); }, 2,
       nullptr},
      {"cnx state cnx 17", true, [](auto& l) { return l.SetConnectionState(17, 9, 9); }, 6,
       "PKDLL : SetCnxState  Invalid CnxID"},
      {"cnx state tab 4", true, [](auto& l) { return l.SetConnectionState(0, 4, 9); }, 6,
       "PKDLL : SetCnxState Invalid tab"},
      {"cnx state 3", true, [](auto& l) { return l.SetConnectionState(0, 2, 3); }, 6,
       "PKDLL : SetCnxState Invalid state"},
      {"cnx state ok", true, [](auto& l) { return l.SetConnectionState(0, 3, 2); }, 0,
       "PKDLL : SetCnxState 0 tab 3 state 2", 11},
      {"set tab 1", false, [](auto& l) { return l.SetParameter(1, 1, nullptr); }, 6, nullptr},
      {"set snd not connected", false, [](auto& l) { return l.SetParameter(0, 2, nullptr); }, 2,
       "PKDLL : SetParameter[SND] No PIPE"},
      {"set snd cnx 0", true, [](auto& l) { auto s = GoodSender(); return l.SetParameter(0, 2, &s); },
       6, "PKDLL : SetParameter[SND] Invalid CnxID"},
      {"set snd null", true, [](auto& l) { return l.SetParameter(1, 2, nullptr); }, 6, nullptr},
      {"set snd ok", true, [](auto& l) { auto s = GoodSender(); return l.SetParameter(16, 2, &s); },
       0, "PKDLL : SetParameter[SND] 16", 7},
      {"set rcv not connected", false, [](auto& l) { return l.SetParameter(0, 3, nullptr); }, 2,
       "PKDLL : SetParameter[RCV] No PIPE"},
      {"set rcv cnx 17", true, [](auto& l) { auto r = GoodReceiver(); return l.SetParameter(17, 3, &r); },
       6, "PKDLL : SetParameter[RCV] Invalid CnxID"},
      {"set rcv ok", true, [](auto& l) { auto r = GoodReceiver(); return l.SetParameter(1, 3, &r); },
       0, nullptr, 8},
      {"get tab 4", false, [](auto& l) { PK_SENDER s; return l.GetParameter(1, 4, &s); }, 6, nullptr},
      {"get not connected", false, [](auto& l) { PK_SENDER s; return l.GetParameter(1, 2, &s); }, 2,
       "PKDLL : GetParameter[SND] 1"},
      {"get cnx 0", true, [](auto& l) { PK_SENDER s; return l.GetParameter(0, 3, &s); }, 6,
       "PKDLL : GetParameter[RCV] 0"},
      {"get snd ok", true, [](auto& l) { PK_SENDER s; return l.GetParameter(2, 2, &s); }, 0, nullptr, 5},
      {"get rcv ok", true, [](auto& l) { PK_RECEIVER r; return l.GetParameter(2, 3, &r); }, 0, nullptr, 6},
      {"capture not connected", false, [](auto& l) { return l.SetCaptureParameter(nullptr); }, 2,
       "PKDLL : SetCaptureParameter"},
      {"capture no file", true, [](auto& l) { auto c = GoodCapture(1); c.szCaptureFile[0] = 0; return l.SetCaptureParameter(&c); },
       6, nullptr},
      {"capture empty list", true, [](auto& l) { auto c = GoodCapture(0); return l.SetCaptureParameter(&c); },
       6, nullptr},
      {"capture ok", true, [](auto& l) { auto c = GoodCapture(3); return l.SetCaptureParameter(&c); },
       0, nullptr, 12},
      {"start capture not connected", false, [](auto& l) { return l.StartCapture(); }, 2,
       "PKDLL : CommonCapture eMsg 13"},
      {"start capture", true, [](auto& l) { return l.StartCapture(); }, 0, "PKDLL : StartCapture", 13},
      {"stop capture", true, [](auto& l) { return l.StopCapture(); }, 0, "PKDLL : CommonCapture eMsg 14", 14},
      {"stat tab 4 first", false, [](auto& l) { return l.SetStatisticParameter(stat_name, 4); }, 6,
       "PKDLL : SetStat eTab 4 "},
      {"stat not connected", false, [](auto& l) { return l.SetStatisticParameter(stat_name, 2); }, 2, nullptr},
      {"stat empty", true, [](auto& l) { return l.SetStatisticParameter(empty_name, 2); }, 6, nullptr},
      {"stat ok", true, [](auto& l) { return l.SetStatisticParameter(stat_name, 3); }, 0, nullptr, 15},
      {"start stat tab 1 first", false, [](auto& l) { return l.StartStatistic(1); }, 6,
       "PKDLL : CommonStatistic eTab 1 eMsg 16"},
      {"start stat not connected", false, [](auto& l) { return l.StartStatistic(2); }, 2,
       "PKDLL : StartStatistic eTab 2"},
      {"start stat", true, [](auto& l) { return l.StartStatistic(2); }, 0, nullptr, 16},
      {"stop stat", true, [](auto& l) { return l.StopStatistic(3); }, 0, "PKDLL : StopStatistic eTab 3", 17},
      {"load not connected", false, [](auto& l) { return l.LoadContext("ctx"); }, 2,
       "PKDLL : Context Msg code 3"},
      {"load empty", true, [](auto& l) { return l.LoadContext(""); }, 6, "PKDLL : LoadContext"},
      {"load 259", true, [](auto& l) { return l.LoadContext(name259); }, 0, nullptr, 3},
      {"load 260", true, [](auto& l) { return l.LoadContext(name260); }, 6, nullptr},
      {"save", true, [](auto& l) { return l.SaveContext("ctx"); }, 0, "PKDLL : SaveContext", 4},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Reloading gives the library fresh process-wide state, so a case marked as not connected
    // really is, and no error is carried over from the case before.
    Unload();
    Load();
    ::truncate(TracePath().c_str(), 0);
    // Needed for the cases that don't connect, which would otherwise count the requests of earlier
    // cases. Connect moves the mark again for the others.
    base_ = Requests().size();
    if (c.connected) Connect();
    PK_BOOL result = c.call(lib);
    EXPECT_EQ(result, c.error == 0 ? 1 : 0);
    // Read before GetState is called, so the list covers the tested call alone.
    auto sent = Sent();
    if (c.error != 0) {
      EXPECT_EQ(lib.GetState(), c.error);
      EXPECT_TRUE(sent.empty()) << "a rejected call sends nothing";
    } else {
      // Must be an ASSERT because sent[0] is read next; a failure ends the whole test, including
      // the cases still to come.
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].code, c.code);
      // 4 is the state written in the simulator's default configuration, so GetState shows that
      // value rather than an error code.
      EXPECT_EQ(lib.GetState(), 4) << "success leaves no error pending";
    }
    // Checked for accepted and rejected calls alike. Traced compares the complete line from its
    // "PKDLL : " prefix on, so a partial match does not count.
    if (c.line != nullptr) {
      EXPECT_TRUE(Traced(c.line)) << c.line;
    }
  }
}

// The case table can only require a line, never its absence, so the silent rejection of a bad tab
// is tested here. The library is not connected, yet the error is 6 and not 2, because the tab is
// checked first.
TEST_F(ExportsTest, SetParameterWithBadSideWritesNoLine) {
  EXPECT_EQ(lib.SetParameter(1, 1, nullptr), 0);
  for (const auto& line : Trace()) EXPECT_EQ(line.find("SetParameter"), std::string::npos) << line;
  EXPECT_EQ(lib.GetState(), 6);
}

TEST_F(ExportsTest, MessagesCarryTheirFieldsAtTheirOffsets) {
  Connect();
  PK_SENDER s = GoodSender();
  PK_RECEIVER r = GoodReceiver();
  PK_CAPTURE cap = GoodCapture(2);
  char stat_name[260] = "/tmp/s.csv";
  // The calls use different CnxIDs, 5 to 8, and mixed tabs, so that swapped or misplaced fields
  // give a wrong number. Their order fixes the indexes below: m[0] is StartConnection and m[7] is
  // StopStatistic.
  ASSERT_EQ(lib.StartConnection(5, 3), 1);
  ASSERT_EQ(lib.SetConnectionState(6, 2, 1), 1);
  ASSERT_EQ(lib.SetParameter(7, 2, &s), 1);
  ASSERT_EQ(lib.SetParameter(8, 3, &r), 1);
  ASSERT_EQ(lib.SetCaptureParameter(&cap), 1);
  ASSERT_EQ(lib.SetStatisticParameter(stat_name, 2), 1);
  ASSERT_EQ(lib.SaveContext("ctx.pkc"), 1);
  ASSERT_EQ(lib.StopStatistic(3), 1);
  auto m = Sent();
  ASSERT_EQ(m.size(), 8u);
  // The call's own fields start at offset 8. StartConnection adds two 4-byte integers, giving 16,
  // and SetConnectionState adds three, giving 20. The statistics message is 8 + 4 for the tab +
  // 260 for the name = 272. The context message has no tab, so its name starts at 8 and the size
  // is 268.
  const size_t sizes[] = {16, 20, 1492, 1760, 3272, 272, 268, 12};
  for (size_t i = 0; i < m.size(); ++i) EXPECT_EQ(m[i].bytes.size(), sizes[i]) << i;
  EXPECT_EQ(m[0].I32(8), 3);  // eTab before CnxID
  EXPECT_EQ(m[0].I32(12), 5);
  EXPECT_EQ(m[1].I32(8), 2);
  EXPECT_EQ(m[1].I32(12), 6);
  EXPECT_EQ(m[1].I32(16), 1);
  EXPECT_EQ(m[2].I32(8), 7);  // CnxID, then the record
  EXPECT_EQ(std::memcmp(m[2].bytes.data() + 12, &s, sizeof(s)), 0);
  EXPECT_EQ(m[3].I32(8), 8);
  EXPECT_EQ(std::memcmp(m[3].bytes.data() + 12, &r, sizeof(r)), 0);
  // The capture message has no CnxID or tab, so its record starts at 8 and not at 12.
  EXPECT_EQ(std::memcmp(m[4].bytes.data() + 8, &cap, sizeof(cap)), 0);
  EXPECT_EQ(m[5].I32(8), 2);
  EXPECT_EQ(std::memcmp(m[5].bytes.data() + 12, stat_name, 260), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(m[6].bytes.data() + 8), "ctx.pkc");
  EXPECT_EQ(m[7].I32(8), 3);
}

TEST_F(ExportsTest, GetParameterReturnsWhatWasSetAndLeavesRecordOnFailure) {
  Connect();
  PK_SENDER s = GoodSender();
  // Differs from GoodSender's 5000, so a reply holding only the usual test values would fail the
  // comparison.
  s.nPort = 4242;
  std::snprintf(s.Generator.EchoFilename, 260, "echo.bin");
  ASSERT_EQ(lib.SetParameter(3, 2, &s), 1);
  PK_SENDER back{};
  ASSERT_EQ(lib.GetParameter(3, 2, &back), 1);
  EXPECT_EQ(std::memcmp(&back, &s, sizeof(s)), 0);

  PK_RECEIVER r = GoodReceiver();
  ASSERT_EQ(lib.SetParameter(4, 3, &r), 1);
  PK_RECEIVER rback;
  // The fill pattern makes any stray write visible: a byte that is still 0x5A after the call was
  // not overwritten with something else.
  std::memset(&rback, 0x5A, sizeof(rback));
  ASSERT_EQ(lib.GetParameter(4, 3, &rback), 1);
  EXPECT_EQ(std::memcmp(&rback, &r, 1480), 0) << "the first 1480 bytes come back";
  // Offset 1480 is the first byte after the returned part. The receiver record is longer than
  // that, since its message above is 1760 bytes with the record starting at 12.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&rback)[1480], 0x5A) << "nothing beyond them is written";

  // The library is unloaded before its simulator stops, the same order as in TearDown. The reload
  // and Connect that follow start a new session with the new simulator.
  Unload();
  StopSim();
  // Same state as the default, but message 5, the sender read, is now answered with status 12.
  // GetState must then report this 12, which shows that an error from the simulator reaches the
  // caller.
  StartSim("[pipe]\nstate = 4\nstatus.5 = 12\n");
  Load();
  Connect();
  PK_SENDER untouched;
  std::memset(&untouched, 0x33, sizeof(untouched));
  // Taken before the call, as the reference for showing that a failed read leaves the caller's
  // record byte for byte as it was.
  PK_SENDER copy = untouched;
  EXPECT_EQ(lib.GetParameter(3, 2, &untouched), 0);
  EXPECT_EQ(lib.GetState(), 12);
  EXPECT_EQ(std::memcmp(&untouched, &copy, sizeof(copy)), 0);
}

// One change to the generator block of a good sender record. A line may be given for accepted
// cases too: a valid external library is accepted and still traced.
struct RecordCase {
  const char* what;
  std::function<void(PK_GENERATOR&)> change;
  bool accepted;
  const char* line;  // the block check's own line, or nullptr
};

TEST_F(ExportsTest, GeneratorBlockCheck) {
  // Every case starts from GoodSender: source 0, data mode 0, law 2, fixed size 512 and fixed
  // delay 10. Neighbouring values show the limits: throughput 7 fails and 8 passes, PackFix 65535
  // passes and 65536 fails, and for a character range of 0 to 10 a step of 10 passes and 11 fails.
  // With bThroughput set, bSizeChoice decides which group is skipped: at 0 a size kind of 9 is
  // accepted, at 1 a delay kind of 9 is. Name lengths are checked even when source and data mode
  // are 0.
  const RecordCase cases[] = {
      {"external, no library", [](auto& g) { g.nSource = 1; }, false, "PKDLL : missing DLL name"},
      {"external library", [](auto& g) { g.nSource = 1; std::strcpy(g.szExternalLibrary, "gen.so"); }, true,
       "PKDLL : EXTERNAL GENERATOR"},
      {"external file missing", [](auto& g) { g.nSource = 1; g.bExternalFromFile = 1; }, false,
       "PKDLL : missing File name"},
      {"external loop", [](auto& g) { g.nSource = 1; g.bExternalFromFile = 1; std::strcpy(g.ExternalFileName, "f"); g.nExternalLoop = -1; },
       false, "PKDLL : Invalid loop value -1"},
      {"external delay", [](auto& g) { g.nSource = 1; g.bExternalFromFile = 1; std::strcpy(g.ExternalFileName, "f"); g.nExternalDelay = -2; },
       false, "PKDLL : Invalid Delay -2"},
      {"source 2", [](auto& g) { g.nSource = 2; }, false, "PKDLL : Invalid Source 2"},
      {"throughput 7", [](auto& g) { g.bThroughput = 1; g.nThroughput = 7; }, false, "PKDLL : Invalid Throughput 7"},
      {"law -1", [](auto& g) { g.nLawIndex = -1; }, false, "PKDLL : Invalid law index -1"},
      {"packets -1", [](auto& g) { g.nDataMode = 1; g.nCharCode = 65; g.nPackets = -1; }, false,
       "PKDLL : Invalid number of packet -1"},
      {"char kind -1", [](auto& g) { g.nDataMode = 1; g.nCharKind = 0xFFFFFFFFu; }, false,
       "PKDLL : Invalid Characteristics -1"},
      {"char code 0", [](auto& g) { g.nDataMode = 1; }, false, "PKDLL : Invalid Gen char (ASCII = 0)"},
      {"char random", [](auto& g) { g.nDataMode = 1; g.nCharKind = 1; g.nCharRandLow = 5; g.nCharRandHigh = 5; },
       false, "PKDLL : Invalid Gen random 5 -> 5"},
      {"char alternate", [](auto& g) { g.nDataMode = 1; g.nCharKind = 2; g.nCharAlt1 = 3; g.nCharAlt2 = 3; },
       false, "PKDLL : Invalid Gen Alternate 3 -> 3"},
      {"char inc step", [](auto& g) { g.nDataMode = 1; g.nCharKind = 3; g.nCharIncEnd = 10; g.nCharIncStep = 11; },
       false, "PKDLL : Invalid Gen Inc/Dec 0 -> 10 step 11"},
      {"char inc ok", [](auto& g) { g.nDataMode = 1; g.nCharKind = 3; g.nCharIncEnd = 10; g.nCharIncStep = 10; },
       true, nullptr},
      {"data file missing", [](auto& g) { g.nDataMode = 2; }, false, "PKDLL : Invalid Gen missogn file name"},
      {"data mode 3", [](auto& g) { g.nDataMode = 3; }, false, "PKDLL : Invalid Mode 3"},
      {"source name 259", [](auto& g) { std::memset(g.sourceFileName, 'x', 259); }, true, nullptr},
      {"source name 260", [](auto& g) { std::memset(g.sourceFileName, 'x', 260); }, false,
       "PKDLL : Invalid sourceFileName size 260 / 260"},
      {"generated name 260", [](auto& g) { std::memset(g.GeneratedDataFilename, 'x', 260); }, false,
       "PKDLL : Invalid GeneratedDataFilename size 260 / 260"},
      {"echo name 260", [](auto& g) { std::memset(g.EchoFilename, 'x', 260); }, false,
       "PKDLL : Invalid EchoFilename size 260 / 260"},
      {"library name 260", [](auto& g) { std::memset(g.szExternalLibrary, 'x', 260); }, false,
       "PKDLL : Invalid ExternalFileName size 260 / 260"},
      {"delay kind 5", [](auto& g) { g.nDelayKind = 5; }, false, "PKDLL : Invalid Delay Characteristics 5"},
      {"delay fixed -1", [](auto& g) { g.nDelayFix = -1; }, false, "PKDLL : Invalid Delay -1"},
      {"delay random", [](auto& g) { g.nDelayKind = 1; g.nDelayRandLow = 4; g.nDelayRandHigh = 2; }, false,
       "PKDLL : Invalid random delay 4"},
      {"delay alternate", [](auto& g) { g.nDelayKind = 2; g.nDelayAlt1 = -1; g.nDelayAlt2 = 2; }, false,
       "PKDLL : Invalid alternate values -1/2"},
      {"delay inc step 0", [](auto& g) { g.nDelayKind = 3; g.nDelayIncEnd = 5; }, false,
       "PKDLL : Invalid IncDec values 0/5 0"},
      {"delay index", [](auto& g) { g.nDelayKind = 4; g.nDelayIndex = -1; }, false, "PKDLL : Invalid Index -1"},
      {"throughput, delays given: sizes unchecked", [](auto& g) { g.bThroughput = 1; g.nThroughput = 8; g.nSizeKind = 9; },
       true, nullptr},
      {"throughput, sizes given: delays unchecked", [](auto& g) { g.bThroughput = 1; g.nThroughput = 8; g.bSizeChoice = 1; g.nDelayKind = 9; },
       true, nullptr},
      {"size kind 4", [](auto& g) { g.nSizeKind = 4; }, false, nullptr},
      {"packfix 65536", [](auto& g) { g.PackFix = 65536; }, false, "PKDLL : Invalid PackFix value 65536"},
      {"packfix 65535", [](auto& g) { g.PackFix = 65535; }, true, nullptr},
      {"size random", [](auto& g) { g.nSizeKind = 1; g.nSizeRandLow = 0; g.nSizeRandHigh = 9; }, false,
       "PKDLL : Invalid random values 0/9"},
      {"size alternate", [](auto& g) { g.nSizeKind = 2; g.nSizeAlt1 = 7; g.nSizeAlt2 = 7; }, false,
       "PKDLL : Invalid alternate values 7/7"},
      {"size inc", [](auto& g) { g.nSizeKind = 3; g.nSizeIncStart = 9; g.nSizeIncEnd = 5; g.nSizeIncStep = 1; }, false,
       "PKDLL : Invalid IncDec values 9/5 1"},
  };
  // One connection serves the whole table, unlike the first test. Accepted cases that follow
  // rejected ones therefore also show that the earlier error 6 no longer appears in GetState.
  Connect();
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.what);
    ::truncate(TracePath().c_str(), 0);
    // Built anew for each case, so a change never carries over into the next one.
    PK_SENDER s = GoodSender();
    c.change(s.Generator);
    EXPECT_EQ(lib.SetParameter(1, 2, &s), c.accepted ? 1 : 0);
    EXPECT_EQ(lib.GetState(), c.accepted ? 4 : 6);
    auto lines = Trace();
    if (c.line != nullptr) {
      auto it = std::find(lines.begin(), lines.end(), c.line);
      // Stops the test before it + 1 is formed below, which would be invalid on the end iterator.
      ASSERT_NE(it, lines.end()) << c.line;
      if (!c.accepted) {
        // A rejection writes two adjacent lines: the block check's reason, then the line of
        // SetParameter. The second must exist before it is read.
        ASSERT_NE(it + 1, lines.end());
        EXPECT_EQ(*(it + 1), "PKDLL : SetParameter[SND] Invalid generator parameter");
      }
    }
  }
  // The receiver side runs the same block check.
  PK_RECEIVER r = GoodReceiver();
  // GoodReceiver copies GoodSender's generator block, so this is the only fault. One case is
  // enough to show that the check is reached; the [RCV] tag keeps lines of the sender cases above
  // from matching.
  r.Generator.nSource = 2;
  EXPECT_EQ(lib.SetParameter(1, 3, &r), 0);
  EXPECT_TRUE(Traced("PKDLL : SetParameter[RCV] Invalid generator parameter"));
}

TEST_F(ExportsTest, RecordFieldChecks) {
  // Both records are passed to change, but only the one selected by tab is sent: 2 for the sender,
  // 3 for the receiver.
  struct Case {
    const char* what;
    int32_t tab;
    std::function<void(PK_SENDER&, PK_RECEIVER&)> change;
    bool accepted;
    const char* line;
  };
  const Case cases[] = {
      {"address 0", 2, [](auto& s, auto&) { s.IPAddr = 0; }, false, "PKDLL : SetParameter[SND] Invalid IPAddr x0"},
      {"address all ones", 2, [](auto& s, auto&) { s.IPAddr = 0xFFFFFFFFu; }, false,
       "PKDLL : SetParameter[SND] Invalid IPAddr xffffffff"},
      {"address 224.0.0.1", 2, [](auto& s, auto&) { s.IPAddr = 0x010000E0; }, false,
       "PKDLL : SetParameter[SND] Invalid IPAddr x10000e0"},
      {"address 223.0.0.1", 2, [](auto& s, auto&) { s.IPAddr = 0x010000DF; }, true, nullptr},
      {"port 0", 2, [](auto& s, auto&) { s.nPort = 0; }, false, "PKDLL : SetParameter[SND] Invalid Port 0"},
      {"protocol 2", 2, [](auto& s, auto&) { s.nProtocol = 2; }, false, "PKDLL : SetParameter[SND] Invalid Protocol 2"},
      {"rcv index 2", 3, [](auto&, auto& r) { r.nIPaddIndex = 2; }, false, nullptr},
      {"rcv address 0 not all ones", 3, [](auto&, auto& r) { r.IPAddr[0] = 0x0100007F; }, false, nullptr},
      {"rcv address 1 multicast", 3, [](auto&, auto& r) { r.IPAddr[1] = 0x000000F0; }, false, nullptr},
      {"rcv port 0", 3, [](auto&, auto& r) { r.nPort = 0; }, false, nullptr},
      {"rcv protocol -1", 3, [](auto&, auto& r) { r.nProtocol = -1; }, false, nullptr},
      {"rcv mode 6", 3, [](auto&, auto& r) { r.nMode = 6; }, false, nullptr},
      {"rcv mode -1", 3, [](auto&, auto& r) { r.nMode = 0xFFFFFFFFu; }, false, nullptr},
      {"rcv mode 1 no file", 3, [](auto&, auto& r) { r.nMode = 1; }, false, nullptr},
      {"rcv mode 3 file 260", 3, [](auto&, auto& r) { r.nMode = 3; std::memset(r.szFileName, 'f', 260); }, false, nullptr},
      {"rcv mode 3 file 259", 3, [](auto&, auto& r) { r.nMode = 3; std::memset(r.szFileName, 'f', 259); }, true, nullptr},
      {"rcv mode 2 no file", 3, [](auto&, auto& r) { r.nMode = 2; }, true, nullptr},
  };
  Connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PK_SENDER s = GoodSender();
    PK_RECEIVER r = GoodReceiver();
    c.change(s, r);
    // The casts give both branches the same type, since pointers to two unrelated structs can't be
    // mixed in a conditional expression.
    const void* rec = c.tab == 2 ? static_cast<const void*>(&s) : static_cast<const void*>(&r);
    // Counted for each case, so the check below can tell that an accepted record adds exactly one
    // request and a rejected one adds none.
    size_t before = Requests().size();
    EXPECT_EQ(lib.SetParameter(1, c.tab, rec), c.accepted ? 1 : 0);
    EXPECT_EQ(Requests().size(), before + (c.accepted ? 1 : 0));
    EXPECT_EQ(lib.GetState(), c.accepted ? 4 : 6);
    if (c.line != nullptr) {
      // The trace is not cleared between these cases. That works because each expected line
      // differs from the others, such as x0, xffffffff and x10000e0, so an earlier case can't
      // satisfy a later one.
      EXPECT_TRUE(Traced(c.line)) << c.line;
    }
  }
}

TEST_F(ExportsTest, CaptureListLimits) {
  Connect();
  PK_CAPTURE c49 = GoodCapture(49);
  EXPECT_EQ(lib.SetCaptureParameter(&c49), 1) << "49 entries and an empty 50th";
  PK_CAPTURE c50 = GoodCapture(50);
  EXPECT_EQ(lib.SetCaptureParameter(&c50), 0) << "no empty entry ends the list";
  EXPECT_EQ(lib.GetState(), 6);
  PK_CAPTURE longer = GoodCapture(3);
  // Fills all 60 bytes of the entry and leaves no zero in it, so it must be rejected. The 59
  // characters and a zero set further down are the longest entry that fits.
  std::memset(longer.aCaptureList[1], 'e', 60);
  EXPECT_EQ(lib.SetCaptureParameter(&longer), 0);
  EXPECT_EQ(lib.GetState(), 6);
  std::memset(longer.aCaptureList[1], 'e', 59);
  longer.aCaptureList[1][59] = '\0';
  EXPECT_EQ(lib.SetCaptureParameter(&longer), 1);
  // Of the four calls so far, only the first and the last were accepted, so only those two reached
  // the simulator.
  EXPECT_EQ(Sent().size(), 2u);

  // The clear flag empties the caller's own list and sends the emptied list.
  PK_CAPTURE clear = GoodCapture(50);
  // The same full list of 50 was rejected above without the flag. With it the call succeeds,
  // although an empty list without the flag is rejected in the first test.
  clear.bClear = 1;
  EXPECT_EQ(lib.SetCaptureParameter(&clear), 1);
  for (const auto& entry : clear.aCaptureList) EXPECT_EQ(entry[0], '\0');
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  // Compared with the record as the call left it, so the message must hold the emptied list and
  // not the entries the caller passed in.
  EXPECT_EQ(std::memcmp(sent[2].bytes.data() + 8, &clear, sizeof(clear)), 0);
  bool line = false;
  // The line contains a hexadecimal value that the test doesn't predict, so only its start and the
  // size are matched. 3000 is the whole list: 50 entries of 60 bytes.
  for (const auto& l : Trace()) line |= l.rfind("PKDLL : SetCapture Empting x", 0) == 0 && l.find(" 3000") != std::string::npos;
  EXPECT_TRUE(line);
}


TEST_F(ExportsTest, StatisticsNameGoesOutUpToItsZero) {
  Connect();
  // A short name at the very end of the caller's memory: the page after it is not readable.
  const long page = ::sysconf(_SC_PAGESIZE);
  // Two pages are mapped so that the second can be made unreadable. Any read beyond the first page
  // then faults at once instead of quietly returning stray bytes.
  void* map = ::mmap(nullptr, static_cast<size_t>(page) * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  char* base = static_cast<char*>(map);
  ASSERT_EQ(::mprotect(base + page, static_cast<size_t>(page), PROT_NONE), 0);
  const char name[] = "s.csv";
  // Puts the terminating zero on the last readable byte. With 4096-byte pages and the 6 bytes of
  // "s.csv", the name starts at offset 4090, so copying a fixed 260 bytes from there would crash
  // the test.
  char* at_end = base + page - sizeof(name);
  std::memcpy(at_end, name, sizeof(name));
  EXPECT_EQ(lib.SetStatisticParameter(at_end, 2), 1);
  ::munmap(map, static_cast<size_t>(page) * 2);

  // Whatever follows the zero in the caller's buffer, the field holds the name and zeros.
  char dirty[260];
  // Fills the buffer with nonzero bytes, so anything copied from behind the name's zero would show
  // up in the message.
  std::memset(dirty, 0xAA, sizeof(dirty));
  std::memcpy(dirty, name, sizeof(name));
  EXPECT_EQ(lib.SetStatisticParameter(dirty, 3), 1);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  // Expected content for both messages: the name, its zero, and zeros up to 260 bytes. The tab at
  // offset 8 is left out of the comparison because it is 2 in one message and 3 in the other.
  uint8_t field[260] = {};
  std::memcpy(field, name, sizeof(name));
  for (const Request& r : sent) {
    ASSERT_EQ(r.bytes.size(), 272u);
    EXPECT_EQ(std::memcmp(r.bytes.data() + 12, field, sizeof(field)), 0);
  }
}

}  // namespace
}  // namespace pktest
