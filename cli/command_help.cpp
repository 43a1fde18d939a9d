/*
 * Answers a request for help on one command by searching its arguments for a help word and
 * printing the text chosen by the command's name. This has to happen before the command parses its
 * arguments, because ParseCommandLine removes CLI11's help flag and would refuse --help as an
 * unknown option.
 */
#include "cli/command_help.h"

#include <algorithm>
#include <cstdio>

#include "cli/check_command.h"
#include "cli/convert_command.h"
#include "cli/report_command.h"
#include "cli/run_command.h"

namespace orc::cli {

bool AnswerCommandHelp(const std::string& command, const std::vector<std::string>& args) {
  // Whole words are compared at any position, so check a.scn --help counts, and so does a --help
  // placed after --.
  const bool asked = std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
  if (!asked) return false;
  if (command == "text") {
    std::printf(
        "usage: orchelon-cli text FILE.scn\n"
        "Prints both parts of a scenario as text (IP Generator Part, then IP Answering Part).\n"
        "On a terminal, control characters of comments are shown as escapes; redirected, the\n"
        "bytes are written as they are.\n"
        "- reads the scenario from standard input. --version: the version.\n"
        "exit status: 0 success, 1 not a valid scenario file, 2 usage or I/O error\n");
  } else if (command == "convert") {
    std::printf(
        "usage: orchelon-cli convert IN.scn OUT.scn\n"
        "       orchelon-cli convert IN.scn OUT.yaml, orchelon-cli convert IN.yaml OUT.scn\n%s"
        "A read-only OUT is refused; a YAML error is printed as FILE:LINE:COLUMN: message.\n"
        "--version: the version.\n"
        "exit status: 0 success, 1 not a valid scenario file, 2 usage or I/O error\n",
        kConvertUsageText);
  } else if (command == "check") {
    // The option list also stands in kCheckUsageText and in both usage strings of
    // check_command.cpp, so a new format has to be added in each.
    std::printf("usage: orchelon-cli check FILE... [--format text|json|github|gitlab] [--warnings-as-errors]\n%s"
                "                           - reads a scenario from standard input; --version: the version\n",
                kCheckUsageText);
  } else if (command == "run") {
    std::printf("usage: orchelon-cli run FILE.scn... [--port N] [--trace FILE] [--junit FILE] [--report FILE.html] [--attach] [--json] "
                "[--wait SECONDS] [--station NAME] [--keep-going] [--version]\n%s",
                kRunUsageText);
  } else if (command == "report") {
    std::printf("usage: orchelon-cli report STREAM... -o FILE.html [--junit FILE.xml] [--version]\n%s", kReportUsageText);
  } else if (command == "schema") {
    std::printf(
        "usage: orchelon-cli schema\n"
        "Prints the JSON Schema (draft 7) of the YAML form of a scenario: every command,\n"
        "field, unit, limit and choice name, for editors and for validating in CI.\n"
        "--version: the version.\n"
        "exit status: 0 success, 2 usage or I/O error\n");
  } else {
    // For a command not listed here nothing is printed, and the caller gets the same answer as
    // when no help was asked for.
    return false;
  }
  return true;
}

}  // namespace orc::cli
