// The JUnit report of saved event streams: the cases of the live run's report (one per
// executed line, a failure for an error, the text and its warning mark in the output),
// gathered from the stations' streams into one document for CI.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "report/junit_text.h"
#include "report/report.h"
#include "report/run_streams.h"

namespace orc::report {
namespace {

// UTC milliseconds as the cases' output gives times: "2026-12-15T17:06:01.046Z".
std::string IsoMs(int64_t ms) {
  if (ms < 0) return "?";
  const int64_t days = ms / 86400000;
  // civil_from_days
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2);
  const int64_t day = ms % 86400000;
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", static_cast<int>(y), static_cast<int>(m),
                static_cast<int>(d), static_cast<int>(day / 3600000), static_cast<int>(day / 60000 % 60),
                static_cast<int>(day / 1000 % 60), static_cast<int>(day % 1000));
  return out;
}

// A run's start as a suite's timestamp ("2026-12-15T17:06:01"). A run that never started
// has no time of its own: the report's time stands in, as a timestamp must be a date.
std::string Timestamp(const std::string& iso) {
  if (iso.size() >= 19) return iso.substr(0, 19);
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return IsoMs(now.count()).substr(0, 19);
}

std::string X(const std::string& text) { return XmlEscape(text, false); }

struct Totals {
  int64_t tests = 0;
  int64_t failures = 0;
};

class Document {
 public:
  explicit Document(const std::vector<StationStream>& stations) : stations_(stations) {
    std::set<std::string> names;
    for (const StationStream& s : stations_) names.insert(s.station);
    merged_ = names.size() > 1;
  }

  std::string Xml() {
    std::string body;
    Totals all;
    std::set<std::string> scenarios;
    int64_t wall = 0;
    for (const StationStream& s : stations_) {
      int64_t station_ms = 0;
      for (const ScenarioRun& run : s.runs) {
        scenarios.insert(run.scenario);
        station_ms += run.SpanMs();
        Run(s, run, body, all);
      }
      // The stations run at once: the root's time is the longest station's.
      wall = std::max(wall, s.wall_ms >= 0 ? s.wall_ms : station_ms);
    }
    const std::string root = scenarios.size() == 1 ? ScenarioStem(*scenarios.begin()) : "orchelon";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"" + X(root) + "\" tests=\"" +
           std::to_string(all.tests) + "\" failures=\"" + std::to_string(all.failures) + "\" errors=\"0\" time=\"" +
           JunitSeconds(wall) + "\">\n" + body + "</testsuites>\n";
  }

