#pragma once
// The JUnit XML report of a headless run, as CI servers read it: one test suite per part,
// one test case per executed line named by its label, a failure for an error entry, the
// trace text (and the warnings) in the case's output.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "execution/clock.h"
#include "execution/run_state.h"
#include "execution/trace.h"
#include "scenario/scenario.h"

namespace orc::cli {

class JunitReport {
 public:
  // `scenario` names the lines of the entries; it outlives the report. `start`: the UTC time
  // at which the run began, the start of the first line of each part.
  JunitReport(const scenario::Scenario& scenario, std::string scenario_path, const execution::SystemTime& start);

  // A part's trace entry (any thread); `line` is the command line's index, -1 for a notice.
  void Add(execution::PartId part, const execution::TraceLine& entry, int32_t line);
  // A message of the run shown to the user (refusals, file errors): reported as a failed
  // "run" case when the run did not end well.
  void AddMessage(const std::string& text);

  // The document; `run_failed` adds the messages as a failing case when no line failed.
  std::string Xml(bool run_failed) const;

  // Text as XML carries it: markup characters escaped, characters XML 1.0 cannot hold
  // dropped, the single-byte (Latin-1) text encoded as UTF-8.
  static std::string Escape(const std::string& text);

 private:
  struct Case {
    std::string name;
    execution::SystemTime time;
    int64_t ms = 0;  // since the part's previous entry
    std::string text;
    bool error = false;
    bool warning = false;
  };
  struct Suite {
    std::vector<Case> cases;
    std::string notices;  // entries of no line
    int64_t last_ms = 0;
  };

  const scenario::Scenario& scenario_;
  const std::string path_;
  const execution::SystemTime start_;
  mutable std::mutex mutex_;
  std::array<Suite, execution::kPartCount> suites_;
  std::vector<std::string> messages_;
};

}  // namespace orc::cli
