// Conversion of older records. Every step is a table from the code it reads to the code it
// writes and the byte spans of the parameter block that survive; a code a table does not
// know keeps nothing but the local fields. The spans are checked at compile time to stay
// inside the command block, so a record full of garbage can never move a read or a write
// outside its 1040 bytes.

#include "scenario/conversion.h"

#include <array>
#include <climits>
#include <cstddef>
#include <cstring>

namespace orc::scenario {

namespace {

// One run of bytes moved from the old block to the new one (record offsets).
struct Span {
  uint16_t src;
  uint16_t dst;
  uint16_t len;
};

// The parameter shapes that the steps move, by the old layout they read.
enum class Layout : uint8_t {
  None,
  Download,            // 772 bytes
  LoadContext,         // 260 bytes
  Int32,               // one int32 at 4
  Int16,               // one int16 at 4
  TimeDevice,          // 40 bytes
  Sniffer,             // 258 bytes
  Specific,            // 8 bytes
  StartCnx,            // 356 bytes
  Connections,         // 16 int32
  SevenInt32,          // Wait and Select Columns
  Text,                // one 255-byte text at 4
  SetCnxOld,           // connections, address, port, protocol
  SetCnxFull,          // the whole current Set Connection(s) block
  StatsFirst,          // first numbering: connections and file name move (flags: see below)
  StatsRelayout,       // intermediate before re-layout: connections and file name move
  StatsGenerator,      // current Generator layout
  StatsAnswering,      // current Answering layout: 13 flags, no RTT summary
};

constexpr size_t kMaxSpans = 7;
struct SpanList {
  size_t count;
  std::array<Span, kMaxSpans> spans;
};

constexpr SpanList SpansOf(Layout layout) {
  switch (layout) {
    case Layout::None: return {0, {}};
    case Layout::Download: return {1, {{{4, 4, 772}}}};
    case Layout::LoadContext: return {1, {{{4, 4, 260}}}};
    case Layout::Int32: return {1, {{{4, 4, 4}}}};
    case Layout::Int16: return {1, {{{4, 4, 2}}}};
    case Layout::TimeDevice: return {1, {{{4, 4, 40}}}};
    case Layout::Sniffer: return {1, {{{4, 4, 258}}}};
    case Layout::Specific: return {1, {{{4, 4, 8}}}};
    case Layout::StartCnx: return {1, {{{4, 4, 356}}}};
    case Layout::Connections: return {1, {{{4, 4, 64}}}};
    case Layout::SevenInt32: return {1, {{{4, 4, 28}}}};
    case Layout::Text: return {1, {{{4, 4, 255}}}};
    case Layout::SetCnxOld:
      return {4, {{{4, 4, 64}, {68, 68, 255}, {324, 324, 4}, {328, 328, 3}}}};
    case Layout::SetCnxFull:
      return {7,
              {{{4, 4, 64}, {68, 68, 255}, {324, 324, 4}, {328, 328, 3}, {332, 332, 16},
                {348, 348, 1}, {349, 349, 255}}}};
    case Layout::StatsFirst: return {2, {{{32, 56, 64}, {96, 120, 255}}}};
    case Layout::StatsRelayout: return {3, {{{4, 4, 52}, {56, 64, 64}, {120, 128, 255}}}};
    case Layout::StatsGenerator:
      return {5, {{{4, 4, 60}, {64, 64, 64}, {128, 128, 255}, {384, 384, 2}, {386, 386, 2}}}};
    case Layout::StatsAnswering:
      return {4, {{{4, 4, 52}, {64, 64, 64}, {128, 128, 255}, {386, 386, 2}}}};
  }
  return {0, {}};
}

constexpr Layout kAllLayouts[] = {
    Layout::None,       Layout::Download,      Layout::LoadContext,    Layout::Int32,
    Layout::Int16,      Layout::TimeDevice,    Layout::Sniffer,        Layout::Specific,
    Layout::StartCnx,   Layout::Connections,   Layout::SevenInt32,     Layout::Text,
    Layout::SetCnxOld,  Layout::SetCnxFull,    Layout::StatsFirst,     Layout::StatsRelayout,
    Layout::StatsGenerator, Layout::StatsAnswering,
};

constexpr bool SpansStayInBlock() {
  for (Layout layout : kAllLayouts) {
    SpanList list = SpansOf(layout);
    if (list.count > kMaxSpans) return false;
    for (size_t i = 0; i < list.count; ++i) {
      const Span& s = list.spans[i];
      if (s.src < 4 || s.dst < 4) return false;
      if (s.src + s.len > kCommandBlockSize || s.dst + s.len > kCommandBlockSize) return false;
    }
  }
  return true;
}
static_assert(SpansStayInBlock(), "a conversion span leaves the command block");

struct Rule {
  int32_t from;
  int32_t to;
  Layout layout;
};

// Step A1: parameters by the first-numbering code (the new code follows the rule in
// FirstToIntermediateCode; the `to` column documents it and is checked below).
constexpr Rule kFirstNumbering[] = {
    {1, 1, Layout::Download},     {21, 24, Layout::Download},
    {3, 3, Layout::LoadContext},  {23, 26, Layout::LoadContext},
    {4, 4, Layout::StatsFirst},   {24, 27, Layout::StatsFirst},
    {5, 5, Layout::Int32},        {25, 28, Layout::Int32},
    {6, 8, Layout::Int16},        {27, 32, Layout::Int16},
    {7, 9, Layout::TimeDevice},   {28, 33, Layout::TimeDevice},
    {8, 10, Layout::Sniffer},     {29, 34, Layout::Sniffer},
    {9, 11, Layout::Specific},    {30, 35, Layout::Specific},
    {10, 12, Layout::Int32},      {31, 36, Layout::Int32},
    {11, 13, Layout::StartCnx},
    {15, 17, Layout::Connections},
    {19, 21, Layout::SevenInt32}, {39, 44, Layout::SevenInt32},
    {26, 31, Layout::SetCnxOld},
};

// Step A2: the code stays, the statistics block is re-laid out.
constexpr Rule kRelayout[] = {
    {1, 1, Layout::Download},      {24, 24, Layout::Download},
    {3, 3, Layout::LoadContext},   {26, 26, Layout::LoadContext},
    {4, 4, Layout::StatsRelayout}, {27, 27, Layout::StatsRelayout},
    {5, 5, Layout::Int32},         {12, 12, Layout::Int32},
    {28, 28, Layout::Int32},       {36, 36, Layout::Int32},
    {6, 6, Layout::SevenInt32},    {21, 21, Layout::SevenInt32},
    {29, 29, Layout::SevenInt32},  {44, 44, Layout::SevenInt32},
    {8, 8, Layout::Int16},         {32, 32, Layout::Int16},
    {9, 9, Layout::TimeDevice},    {33, 33, Layout::TimeDevice},
    {10, 10, Layout::Sniffer},     {34, 34, Layout::Sniffer},
    {11, 11, Layout::Specific},    {35, 35, Layout::Specific},
    {13, 13, Layout::StartCnx},
    {17, 17, Layout::Connections},
    {22, 22, Layout::Text},        {45, 45, Layout::Text},
    {31, 31, Layout::SetCnxOld},
};

// Step B: intermediate numbering to the current one. Select Interface (7, 30) had no
// counterpart and, like any unknown code, becomes a comment line.
constexpr Rule kRenumber[] = {
    {0, G_COMMENT, Layout::None},
    {1, G_DOWNLOAD_REMOTE, Layout::Download},
    {2, G_END_REPEAT, Layout::None},
    {3, G_LOAD_CONTEXT, Layout::LoadContext},
    {4, G_REGISTER_STATS, Layout::StatsGenerator},
    {5, G_REPEAT, Layout::Int32},
    {6, G_SELECT_COLUMNS, Layout::SevenInt32},
    {8, G_SET_FILE_MODE, Layout::Int16},
    {9, G_SET_TIME_DEVICE, Layout::TimeDevice},
    {10, G_SET_SNIFFER, Layout::Sniffer},
    {11, G_SET_SPECIFIC, Layout::Specific},
    {12, G_SET_KAIRO, Layout::Int32},
    {13, G_SET_AND_START, Layout::StartCnx},
    {14, G_ENABLE_STATS_EXPORT, Layout::None},
    {15, G_START_SNIFFER, Layout::None},
    {16, G_STOP_ALL_CONNECTIONS, Layout::None},
    {17, G_STOP_CONNECTIONS, Layout::Connections},
    {18, G_DISABLE_STATS_EXPORT, Layout::None},
    {19, G_STOP_SCENARIO, Layout::None},
    {20, G_STOP_SNIFFER, Layout::None},
    {21, G_WAIT, Layout::SevenInt32},
    {22, G_LAUNCH_APPLICATION, Layout::Text},
    {23, A_COMMENT, Layout::None},
    {24, A_DOWNLOAD_REMOTE, Layout::Download},
    {25, A_END_REPEAT, Layout::None},
    {26, A_LOAD_CONTEXT, Layout::LoadContext},
    {27, A_REGISTER_STATS, Layout::StatsAnswering},
    {28, A_REPEAT, Layout::Int32},
    {29, A_SELECT_COLUMNS, Layout::SevenInt32},
    {31, A_SET_CONNECTIONS, Layout::SetCnxFull},
    {32, A_SET_FILE_MODE, Layout::Int16},
    {33, A_SET_TIME_DEVICE, Layout::TimeDevice},
    {34, A_SET_SNIFFER, Layout::Sniffer},
    {35, A_SET_SPECIFIC, Layout::Specific},
    {36, A_SET_KAIRO, Layout::Int32},
    {37, A_START_RECEIVER, Layout::None},
    {38, A_ENABLE_STATS_EXPORT, Layout::None},
    {39, A_START_SNIFFER, Layout::None},
    {40, A_STOP_RECEIVER, Layout::None},
    {41, A_DISABLE_STATS_EXPORT, Layout::None},
    {42, A_STOP_SCENARIO, Layout::None},
    {43, A_STOP_SNIFFER, Layout::None},
    {44, A_WAIT, Layout::SevenInt32},
    {45, A_LAUNCH_APPLICATION, Layout::Text},
};

template <size_t N>
constexpr const Rule* Find(const Rule (&table)[N], int32_t code) {
  for (const Rule& rule : table) {
    if (rule.from == code) return &rule;
  }
  return nullptr;
}

// First numbering: 0..5 unchanged, 6..19 plus 2, 20..25 plus 3, 26 and above plus 5.
// Codes no table knows stay out of range; the sum saturates so that a hostile code cannot
// overflow (step B turns it into a comment line anyway).
constexpr int32_t FirstToIntermediateCode(int32_t code) {
  if (code < 6) return code;
  if (code <= 19) return code + 2;
  if (code <= 25) return code + 3;
  return code > INT32_MAX - 5 ? INT32_MAX : code + 5;
}

constexpr bool FirstNumberingTableMatchesRule() {
  for (const Rule& rule : kFirstNumbering) {
    if (FirstToIntermediateCode(rule.from) != rule.to) return false;
  }
  return true;
}
static_assert(FirstNumberingTableMatchesRule());

// Old statistic flag i of a first-numbering line goes to new index k, by part. For an
// Answering line old flags 3 and 5 both land on 12; they are written in order, so 5 wins.
constexpr int kFirstStatCount = 7;
constexpr int kFirstStatGenerator[kFirstStatCount] = {0, 2, 6, 7, 8, 12, 10};
constexpr int kFirstStatAnswering[kFirstStatCount] = {4, 2, 6, 12, 8, 12, 10};
constexpr size_t kIntermediateStatCount = 13;  // flags at 4..55 before the re-layout

constexpr bool FirstStatTargetsFit() {
  for (int i = 0; i < kFirstStatCount; ++i) {
    if (kFirstStatGenerator[i] < 0 || kFirstStatGenerator[i] >= static_cast<int>(kIntermediateStatCount)) return false;
    if (kFirstStatAnswering[i] < 0 || kFirstStatAnswering[i] >= static_cast<int>(kIntermediateStatCount)) return false;
  }
  return true;
}
static_assert(FirstStatTargetsFit());

uint8_t* Bytes(CommandLine& line) { return reinterpret_cast<uint8_t*>(&line); }
const uint8_t* Bytes(const CommandLine& line) { return reinterpret_cast<const uint8_t*>(&line); }

// A zero-filled record holding only the local fields of `in`.
CommandLine LocalFieldsOf(const CommandLine& in) {
  CommandLine out;
  std::memset(static_cast<void*>(&out), 0, sizeof(out));
  out.bGenerator = in.bGenerator;
  out.nIndent = in.nIndent;
  std::memcpy(out.szComment, in.szComment, sizeof(out.szComment));
  return out;
}

void CopySpans(CommandLine& out, const CommandLine& in, Layout layout) {
  const SpanList list = SpansOf(layout);
  for (size_t i = 0; i < list.count; ++i) {
    const Span& s = list.spans[i];
    std::memcpy(Bytes(out) + s.dst, Bytes(in) + s.src, s.len);
  }
}

CommandLine FullCopy(const CommandLine& in) {
  CommandLine out;
  std::memcpy(static_cast<void*>(&out), &in, sizeof(out));
  return out;
}

void SetInt16(CommandLine& line, size_t offset, int16_t value) {
  std::memcpy(Bytes(line) + offset, &value, sizeof(value));
}
void SetInt32(CommandLine& line, size_t offset, int32_t value) {
  std::memcpy(Bytes(line) + offset, &value, sizeof(value));
}

constexpr size_t kDeleteRemoteOffset = offsetof(DownloadRemoteParams, wDeleteRemote);
constexpr size_t kActivityOffset = offsetof(RegisterStatsParams, wActivity);
constexpr size_t kConnectionsOffset = offsetof(RegisterStatsParams, aConnections);
constexpr size_t kDeviceTypeOffset = offsetof(TimeDeviceParams, nDeviceType);
constexpr size_t kNtpAddressOffset = offsetof(TimeDeviceParams, szNtpAddress);
constexpr size_t kComPortOffset = offsetof(TimeDeviceParams, nComPort);

// Intermediate codes that step C touches.
constexpr int32_t kOldGenDownload = 1;
constexpr int32_t kOldAnsDownload = 24;
constexpr int32_t kOldGenStats = 4;
constexpr int32_t kOldAnsStats = 27;

}  // namespace

bool IsKnownVersion(uint32_t version) {
  switch (version) {
    case kVersionFirst1:
    case kVersionFirst2:
    case kVersionOldStats:
    case kVersion133:
    case kVersion134:
    case kVersion135:
    case kVersionTimeDevice:
    case kVersionCurrent:
      return true;
    default:
      return false;
  }
}

CommandLine ConvertFirstNumbering(const CommandLine& in) {
  CommandLine out = LocalFieldsOf(in);
  out.nCommand = FirstToIntermediateCode(in.nCommand);
  const Rule* rule = Find(kFirstNumbering, in.nCommand);
  if (rule == nullptr) return out;
  CopySpans(out, in, rule->layout);
  if (rule->layout == Layout::StatsFirst) {
    const int* targets = in.bGenerator != 0 ? kFirstStatGenerator : kFirstStatAnswering;
    for (int i = 0; i < kFirstStatCount; ++i) {
      std::memcpy(Bytes(out) + 4 + 4 * targets[i], Bytes(in) + 4 + 4 * i, 4);
    }
  }
  return out;
}

CommandLine RelayoutStatistics(const CommandLine& in) {
  CommandLine out = LocalFieldsOf(in);
  out.nCommand = in.nCommand;
  if (const Rule* rule = Find(kRelayout, in.nCommand)) CopySpans(out, in, rule->layout);
  return out;
}

CommandLine FixupIntermediate(const CommandLine& in, uint32_t block) {
  CommandLine out = FullCopy(in);
  const int32_t code = in.nCommand;
  if (block == kVersion133) {
    if (code == kOldGenDownload || code == kOldAnsDownload) {
      SetInt16(out, kDeleteRemoteOffset, 0);
    } else if (code == kOldGenStats) {
      SetInt16(out, kActivityOffset, 1);
      SetInt32(out, kConnectionsOffset, 1);
      SetInt32(out, kConnectionsOffset + 4, 1);
    } else if (code == kOldAnsStats) {
      SetInt16(out, kActivityOffset, 1);
      SetInt32(out, kConnectionsOffset - 4, 0);
      SetInt32(out, kConnectionsOffset, 0);
    }
  } else if (block == kVersion134) {
    if (code == kOldGenStats || code == kOldAnsStats) SetInt16(out, kActivityOffset, 1);
  }
  return out;
}

CommandLine RenumberIntermediate(const CommandLine& in) {
  CommandLine out = LocalFieldsOf(in);
  const Rule* rule = Find(kRenumber, in.nCommand);
  if (rule == nullptr) {
    out.nCommand = G_COMMENT;
    return out;
  }
  out.nCommand = rule->to;
  CopySpans(out, in, rule->layout);
  return out;
}

CommandLine FixTimeDevice(const CommandLine& in, bool generator_part) {
  CommandLine out = FullCopy(in);
  // The part being read decides, not the record's own flag.
  const bool time_device =
      generator_part ? in.nCommand == G_SET_TIME_DEVICE : in.nCommand == A_SET_TIME_DEVICE;
  if (!time_device) return out;
  int32_t com_port = 0;
  std::memcpy(&com_port, Bytes(in) + kComPortOffset, sizeof(com_port));
  SetInt32(out, kDeviceTypeOffset, com_port != 0 ? TIME_DEVICE_TYKA1 : TIME_DEVICE_NONE);
  Bytes(out)[kNtpAddressOffset] = 0;
  return out;
}

uint32_t ChainOf(uint32_t version) {
  switch (version) {
    case kVersionFirst1:
    case kVersionFirst2:
      return STEP_A1 | STEP_A2 | STEP_B;
    case kVersionOldStats:
      return STEP_A2 | STEP_B;
    case kVersion133:
    case kVersion134:
    case kVersion135:
      return STEP_C | STEP_B;
    case kVersionTimeDevice:
      return STEP_D;
    default:
      return 0;
  }
}

CommandLine ConvertRecord(const CommandLine& in, uint32_t chain, uint32_t fixup_version, bool generator_part) {
  CommandLine line = FullCopy(in);
  if (chain & STEP_A1) line = ConvertFirstNumbering(line);
  if (chain & STEP_A2) line = RelayoutStatistics(line);
  if (chain & STEP_C) line = FixupIntermediate(line, fixup_version);
  if (chain & STEP_B) line = RenumberIntermediate(line);
  if (chain & STEP_D) line = FixTimeDevice(line, generator_part);
  return line;
}

}  // namespace orc::scenario
