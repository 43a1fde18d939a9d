#pragma once
// Loading and saving a scenario in either of its forms, chosen by the path's extension: the
// scenario file (.scn) and the readable YAML form (.yaml, .yml). Every rule of a form lives
// here or in the form's own reader and writer, so that what one program saves every other
// one reads: a scenario a form cannot hold is refused before anything is written.

#include <string>

#include "scenario/scenario.h"
#include "scenario/scenario_file.h"
#include "scenario/scenario_set.h"
#include "scenario/yaml_form.h"

namespace orc::scenario {

enum class ScenarioForm { File, Yaml };

ScenarioForm FormOfPath(const std::string& path);

// Why `form` cannot hold `scenario` ("the IP Answering Part holds 5000 command lines, more
// than a part may hold (4999)"); empty when it can.
std::string WhyFormCannotHold(const Scenario& scenario, ScenarioForm form);

// Loads a scenario file of either form. A YAML text that is not a valid scenario gives
// NotAScenario with *yaml_error filled.
// `positions`: for a YAML file, also where its command lines and fields stand.
FileResult LoadScenarioFileAnyForm(const std::string& path, Scenario& scenario, MessageSink* sink,
                                   YamlError* yaml_error, YamlPositions* positions = nullptr);

// Saves either form, atomically. A scenario the form cannot hold gives FormCannotHold with
// the reason in `detail`, and nothing is written.
FileResult SaveScenarioFileAnyForm(const std::string& path, const Scenario& scenario);

// The set of open scenarios loading and saving either form by extension, with the YAML
// reader's line and column for a text that is no valid scenario.
class AnyFormFiles : public ScenarioFiles {
 public:
  FileResult Load(const std::string& path, Scenario& scenario, std::string* where) const override;
  FileResult Save(const std::string& path, const Scenario& scenario) const override;
};

}  // namespace orc::scenario
