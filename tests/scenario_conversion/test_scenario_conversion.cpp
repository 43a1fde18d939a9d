// Conversion of older records. The main table gives, for every old command code and every
// chain, the current code and where each surviving parameter byte must land; the input
// block is filled with a pattern of non-zero bytes, so any byte copied too much, too little
// or to the wrong place shows up in the byte-for-byte comparison.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "scenario/conversion.h"

namespace orc::scenario {
namespace {

// Both offsets count from the start of the record, not of the parameter block. The command code
// fills bytes 0 to 3, so parameters start at 4, and {4, 4, 772} means that the first 772 parameter
// bytes stay where they are.
struct Move {
  int src;
  int dst;
  int len;
};

// A little-endian value written at a record offset (width 1, 2 or 4).
struct Poke {
  int offset;
  int width;
  int32_t value;
};

// The values are stored straight into bGenerator, so they must stay 0 and 1.
enum Part : uint8_t { A = 0, G = 1 };

constexpr uint32_t kV1 = 0x10000001, kV2 = 0x10000002, kV3 = 0x10000003;
constexpr uint32_t kV33 = 0x10000033, kV34 = 0x10000034, kV35 = 0x10000035;
constexpr uint32_t kV40 = 0x10000040, kV50 = 0x10000050;

const char kComment[] = "kept through every step";

// Yields 1 to 251, never 0, so a byte that should have been cleared can't pass for a cleared one.
// Offset 0 gives 12, offset 1 gives 49 and offset 7 wraps round to 20. As 37 and 251 share no
// factor, a value comes back only after 251 bytes, and a copy shifted by a few bytes doesn't
// match.
uint8_t PatternByte(int offset) { return static_cast<uint8_t>((offset * 37 + 11) % 251 + 1); }

// Copies the low bytes of the value, which come first in memory on a little-endian machine: {386,
// 2, 1} writes 1 and then 0. The width must not exceed 4, the size of the value it reads from.
void Apply(CommandLine& line, const Poke& p) {
  std::memcpy(reinterpret_cast<uint8_t*>(&line) + p.offset, &p.value, static_cast<size_t>(p.width));
}

// The pattern goes down first and the known fields are laid over it. The comment field is cleared
// before its text is copied in, so its tail is zero, while the parameter block stays full of
// pattern.
CommandLine PatternRecord(int32_t code, Part part) {
  CommandLine line;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&line);
  for (int i = 0; i < 1040; ++i) bytes[i] = PatternByte(i);
  line.nCommand = code;
  line.bGenerator = part;
  line.nIndent = 3;
  std::memset(line.szComment, 0, sizeof(line.szComment));
  std::memcpy(line.szComment, kComment, sizeof(kComment));
  return line;
}

// Stops after eight differing bytes, so a shifted block doesn't flood the failure text. The first
// argument is reported as got, the second as want.
std::string Hex(const CommandLine& a, const CommandLine& b) {
  const uint8_t* pa = reinterpret_cast<const uint8_t*>(&a);
  const uint8_t* pb = reinterpret_cast<const uint8_t*>(&b);
  std::string out;
  int shown = 0;
  for (int i = 0; i < 1040 && shown < 8; ++i) {
    if (pa[i] != pb[i]) {
      out += " @" + std::to_string(i) + ": got " + std::to_string(pa[i]) + " want " + std::to_string(pb[i]);
      ++shown;
    }
  }
  return out;
}

// Compares raw memory rather than fields, so unused bytes behind the parameters count as well and
// leftovers from the old record fail a case.
bool SameBytes(const CommandLine& a, const CommandLine& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// Parameter shapes, as the old block is read and the current block written.
using Moves = std::vector<Move>;
const Moves kNone{};
const Moves kDownload{{4, 4, 772}};
// Two bytes shorter than kDownload: it stops after offset 773, so the 16-bit field at 774 must
// come out zero.
const Moves kDownloadNoDelete{{4, 4, 770}};
const Moves kContext{{4, 4, 260}};
const Moves kInt32{{4, 4, 4}};
const Moves kInt16{{4, 4, 2}};
const Moves kTime{{4, 4, 40}};
const Moves kSniffer{{4, 4, 258}};
const Moves kSpecific{{4, 4, 8}};
const Moves kStart{{4, 4, 356}};
const Moves kConnections{{4, 4, 64}};
const Moves kSeven{{4, 4, 28}};
// 255 bytes reach offset 258, so the byte at 259 must come out zero even when the old text ran
// right up to it.
const Moves kText{{4, 4, 255}};
// The gaps count: 68 + 255 ends at 322 and 328 + 3 ends at 330, so the bytes at 323 and 331 are
// expected to be zero.
const Moves kSetCnxOld{{4, 4, 64}, {68, 68, 255}, {324, 324, 4}, {328, 328, 3}};
// The same moves, followed by 332 to 603. For records in the older block, whatever lies from 332
// on must not be carried over, which is why they need the shorter set.
const Moves kSetCnxFull{{4, 4, 64},     {68, 68, 255},  {324, 324, 4},  {328, 328, 3},
                        {332, 332, 16}, {348, 348, 1},  {349, 349, 255}};
// Intermediate statistics before the re-layout: 13 flags stay, connections and file move.
const Moves kStatsOld{{4, 4, 52}, {56, 64, 64}, {120, 128, 255}};
// The Generating side keeps 15 flags and all four bytes at 384. The Answering side below keeps 13
// flags and just the two bytes at 386, so 56 to 63 and 384 to 385 turn to zero there.
const Moves kStatsGen{{4, 4, 60}, {64, 64, 64}, {128, 128, 255}, {384, 384, 4}};
const Moves kStatsAns{{4, 4, 52}, {64, 64, 64}, {128, 128, 255}, {386, 386, 2}};
// First numbering: 7 flags re-placed by part, connections 32 -> 64, file name 96 -> 128.
const Moves kStatsFirstGen{{4, 4, 4},   {8, 12, 4},  {12, 28, 4},  {16, 32, 4},    {20, 36, 4},
                           {24, 52, 4}, {28, 44, 4}, {32, 64, 64}, {96, 128, 255}};
// The flag at 4 lands at 20 here, where the Generating side leaves it at 4. The flag at 16 has no
// move: it shares target 52 with the flag at 24, which is written later and wins even when it is
// clear.
const Moves kStatsFirstAns{{4, 20, 4},  {8, 12, 4},  {12, 28, 4},   {20, 36, 4},
                           {24, 52, 4}, {28, 44, 4}, {32, 64, 64},  {96, 128, 255}};

using Versions = std::vector<uint32_t>;
// Versions in a group number their commands alike but needn't take the same steps: 0x10000003 goes
// through the statistics re-layout, the three in kFixed through the fix-ups instead. Rows where
// the result depends on that list their own versions.
const Versions kFirst{kV1, kV2};
const Versions kIntermediate{kV3, kV33, kV34, kV35};
const Versions kFixed{kV33, kV34, kV35};

constexpr Poke kActivityOn{386, 2, 1};

// One row runs once per listed version. The expected record starts as zeros plus the kept header
// fields and comment, or as a copy of the input when whole is set; then come the new code, the
// moves and last the out_pokes. Since in_pokes change the input before all this, moves and whole
// copies see them.
struct Case {
  const char* name;
  Versions versions;
  int32_t old_code;
  Part part;
  int32_t new_code;
  Moves moves;
  std::vector<Poke> out_pokes = {};  // written over the expected record after the moves
  bool whole = false;                // the record is kept as read (then out_pokes)
  std::vector<Poke> in_pokes = {};   // written over the input pattern
};

// A static local builds the table once, on first use. Within the two renumbering blocks the rows
// follow the old codes, and each block ends with codes outside its numbering, which must become a
// comment, code 0. For 0x10000040 the time device rows turn on the value at offset 4: 1 or 2 gives
// 1 at offset 20, 0 gives 0, and the byte at 24 is cleared either way.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // First numbering (A1, A2, B).
      {"comment", kFirst, 0, G, 0, kNone},
      {"download", kFirst, 1, G, 1, kDownload},
      {"end repeat", kFirst, 2, G, 2, kNone},
      {"load context", kFirst, 3, G, 3, kContext},
      {"register statistics", kFirst, 4, G, 4, kStatsFirstGen},
      {"statistics placed by bGenerator, not by code", kFirst, 4, A, 4, kStatsFirstAns},
      {"repeat", kFirst, 5, G, 5, kInt32},
      {"file mode", kFirst, 6, G, 8, kInt16},
      {"time device", kFirst, 7, G, 9, kTime},
      {"sniffer", kFirst, 8, G, 10, kSniffer},
      {"specific", kFirst, 9, G, 11, kSpecific},
      {"kairo", kFirst, 10, G, 12, kInt32},
      {"set and start", kFirst, 11, G, 13, kStart},
      {"enable export", kFirst, 12, G, 16, kNone},
      {"start sniffer", kFirst, 13, G, 17, kNone},
      {"stop all", kFirst, 14, G, 18, kNone},
      {"stop connections", kFirst, 15, G, 19, kConnections},
      {"disable export", kFirst, 16, G, 20, kNone},
      {"stop scenario", kFirst, 17, G, 21, kNone},
      {"stop sniffer", kFirst, 18, G, 22, kNone},
      {"wait", kFirst, 19, G, 23, kSeven},
      {"A comment", kFirst, 20, A, 25, kNone},
      {"A download", kFirst, 21, A, 26, kDownload},
      {"A end repeat", kFirst, 22, A, 27, kNone},
      {"A load context", kFirst, 23, A, 28, kContext},
      {"A register statistics (3 and 5 to 12, 5 wins)", kFirst, 24, A, 29, kStatsFirstAns},
      {"A repeat", kFirst, 25, A, 30, kInt32},
      {"A set connections", kFirst, 26, A, 33, kSetCnxOld},
      {"A file mode", kFirst, 27, A, 34, kInt16},
      {"A time device", kFirst, 28, A, 35, kTime},
      {"A sniffer", kFirst, 29, A, 36, kSniffer},
      {"A specific", kFirst, 30, A, 37, kSpecific},
      {"A kairo", kFirst, 31, A, 38, kInt32},
      {"A start receiver", kFirst, 32, A, 39, kNone},
      {"A enable export", kFirst, 33, A, 40, kNone},
      {"A start sniffer", kFirst, 34, A, 41, kNone},
      {"A stop receiver", kFirst, 35, A, 42, kNone},
      {"A disable export", kFirst, 36, A, 43, kNone},
      {"A stop scenario", kFirst, 37, A, 44, kNone},
      {"A stop sniffer", kFirst, 38, A, 45, kNone},
      {"A wait 39 -> 44 -> 46", kFirst, 39, A, 46, kSeven},
      {"40 had no parameters", kFirst, 40, A, 47, kNone},
      {"past the numbering", kFirst, 41, A, 0, kNone},
      {"end-of-list code", kFirst, -1, G, 0, kNone},
      {"largest code", kFirst, INT32_MAX, A, 0, kNone},
      {"smallest code", kFirst, INT32_MIN, G, 0, kNone},

      // Intermediate numbering (A2, B for 0x10000003; C, B for 0x1000003x).
      {"comment", kIntermediate, 0, G, 0, kNone},
      {"download", {kV3, kV34, kV35}, 1, G, 1, kDownload},
      {"download loses its delete flag", {kV33}, 1, G, 1, kDownloadNoDelete},
      {"end repeat", kIntermediate, 2, G, 2, kNone},
      {"load context", kIntermediate, 3, G, 3, kContext},
      {"register statistics re-laid out", {kV3}, 4, G, 4, kStatsOld},
      {"register statistics", {kV35}, 4, G, 4, kStatsGen},
      {"register statistics gains activity", {kV34}, 4, G, 4, kStatsGen, {kActivityOn}},
      {"register statistics gains activity and connections 1, 2", {kV33}, 4, G, 4, kStatsGen,
       {kActivityOn, {64, 4, 1}, {68, 4, 1}}},
      {"repeat", kIntermediate, 5, G, 5, kInt32},
      {"select columns", kIntermediate, 6, G, 6, kSeven},
      {"select interface becomes a comment", kIntermediate, 7, G, 0, kNone},
      {"file mode", kIntermediate, 8, G, 8, kInt16},
      {"time device", kIntermediate, 9, G, 9, kTime},
      {"sniffer", kIntermediate, 10, G, 10, kSniffer},
      {"specific", kIntermediate, 11, G, 11, kSpecific},
      {"kairo", kIntermediate, 12, G, 12, kInt32},
      {"set and start", kIntermediate, 13, G, 13, kStart},
      {"enable export", kIntermediate, 14, G, 16, kNone},
      {"start sniffer", kIntermediate, 15, G, 17, kNone},
      {"stop all", kIntermediate, 16, G, 18, kNone},
      {"stop connections", kIntermediate, 17, G, 19, kConnections},
      {"disable export", kIntermediate, 18, G, 20, kNone},
      {"stop scenario", kIntermediate, 19, G, 21, kNone},
      {"stop sniffer", kIntermediate, 20, G, 22, kNone},
      {"wait", kIntermediate, 21, G, 23, kSeven},
      {"launch", kIntermediate, 22, G, 24, kText},
      {"A comment", kIntermediate, 23, A, 25, kNone},
      {"A download", {kV3, kV34, kV35}, 24, A, 26, kDownload},
      {"A download loses its delete flag", {kV33}, 24, A, 26, kDownloadNoDelete},
      {"A end repeat", kIntermediate, 25, A, 27, kNone},
      {"A load context", kIntermediate, 26, A, 28, kContext},
      {"A register statistics re-laid out", {kV3}, 27, A, 29, kStatsOld},
      {"A register statistics", {kV35}, 27, A, 29, kStatsAns},
      {"A register statistics gains activity", {kV34}, 27, A, 29, kStatsAns, {kActivityOn}},
      {"A register statistics gains activity, loses connection 1", {kV33}, 27, A, 29, kStatsAns,
       {kActivityOn, {64, 4, 0}}},
      {"A repeat", kIntermediate, 28, A, 30, kInt32},
      {"A select columns", kIntermediate, 29, A, 31, kSeven},
      {"A select interface becomes a comment", kIntermediate, 30, A, 0, kNone},
      {"A set connections, older block", {kV3}, 31, A, 33, kSetCnxOld},
      {"A set connections", kFixed, 31, A, 33, kSetCnxFull},
      {"A file mode", kIntermediate, 32, A, 34, kInt16},
      {"A time device", kIntermediate, 33, A, 35, kTime},
      {"A sniffer", kIntermediate, 34, A, 36, kSniffer},
      {"A specific", kIntermediate, 35, A, 37, kSpecific},
      {"A kairo", kIntermediate, 36, A, 38, kInt32},
      {"A start receiver", kIntermediate, 37, A, 39, kNone},
      {"A enable export", kIntermediate, 38, A, 40, kNone},
      {"A start sniffer", kIntermediate, 39, A, 41, kNone},
      {"A stop receiver", kIntermediate, 40, A, 42, kNone},
      {"A disable export", kIntermediate, 41, A, 43, kNone},
      {"A stop scenario", kIntermediate, 42, A, 44, kNone},
      {"A stop sniffer", kIntermediate, 43, A, 45, kNone},
      {"A wait", kIntermediate, 44, A, 46, kSeven},
      {"A launch", kIntermediate, 45, A, 47, kText},
      {"past the numbering", kIntermediate, 46, A, 0, kNone},
      {"end-of-list code", kIntermediate, -1, A, 0, kNone},
      {"largest code", kIntermediate, INT32_MAX, G, 0, kNone},

      // Time device type (D); every other record as read.
      {"time device on COM2 is a Tyka1", {kV40}, 9, G, 9, kNone, {{20, 4, 1}, {24, 1, 0}}, true,
       {{4, 4, 2}}},
      {"time device without port is none", {kV40}, 9, G, 9, kNone, {{20, 4, 0}, {24, 1, 0}}, true,
       {{4, 4, 0}}},
      {"A time device on COM1 is a Tyka1", {kV40}, 35, A, 35, kNone, {{20, 4, 1}, {24, 1, 0}}, true,
       {{4, 4, 1}}},
      {"other lines as read", {kV40}, 13, G, 13, kNone, {}, true},
      {"A set connections as read", {kV40}, 33, A, 33, kNone, {}, true},

      // Current version: nothing changes.
      {"current", {kV50}, 23, G, 23, kNone, {}, true},
      {"A current", {kV50}, 33, A, 33, kNone, {}, true},
  };
  return cases;
}

