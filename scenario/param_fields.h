#pragma once
// Each parameter block described once, as data: per field its member name, record offset,
// width, storage kind, unit, its key, caption and role in the YAML form, its named choices with the
// texts people see, (from the kind and width) the values the record can hold, and the limits
// of what the editor's page takes. The YAML form, the command texts and the editor read their
// field facts here; offsets and widths come from the structures themselves, and each block's
// fields are checked to cover it from offset 4 to its end without gap or overlap.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "scenario/commands.h"

namespace orc::scenario {

enum class FieldKind : uint8_t {
  Int32,
  Int16,
  UInt8,
  Int32Array,   // width / 4 elements
  Connections,  // the 16 int32 flags of a connection set
  Text,         // NUL-terminated within its array
  FixedText,    // fills its array without a terminator when full ("TCP", "Pkts")
  Reserved,     // always 0
};

// What an integer or array field means beyond its storage.
enum class FieldRole : uint8_t {
  Value,       // a whole number, a text, a connection set or filler: the kind says it all
  Count,       // a number that says what the line does, so always shown even at 0
  Flag,        // true (not 0) or false
  Choice,      // one of its named choices (other numbers the record may hold stay numbers)
  Statistics,  // a flag per statistic of the part's table
  Columns,     // statistic indexes by column slot, -1 for an unused slot
};

// A named value of a choice field: its key in the YAML form and the text people see for it
// (the editor's list item; "" where no list shows it).
struct FieldChoice {
  int32_t value;
  const char* key;
  const char* text;
};

struct ParamField {
  const char* name;  // the structure's member
  uint16_t offset;   // in the whole record
  uint16_t width;    // bytes
  FieldKind kind;
  const char* unit;  // "" when the value has none
  const char* key = "";     // in the YAML form; "" for filler
  uint8_t order = 0;        // place among the block's keys in the YAML form
  FieldRole role = FieldRole::Value;
  int32_t absent = 0;       // what a line holds when the YAML form does not give the field
  std::span<const FieldChoice> choices = {};
  const char* caption = "";  // what the field says, as help in editors shows it; "" for filler
  // What the editor's page takes, narrower than the storage: a number's lowest and highest
  // value (high below low: any the storage holds), a text's typing limit (0: none). A file may
  // hold any value its storage holds; these bound only what a person enters.
  int32_t low = 0;
  int32_t high = -1;
  uint16_t typing = 0;

