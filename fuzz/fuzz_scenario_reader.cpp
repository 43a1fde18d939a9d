// Feeds arbitrary bytes to the scenario reader, then writes what it read and reads that
// again: the second read must give the same scenario.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "scenario/command_text.h"
#include "scenario/scenario_file.h"

using namespace orc::scenario;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Scenario sc;
  MemorySource src(data, size);
  if (!ReadScenario(src, sc, nullptr)) return 0;
  for (const ScenarioPart* part : {&sc.generator, &sc.answering}) {
    for (size_t i = 0; i < part->LineCount(); ++i) {
      (void)LineText(part->At(i), TimeReference::Utc);
      (void)DrawnPieces(part->At(i), TimeReference::Local);
    }
  }
  std::string bytes = SerializeScenario(sc);
  Scenario again;
  MemorySource src2(bytes.data(), bytes.size());
  if (!ReadScenario(src2, again, nullptr)) std::abort();
  if (SerializeScenario(again) != bytes) std::abort();
  return 0;
}