// Builds the expected record from the row, without using the converter, and compares it with the
// converted one. The trace includes the version because a row can run for several versions and row
// names repeat between blocks.
TEST(ScenarioConversion, EveryOldCodeLandsWhereItShould) {
  for (const Case& c : Cases()) {
    for (uint32_t version : c.versions) {
      char hex[16];
      std::snprintf(hex, sizeof(hex), "%08x", version);
      SCOPED_TRACE(std::string(c.name) + ", version 0x" + hex);
      CommandLine in = PatternRecord(c.old_code, c.part);
      for (const Poke& p : c.in_pokes) Apply(in, p);

      CommandLine want;
      if (c.whole) {
        want = in;
      } else {
        // Starting from zero makes clearing part of the contract: whatever no move or poke names
        // must be wiped by the conversion.
        std::memset(static_cast<void*>(&want), 0, sizeof(want));
        want.bGenerator = in.bGenerator;
        want.nIndent = in.nIndent;
        std::memcpy(want.szComment, in.szComment, sizeof(want.szComment));
      }
      want.nCommand = c.new_code;
      for (const Move& m : c.moves) {
        std::memcpy(reinterpret_cast<uint8_t*>(&want) + m.dst, reinterpret_cast<const uint8_t*>(&in) + m.src,
                    static_cast<size_t>(m.len));
      }
      // Last, since a poke may overwrite moved bytes. For 0x10000033 on the Generating side, 64 to
      // 127 are moved first, then the values at 64 and 68 are set to 1.
      for (const Poke& p : c.out_pokes) Apply(want, p);

      const CommandLine got = ConvertRecord(in, ChainOf(version), version, in.bGenerator != 0);
      EXPECT_TRUE(SameBytes(got, want)) << Hex(got, want);
    }
  }
}

