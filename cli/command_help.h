#pragma once
// "orchelon-cli COMMAND --help": the command's own text.
#include <string>
#include <vector>

namespace orc::cli {

// When `args` of a known command hold "--help" (or "-h"), prints that command's text on
// stdout and returns true; the command is then not carried out.
bool AnswerCommandHelp(const std::string& command, const std::vector<std::string>& args);

}  // namespace orc::cli
