#pragma once
// The JUnit XML report of a headless run, as CI servers read it: one test suite per part,
// named after the scenario and the part so that reports of several scenarios and stations
// merge into distinct suites, with the station's host name and Packetron port; one test
// case per executed line named by its label, a failure for an error entry, the trace text
// (and the warnings) in the case's output.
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

// A UTC time as the report and the JSON lines carry it: "2026-03-10T09:05:07", with
// `with_ms` "2026-03-10T09:05:07.250Z".
std::string IsoTime(const execution::SystemTime& t, bool with_ms);

class JunitReport {
 public:
  // `scenario` names the lines of the entries; it outlives the report. `start`: the UTC time
  // at which the run began, the start of the first line of each part.
  JunitReport(const scenario::Scenario& scenario, std::string scenario_path, const execution::SystemTime& start);
  ~JunitReport();
  JunitReport(const JunitReport&) = delete;
  JunitReport& operator=(const JunitReport&) = delete;

  // Checks before the run that `path` can receive the report (cli/output_file.h), and keeps
  // the cases in nameless files beside it until the end: a case costs the same however
  // many came before. False with the reason. Without it the cases are kept in memory.
  bool Open(const std::string& path, std::string* problem);

  // Where the run ran: the station's name (the host name unless given) and the port of its
  // Packetron, carried by every suite.
  void SetStation(std::string station, int32_t port);
  // The run's wall time, the root's time: the parts run at once, so their times overlap.
  // Without it the longest part's time stands in.
  void SetWallTime(int64_t ms);

  // A part's trace entry (any thread); `line` is the command line's index, -1 for a notice.
  void Add(execution::PartId part, const execution::TraceLine& entry, int32_t line);
  // A message of the run shown to the user (refusals, file errors): reported as a failed
  // "run" case when the run did not end well.
  void AddMessage(const std::string& text);

  // Writes the document to the opened path in one step; `run_failed` adds the messages as a
  // failing case when no line failed. False with *problem.
  bool Save(bool run_failed, std::string* problem);
  // The document as text (a report that was not opened).
  std::string Xml(bool run_failed);

  // Text as XML carries it: markup characters escaped, characters XML 1.0 cannot hold
  // dropped, the single-byte (Latin-1) text encoded as UTF-8.
  static std::string Escape(const std::string& text);
  static void Escape(const char* text, size_t size, std::string& out);

 private:
  struct Suite {
    int fd = -1;           // the cases written so far, as XML
    std::string pending;   // cases not written yet
    int64_t tests = 0;
    int64_t failures = 0;
    int64_t total_ms = 0;
    std::string notices;   // entries of no line
    int64_t last_ms = 0;
    std::vector<int32_t> runs;  // per command line: how often it was traced
    std::vector<std::string> names;  // per command line: its case name, once traced
    int32_t notice_runs = 0;
  };
  // The document in pieces: `put` takes text, `copy` appends a suite's written cases.
  template <typename Put, typename Copy>
  bool Compose(bool run_failed, Put put, Copy copy);

  const scenario::Scenario& scenario_;
  const std::string path_;
  const execution::SystemTime start_;
  const std::string cls_;  // the class of every case
  std::mutex mutex_;
  std::array<Suite, execution::kPartCount> suites_;
  std::vector<std::string> messages_;
  std::string station_;
  int32_t port_ = 0;
  int64_t wall_ms_ = -1;
  std::string target_;  // where the report goes (empty: not opened)
  int error_ = 0;       // a failed write of the cases
};

}  // namespace orc::cli