// Converts a first-numbering statistics record that is zero but for the given flags, two
// connections and a file name. This way a clear flag can be tried, which the byte pattern, never
// zero, doesn't allow.
RegisterStatsParams FirstNumberingStats(Part part, std::initializer_list<int> old_flags) {
  CommandLine in;
  std::memset(static_cast<void*>(&in), 0, sizeof(in));
  in.nCommand = part == G ? 4 : 24;
  in.bGenerator = part;
  for (int i : old_flags) Apply(in, {4 + 4 * i, 4, 1});  // old flags at 4..31
  Apply(in, {32, 4, 1});                                  // connection 1 (old 32..95)
  // This entry sits at 92 and must reach 124. Setting the first and the last entry catches a move
  // that starts late or stops early.
  Apply(in, {32 + 4 * 15, 4, 1});                         // connection 16
  std::memcpy(reinterpret_cast<uint8_t*>(&in) + 96, "stats.csv", 10);
  const CommandLine out = ConvertRecord(in, ChainOf(kV1), kV1, in.bGenerator != 0);
  EXPECT_EQ(out.nCommand, part == G ? G_REGISTER_STATS : A_REGISTER_STATS);
  return out.Get<RegisterStatsParams>();
}

TEST(ScenarioConversion, FirstNumberingStatisticsArePlacedByPart) {
  struct StatsCase {
    Part part;
    std::initializer_list<int> old_flags;
    std::vector<int> new_flags;
  };
  const StatsCase cases[] = {
      {G, {0, 6}, {0, 10}},
      {G, {0, 1, 2, 3, 4, 5, 6}, {0, 2, 6, 7, 8, 10, 12}},
      {A, {0, 1, 2, 4, 6}, {2, 4, 6, 8, 10}},
      {A, {3}, {}},  // old flag 5 (clear) is written to index 12 after old flag 3
      {A, {5}, {12}},
      {A, {3, 5}, {12}},
  };
  for (const StatsCase& c : cases) {
    const RegisterStatsParams p = FirstNumberingStats(c.part, c.old_flags);
    std::vector<int> set;
    // Collects in ascending order, so new_flags must be listed that way: on the Answering side old
    // flag 0 goes to 4 and old flag 1 to 2, yet the row reads 2, 4.
    for (int k = 0; k < 15; ++k) {
      if (p.aStatItems[k] != 0) set.push_back(k);
    }
    EXPECT_EQ(set, c.new_flags);
    for (int n = 0; n < 16; ++n) EXPECT_EQ(p.aConnections[n], (n == 0 || n == 15) ? 1 : 0) << n;
    EXPECT_STREQ(p.szStatsFile, "stats.csv");
    // Both stay zero: no old byte is moved there, and this chain has no fix-up step to switch
    // activity on.
    EXPECT_EQ(p.wRttSummary, 0);
    EXPECT_EQ(p.wActivity, 0);
  }
}