 private:
  void Run(const StationStream& s, const ScenarioRun& run, std::string& out, Totals& all) {
    std::string cls = ScenarioStem(run.scenario);
    if (merged_) {
      // The station as the package of its cases: the same line of the same scenario on two
      // stations is two tests.
      std::string station = s.station;
      for (char& c : station)
        if (c == '.') c = '_';
      cls = station + "." + cls;
    }
    cls = X(cls);
    const std::string suffix = merged_ ? " (" + s.station + ")" : "";
    const std::string head = "\" timestamp=\"" + X(Timestamp(run.time)) + "\" hostname=\"" + X(s.station) + "\">\n";
    const std::string properties =
        JunitProperties(run.scenario, s.station, s.port, run.version.empty() ? ORC_VERSION : run.version, false);
    int64_t failures = 0;
    // A run that ended badly without a failing line is told by one failing case below; a
    // part of it that holds nothing (a scenario not loaded, a run refused) gets no suite,
    // as in the live report.
    bool any_error = false;
    for (const auto& part : run.entries)
      for (const StreamEntry& e : part) any_error = any_error || e.error;
    const bool failing_case = run.status != 0 && !any_error;
    for (int p = 0; p < kParts; ++p) {
      const auto& entries = run.entries[static_cast<size_t>(p)];
      if (failing_case && entries.empty()) continue;
      std::string cases, notices;
      std::vector<int32_t> runs;
      int32_t notice_runs = 0;
      int64_t tests = 0, failed = 0, total_ms = 0, last = run.start_ms;
      for (const StreamEntry& e : entries) {
        if (e.line <= 0) {
          notices += IsoMs(e.time_ms) + " " + e.text + "\n";
          if (!e.error) continue;
        }
        int32_t* count = &notice_runs;
        if (e.line > 0) {
          if (runs.size() < static_cast<size_t>(e.line)) runs.resize(static_cast<size_t>(e.line), 0);
          count = &runs[static_cast<size_t>(e.line - 1)];
        }
        ++*count;
        const std::string label = e.label.empty() ? e.command : e.label;
        std::string name = e.line > 0 ? CaseName(e.line, label, 0, *count) : "notice";
        if (e.line <= 0 && *count > 1) name += " [" + std::to_string(*count) + "]";
        const int64_t ms = last >= 0 && e.time_ms > last ? e.time_ms - last : 0;
        if (e.time_ms >= 0) last = e.time_ms;
        ++tests;
        total_ms += ms;
        cases += "    <testcase name=\"" + X(name) + "\" classname=\"" + cls + (p == 0 ? ".generator" : ".answering") +
                 "\" time=\"" + JunitSeconds(ms) + "\">\n";
        if (e.error) {
          ++failed;
          cases += "      <failure message=\"" + X(e.text) + "\" type=\"error\">" + X(e.text) + "</failure>\n";
        }
        cases += "      <system-out>" + IsoMs(e.time_ms) + " " +
                 (e.warning ? "WARNING: " : e.error ? "ERROR: " : "") + X(e.text) +
                 "</system-out>\n    </testcase>\n";
      }
      failures += failed;
      all.tests += tests;
      all.failures += failed;
      out += "  <testsuite name=\"" + X(SuiteName(run.scenario, p) + suffix) + "\" tests=\"" + std::to_string(tests) +
             "\" failures=\"" + std::to_string(failed) + "\" errors=\"0\" skipped=\"0\" time=\"" +
             JunitSeconds(total_ms) + head + properties + cases;
      if (!notices.empty()) out += "    <system-out>" + X(notices) + "</system-out>\n";
      out += "  </testsuite>\n";
    }
    // A run that ended badly, or whose stream was cut short, without a failing line: one
    // failing case says so, as the live report does, so that CI never shows it green.
    const bool bad = run.status != 0;
    if (!bad || failures > 0) return;
    std::string text;
    for (const std::string& m : run.messages) text += (text.empty() ? "" : "\n") + m;
    if (text.empty())
      text = run.ended ? "the run did not end normally (exit status " + std::to_string(run.status) + ")"
                       : "the event stream ends before the run did";
    ++all.tests;
    ++all.failures;
    out += "  <testsuite name=\"" + X(ScenarioBaseName(run.scenario) + ": run" + suffix) +
           "\" tests=\"1\" failures=\"1\" errors=\"0\" skipped=\"0\" time=\"0.000" + head + properties +
           "    <testcase name=\"run\" classname=\"" + cls + ".run\" time=\"0.000\">\n      <failure message=\"" + X(text) +
           "\" type=\"error\">" + X(text) + "</failure>\n      <system-out>" + X(run.time.empty() ? Timestamp(run.time) + ".000Z" : run.time) + " ERROR: " + X(text) +
           "</system-out>\n    </testcase>\n  </testsuite>\n";
  }

  const std::vector<StationStream>& stations_;
  bool merged_ = false;
};

}  // namespace

std::string JunitReportOf(const std::vector<StationStream>& stations) { return Document(stations).Xml(); }

bool WriteJunitFromStreams(const std::vector<std::string>& stream_paths, const std::string& junit_path,
                           std::string* problem) {
  std::vector<StationStream> stations;
  if (!ReadRunStreams(stream_paths, &stations, problem)) return false;
  return WriteReportFile(junit_path, JunitReportOf(stations), problem);
}

}  // namespace orc::report
