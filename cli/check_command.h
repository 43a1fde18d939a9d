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
    "  check FILE [--warnings-as-errors]\n"
    "                           find what would make a run fail or misbehave (unpaired Repeat\n"
    "                           and End Repeat, absolute Waits already past, values the editor's\n"
    "                           pages refuse, codes outside their part, values no text can show);\n"
    "                           one FILE:PART:LINE: error|warning: text per finding; exit status\n"
    "                           0 clean, 1 errors (or warnings with --warnings-as-errors)\n";

struct Finding {
  bool generator = true;  // the part
  int32_t line = 0;       // 1-based command line number in its part
  bool error = true;      // false: a warning
  std::string text;
  bool operator==(const Finding&) const = default;
};

// The findings of a scenario in part and line order. `local_time`: the working time
// reference in which absolute Waits are read; `clock`: now.
std::vector<Finding> CheckScenario(const scenario::Scenario& scenario, bool local_time, const editor::Clock& clock);

// "FILE:PART:LINE: error|warning: text"; PART is "generator" or "answering".
std::string FormatFinding(const std::string& path, const Finding& finding);

int CheckCommand(const std::vector<std::string>& args);

}  // namespace orc::cli