TEST(ScenarioConversion, FirstNumberingWaitPassesThroughEachStep) {
  CommandLine in;
  std::memset(static_cast<void*>(&in), 0, sizeof(in));
  in.nCommand = 39;
  in.bGenerator = 0;
  // Listed in the field order of WaitParams: kind, month, year, day, hour, minute, second. The six
  // date and time numbers all differ, so swapped fields would show.
  const int32_t values[7] = {WAIT_DATE_TIME, 7, 2004, 14, 23, 59, 58};
  std::memcpy(in.Params, values, sizeof(values));

  // Each step reads the numbering that the one before it produced, so the order is fixed: 39 is
  // the wait in the first numbering and 44 in the intermediate one, which the last step turns into
  // A_WAIT. The re-layout in between is for statistics lines and leaves this code as it is.
  const CommandLine a1 = ConvertFirstNumbering(in);
  EXPECT_EQ(a1.nCommand, 44);
  const CommandLine a2 = RelayoutStatistics(a1);
  EXPECT_EQ(a2.nCommand, 44);
  const CommandLine b = RenumberIntermediate(a2);
  EXPECT_EQ(b.nCommand, A_WAIT);
  EXPECT_TRUE(SameBytes(b, ConvertRecord(in, ChainOf(kV2), kV2, in.bGenerator != 0)));
  const WaitParams w = b.Get<WaitParams>();
  EXPECT_EQ(w.nWaitKind, WAIT_DATE_TIME);
  EXPECT_EQ(w.nMonth, 7);
  EXPECT_EQ(w.nYear, 2004);
  EXPECT_EQ(w.nDay, 14);
  EXPECT_EQ(w.nHour, 23);
  EXPECT_EQ(w.nMinute, 59);
  EXPECT_EQ(w.nSecond, 58);
}

