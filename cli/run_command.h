#pragma once
// orchelon-cli run: a scenario run without windows, its trace on the console.
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "execution/engine.h"

namespace orc::cli {

inline constexpr const char* kRunUsageText =
    "  run FILE [--port N] [--trace FILE] [--junit FILE] [--attach] [--json]\n"
    "                           run both parts of a scenario against Packetron and print each\n"
    "                           trace entry as it is added; --attach: do not locate or launch\n"
    "                           Packetron; --trace: also save the trace there; --json: one JSON\n"
    "                           object per entry; --junit: write a JUnit XML report there (also\n"
    "                           when the run fails or is stopped). Ctrl-C stops the run.\n"
    "                           exit status: 0 both parts finished without failure, 1 a part\n"
    "                           ended on a failure (or the run was stopped), 3 the run was\n"
    "                           refused, 2 usage or file error\n";

// Exit status of a run.
inline constexpr int kRunOk = 0;
inline constexpr int kRunFailed = 1;
inline constexpr int kRunUsage = 2;
inline constexpr int kRunRefused = 3;

int RunScenario(const std::vector<std::string>& args);

// What the loop of a headless run reads: the notifications the workers posted, and the
// period of the periodic trace saving timer.
class RunQueue {
 public:
  virtual ~RunQueue() = default;
  // Notifications that arrived, waiting at most `ms` for the first.
  virtual std::deque<std::pair<execution::PartId, execution::Notification>> Take(int ms) = 0;
  // The periodic save timer's period in ms; 0: off.
  virtual int64_t SavePeriodMs() const = 0;
};

// Drives a run that has started (or waits for Packetron) until it ends, is refused or
// `interrupted` is set, then waits for its workers (at most `worker_limit_ms`, at most 5 s
// once interrupted) and handles
// what they posted last. Returns the exit status; *workers_ended is false when a worker
// was still running at the limit.
int DriveRun(execution::Engine& engine, RunQueue& queue, const std::atomic<bool>& interrupted,
             int64_t worker_limit_ms, bool* workers_ended);

// One trace entry as a JSON object (no line end). `line` < 0: none.
std::string TraceEntryJson(const char* part, const std::string& utc_iso, int line, int code, const std::string& text,
                           bool error, bool warning);

}  // namespace orc::cli
