// Writes a seed corpus for the scenario reader fuzzers: current files with every command,
// files of each older version code, and the YAML form of each.
#include <cstdio>
#include <cstring>
#include <string>

#include "scenario/conversion.h"
#include "scenario/scenario_file.h"
#include "scenario/yaml_form.h"

using namespace orc::scenario;

static void PutFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A scenario file, and its text form beside it (".yaml" added to the name).
static void Put(const std::string& dir, const std::string& name, const std::string& bytes) {
  PutFile(dir + "/" + name, bytes);
  Scenario sc;
  MemorySource source(bytes.data(), bytes.size());
  if (ReadScenario(source, sc, nullptr)) PutFile(dir + "/" + name + ".yaml", ScenarioToYaml(sc));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_scenario_seeds DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  Scenario sc;
  sc.trace = {5, true, false, "t.txt", "g.txt", "a.txt"};
  for (int32_t code = 0; code <= 24; ++code) {
    CommandLine line = MakeLine(code, true);
    std::memset(line.Params, 0x31, 40);
    sc.generator.AppendLoaded(line);
  }
  for (int32_t code = 25; code <= 47; ++code) {
    CommandLine line = MakeLine(code, false);
    std::memset(line.Params, 0x7f, 40);
    sc.answering.AppendLoaded(line);
  }
  std::string current = SerializeScenario(sc);
  Put(dir, "current.scn", current);
  Put(dir, "empty.scn", SerializeScenario(Scenario{}));
  for (uint32_t v : {kVersionFirst1, kVersionFirst2, kVersionOldStats, kVersion133, kVersion134, kVersion135,
                     kVersionTimeDevice}) {
    std::string old = current;
    std::memcpy(&old[0], &v, 4);
    std::memcpy(&old[792], &v, 4);
    size_t ans = 804 + 1040 * sc.generator.LineCount();
    std::memcpy(&old[ans], &v, 4);
    char name[32];
    std::snprintf(name, sizeof name, "v%08x.scn", v);
    Put(dir, name, old);
  }
  return 0;
}
