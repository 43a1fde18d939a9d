#pragma once
// Conversion of records written by older releases into the current layout and numbering.

#include <cstdint>

#include "scenario/command_line.h"

namespace orc::scenario {

constexpr uint32_t kVersionCurrent = 0x10000050;
constexpr uint32_t kVersionTimeDevice = 0x10000040;  // before the time device type existed
constexpr uint32_t kVersion135 = 0x10000035;
constexpr uint32_t kVersion134 = 0x10000034;
constexpr uint32_t kVersion133 = 0x10000033;
constexpr uint32_t kVersionOldStats = 0x10000003;
constexpr uint32_t kVersionFirst2 = 0x10000002;
constexpr uint32_t kVersionFirst1 = 0x10000001;

// Whether a file header's version code is one the reader accepts.
bool IsKnownVersion(uint32_t version);

// The conversion steps; each writes into a zero-filled record and first copies the local
// fields (bGenerator, nIndent, szComment).
CommandLine ConvertFirstNumbering(const CommandLine& in);              // step A1
CommandLine RelayoutStatistics(const CommandLine& in);                 // step A2
CommandLine FixupIntermediate(const CommandLine& in, uint32_t block);  // step C (as read)
CommandLine RenumberIntermediate(const CommandLine& in);               // step B
CommandLine FixTimeDevice(const CommandLine& in, bool generator_part);  // step D

// Steps of a chain, in order.
enum ConversionStep : uint32_t {
  STEP_A1 = 1u << 0,
  STEP_A2 = 1u << 1,
  STEP_C = 1u << 2,
  STEP_B = 1u << 3,
  STEP_D = 1u << 4,
};

// The chain a version code selects (0 for the current version or an unknown one).
uint32_t ChainOf(uint32_t version);

// Applies `chain` to one record of the Generator part (`generator_part`) or the Answering
// part; `fixup_version` chooses the fix-ups of step C.
CommandLine ConvertRecord(const CommandLine& in, uint32_t chain, uint32_t fixup_version, bool generator_part);

// The diagnostic line of each step, written once per converted part.
inline constexpr const char* kTraceStepA1 = "Conversion of old scenario (from v1.1)";
inline constexpr const char* kTraceStepA2 = "Conversion of old scenario (from v1.3.x inferior to v1.3.6)";
inline constexpr const char* kTraceStepB = "Conversion of old scenario (from v1.3.x to v1.4.0)";

}  // namespace orc::scenario
