#pragma once
// What would make a run of a scenario fail or misbehave, found before the run: the findings
// `orchelon-cli check` prints and the window's Problems pane lists, from one source so that
// both always agree.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/clock.h"
#include "scenario/scenario.h"

namespace orc::editor {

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
std::vector<Finding> CheckScenario(const scenario::Scenario& scenario, bool local_time, const Clock& clock);

// What the editor's page of the line's command says when the line is loaded and OK is
// pressed, in the order it says it: empty when the window takes the line as it is.
std::vector<std::string> EditorRefusals(const scenario::CommandLine& line, const Clock& clock);

}  // namespace orc::editor