  constexpr ParamField Key(const char* k, uint8_t place) const {
    ParamField f = *this;
    f.key = k;
    f.order = place;
    return f;
  }
  constexpr ParamField Says(const char* text) const {
    ParamField f = *this;
    f.caption = text;
    return f;
  }
  constexpr ParamField As(FieldRole r) const {
    ParamField f = *this;
    f.role = r;
    return f;
  }
  constexpr ParamField Absent(int32_t v) const {
    ParamField f = *this;
    f.absent = v;
    return f;
  }
  constexpr ParamField Choices(std::span<const FieldChoice> c) const {
    ParamField f = As(FieldRole::Choice);
    f.choices = c;
    return f;
  }
  constexpr ParamField Limits(int32_t lowest, int32_t highest) const {
    ParamField f = *this;
    f.low = lowest;
    f.high = highest;
    return f;
  }
  constexpr ParamField Typing(uint16_t chars) const {
    ParamField f = *this;
    f.typing = chars;
    return f;
  }
};

// The lowest and highest values an integer field's bytes hold.
constexpr int64_t FieldMin(const ParamField& f) {
  return f.kind == FieldKind::UInt8 ? 0 : -(int64_t{1} << (8 * (f.kind == FieldKind::Int16 ? 2 : 4) - 1));
}
constexpr int64_t FieldMax(const ParamField& f) {
  if (f.kind == FieldKind::UInt8) return 255;
  return (int64_t{1} << (8 * (f.kind == FieldKind::Int16 ? 2 : 4) - 1)) - 1;
}
// The characters a text field holds: a terminated text leaves room for its NUL.
constexpr size_t FieldMaxChars(const ParamField& f) {
  return f.kind == FieldKind::FixedText ? f.width : f.width > 0 ? f.width - 1u : 0u;
}

// The values the editor's page takes of an integer field.
constexpr bool HasLimits(const ParamField& f) { return f.high >= f.low; }
constexpr int64_t EntryLow(const ParamField& f) { return HasLimits(f) ? f.low : FieldMin(f); }
constexpr int64_t EntryHigh(const ParamField& f) { return HasLimits(f) ? f.high : FieldMax(f); }
constexpr bool WithinLimits(const ParamField& f, int64_t value) {
  return value >= EntryLow(f) && value <= EntryHigh(f);
}
// How many digits, in `base`, the highest value the page takes has: what a number field lets type.
constexpr size_t EntryDigits(const ParamField& f, int base = 10) {
  size_t digits = 1;
  for (int64_t v = EntryHigh(f); v >= base; v /= base) ++digits;
  return digits;
}

// A block's field by its member name; naming no field of the block does not compile.
consteval const ParamField& FieldNamed(std::span<const ParamField> block, std::string_view member) {
  for (const ParamField& f : block)
    if (std::string_view(f.name) == member) return f;
  throw "no such field in the block";
}

// The named choice of a value, or null.
constexpr const FieldChoice* ChoiceOf(std::span<const FieldChoice> choices, int64_t value) {
  for (const FieldChoice& c : choices)
    if (c.value == value) return &c;
  return nullptr;
}
constexpr const FieldChoice* ChoiceOf(const ParamField& f, int64_t value) { return ChoiceOf(f.choices, value); }

// The texts of a choice list in order, as a list control shows them.
template <size_t N>
constexpr std::array<const char*, N> ChoiceTexts(const FieldChoice (&choices)[N]) {
  std::array<const char*, N> texts{};
  for (size_t i = 0; i < N; ++i) texts[i] = choices[i].text;
  return texts;
}

#define ORC_PARAM_FIELD(S, member, kind, unit) \
  ParamField { #member, offsetof(S, member), sizeof(S::member), FieldKind::kind, unit }

namespace choices {

inline constexpr FieldChoice kContextModes[] = {{0, "file", ""}, {1, "new", ""}};
inline constexpr FieldChoice kFileModes[] = {{0, "erase", ""}, {1, "rename", ""}};
inline constexpr FieldChoice kDeviceTypes[] = {{TIME_DEVICE_NONE, "none", "None"},
                                               {TIME_DEVICE_TYKA1, "tyka1", "Time Device / Tyka1"},
                                               {TIME_DEVICE_TYKA2, "tyka2", "Time Device / Tyka2"},
                                               {TIME_DEVICE_TYKA3_NTP, "tyka3_ntp", "NTP Time Server / Tyka3"}};
inline constexpr FieldChoice kReceiveModes[] = {
    {RECEIVE_MODE_CURRENT, "current", "Current"},        {RECEIVE_MODE_ABSORBER, "absorber", "Absorber"},
    {RECEIVE_MODE_ABSORBER_FILE, "absorber_file", "Absorber File"}, {RECEIVE_MODE_ECHOER, "echoer", "Echoer"},
    {RECEIVE_MODE_ECHOER_FILE, "echoer_file", "Echoer File"},       {RECEIVE_MODE_GENERATOR, "generator", "Generator"},
    {RECEIVE_MODE_DISABLE, "disable", "Disable"}};
inline constexpr FieldChoice kLptPorts[] = {
    {0, "none", "Not Selected"}, {1, "lpt1", "LPT1"}, {2, "lpt2", "LPT2"}, {3, "lpt3", "LPT3"}};
inline constexpr FieldChoice kWaitKinds[] = {
    {WAIT_DURATION, "duration", ""}, {WAIT_DATE_TIME, "date_time", ""},
    {WAIT_DAYS_TIME, "days_time", ""}, {WAIT_TIME_OF_DAY, "time_of_day", ""}};

}  // namespace choices

namespace fields {

using R = FieldRole;

inline constexpr ParamField kDownloadRemote[] = {
    ORC_PARAM_FIELD(DownloadRemoteParams, nRemotePort, Int32, "").Key("remote_port", 0).Says("Port used for the download").Limits(1, 65535),
    ORC_PARAM_FIELD(DownloadRemoteParams, szSourceFile, Text, "").Key("source_file", 1).Says("Source file on the remote station"),
    ORC_PARAM_FIELD(DownloadRemoteParams, szLocalFile, Text, "").Key("local_file", 2).Says("Local destination file"),
    ORC_PARAM_FIELD(DownloadRemoteParams, szRemoteAddress, Text, "").Key("remote_address", 3).Says("Remote IP address").Typing(79),
    ORC_PARAM_FIELD(DownloadRemoteParams, reserved, Reserved, ""),
    ORC_PARAM_FIELD(DownloadRemoteParams, wDeleteRemote, Int16, "").Key("delete_remote_file", 4).Says("Delete the remote file once downloaded").As(R::Flag),
};
inline constexpr ParamField kLoadContext[] = {
    ORC_PARAM_FIELD(LoadContextParams, nContextMode, Int32, "").Key("mode", 0).Says("Load a new context, or the context file").Choices(choices::kContextModes),
    ORC_PARAM_FIELD(LoadContextParams, szContextFile, Text, "").Key("context_file", 1).Says("Context file (.ctx) to load").Typing(255),
    ORC_PARAM_FIELD(LoadContextParams, reserved, Reserved, ""),
};
inline constexpr ParamField kRegisterStats[] = {
    ORC_PARAM_FIELD(RegisterStatsParams, aStatItems, Int32Array, "").Key("statistics", 1).Says("Statistics to export").As(R::Statistics),
    ORC_PARAM_FIELD(RegisterStatsParams, aConnections, Connections, "").Key("connections", 0).Says("Connections whose statistics are exported"),
    ORC_PARAM_FIELD(RegisterStatsParams, szStatsFile, Text, "").Key("statistics_file", 4).Says("Statistics export file").Typing(255),
    ORC_PARAM_FIELD(RegisterStatsParams, reserved, Reserved, ""),
    ORC_PARAM_FIELD(RegisterStatsParams, wRttSummary, Int16, "").Key("rtt_summary", 2).Says("Include the RTT summary of all connections").As(R::Flag),
    ORC_PARAM_FIELD(RegisterStatsParams, wActivity, Int16, "").Key("activity", 3).Says("Include the activity statistics of the part").As(R::Flag),
};
inline constexpr ParamField kRepeat[] = {
    ORC_PARAM_FIELD(RepeatParams, nCount, Int32, "").Key("count", 0).Says("Number of iterations").As(R::Count).Limits(1, 9999),
};
inline constexpr ParamField kSelectColumns[] = {
    ORC_PARAM_FIELD(SelectColumnsParams, aColumns, Int32Array, "").Key("columns", 0).Says("Statistics columns to show, in display order").As(R::Columns),
};
inline constexpr ParamField kSelectInterface[] = {
    ORC_PARAM_FIELD(SelectInterfaceParams, aConnections, Connections, "").Key("connections", 0).Says("Connections whose interface is set"),
    ORC_PARAM_FIELD(SelectInterfaceParams, szIpVersion, Text, "").Key("ip_version", 1).Says("IP version (IPv4 or IPv6)"),
    ORC_PARAM_FIELD(SelectInterfaceParams, szLocalAddress, Text, "").Key("local_address", 2).Says("Local IP address").Typing(90),
};
inline constexpr ParamField kFileMode[] = {
    ORC_PARAM_FIELD(FileModeParams, wFileMode, Int16, "").Key("mode", 0).Says("What happens to a file that exists: erase it, or rename the new one with the date and time").Choices(choices::kFileModes),
};
inline constexpr ParamField kTimeDevice[] = {
    ORC_PARAM_FIELD(TimeDeviceParams, nComPort, Int32, "").Key("com_port", 1).Says("Serial port of a Tyka1 or Tyka2 device (1 = COM1)").Limits(1, 6),
    ORC_PARAM_FIELD(TimeDeviceParams, wSavePosition, Int16, "").Key("save_position", 3).Says("Save the GPS position in the data packets periodically").As(R::Flag),
    ORC_PARAM_FIELD(TimeDeviceParams, wWaitSynchro, Int16, "").Key("wait_synchro", 5).Says("Wait for the synchronisation with the time device").As(R::Flag),
    ORC_PARAM_FIELD(TimeDeviceParams, nSynchroTimeout, Int32, "s").Key("synchro_timeout_s", 6).Says("How long to wait for the synchronisation").Limits(1, 999),
    ORC_PARAM_FIELD(TimeDeviceParams, nPositionPeriod, Int32, "s").Key("position_period_s", 4).Says("GPS position save period").Limits(1, 99),
    ORC_PARAM_FIELD(TimeDeviceParams, nDeviceType, Int32, "").Key("device_type", 0).Says("Time device").Choices(choices::kDeviceTypes),
    ORC_PARAM_FIELD(TimeDeviceParams, szNtpAddress, Text, "").Key("ntp_address", 2).Says("IPv4 address of the NTP time server"),
};
inline constexpr ParamField kSniffer[] = {
    ORC_PARAM_FIELD(SnifferParams, wHeadersOnly, Int16, "").Key("headers_only", 1).Says("Save only the headers of the captured packets").As(R::Flag),
    ORC_PARAM_FIELD(SnifferParams, szCaptureFile, Text, "").Key("capture_file", 0).Says("Capture file"),
    ORC_PARAM_FIELD(SnifferParams, reserved, Reserved, ""),
};
inline constexpr ParamField kSpecific[] = {
    ORC_PARAM_FIELD(SpecificParams, nRefreshTime, Int32, "s").Key("refresh_time_s", 0).Says("Refresh time of the traffic generator's display (0: the line sets the sampling period)").Limits(1, 60),
    ORC_PARAM_FIELD(SpecificParams, nSamplingPeriod, Int32, "s").Key("sampling_period_s", 1).Says("Throughput sampling period (0: the line sets the refresh time)").Limits(1, 60),
};
inline constexpr ParamField kKairo[] = {
    ORC_PARAM_FIELD(KairoParams, nLptPort, Int32, "").Key("lpt_port", 0).Says("Parallel port of the Kairo clock").Choices(choices::kLptPorts),
};
inline constexpr ParamField kStartCnx[] = {
    ORC_PARAM_FIELD(StartCnxParams, aConnections, Connections, "").Key("connections", 0).Says("Connections to set and start"),
    ORC_PARAM_FIELD(StartCnxParams, szRemoteAddress, Text, "").Key("remote_address", 1).Says("Destination IP address or host name").Typing(90),
    ORC_PARAM_FIELD(StartCnxParams, reserved1, Reserved, ""),
    ORC_PARAM_FIELD(StartCnxParams, nPort, Int32, "").Key("port", 2).Says("Destination port (0: not given)").Limits(1, 65535),
    ORC_PARAM_FIELD(StartCnxParams, szProtocol, FixedText, "").Key("protocol", 3).Says("Protocol, TCP or UDP"),
    ORC_PARAM_FIELD(StartCnxParams, reserved2, Reserved, ""),
    ORC_PARAM_FIELD(StartCnxParams, nVolume, Int32, "").Key("volume", 9).Says("Volume to send per connection, in the unit of volume_unit (0: no limit)").Limits(1, 999999999),  // in the unit of szVolumeUnit
    ORC_PARAM_FIELD(StartCnxParams, nDuration, Int32, "s").Key("duration_s", 11).Says("Duration (0: no limit)"),
    ORC_PARAM_FIELD(StartCnxParams, nPacketSize, Int32, "bytes").Key("packet_size_bytes", 6).Says("Data size of a packet (0: not given)").Limits(1, 65535),
    ORC_PARAM_FIELD(StartCnxParams, nInterPacketDelay, Int32, "ms").Key("inter_packet_delay_ms", 7).Says("Inter-packet delay (-1: not given)").Absent(-1).Limits(0, 9999),
    ORC_PARAM_FIELD(StartCnxParams, nThroughput, Int32, "kb/s").Key("throughput_kbps", 4).Says("Average throughput per connection (0: not given)").Limits(8, 999999),
    ORC_PARAM_FIELD(StartCnxParams, bSizeFixed, UInt8, "").Key("size_fixed", 5).Says("With a throughput: the data size is fixed (false: the inter-packet delay is)").As(R::Flag),
    ORC_PARAM_FIELD(StartCnxParams, reserved3, Reserved, ""),
    ORC_PARAM_FIELD(StartCnxParams, wDscp, Int16, "").Key("dscp", 8).Says("DSCP value (-1: not given)").Absent(-1).Limits(0, 0x3F),
    ORC_PARAM_FIELD(StartCnxParams, szVolumeUnit, FixedText, "").Key("volume_unit", 10).Says("Unit of volume: B, KB, MB, GB or Pkts"),
};
inline constexpr ParamField kStopCnx[] = {
    ORC_PARAM_FIELD(StopCnxParams, aConnections, Connections, "").Key("connections", 0).Says("Connections to stop"),
};
inline constexpr ParamField kSetCnx[] = {
    ORC_PARAM_FIELD(SetCnxParams, aConnections, Connections, "").Key("connections", 0).Says("Connections to set"),
    ORC_PARAM_FIELD(SetCnxParams, szRemoteAddress, Text, "").Key("remote_address", 1).Says("Remote IP address or host name the connections accept traffic from").Typing(90),
    ORC_PARAM_FIELD(SetCnxParams, reserved1, Reserved, ""),
    ORC_PARAM_FIELD(SetCnxParams, nPort, Int32, "").Key("port", 2).Says("Listening port (0: not given)").Limits(1, 65535),
    ORC_PARAM_FIELD(SetCnxParams, szProtocol, FixedText, "").Key("protocol", 3).Says("Protocol, TCP or UDP"),
    ORC_PARAM_FIELD(SetCnxParams, reserved2, Reserved, ""),
    ORC_PARAM_FIELD(SetCnxParams, nPacketSize, Int32, "bytes").Key("packet_size_bytes", 8).Says("Data size of a packet, in generator mode").Limits(1, 65535),
    ORC_PARAM_FIELD(SetCnxParams, nInterPacketDelay, Int32, "ms").Key("inter_packet_delay_ms", 9).Says("Inter-packet delay, in generator mode").Limits(0, 9999),
    ORC_PARAM_FIELD(SetCnxParams, nThroughput, Int32, "kb/s").Key("throughput_kbps", 6).Says("Average throughput, in generator mode (0: not given)").Limits(8, 999999),
    ORC_PARAM_FIELD(SetCnxParams, nReceiveMode, Int32, "").Key("receive_mode", 4).Says("Receiver working mode").Choices(choices::kReceiveModes),
    ORC_PARAM_FIELD(SetCnxParams, bSizeFixed, UInt8, "").Key("size_fixed", 7).Says("With a throughput: the data size is fixed (false: the inter-packet delay is), in generator mode").As(R::Flag),
    ORC_PARAM_FIELD(SetCnxParams, szModeFile, Text, "").Key("mode_file", 5).Says("Absorber or echoer file"),
};
inline constexpr ParamField kWait[] = {
    ORC_PARAM_FIELD(WaitParams, nWaitKind, Int32, "").Key("kind", 0).Says("Kind of wait: a duration, until a date and time, days plus a time, or until a time of day").Choices(choices::kWaitKinds),
    ORC_PARAM_FIELD(WaitParams, nMonth, Int32, "").Key("month", 2).Says("Month, 1 to 12 (date_time)"),
    ORC_PARAM_FIELD(WaitParams, nYear, Int32, "").Key("year", 1).Says("Year, four digits (date_time)"),
    ORC_PARAM_FIELD(WaitParams, nDay, Int32, "").Key("day", 3).Says("Day of the month (date_time) or number of days (days_time)").Limits(1, 99),
    ORC_PARAM_FIELD(WaitParams, nHour, Int32, "").Key("hour", 4).Says("Hours"),
    ORC_PARAM_FIELD(WaitParams, nMinute, Int32, "").Key("minute", 5).Says("Minutes"),
    ORC_PARAM_FIELD(WaitParams, nSecond, Int32, "").Key("second", 6).Says("Seconds"),
};
inline constexpr ParamField kLaunchApp[] = {
    ORC_PARAM_FIELD(LaunchAppParams, szCommandLine, Text, "").Key("command_line", 0).Says("Command line of the application to start").Typing(255),
};

}  // namespace fields

#undef ORC_PARAM_FIELD

// The fields of a block in record order; empty for ParamBlock::None.
constexpr std::span<const ParamField> FieldsOf(ParamBlock block) {
  switch (block) {
    case ParamBlock::None: return {};
    case ParamBlock::DownloadRemote: return fields::kDownloadRemote;
    case ParamBlock::LoadContext: return fields::kLoadContext;
    case ParamBlock::RegisterStats: return fields::kRegisterStats;
    case ParamBlock::Repeat: return fields::kRepeat;
    case ParamBlock::SelectColumns: return fields::kSelectColumns;
    case ParamBlock::SelectInterface: return fields::kSelectInterface;
    case ParamBlock::FileMode: return fields::kFileMode;
    case ParamBlock::TimeDevice: return fields::kTimeDevice;
    case ParamBlock::Sniffer: return fields::kSniffer;
    case ParamBlock::Specific: return fields::kSpecific;
    case ParamBlock::Kairo: return fields::kKairo;
    case ParamBlock::StartCnx: return fields::kStartCnx;
    case ParamBlock::StopCnx: return fields::kStopCnx;
    case ParamBlock::SetCnx: return fields::kSetCnx;
    case ParamBlock::Wait: return fields::kWait;
    case ParamBlock::LaunchApp: return fields::kLaunchApp;
  }
  return {};
}

namespace detail {

constexpr bool WidthFitsKind(const ParamField& f) {
  switch (f.kind) {
    case FieldKind::Int32: return f.width == 4;
    case FieldKind::Int16: return f.width == 2;
    case FieldKind::UInt8: case FieldKind::Reserved: return f.width == 1;
    case FieldKind::Int32Array: return f.width % 4 == 0;
    case FieldKind::Connections: return f.width == 4 * kConnectionCount;
    case FieldKind::Text: case FieldKind::FixedText: return f.width > 0;
  }
  return false;
}

// Every block's fields follow each other from offset 4 to the end of its structure.
constexpr bool FieldsCoverBlocks() {
  for (size_t b = 0; b < kParamBlockCount; ++b) {
    const ParamBlock block = static_cast<ParamBlock>(b);
    size_t at = 4;
    for (const ParamField& f : FieldsOf(block)) {
      if (f.offset != at || !WidthFitsKind(f)) return false;
      at += f.width;
    }
    if (at != BlockSize(block)) return false;
  }
  return true;
}

constexpr bool SameText(const char* a, const char* b) { return std::string_view(a) == std::string_view(b); }

// The YAML key of a field with a unit ends in it: "_s", "_ms", "_bytes", "_kbps".
constexpr bool KeyNamesUnit(const ParamField& f) {
  const std::string_view unit = f.unit, key = f.key;
  if (unit.empty()) return true;
  const std::string_view suffix = unit == "s"       ? "_s"
                                  : unit == "ms"    ? "_ms"
                                  : unit == "bytes" ? "_bytes"
                                  : unit == "kb/s"  ? "_kbps"
                                                    : "";
  return !suffix.empty() && key.size() > suffix.size() && key.substr(key.size() - suffix.size()) == suffix;
}

// What a field's role asks of its storage, and its choices of its width.
constexpr bool RoleFitsKind(const ParamField& f) {
  const bool integer = f.kind == FieldKind::Int32 || f.kind == FieldKind::Int16 || f.kind == FieldKind::UInt8;
  switch (f.role) {
    case FieldRole::Value: return f.choices.empty();
    case FieldRole::Count:
    case FieldRole::Flag: return integer && f.absent == 0;
    case FieldRole::Choice:
      if (!integer || f.choices.empty() || f.absent != 0) return false;
      for (const FieldChoice& c : f.choices)
        if (c.value < FieldMin(f) || c.value > FieldMax(f) || *c.key == 0 || ChoiceOf(f, c.value) != &c) return false;
      return true;
    case FieldRole::Statistics: return f.kind == FieldKind::Int32Array && f.width == 4 * kGeneratorStatCount;
    case FieldRole::Columns: return f.kind == FieldKind::Int32Array && f.width == 4 * kColumnSlots;
  }
  return false;
}

// Limits only on integers and within their storage; typing limits only on texts and within them.
constexpr bool LimitsFitStorage() {
  for (size_t b = 0; b < kParamBlockCount; ++b) {
    for (const ParamField& f : FieldsOf(static_cast<ParamBlock>(b))) {
      const bool integer = f.kind == FieldKind::Int32 || f.kind == FieldKind::Int16 || f.kind == FieldKind::UInt8;
      if (HasLimits(f) && (!integer || f.low < FieldMin(f) || f.high > FieldMax(f))) return false;
      if (f.typing != 0 && (f.kind != FieldKind::Text || f.typing > f.width)) return false;
    }
  }
  return true;
}

// Every field but filler has a key and a caption, its keys differ within its block, and their places in
// the YAML form number them 0..n-1; filler has none.
constexpr bool KeysNameBlocks() {
  for (size_t b = 0; b < kParamBlockCount; ++b) {
    const std::span<const ParamField> all = FieldsOf(static_cast<ParamBlock>(b));
    size_t keyed = 0;
    for (const ParamField& f : all) {
      if (f.kind == FieldKind::Reserved) {
        if (*f.key != 0 || f.role != FieldRole::Value) return false;
        continue;
      }
      if (*f.key == 0 || *f.caption == 0 || !RoleFitsKind(f) || !KeyNamesUnit(f)) return false;
      if (f.kind == FieldKind::Int32Array && f.role != FieldRole::Statistics && f.role != FieldRole::Columns)
        return false;
      ++keyed;
    }
    for (const ParamField& f : all) {
      if (f.kind == FieldKind::Reserved) continue;
      if (f.order >= keyed) return false;
      for (const ParamField& g : all)
        if (&g != &f && g.kind != FieldKind::Reserved && (g.order == f.order || SameText(g.key, f.key))) return false;
    }
  }
  return true;
}

}  // namespace detail

// The request size of a command: the code and the arm of its block, by the arm's encoding.
constexpr size_t WireSizeOf(const CommandInfo& c) {
  switch (c.arm) {
    case WireArm::Default: return kDefaultArmWireSize;
    case WireArm::Image: return BlockSize(c.block);  // as stored, filler bytes included
    case WireArm::Members: {                          // trailing filler is not sent
      size_t end = sizeof(int32_t);
      for (const ParamField& f : FieldsOf(c.block)) {
        if (f.kind != FieldKind::Reserved) end = f.offset + f.width;
      }
      return end;
    }
    case WireArm::TimeDevice:  // the device type travels in 16 bits
      return offsetof(TimeDeviceParams, nDeviceType) + sizeof(int16_t) + sizeof(TimeDeviceParams::szNtpAddress);
  }
  return 0;
}

constexpr bool WireSizesMatchBlocks() {
  for (const CommandInfo& c : kCommands) {
    if (c.wireSize != WireSizeOf(c)) return false;
  }
  return true;
}

static_assert(detail::FieldsCoverBlocks(), "parameter field descriptions do not match the blocks");
static_assert(detail::KeysNameBlocks(), "the YAML keys, roles or choices of a block's fields are inconsistent");
static_assert(detail::LimitsFitStorage(), "a block field's limits do not fit its storage");
static_assert(WireSizesMatchBlocks(), "a wire size of the command table does not match its block");

}  // namespace orc::scenario
