#include "cli/convert_command.h"

#include <cstdio>

#include "scenario/scenario_file.h"
#include "scenario/yaml_form.h"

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
  if (scenario::IsYamlPath(args[1])) {
    // A file may hold more lines than a part may; the text form, read back, would refuse them.
    for (const scenario::ScenarioPart* part : {&sc.generator, &sc.answering}) {
      if (part->Size() <= scenario::kMaxPartEntries) continue;
      std::fprintf(stderr, "orchelon-cli: %s: the %s holds %zu command lines, more than a part may hold (%zu)\n",
                   args[0].c_str(), part->IsGenerator() ? "IP Generator Part" : "IP Answering Part",
                   part->LineCount(), scenario::kMaxPartEntries - 1);
      return kExitNotScenario;
    }
    // Nor does the text form take the end-of-list code in the middle of a part.
    for (const scenario::ScenarioPart* part : {&sc.generator, &sc.answering}) {
      for (size_t i = 0; i < part->LineCount(); ++i) {
        if (part->At(i).nCommand != scenario::END_OF_LIST) continue;
        std::fprintf(stderr, "orchelon-cli: %s: line %zu of the %s holds the end-of-list code -1\n", args[0].c_str(),
                     i + 1, part->IsGenerator() ? "IP Generator Part" : "IP Answering Part");
        return kExitNotScenario;
      }
    }
  }
  const scenario::FileResult r = scenario::SaveScenarioFileAnyForm(args[1], sc);
  if (r.status != scenario::FileStatus::Ok) {
    std::fprintf(stderr, "orchelon-cli: %s\n", r.Describe(args[1]).c_str());
    return kExitUsage;
  }
  return kExitOk;
}

}  // namespace orc::cli