// Step C on its own works on the record as read: only the named fields change (the
// Answering fix-up of 0x10000033 also clears offset 60, which step B drops afterwards).
TEST(ScenarioConversion, FixupsChangeOnlyTheirFields) {
  struct FixCase {
    uint32_t block;
    int32_t code;
    std::vector<Poke> changes;
  };
  const FixCase cases[] = {
      {kV33, 1, {{774, 2, 0}}},
      {kV33, 24, {{774, 2, 0}}},
      {kV33, 4, {kActivityOn, {64, 4, 1}, {68, 4, 1}}},
      {kV33, 27, {kActivityOn, {60, 4, 0}, {64, 4, 0}}},
      {kV34, 4, {kActivityOn}},
      {kV34, 27, {kActivityOn}},
      {kV34, 1, {}},
      {kV35, 4, {}},
      {kV35, 27, {}},
      {kV3, 4, {}},
  };
  for (const FixCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " in block " + std::to_string(c.block));
    // These codes are in the intermediate numbering, where the Answering commands begin at 23.
    // There 4 and 27 are the two statistics commands, so the fix-up must run before the
    // renumbering turns 27 into 29.
    const CommandLine in = PatternRecord(c.code, c.code < 23 ? G : A);
    CommandLine want = in;
    for (const Poke& p : c.changes) Apply(want, p);
    const CommandLine got = FixupIntermediate(in, c.block);
    EXPECT_TRUE(SameBytes(got, want)) << Hex(got, want);
  }
}

