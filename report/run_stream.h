#pragma once
// The event stream of a run: one JSON record per line, each with its "type" and the
// scenario, as `orchelon-cli run --json` prints it and the window exports it for its report. Lines are counted from 1, as the summary lines, the
// JUnit report and check count them. docs/run-events.md describes the records and
// docs/run-events.schema.json is their schema: a change here changes both.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "report/run_streams.h"

namespace orc::report {

// How a part of a run ended, for its part_ended record and the run_ended record.
struct PartOutcome {
  const char* outcome = "not_run";  // "finished", "failed", "stopped" or "not_run"
  int64_t lines_run = 0;
  int64_t warnings = 0;
  int64_t errors = 0;
  int64_t duration_ms = 0;
};

// `text` as a JSON string, quotes included. Valid UTF-8 is kept; any other text is read as
// Latin-1 (the trace's single-byte texts), so the output is always valid UTF-8.
std::string JsonString(const std::string& text);

// The records of one scenario's stream (no line end). `part`: 0 the IP Generator Part, 1 the
// IP Answering Part.
class RunStream {
 public:
  explicit RunStream(std::string scenario) : scenario_(std::move(scenario)) {}

  std::string Waiting(int32_t port, int64_t remaining_ms) const;
  // `station`: the host name or --station's; `version`: the tool's.
  std::string RunStarted(int32_t port, const std::string& utc_iso, const std::string& station) const;
  // `line`: the command line's index (< 0: a notice, null in the record). `command`: the
  // line's command key as the YAML form writes it ("wait"), `label` its label ("WAIT"); both
  // empty for a notice. With them a report made from the stream alone can tell Waits and
  // Repeats and name its cases as the live JUnit report does.
  std::string Trace(int part, const std::string& utc_iso, int32_t line, int code,
                    const std::string& text, bool error, bool warning, const std::string& command = {},
                    const std::string& label = {}) const;
  std::string ReplyAwaited(int part, int32_t line, int64_t waited_ms, int64_t remaining_ms,
                           const std::string& text) const;
  std::string Message(const std::string& text) const;
  std::string PartEnded(int part, const PartOutcome& o) const;
  // The end of one scenario's run (of a campaign's or the only one); `parts` null: it never
  // got to run (not loaded, nothing to run), and its parts list is empty.
  std::string ScenarioEnded(int status, int64_t duration_ms,
                            const std::array<PartOutcome, kParts>* parts) const;
  // The stream's last record. `scenarios`: each scenario run with its status, in order;
  // `parts`: the last one's; `duration_ms`: the whole run's wall time.
  struct ScenarioStatus {
    std::string scenario;
    int status = 0;
  };
  std::string RunEnded(int status, int32_t port, const std::string& station, int64_t duration_ms,
                       const std::vector<ScenarioStatus>& scenarios,
                       const std::array<PartOutcome, kParts>& parts) const;

 private:
  std::string Begin(const char* type) const;
  std::string scenario_;
};

}  // namespace orc::report
