#pragma once
// What each command code means, in one table: its part, its name in the Insert dialog's
// list, its upper-case label, its parameter page, its parameter block, how the block
// travels to Packetron and what a running part does with the line. The record, the texts,
// the editor, the runner and the wire encoding all read this table; the wire sizes are
// checked against the block structures at compile time (param_fields.h).

#include <array>
#include <cstddef>
#include <cstdint>

#include "scenario/command_line.h"

namespace orc::scenario {

enum class CommandPart : uint8_t { Generator, Answering };

// The parameter page of the Insert/Modify dialog that fills the line's block.
enum class CommandPage : uint8_t {
  NoParameters,
  DownloadRemote,
  LoadContext,
  RegStatsSender,
  RegStatsReceiver,
  Repeat,
  SelectColumns,
  SelectInterface,
  FileMode,
  TimeDevice,
  Sniffer,
  Specific,
  Kairo,
  StartCnx,
  StopCnx,
  Wait,
  LaunchApp,
  SetCnx,
};

// The parameter block overlaid on Params (one of the *Params structures), or none.
enum class ParamBlock : uint8_t {
  None,
  DownloadRemote,
  LoadContext,
  RegisterStats,
  Repeat,
  SelectColumns,
  SelectInterface,
  FileMode,
  TimeDevice,
  Sniffer,
  Specific,
  Kairo,
  StartCnx,
  StopCnx,
  SetCnx,
  Wait,
  LaunchApp,
};
inline constexpr size_t kParamBlockCount = 17;

// How the block travels as the arm of the request's union.
enum class WireArm : uint8_t {
  Default,     // one int32: the first four bytes of Params
  Image,       // the block's bytes as stored, its declared size
  Members,     // member by member: the record's bytes up to the end of the last member
  TimeDevice,  // members, with the device type narrowed to 16 bits (the address moves up)
};

// What a running part does with the line.
enum class RunAction : uint8_t {
  Comment,       // passed over
  Send,          // a request to Packetron
  EndRepeat,
  Repeat,
  StopScenario,
  Wait,
  Launch,        // Launch External Application
};

// Bytes of a request with the default arm, as codes of no command travel too.
inline constexpr uint16_t kDefaultArmWireSize = 8;

struct CommandInfo {
  int32_t code;
  CommandPart part;
  const char* listText;  // name in the Insert dialog's command list
  const char* label;     // upper-case label heading the line; none for comments
  CommandPage page;
  ParamBlock block;
  WireArm arm;
  uint16_t wireSize;     // bytes of the request: 4 for the code plus the arm
  RunAction action;

