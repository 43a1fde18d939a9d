/*
 * Loads a scenario from a path or from standard input and writes it back in the form the output
 * name calls for. The command settles the arguments and the output name first, then loads, then
 * writes, so a refused name costs no reading and a bad input leaves the output alone. The loader
 * also serves the text command; it turns standard input into a scratch file, because the reader
 * takes a path, and translates the reader's result into an exit status.
 */
#include "cli/convert_command.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <CLI/CLI.hpp>

#include "cli/command_line.h"
#include "cli/output_file.h"
#include "platform/system_text.h"
#include "scenario/yaml_form.h"

#include "scenario/scenario_forms.h"

namespace orc::cli {

namespace {

struct StderrSink : MessageSink {
  void Show(const UserMessage& m) override { std::fprintf(stderr, "%s\n", m.text.c_str()); }
};

// A name of the scenario file form, whatever its case.
bool EndsWithScn(const std::string& path) {
  // Without this test size() - 4 would wrap around for a shorter name and substr would throw. For
  // x.scn the cut starts at 5 - 4 = 1 and yields .scn.
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  // tolower is undefined for the negative values a plain char can hold for bytes above 127.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".scn";
}

}  // namespace

std::string CopyStdinToFile(std::string* problem) {
  std::string data;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, stdin)) > 0;) data.append(buf, n);
  // fread gives 0 both at the end and on an error; ferror tells them apart.
  if (std::ferror(stdin)) {
    *problem = platform::ErrorText(errno);
    return {};
  }
  // The form is known only once the whole input is in memory, as the zero byte may come last.
  // Empty input has none and is named .yaml.
  const bool binary = data.find('\0') != std::string::npos;
  const char* dir = std::getenv("TMPDIR");
  std::string name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/orchelon-cli-stdin-XXXXXX" +
                     (binary ? ".scn" : ".yaml");
  // The suffix length must match the extension chosen above, 4 for .scn and 5 for .yaml: mkstemps
  // fills in the six X before it, in place, so that name then holds the real file name.
  const int fd = ::mkstemps(name.data(), binary ? 4 : 5);
  if (fd < 0) {
    *problem = platform::ErrorText(errno);
    return {};
  }
  const int err = WriteBytes(fd, data);
  ::close(fd);
  if (err != 0) {
    ::unlink(name.c_str());
    *problem = platform::ErrorText(err);
    return {};
  }
  return name;
}

int LoadScenarioForCli(const std::string& path, scenario::Scenario& scenario) {
  StderrSink sink;
  scenario::YamlError yaml_error;
  std::string from = path;
  if (path == "-") {
    std::string problem;
    from = CopyStdinToFile(&problem);
    if (from.empty()) {
      std::fprintf(stderr, "orchelon-cli: cannot read standard input: %s\n", problem.c_str());
      return kExitUsage;
    }
  }
  const scenario::FileResult r = scenario::LoadScenarioFileAnyForm(from, scenario, &sink, &yaml_error);
  // The names differ only when standard input was copied; the scratch file goes whether or not the
  // load succeeded. The messages below are given path, not the scratch name.
  if (from != path) ::unlink(from.c_str());
  if (const std::string warning = r.ShortfallWarning(path); !warning.empty())
    std::fprintf(stderr, "orchelon-cli: %s\n", warning.c_str());
  if (r.status == scenario::FileStatus::Ok) return kExitOk;
  if (r.status == scenario::FileStatus::NotAScenario) {
    // The binary reader has said why through the sink; the text form says where.
    if (scenario::IsYamlPath(from)) std::fprintf(stderr, "%s\n", yaml_error.Describe(path).c_str());
    return kExitNotScenario;
  }
  std::fprintf(stderr, "orchelon-cli: %s\n", r.Describe(path).c_str());
  return kExitUsage;
}

int ConvertScenario(const std::vector<std::string>& args) {
  CLI::App app;
  std::vector<std::string> files;
  const std::string usage = "usage: orchelon-cli convert IN OUT\n";
  if (const int rc = ParseCommandLine(app, args, &files, usage); rc != kParsed) return rc;
  if (files.size() != 2) {
    std::fprintf(stderr, "orchelon-cli: convert takes an input and an output scenario file\n");
    return kExitUsage;
  }
  const std::string& out = files[1];
  // A name of no known form is refused rather than written as a scenario file it does not
  // look like.
  if (!IsStdStream(out) && !scenario::IsYamlPath(out) && !EndsWithScn(out)) {
    std::fprintf(stderr, "orchelon-cli: cannot tell the form to write from the name %s: use .scn, .yaml or .yml\n",
                 out.c_str());
    return kExitUsage;
  }
  scenario::Scenario sc;
  if (int rc = LoadScenarioForCli(files[0], sc); rc != kExitOk) return rc;
  if (IsStdStream(out)) {
    // Standard output gets the text form: the scenario file's bytes are no terminal's.
    if (const std::string why = scenario::WhyFormCannotHold(sc, scenario::ScenarioForm::Yaml); !why.empty()) {
      std::fprintf(stderr, "orchelon-cli: the text form cannot hold the scenario: %s\n", why.c_str());
      return kExitNotScenario;
    }
    const std::string text = scenario::ScenarioToYaml(sc);
    // A full disk may show only when the buffer is flushed, so both calls count.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "orchelon-cli: cannot write to standard output: %s\n", platform::ErrorText(errno).c_str());
      return kExitUsage;
    }
    return kExitOk;
  }
  const scenario::FileResult r = scenario::SaveScenarioFileAnyForm(out, sc);
  if (r.status != scenario::FileStatus::Ok) {
    std::fprintf(stderr, "orchelon-cli: %s\n", r.Describe(out).c_str());
    // A scenario that the target's form cannot hold is a fault of the input, not of the call.
    return r.status == scenario::FileStatus::FormCannotHold ? kExitNotScenario : kExitUsage;
  }
  return kExitOk;
}

}  // namespace orc::cli
