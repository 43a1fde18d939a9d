#pragma once
// orchelon-cli convert, and the loading of a scenario in either form that every command
// shares.
#include <string>
#include <vector>

#include "scenario/scenario.h"

namespace orc::cli {

inline constexpr const char* kConvertUsageText =
    "  convert IN OUT           read a scenario and write it in the form OUT's extension names:\n"
    "                           .scn (the scenario file, current version) or .yaml/.yml (the\n"
    "                           readable text form); another extension is refused. IN may be\n"
    "                           either, of any accepted version; - reads standard input, - as\n"
    "                           OUT writes the text form to standard output.\n"
    "                           Nothing is written when IN is not a valid scenario.\n";

// Exit status shared by the scenario commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNotScenario = 1;
inline constexpr int kExitUsage = 2;

// Loads `path` (.scn or .yaml by its extension, "-": standard input, either form); on
// failure prints why on stderr (a text form's error as FILE:LINE:COLUMN: message) and
// returns the exit status to use.
int LoadScenarioForCli(const std::string& path, scenario::Scenario& scenario);

// Standard input copied whole into a scratch file whose extension names its form (a
// scenario file holds zero bytes, the text form never does), for the readers that take a
// path. The file's name, or "" with *problem; the caller removes it.
std::string CopyStdinToFile(std::string* problem);

int ConvertScenario(const std::vector<std::string>& args);

}  // namespace orc::cli
