#pragma once
// orchelon-cli check: what would make a run of a scenario fail or misbehave, found before
// the run, in the form compilers use so that editors and CI servers annotate it.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/clock.h"
#include "scenario/scenario.h"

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

struct Finding {
  bool generator = true;  // the part
  int32_t line = 0;       // 1-based command line number in its part
  bool error = true;      // false: a warning
  std::string text;
  std::string field;      // the YAML key of the field it concerns, if one
  bool operator==(const Finding&) const = default;
};

// The findings of a scenario in part and line order. `local_time`: the working time
// reference in which absolute Waits are read; `clock`: now.
std::vector<Finding> CheckScenario(const scenario::Scenario& scenario, bool local_time, const editor::Clock& clock);

int CheckCommand(const std::vector<std::string>& args);

}  // namespace orc::cli