  constexpr bool IsGenerator() const { return part == CommandPart::Generator; }
  constexpr bool BelongsTo(bool generator) const { return IsGenerator() == generator; }
};

namespace detail {
using P = CommandPart;
using Pg = CommandPage;
using B = ParamBlock;
using W = WireArm;
using R = RunAction;
constexpr P G = P::Generator;
constexpr P A = P::Answering;

// Indexed by code.
inline constexpr CommandInfo kCommandTable[] = {
    // clang-format off
    // code part list text                                  label                                      page                  block               arm            wire action
    {0,  G, "Comments",                                nullptr,                                   Pg::NoParameters,     B::None,            W::Default,    8,   R::Comment},
    {1,  G, "Download Remote File",                    "DOWNLOAD REMOTE:",                        Pg::DownloadRemote,   B::DownloadRemote,  W::Image,      776, R::Send},
    {2,  G, "End Repeat",                              "END REPEAT",                              Pg::NoParameters,     B::None,            W::Default,    8,   R::EndRepeat},
    {3,  G, "Load Context",                            "LOAD CONTEXT:",                           Pg::LoadContext,      B::LoadContext,     W::Members,    263, R::Send},
    {4,  G, "Register Statistics",                     "REGISTER STATISTICS",                     Pg::RegStatsSender,   B::RegisterStats,   W::Image,      388, R::Send},
    {5,  G, "Repeat",                                  "REPEAT",                                  Pg::Repeat,           B::Repeat,          W::Image,      8,   R::Repeat},
    {6,  G, "Select Columns",                          "SELECT STATISTICS COLUMNS",               Pg::SelectColumns,    B::SelectColumns,   W::Image,      32,  R::Send},
    {7,  G, "Select Interface",                        "SELECT INTERFACE FOR CONNECTION(S)",      Pg::SelectInterface,  B::SelectInterface, W::Image,      328, R::Send},
    {8,  G, "Set File Operating Modes",                "SET FILE OPERATING MODES:",               Pg::FileMode,         B::FileMode,        W::Image,      6,   R::Send},
    {9,  G, "Set Time Device Parameters",              "SET TIME DEVICE PARAMETERS:",             Pg::TimeDevice,       B::TimeDevice,      W::TimeDevice, 42,  R::Send},
    {10, G, "Set Sniffer Parameters",                  "SET SNIFFER PARAMETERS:",                 Pg::Sniffer,          B::Sniffer,         W::Members,    261, R::Send},
    {11, G, "Set Specific Parameters",                 "SET SPECIFIC PARAMETERS:",                Pg::Specific,         B::Specific,        W::Image,      12,  R::Send},
    {12, G, "Set Kairo Parameters",                    "SET KAIRO PARAMETERS:",                   Pg::Kairo,            B::Kairo,           W::Image,      8,   R::Send},
    {13, G, "Set and Start Connection(s)",             "SET AND START CONNECTION(S)",             Pg::StartCnx,         B::StartCnx,        W::Image,      360, R::Send},
    {14, G, "Start Automatic Mode",                    "START AUTOMATIC MODE",                    Pg::NoParameters,     B::None,            W::Default,    8,   R::Send},
    {15, G, "Stop Automatic Mode",                     "STOP AUTOMATIC MODE",                     Pg::NoParameters,     B::None,            W::Default,    8,   R::Send},
    {16, G, "Enable Statistics Export",                "ENABLE STATISTICS EXPORT",                Pg::NoParameters,     B::None,            W::Default,    8,   R::Send},
    {17, G, "Start Sniffer",                           "START SNIFFER",                           Pg::NoParameters,     B::None,            W::Default,    8,   R::Send},
    {18, G, "Stop All Connections",                    "STOP ALL CONNECTIONS",                    Pg::NoParameters,     B::None,            W::Default,    8,   R::Send},
    {19, G, "Stop Connection(s)",                      "STOP CONNECTION(S)",                      Pg::StopCnx,          B::StopCnx,         W::Image,      68,  R::Send},
    {20, G, "Disable Statistics Export",               "DISABLE STATISTICS EXPORT",               Pg::NoParameters,     B::None,            W::Default,    8,   R::Send},
    {21, G, "Stop Scenario for the IP Generator Part", "STOP SCENARIO for the IP Generator Part", Pg::NoParameters,     B::None,            W::Default,    8,   R::StopScenario},
    {22, G, "Stop Sniffer",                            "STOP SNIFFER",                            Pg::NoParameters,     B::None,            W::Default,    8,   R::Send},
    {23, G, "Wait",                                    "WAIT",                                    Pg::Wait,             B::Wait,            W::Image,      32,  R::Wait},
    {24, G, "Launch External Application",             "LAUNCH EXTERNAL APPLICATION",             Pg::LaunchApp,        B::LaunchApp,       W::Image,      259, R::Launch},
    {25, A, "Comments",                                nullptr,                                   Pg::NoParameters,     B::None,            W::Default,    8,   R::Comment},
    {26, A, "Download Remote File",                    "DOWNLOAD REMOTE:",                        Pg::DownloadRemote,   B::DownloadRemote,  W::Image,      776, R::Send},
    {27, A, "End Repeat",                              "END REPEAT",                              Pg::NoParameters,     B::None,            W::Default,    8,   R::EndRepeat},
    {28, A, "Load Context",                            "LOAD CONTEXT:",                           Pg::LoadContext,      B::LoadContext,     W::Members,    263, R::Send},
    {29, A, "Register Statistics",                     "REGISTER STATISTICS",                     Pg::RegStatsReceiver, B::RegisterStats,   W::Image,      388, R::Send},
    {30, A, "Repeat",                                  "REPEAT",                                  Pg::Repeat,           B::Repeat,          W::Image,      8,   R::Repeat},
    {31, A, "Select Columns",                          "SELECT STATISTICS COLUMNS",               Pg::SelectColumns,    B::SelectColumns,   W::Image,      32,  R::Send},
    {32, A, "Select Interface",                        "SELECT INTERFACE FOR CONNECTION(S)",      Pg::SelectInterface,  B::SelectInterface, W::Image,      328, R::Send},
    {33, A, "Set Connection(s)",                       "SET CONNECTION(S)",                       Pg::SetCnx,           B::SetCnx,          W::Image,      604, R::Send},
    {34, A, "Set File Operating Modes",                "SET FILE OPERATING MODES:",               Pg::FileMode,         B::FileMode,        W::Image,      6,   R::Send},
    {35, A, "Set Time Device Parametes",               "SET TIME DEVICE PARAMETERS:",             Pg::TimeDevice,       B::TimeDevice,      W::TimeDevice, 42,  R::Send},
    {36, A, "Set Sniffer Parameters",                  "SET SNIFFER PARAMETERS:",                 Pg::Sniffer,          B::Sniffer,         W::Members,    261, R::Send},
    {37, A, "Set Specific Parameters",                 "SET SPECIFIC PARAMETERS:",                Pg::Specific,         B::Specific,        W::Image,      12,  R::Send},
    {38, A, "Set Kairo Parameters",                    "SET KAIRO PARAMETERS:",                   Pg::Kairo,            B::Kairo,           W::Image,      8,   R::Send},
    {39, A, "Start Receiver",                          "START RECEIVER",                          Pg::NoParameters,     B::None,            W::Default,    8,   R::Send},
    {40, A, "Enable Statistics Export",                "ENABLE STATISTICS EXPORT",                Pg::NoParameters,     B::None,            W::Default,    8,   R::Send},
    {41, A, "Start Sniffer",                           "START SNIFFER",                           Pg::NoParameters,     B::None,            W::Default,    8,   R::Send},
    {42, A, "Stop Receiver",                           "STOP RECEIVER",                           Pg::NoParameters,     B::None,            W::Default,    8,   R::Send},
    {43, A, "Disable Statistics Export",               "DISABLE STATISTICS EXPORT",               Pg::NoParameters,     B::None,            W::Default,    8,   R::Send},
    {44, A, "Stop Scenario for the IP Answering Part", "STOP SCENARIO for the IP Answering Part", Pg::NoParameters,     B::None,            W::Default,    8,   R::StopScenario},
    {45, A, "Stop Sniffer",                            "STOP SNIFFER",                            Pg::NoParameters,     B::None,            W::Default,    8,   R::Send},
    {46, A, "Wait",                                    "WAIT",                                    Pg::Wait,             B::Wait,            W::Image,      32,  R::Wait},
    {47, A, "Launch External Application",             "LAUNCH EXTERNAL APPLICATION",             Pg::LaunchApp,        B::LaunchApp,       W::Image,      259, R::Launch},
    // clang-format on
};

}  // namespace detail

inline constexpr const auto& kCommands = detail::kCommandTable;
inline constexpr int32_t kCommandCount = static_cast<int32_t>(std::size(kCommands));

// The entry of a code; null for the end-of-list line and for codes of no command.
constexpr const CommandInfo* FindCommand(int32_t code) {
  return code >= 0 && code < kCommandCount ? &kCommands[code] : nullptr;
}

// The entry of a line's code when it is one of its own part's commands, else null.
constexpr const CommandInfo* FindPartCommand(int32_t code, bool generator) {
  const CommandInfo* info = FindCommand(code);
  return info != nullptr && info->BelongsTo(generator) ? info : nullptr;
}

constexpr CommandPage PageOf(int32_t code) {
  const CommandInfo* info = FindCommand(code);
  return info != nullptr ? info->page : CommandPage::NoParameters;
}

constexpr ParamBlock BlockOf(int32_t code) {
  const CommandInfo* info = FindCommand(code);
  return info != nullptr ? info->block : ParamBlock::None;
}

// Names of one part's command list, in code order (index = code - first code of the part).
template <CommandPart Part>
constexpr auto ListTexts() {
  constexpr int32_t first = Part == CommandPart::Generator ? 0 : kAnsweringCodeBase;
  constexpr int32_t count = Part == CommandPart::Generator ? kGeneratorCommandCount : kAnsweringCommandCount;
  std::array<const char*, count> names{};
  for (int32_t i = 0; i < count; ++i) names[static_cast<size_t>(i)] = kCommands[first + i].listText;
  return names;
}
inline constexpr auto kGeneratorCommandNames = ListTexts<CommandPart::Generator>();
inline constexpr auto kAnsweringCommandNames = ListTexts<CommandPart::Answering>();

// Record size of a block's structure, the code included.
constexpr size_t BlockSize(ParamBlock block) {
  switch (block) {
    case ParamBlock::None: return sizeof(int32_t);
    case ParamBlock::DownloadRemote: return sizeof(DownloadRemoteParams);
    case ParamBlock::LoadContext: return sizeof(LoadContextParams);
    case ParamBlock::RegisterStats: return sizeof(RegisterStatsParams);
    case ParamBlock::Repeat: return sizeof(RepeatParams);
    case ParamBlock::SelectColumns: return sizeof(SelectColumnsParams);
    case ParamBlock::SelectInterface: return sizeof(SelectInterfaceParams);
    case ParamBlock::FileMode: return sizeof(FileModeParams);
    case ParamBlock::TimeDevice: return sizeof(TimeDeviceParams);
    case ParamBlock::Sniffer: return sizeof(SnifferParams);
    case ParamBlock::Specific: return sizeof(SpecificParams);
    case ParamBlock::Kairo: return sizeof(KairoParams);
    case ParamBlock::StartCnx: return sizeof(StartCnxParams);
    case ParamBlock::StopCnx: return sizeof(StopCnxParams);
    case ParamBlock::SetCnx: return sizeof(SetCnxParams);
    case ParamBlock::Wait: return sizeof(WaitParams);
    case ParamBlock::LaunchApp: return sizeof(LaunchAppParams);
  }
  return 0;
}

// --- checks of the table (the wire sizes are checked with the fields, param_fields.h) ----

namespace detail {

constexpr bool TableIsSound() {
  for (int32_t i = 0; i < kCommandCount; ++i) {
    const CommandInfo& c = kCommands[i];
    if (c.code != i) return false;
    if (c.IsGenerator() != IsGeneratorCode(i)) return false;
    if ((c.action == RunAction::Comment) != (i == G_COMMENT || i == A_COMMENT)) return false;
    if ((c.label == nullptr) != (c.action == RunAction::Comment) || c.listText == nullptr) return false;
    if ((c.block == ParamBlock::None) != (c.arm == WireArm::Default)) return false;
    if ((c.arm == WireArm::TimeDevice) != (c.block == ParamBlock::TimeDevice)) return false;
    if (c.wireSize > kCommandBlockSize) return false;
  }
  return true;
}

}  // namespace detail

static_assert(kCommandCount == kGeneratorCommandCount + kAnsweringCommandCount);
static_assert(detail::TableIsSound(), "command table does not match the record and the blocks");

}  // namespace orc::scenario
