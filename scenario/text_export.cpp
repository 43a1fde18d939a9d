#include "scenario/text_export.h"

#include <algorithm>

namespace orc::scenario {

std::string ExportFileName(const std::string& scenario_path) {
  std::string name = scenario_path;
  if (size_t slash = name.find_last_of("/\\"); slash != std::string::npos) name = name.substr(slash + 1);
  if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  return name + ".scn";
}

std::string ExportPartText(const std::string& scenario_path, const ScenarioPart& part, TimeReference ref) {
  std::string out = "Scenario File: " + ExportFileName(scenario_path);
  out += part.IsGenerator() ? " - IP Generator Part\r\n\r\n" : " - IP Answering Part\r\n\r\n";
  for (size_t i = 0; i < part.LineCount(); ++i) {
    const CommandLine& line = part.At(i);
    // A file may bring any indent; past a sane depth the tabs carry no information and
    // would only let a crafted file blow up the export.
    if (line.nIndent > 0) out.append(static_cast<size_t>(std::min(line.nIndent, kMaxExportIndent)), '\t');
    out += LineText(line, ref);
    out += "\r\n";
  }
  return out;
}

}  // namespace orc::scenario