// An unknown version and the current one both give chain 0, so the chain alone can't tell a record
// that needs no conversion from one whose version isn't recognised; that takes IsKnownVersion.
// Neighbours such as 0x10000032 and 0x10000036 catch a check that accepts a range too wide.
TEST(ScenarioConversion, VersionCodesAndTheirChains) {
  struct VersionCase {
    uint32_t version;
    bool known;
    uint32_t chain;
  };
  const VersionCase cases[] = {
      {kV1, true, STEP_A1 | STEP_A2 | STEP_B},
      {kV2, true, STEP_A1 | STEP_A2 | STEP_B},
      {kV3, true, STEP_A2 | STEP_B},
      {kV33, true, STEP_C | STEP_B},
      {kV34, true, STEP_C | STEP_B},
      {kV35, true, STEP_C | STEP_B},
      {kV40, true, STEP_D},
      {kV50, true, 0},
      {0x10000000, false, 0},
      {0x10000004, false, 0},
      {0x10000032, false, 0},
      {0x10000036, false, 0},
      {0x10000051, false, 0},
      {0x20040114, false, 0},
      {0, false, 0},
      {0xFFFFFFFF, false, 0},
  };
  for (const VersionCase& c : cases) {
    EXPECT_EQ(IsKnownVersion(c.version), c.known) << std::hex << c.version;
    EXPECT_EQ(ChainOf(c.version), c.chain) << std::hex << c.version;
  }
}

