#pragma once
// The HTML report of a scenario's last run in the window: the run's trace, taken from the
// engine on the window thread, is written on a worker as the event stream
// `orchelon-cli run --json` writes (the same writer) and made into the report by the same
// code as `orchelon-cli report`.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "execution/trace.h"

namespace orc::ui {

// What the report needs of a finished run, copied from the engine.
struct FinishedRun {
  std::string scenario;  // the scenario's name as the window shows it
  std::string station;   // this host's name
  int32_t port = 0;
  struct Part {
    std::vector<execution::TraceLine> entries;
    std::vector<execution::TraceOrigin> origins;  // one per entry
    bool finished = false;                        // its runner reached its end
    bool failed = false;                          // it ended on a failure
  };
  std::array<Part, 2> parts;  // the IP Generator Part, the IP Answering Part
};

// The run as event stream records, one a line.
std::string RunStreamOf(const FinishedRun& run);

// Writes the HTML report of `run` to `html_path`. False with *problem.
bool WriteRunReport(const FinishedRun& run, const std::string& html_path, std::string* problem);

}  // namespace orc::ui
