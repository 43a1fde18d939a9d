// orchelon-cli: the tool's work without windows.
//   orchelon-cli text FILE.scn          both parts of a scenario as text
//   orchelon-cli convert IN OUT         rewrite a scenario, .scn or .yaml by extension
//   orchelon-cli check FILE             find what would make a run fail (cli/check_command.h)
//   orchelon-cli run FILE.scn [...]     run a scenario against Packetron (cli/run_command.h)
//   orchelon-cli report STREAM... -o F.html  the HTML run report of saved --json streams
//   orchelon-cli schema                 the JSON Schema of the YAML form
// Exit status: 0 success, 1 not a valid scenario, 2 usage or I/O error; run has its own
// (cli/run_command.h).

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/check_command.h"
#include "cli/command_line.h"
#include "cli/command_help.h"
#include "cli/convert_command.h"
#include "cli/report_command.h"
#include "cli/run_command.h"
#include "cli/terminal_text.h"
#include "platform/system_text.h"
#include "scenario/scenario_file.h"
#include "scenario/text_export.h"
#include "scenario/yaml_schema.h"
#include "diag/settings.h"

namespace {

using orc::cli::kExitOk;
using orc::cli::kExitUsage;

constexpr const char* kUsage =
    "usage: orchelon-cli COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  text FILE.scn            print both parts of a scenario as text (IP Generator Part,\n"
    "                           then IP Answering Part), as the text export writes them\n"
    "%s%s%s%s"
    "  schema                   print the JSON Schema of the YAML form, for editors and CI\n"
    "  --help, --version        this text, the version; COMMAND --help: that command's text,\n"
    "                           COMMAND --version: the version\n"
    "\n"
    "Options take their value as --port N or --port=N; a file named - is standard input\n"
    "where a file is read and standard output where one is written.\n"
    "exit status: 0 success, 1 not a valid scenario file (run: a part failed), 2 usage or I/O\n"
    "error; run also: 3 Packetron refused the run, 4 Packetron did not answer, 5 nothing to run\n";

int Usage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "orchelon-cli: %s\n\n", problem);
  std::fprintf(stderr, kUsage, orc::cli::kConvertUsageText, orc::cli::kCheckUsageText, orc::cli::kRunUsageText,
              orc::cli::kReportUsageText);
  return kExitUsage;
}

bool WriteOut(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return false;
  return std::fflush(stdout) == 0;
}

int CmdText(const std::vector<std::string>& a) {
  CLI::App app;
  std::vector<std::string> args;
  if (const int rc = orc::cli::ParseCommandLine(app, a, &args, "usage: orchelon-cli text FILE.scn\n");
      rc != orc::cli::kParsed)
    return rc;
  if (args.size() != 1) return Usage("text takes one scenario file");
  orc::scenario::Scenario sc;
  if (int rc = orc::cli::LoadScenarioForCli(args[0], sc); rc != kExitOk) return rc;
  orc::settings::Settings settings = orc::settings::ReadSettings();
  auto ref = settings.bUseLocalTime ? orc::scenario::TimeReference::Local : orc::scenario::TimeReference::Utc;
  std::string out = orc::scenario::ExportPartText(args[0], sc.generator, ref);
  out += orc::scenario::ExportPartText(args[0], sc.answering, ref);
  // Redirected, the bytes stay exact; on a terminal a comment must not drive the terminal.
  if (::isatty(STDOUT_FILENO)) out = orc::cli::EscapeForTerminal(out);
  if (!WriteOut(out)) {
    std::fprintf(stderr, "orchelon-cli: cannot write the text: %s\n", orc::platform::ErrorText(errno).c_str());
    return kExitUsage;
  }
  return kExitOk;
}

int CmdSchema(const std::vector<std::string>& a) {
  CLI::App app;
  std::vector<std::string> args;
  if (const int rc = orc::cli::ParseCommandLine(app, a, &args, "usage: orchelon-cli schema\n");
      rc != orc::cli::kParsed)
    return rc;
  if (!args.empty()) return Usage("schema takes no arguments");
  if (!WriteOut(orc::scenario::ScenarioYamlSchema())) {
    std::fprintf(stderr, "orchelon-cli: cannot write the schema: %s\n", orc::platform::ErrorText(errno).c_str());
    return kExitUsage;
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("no command given");
  std::string cmd = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::printf(kUsage, orc::cli::kConvertUsageText, orc::cli::kCheckUsageText, orc::cli::kRunUsageText,
              orc::cli::kReportUsageText);
    return kExitOk;
  }
  if (cmd == "--version") {
    std::printf("orchelon-cli %s\n", ORC_VERSION);
    return kExitOk;
  }
  if (orc::cli::AnswerCommandHelp(cmd, args)) return kExitOk;
  if (cmd == "text") return CmdText(args);
  if (cmd == "convert") return orc::cli::ConvertScenario(args);
  if (cmd == "check") return orc::cli::CheckCommand(args);
  if (cmd == "run") return orc::cli::RunScenario(args);
  if (cmd == "schema") return CmdSchema(args);
  if (cmd == "report") return orc::cli::ReportCommand(args);
  return Usage(("unknown command '" + cmd + "'").c_str());
}
