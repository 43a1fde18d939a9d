/*
 * Turns the trace of a finished run into event stream text, and that text into an HTML report. The
 * earliest entry of either part is taken as the run's start. Records are written one part after
 * the other, not merged by time, each part closed by its outcome; the outcomes then give the
 * status and duration of the closing records.
 */
#include "ui/run_report_export.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/system_text.h"
#include "report/junit_text.h"
#include "report/report.h"
#include "report/run_stream.h"
#include "scenario/command_text.h"
#include "scenario/yaml_form.h"

namespace orc::ui {

namespace {

// Goes through the text the stream itself carries, so durations worked out here agree with the
// times in the records.
int64_t Ms(const execution::SystemTime& t) { return report::ParseUtcMs(execution::IsoTime(t, true)); }

// The part's outcome as the command line counts it: warnings and errors on command lines.
report::PartOutcome OutcomeOf(const FinishedRun::Part& part, int64_t start_ms) {
  report::PartOutcome o;
  for (size_t i = 0; i < part.entries.size(); ++i) {
    // Entries that belong to no scenario line are not counted: five entries of which three have a
    // line give lines_run 3.
    if (i >= part.origins.size() || part.origins[i].line < 0) continue;
    ++o.lines_run;
    if (part.entries[i].error != 0) {
      ++o.errors;
    } else if (part.entries[i].warning != 0) {
      ++o.warnings;
    }
  }
  if (part.entries.empty() && !part.finished && !part.failed) return o;  // "not_run"
  o.outcome = part.failed ? "failed" : part.finished ? "finished" : "stopped";
  // Counted from the run's start, not from the part's first entry: a part that begins at 2000 ms
  // and ends at 5000 ms gets 5000. A last entry earlier than the start gives 0.
  if (!part.entries.empty() && start_ms >= 0) o.duration_ms = std::max<int64_t>(0, Ms(part.entries.back().time) - start_ms);
  return o;
}

}  // namespace

std::string RunStreamOf(const FinishedRun& run) {
  const report::RunStream stream(run.scenario);
  // The run's start: its first entry (the window keeps no other record of it).
  const execution::TraceLine* first = nullptr;
  for (const FinishedRun::Part& part : run.parts) {
    if (!part.entries.empty() && (first == nullptr || Ms(part.entries.front().time) < Ms(first->time)))
      first = &part.entries.front();
  }
  const int64_t start_ms = first != nullptr ? Ms(first->time) : -1;
  std::string out;
  if (first != nullptr) out += stream.RunStarted(run.port, execution::IsoTime(first->time, true), run.station) + "\n";
  std::array<report::PartOutcome, report::kParts> outcomes;
  int64_t duration_ms = 0;
  for (int p = 0; p < report::kParts; ++p) {
    const FinishedRun::Part& part = run.parts[static_cast<size_t>(p)];
    for (size_t i = 0; i < part.entries.size(); ++i) {
      const execution::TraceLine& e = part.entries[i];
      const execution::TraceOrigin origin = i < part.origins.size() ? part.origins[i] : execution::TraceOrigin{};
      std::string command, label;
      if (origin.line >= 0 && origin.command >= 0) {
        command = scenario::CommandKey(origin.command);
        label = report::TrimmedLabel(scenario::CommandLabel(origin.command, p == 0).c_str());
      }
      const int code = e.error != 0 ? 2 : e.warning != 0 ? 1 : 0;
      // Bounded by the array, so a text that fills it without a terminating zero is not read past
      // its end.
      const std::string text(e.text, strnlen(e.text, sizeof e.text));
      out += stream.Trace(p, execution::IsoTime(e.time, true), origin.line, code, text, e.error != 0, e.warning != 0,
                          command, label) +
             "\n";
    }
    outcomes[static_cast<size_t>(p)] = OutcomeOf(part, start_ms);
    if (first != nullptr) out += stream.PartEnded(p, outcomes[static_cast<size_t>(p)]) + "\n";
    // The durations share one start, so the longest is the run's: 5000 and 3200 give 5000.
    duration_ms = std::max(duration_ms, outcomes[static_cast<size_t>(p)].duration_ms);
  }
  // 0 when every part that ran finished without failure, else 1, as the command line's status.
  int status = 0;
  // Errors on single lines do not matter here: a part that finished with some, or did not run,
  // leaves 0.
  for (const report::PartOutcome& o : outcomes) {
    if (std::string(o.outcome) == "failed" || std::string(o.outcome) == "stopped") status = 1;
  }
  out += stream.ScenarioEnded(status, duration_ms, first != nullptr ? &outcomes : nullptr) + "\n";
  out += stream.RunEnded(status, run.port, run.station, duration_ms, {{run.scenario, status}}, outcomes) + "\n";
  return out;
}

bool WriteRunReport(const FinishedRun& run, const std::string& html_path, std::string* problem) {
  // The stream lives in memory only: nothing is left behind, whatever happens to the program.
  const int fd = ::memfd_create("orchelon-run-stream", MFD_CLOEXEC);
  if (fd < 0) {
    *problem = platform::ErrorText(errno);
    return false;
  }
  const std::string stream = RunStreamOf(run);
  const int error = platform::WriteAll(fd, stream);
  if (error != 0) *problem = "cannot keep the run's event stream: " + platform::ErrorText(error);
  // Opening the /proc path starts reading at offset 0, so nothing is rewound after the write; fd
  // must stay open until the report is made. After a failed write the report is skipped and
  // *problem keeps the write's message.
  const bool ok = error == 0 && report::WriteHtmlReport({"/proc/self/fd/" + std::to_string(fd)}, html_path, problem);
  ::close(fd);
  return ok;
}

}  // namespace orc::ui
