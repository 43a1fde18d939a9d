// Feeds arbitrary text to the reader of the YAML form; what it accepts must write out and
// read back to the same scenario file bytes, and any scenario file read as such must too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scenario/scenario_file.h"
#include "scenario/scenario_forms.h"
#include "scenario/yaml_form.h"

using namespace orc::scenario;

namespace {

void ExpectRoundTrip(const Scenario& sc) {
  // What the YAML form says it can hold must read back the same.
  if (!WhyFormCannotHold(sc, ScenarioForm::Yaml).empty()) return;
  const std::string bytes = SerializeScenario(sc);
  Scenario back;
  if (!ScenarioFromYaml(ScenarioToYaml(sc), back, nullptr)) std::abort();
  if (SerializeScenario(back) != bytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Scenario sc;
  YamlError error;
  if (ScenarioFromYaml(std::string_view(reinterpret_cast<const char*>(data), size), sc, &error)) {
    ExpectRoundTrip(sc);
  } else if (error.line < 1 || error.column < 1 || error.message.empty()) {
    std::abort();
  }
  Scenario binary;
  MemorySource source(data, size);
  if (ReadScenario(source, binary, nullptr)) ExpectRoundTrip(binary);
  return 0;
}
