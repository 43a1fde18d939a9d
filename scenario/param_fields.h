#pragma once
// The fields of every parameter block as data: name, record offset, width, kind and unit.
// For whatever handles a block without knowing its structure (stable keys in a text form,
// readable field names); offsets and widths come from the structures themselves, and each
// block's fields are checked to cover it from offset 4 to its end without gap or overlap.

#include <cstddef>
#include <cstdint>
#include <span>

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

struct ParamField {
  const char* name;
  uint16_t offset;  // in the whole record
  uint16_t width;   // bytes
  FieldKind kind;
  const char* unit;  // "" when the value has none
};

#define ORC_PARAM_FIELD(S, member, kind, unit) \
  ParamField { #member, offsetof(S, member), sizeof(S::member), FieldKind::kind, unit }

namespace fields {

inline constexpr ParamField kDownloadRemote[] = {
    ORC_PARAM_FIELD(DownloadRemoteParams, nRemotePort, Int32, ""),
    ORC_PARAM_FIELD(DownloadRemoteParams, szSourceFile, Text, ""),
    ORC_PARAM_FIELD(DownloadRemoteParams, szLocalFile, Text, ""),
    ORC_PARAM_FIELD(DownloadRemoteParams, szRemoteAddress, Text, ""),
    ORC_PARAM_FIELD(DownloadRemoteParams, reserved, Reserved, ""),
    ORC_PARAM_FIELD(DownloadRemoteParams, wDeleteRemote, Int16, ""),
};
inline constexpr ParamField kLoadContext[] = {
    ORC_PARAM_FIELD(LoadContextParams, nContextMode, Int32, ""),
    ORC_PARAM_FIELD(LoadContextParams, szContextFile, Text, ""),
    ORC_PARAM_FIELD(LoadContextParams, reserved, Reserved, ""),
};
inline constexpr ParamField kRegisterStats[] = {
    ORC_PARAM_FIELD(RegisterStatsParams, aStatItems, Int32Array, ""),
    ORC_PARAM_FIELD(RegisterStatsParams, aConnections, Connections, ""),
    ORC_PARAM_FIELD(RegisterStatsParams, szStatsFile, Text, ""),
    ORC_PARAM_FIELD(RegisterStatsParams, reserved, Reserved, ""),
    ORC_PARAM_FIELD(RegisterStatsParams, wRttSummary, Int16, ""),
    ORC_PARAM_FIELD(RegisterStatsParams, wActivity, Int16, ""),
};
inline constexpr ParamField kRepeat[] = {
    ORC_PARAM_FIELD(RepeatParams, nCount, Int32, ""),
};
inline constexpr ParamField kSelectColumns[] = {
    ORC_PARAM_FIELD(SelectColumnsParams, aColumns, Int32Array, ""),
};
inline constexpr ParamField kSelectInterface[] = {
    ORC_PARAM_FIELD(SelectInterfaceParams, aConnections, Connections, ""),
    ORC_PARAM_FIELD(SelectInterfaceParams, szIpVersion, Text, ""),
    ORC_PARAM_FIELD(SelectInterfaceParams, szLocalAddress, Text, ""),
};
inline constexpr ParamField kFileMode[] = {
    ORC_PARAM_FIELD(FileModeParams, wFileMode, Int16, ""),
};
inline constexpr ParamField kTimeDevice[] = {
    ORC_PARAM_FIELD(TimeDeviceParams, nComPort, Int32, ""),
    ORC_PARAM_FIELD(TimeDeviceParams, wSavePosition, Int16, ""),
    ORC_PARAM_FIELD(TimeDeviceParams, wWaitSynchro, Int16, ""),
    ORC_PARAM_FIELD(TimeDeviceParams, nSynchroTimeout, Int32, "s"),
    ORC_PARAM_FIELD(TimeDeviceParams, nPositionPeriod, Int32, "s"),
    ORC_PARAM_FIELD(TimeDeviceParams, nDeviceType, Int32, ""),
    ORC_PARAM_FIELD(TimeDeviceParams, szNtpAddress, Text, ""),
};
inline constexpr ParamField kSniffer[] = {
    ORC_PARAM_FIELD(SnifferParams, wHeadersOnly, Int16, ""),
    ORC_PARAM_FIELD(SnifferParams, szCaptureFile, Text, ""),
    ORC_PARAM_FIELD(SnifferParams, reserved, Reserved, ""),
};
inline constexpr ParamField kSpecific[] = {
    ORC_PARAM_FIELD(SpecificParams, nRefreshTime, Int32, "s"),
    ORC_PARAM_FIELD(SpecificParams, nSamplingPeriod, Int32, "s"),
};
inline constexpr ParamField kKairo[] = {
    ORC_PARAM_FIELD(KairoParams, nLptPort, Int32, ""),
};
inline constexpr ParamField kStartCnx[] = {
    ORC_PARAM_FIELD(StartCnxParams, aConnections, Connections, ""),
    ORC_PARAM_FIELD(StartCnxParams, szRemoteAddress, Text, ""),
    ORC_PARAM_FIELD(StartCnxParams, reserved1, Reserved, ""),
    ORC_PARAM_FIELD(StartCnxParams, nPort, Int32, ""),
    ORC_PARAM_FIELD(StartCnxParams, szProtocol, FixedText, ""),
    ORC_PARAM_FIELD(StartCnxParams, reserved2, Reserved, ""),
    ORC_PARAM_FIELD(StartCnxParams, nVolume, Int32, ""),  // in the unit of szVolumeUnit
    ORC_PARAM_FIELD(StartCnxParams, nDuration, Int32, "s"),
    ORC_PARAM_FIELD(StartCnxParams, nPacketSize, Int32, "bytes"),
    ORC_PARAM_FIELD(StartCnxParams, nInterPacketDelay, Int32, "ms"),
    ORC_PARAM_FIELD(StartCnxParams, nThroughput, Int32, "kb/s"),
    ORC_PARAM_FIELD(StartCnxParams, bSizeFixed, UInt8, ""),
    ORC_PARAM_FIELD(StartCnxParams, reserved3, Reserved, ""),
    ORC_PARAM_FIELD(StartCnxParams, wDscp, Int16, ""),
    ORC_PARAM_FIELD(StartCnxParams, szVolumeUnit, FixedText, ""),
};
inline constexpr ParamField kStopCnx[] = {
    ORC_PARAM_FIELD(StopCnxParams, aConnections, Connections, ""),
};
inline constexpr ParamField kSetCnx[] = {
    ORC_PARAM_FIELD(SetCnxParams, aConnections, Connections, ""),
    ORC_PARAM_FIELD(SetCnxParams, szRemoteAddress, Text, ""),
    ORC_PARAM_FIELD(SetCnxParams, reserved1, Reserved, ""),
    ORC_PARAM_FIELD(SetCnxParams, nPort, Int32, ""),
    ORC_PARAM_FIELD(SetCnxParams, szProtocol, FixedText, ""),
    ORC_PARAM_FIELD(SetCnxParams, reserved2, Reserved, ""),
    ORC_PARAM_FIELD(SetCnxParams, nPacketSize, Int32, "bytes"),
    ORC_PARAM_FIELD(SetCnxParams, nInterPacketDelay, Int32, "ms"),
    ORC_PARAM_FIELD(SetCnxParams, nThroughput, Int32, "kb/s"),
    ORC_PARAM_FIELD(SetCnxParams, nReceiveMode, Int32, ""),
    ORC_PARAM_FIELD(SetCnxParams, bSizeFixed, UInt8, ""),
    ORC_PARAM_FIELD(SetCnxParams, szModeFile, Text, ""),
};
inline constexpr ParamField kWait[] = {
    ORC_PARAM_FIELD(WaitParams, nWaitKind, Int32, ""),
    ORC_PARAM_FIELD(WaitParams, nMonth, Int32, ""),
    ORC_PARAM_FIELD(WaitParams, nYear, Int32, ""),
    ORC_PARAM_FIELD(WaitParams, nDay, Int32, ""),
    ORC_PARAM_FIELD(WaitParams, nHour, Int32, ""),
    ORC_PARAM_FIELD(WaitParams, nMinute, Int32, ""),
    ORC_PARAM_FIELD(WaitParams, nSecond, Int32, ""),
};
inline constexpr ParamField kLaunchApp[] = {
    ORC_PARAM_FIELD(LaunchAppParams, szCommandLine, Text, ""),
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
static_assert(WireSizesMatchBlocks(), "a wire size of the command table does not match its block");

}  // namespace orc::scenario
