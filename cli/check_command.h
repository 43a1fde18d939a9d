#pragma once
// orchelon-cli check: what would make a run of a scenario fail or misbehave, found before
// the run, in the form compilers use so that editors and CI servers annotate it.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/scenario_check.h"

namespace orc::cli {

inline constexpr const char* kCheckUsageText =
    "  check FILE... [--format text|json|github|gitlab] [--warnings-as-errors]\n"
    "                           find what would make a run fail or misbehave (unpaired Repeat\n"
    "                           and End Repeat, absolute Waits already past, values the editor's\n"
    "                           pages refuse, codes outside their part, values no text can show);\n"
    "                           text: FILE:LINE:COL: error|warning: PART line N: text for a .yaml\n"
    "                           (its line and column), FILE:PART:N: error|warning: text for a .scn;\n"
    "                           json: one object a line; github: workflow commands; gitlab: a Code\n"
    "                           Quality report; exit status 0 clean, 1 errors (or warnings with\n"
    "                           --warnings-as-errors), 2 a file could not be read\n";

int CheckCommand(const std::vector<std::string>& args);

}  // namespace orc::cli
