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
    "                           readable text form); IN may be either, of any accepted version.\n"
    "                           Nothing is written when IN is not a valid scenario.\n";

// Exit status shared by the scenario commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNotScenario = 1;
inline constexpr int kExitUsage = 2;

// Loads `path` (.scn or .yaml by its extension); on failure prints why on stderr (a text
// form's error as FILE:LINE:COLUMN: message) and returns the exit status to use.
int LoadScenarioForCli(const std::string& path, scenario::Scenario& scenario);

int ConvertScenario(const std::vector<std::string>& args);

}  // namespace orc::cli
