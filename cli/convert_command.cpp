#include "cli/convert_command.h"

#include <cstdio>

#include "scenario/scenario_forms.h"

namespace orc::cli {

namespace {

struct StderrSink : MessageSink {
  void Show(const UserMessage& m) override { std::fprintf(stderr, "%s\n", m.text.c_str()); }
};

}  // namespace

int LoadScenarioForCli(const std::string& path, scenario::Scenario& scenario) {
  StderrSink sink;
  scenario::YamlError yaml_error;
  const scenario::FileResult r = scenario::LoadScenarioFileAnyForm(path, scenario, &sink, &yaml_error);
  if (const std::string warning = r.ShortfallWarning(path); !warning.empty())
    std::fprintf(stderr, "orchelon-cli: %s\n", warning.c_str());
  if (r.status == scenario::FileStatus::Ok) return kExitOk;
  if (r.status == scenario::FileStatus::NotAScenario) {
    // The binary reader has said why through the sink; the text form says where.
    if (scenario::IsYamlPath(path)) std::fprintf(stderr, "%s\n", yaml_error.Describe(path).c_str());
    return kExitNotScenario;
  }
  std::fprintf(stderr, "orchelon-cli: %s\n", r.Describe(path).c_str());
  return kExitUsage;
}

int ConvertScenario(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "orchelon-cli: convert takes an input and an output scenario file\n");
    return kExitUsage;
  }
  scenario::Scenario sc;
  if (int rc = LoadScenarioForCli(args[0], sc); rc != kExitOk) return rc;
  const scenario::FileResult r = scenario::SaveScenarioFileAnyForm(args[1], sc);
  if (r.status != scenario::FileStatus::Ok) {
    std::fprintf(stderr, "orchelon-cli: %s\n", r.Describe(args[1]).c_str());
    // A scenario that the target's form cannot hold is a fault of the input, not of the call.
    return r.status == scenario::FileStatus::FormCannotHold ? kExitNotScenario : kExitUsage;
  }
  return kExitOk;
}

}  // namespace orc::cli
