#pragma once
// The readable text form of a scenario: YAML with the trace saving options and one list
// entry per command line, each command by a stable key and its parameters by named fields
// with their units. Converting a scenario to this form and back gives the same records byte
// for byte: bytes of a record that no named field carries go into the line's `raw` entry.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scenario/scenario.h"

namespace orc::scenario {

// Where the YAML text is wrong: 1-based line and column, and what is wrong.
struct YamlError {
  int line = 0;
  int column = 0;
  std::string message;
  // "FILE:LINE:COLUMN: message"
  std::string Describe(const std::string& path) const;
};

// Where a command line of a YAML text stands: its entry, and each field given in it (a field
// taken through a merge key stands where its merged map gives it). 1-based.
struct YamlPosition {
  int line = 0;
  int column = 0;
};
struct YamlLinePositions {
  YamlPosition entry;
  std::vector<std::pair<std::string, YamlPosition>> fields;  // by key, in text order

  // The position of a field's key, or the entry's when the line does not give it.
  YamlPosition Of(std::string_view key) const;
};
// Per part, per command line in order.
struct YamlPositions {
  std::vector<YamlLinePositions> generator, answering;
};

// The key of a command code in the text form ("set_and_start_connections"); empty for a
// code that is no command (the end-of-list code and codes outside the tables).
std::string CommandKey(int32_t code);

// The keys of a part's statistics in the text form ("tx_throughput"), in table order.
std::vector<std::string> StatisticKeys(bool generator);

// The text form of a scenario (its trace saving options as the file header keeps them).
std::string ScenarioToYaml(const Scenario& scenario);

// Reads the text form into a scenario whose parts hold only their end-of-list lines. False
// with *error on a text that is not a valid scenario; the scenario is then incomplete.
// With `positions`, also where each command line and its fields stand in the text.
bool ScenarioFromYaml(std::string_view text, Scenario& scenario, YamlError* error,
                      YamlPositions* positions = nullptr);

// What the named fields of a line cannot say by name (for checks): a choice outside its
// names, a column outside the part's statistics table, bytes that only `raw` carries. Empty
// for a line of a code that is no command of the part.
std::vector<std::string> UnnamedValues(const CommandLine& line, bool generator);

// The named fields (by their names in the text form) in which two lines of the same command
// differ.
std::vector<std::string> DifferingFields(const CommandLine& a, const CommandLine& b, bool generator);

}  // namespace orc::scenario
