#include "cli/command_help.h"

#include <algorithm>
#include <cstdio>

#include "cli/run_command.h"

namespace orc::cli {

bool AnswerCommandHelp(const std::string& command, const std::vector<std::string>& args) {
  const bool asked = std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
  if (!asked) return false;
  if (command == "text") {
    std::printf(
        "usage: orchelon-cli text FILE.scn\n"
        "Prints both parts of a scenario as text (IP Generator Part, then IP Answering Part).\n"
        "On a terminal, control characters of comments are shown as escapes; redirected, the\n"
        "bytes are written as they are.\n"
        "exit status: 0 success, 1 not a valid scenario file, 2 usage or I/O error\n");
  } else if (command == "convert") {
    std::printf(
        "usage: orchelon-cli convert IN.scn OUT.scn\n"
        "Reads a scenario of any accepted version and writes it in the current version.\n"
        "A read-only OUT.scn is refused.\n"
        "exit status: 0 success, 1 not a valid scenario file, 2 usage or I/O error\n");
  } else if (command == "run") {
    std::printf("usage: orchelon-cli run FILE.scn [--port N] [--trace FILE] [--attach] [--json] [--wait SECONDS]\n%s",
                kRunUsageText);
  } else {
    return false;
  }
  return true;
}

}  // namespace orc::cli
