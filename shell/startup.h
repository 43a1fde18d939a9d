#pragma once
// Start-up of the tool without its windows: the command line, the single instance, the OS
// kind and the tool's path in the settings. The main window's steps build on these.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "diag/settings.h"
#include "platform/named_marker.h"

namespace orc::shell {

inline constexpr const char* kInstanceName = "OrchelonPacketronInternalSemaphore";
inline constexpr const char* kPacketronInstanceName = "PacketronInternalSemaphore";

inline constexpr const char* kMsgOneInstance =
    "Only one instance of the Automation Tool for Packetron can be active.";
inline constexpr const char* kMsgProtectionFailure =
    "Application error: failure of the protection mechanism to avoid multiple instances.";

// What the command line asks for.
struct CommandLineRequest {
  bool bSilent = false;
  bool bOpenScenario = false;
  bool bStartScenario = false;
  bool bStopRequest = false;
  bool bFileFromCommandLine = false;
  bool bRefused = false;     // shorter than 5 characters
  bool bHelp = false;        // "--help" as the whole parameter
  bool bVersion = false;     // "--version" as the whole parameter
  std::string szScenarioPath;

  // A non-empty command line that asks for nothing ends the program at once.
  bool EndsAtOnce(bool command_line_empty) const {
    return !command_line_empty && !bStartScenario && !bStopRequest && !bOpenScenario;
  }
};

// What "--help" and "--version" print (standard output), then the program ends with 0.
// Empty when the request is neither.
std::string HelpOrVersionText(const CommandLineRequest& request);

// The whole text after the program name: the arguments joined by single blanks.
std::string CommandLineText(int argc, const char* const* argv);

// Parses the command line as one text (traces, event log and standard output as it goes).
// The scenario path keeps the case it was given in: the file system here tells cases apart.
// "--help" and "--version" as the whole text ask for the help and the version, so a
// scenario file named so must be given with a folder ("./--help").
CommandLineRequest ParseCommandLine(std::string text);

// Copies the flags into the application flags (diag/app_flags.h).
void ApplyToAppFlags(const CommandLineRequest& request);

// The OS kind of a Windows version number; 0 for any other system, this one included.
int OsKindOf(int major, int minor);
int OsKind();

// Takes the single-instance object. Null when another instance holds it or it cannot be
// taken; `report` is then given the message to show (the caller leaves it out when silent).
// The object vanishes with its holder, so a crashed instance never blocks the next start.
std::unique_ptr<platform::NamedMarker> TakeSingleInstance(
    const std::function<void(const char*)>& report);

// Reads the settings and applies their trace part, as start-up does: the trace file is
// opened (with its session header), the mask set, and a missing level created as 0 (mask
// 0). Without the settings key nothing is applied: the mask keeps its default.
settings::Settings LoadSettings();

// Stores the tool's executable path as "OrchelonPath" when the settings key exists.
bool StoreOwnPath();

}  // namespace orc::shell
