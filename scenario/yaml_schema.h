#pragma once
// The JSON Schema of the YAML form, made from the command table and the block descriptions,
// so that an editor completes keys and marks a wrong key, value or type while a scenario is
// written. It takes the limits of what each record field can hold (every text the tool
// writes passes); the editor's narrower limits stay the checks' business.

#include <string>

namespace orc::scenario {

// The schema, pretty-printed, ending in a line end. Draft 7: the one editors' YAML
// language servers read.
std::string ScenarioYamlSchema();

}  // namespace orc::scenario
