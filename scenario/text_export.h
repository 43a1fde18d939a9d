#pragma once
#include <string>

#include "scenario/command_text.h"
#include "scenario/scenario.h"

namespace orc::scenario {

// Deepest indent written as tabs by the export.
constexpr int32_t kMaxExportIndent = 255;

// "test.scn" for "/some/folder/test.scn" (and for "test" or "test.old"): the name shown in
// the header of a text export.
std::string ExportFileName(const std::string& scenario_path);

// A part as plain text: the "Scenario File: ..." header, then each command line as its
// indent tabs and its one-line text, CR LF line ends.
std::string ExportPartText(const std::string& scenario_path, const ScenarioPart& part, TimeReference ref);

}  // namespace orc::scenario
