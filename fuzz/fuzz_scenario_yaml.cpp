// Feeds arbitrary text to the reader of the YAML form; what it accepts must write out and
// read back to the same scenario file bytes, and any scenario file read as such must too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scenario/scenario_file.h"
#include "scenario/yaml_form.h"

using namespace orc::scenario;

namespace {

void ExpectRoundTrip(const Scenario& sc) {
  // The text form holds what a part may hold; a file may announce more.
  if (sc.generator.Size() > kMaxPartEntries || sc.answering.Size() > kMaxPartEntries) return;
  // Nor does it take the end-of-list code in the middle of a part, which a file may hold.
  for (const ScenarioPart* part : {&sc.generator, &sc.answering})
    for (size_t i = 0; i < part->LineCount(); ++i)
      if (part->At(i).nCommand == END_OF_LIST) return;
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
