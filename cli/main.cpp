// orchelon-cli: the tool's work without windows.
//   orchelon-cli text FILE.scn          both parts of a scenario as text
//   orchelon-cli convert IN.scn OUT.scn rewrite a scenario of any accepted version
//   orchelon-cli run FILE.scn [...]     run a scenario against Packetron (cli/run_command.h)
// Exit status: 0 success, 1 not a valid scenario, 2 usage or I/O error.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_help.h"
#include "cli/run_command.h"
#include "cli/terminal_text.h"
#include "platform/system_text.h"
#include "scenario/scenario_file.h"
#include "scenario/text_export.h"
#include "diag/settings.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitNotScenario = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: orchelon-cli COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  text FILE.scn            print both parts of a scenario as text (IP Generator Part,\n"
    "                           then IP Answering Part), as the text export writes them\n"
    "  convert IN.scn OUT.scn   read a scenario of any accepted version, write the current one\n"
    "%s"
    "  --help, --version        this text, the version; COMMAND --help: that command's text\n"
    "\n"
    "exit status: 0 success, 1 not a valid scenario file, 2 usage or I/O error\n";

struct StderrSink : orc::MessageSink {
  void Show(const orc::UserMessage& m) override { std::fprintf(stderr, "%s\n", m.text.c_str()); }
};

int Usage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "orchelon-cli: %s\n\n", problem);
  std::fprintf(stderr, kUsage, orc::cli::kRunUsageText);
  return kExitUsage;
}

// Loads a scenario; on failure prints why and returns the exit status to use.
int Load(const std::string& path, orc::scenario::Scenario& sc) {
  StderrSink sink;
  orc::scenario::FileResult r = orc::scenario::LoadScenarioFile(path, sc, &sink);
  if (const std::string warning = r.ShortfallWarning(path); !warning.empty())
    std::fprintf(stderr, "orchelon-cli: %s\n", warning.c_str());
  if (r.status == orc::scenario::FileStatus::Ok) return kExitOk;
  if (r.status == orc::scenario::FileStatus::NotAScenario) return kExitNotScenario;
  std::fprintf(stderr, "orchelon-cli: %s\n", r.Describe(path).c_str());
  return kExitUsage;
}

bool WriteOut(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return false;
  return std::fflush(stdout) == 0;
}

int CmdText(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage("text takes one scenario file");
  orc::scenario::Scenario sc;
  if (int rc = Load(args[0], sc); rc != kExitOk) return rc;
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

int CmdConvert(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage("convert takes an input and an output scenario file");
  orc::scenario::Scenario sc;
  if (int rc = Load(args[0], sc); rc != kExitOk) return rc;
  orc::scenario::FileResult r = orc::scenario::SaveScenarioFile(args[1], sc);
  if (r.status != orc::scenario::FileStatus::Ok) {
    std::fprintf(stderr, "orchelon-cli: %s\n", r.Describe(args[1]).c_str());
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
    std::printf(kUsage, orc::cli::kRunUsageText);
    return kExitOk;
  }
  if (cmd == "--version") {
    std::printf("orchelon-cli %s\n", ORC_VERSION);
    return kExitOk;
  }
  if (orc::cli::AnswerCommandHelp(cmd, args)) return kExitOk;
  if (cmd == "text") return CmdText(args);
  if (cmd == "convert") return CmdConvert(args);
  if (cmd == "run") return orc::cli::RunScenario(args);
  return Usage(("unknown command '" + cmd + "'").c_str());
}