// Records from files can hold anything. Whatever the bytes, every chain stays inside the
// record (the sanitizers watch), keeps the local fields, and a chain that renumbers always
// ends on a current code, never on the end-of-list code.
TEST(ScenarioConversion, ArbitraryBytesConvertSafely) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(20040114);
  const uint32_t versions[] = {kV1, kV2, kV3, kV33, kV34, kV35, kV40, kV50, 0xDEADBEEF};
  for (int round = 0; round < 2000; ++round) {
    CommandLine in;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&in);
    for (int i = 0; i < 1040; ++i) bytes[i] = static_cast<uint8_t>(rng());
    // Every fourth round draws the code from -5 to 54, which spans both old numberings, ending at
    // 40 and 45, and a little beyond. A random 32-bit code would almost never fall inside them.
    if (round % 4 == 0) in.nCommand = static_cast<int32_t>(rng() % 60) - 5;  // near the tables
    for (uint32_t version : versions) {
      const uint32_t chain = ChainOf(version);
      // The part flag holds random bits here, so it is turned into a bool for the call, while the
      // field itself must come back as it was and not as 0 or 1.
      const CommandLine out = ConvertRecord(in, chain, version, in.bGenerator != 0);
      EXPECT_EQ(out.bGenerator, in.bGenerator);
      EXPECT_EQ(out.nIndent, in.nIndent);
      EXPECT_EQ(std::memcmp(out.szComment, in.szComment, sizeof(in.szComment)), 0);
      // The bound holds just for chains that renumber. With 0x10000040, 0x10000050 or the unknown
      // 0xDEADBEEF the code passes through as read and can be any 32-bit value.
      if (chain & STEP_B) {
        EXPECT_GE(out.nCommand, 0);
        EXPECT_LE(out.nCommand, A_LAUNCH_APPLICATION);
      }
    }
    // Every combination of steps, including unusual ones, and any fix-up version.
    const uint32_t any_chain = rng() & 0x1F;
    (void)ConvertRecord(in, any_chain, rng(), (rng() & 1) != 0);
  }
}

}  // namespace
}  // namespace orc::scenario
