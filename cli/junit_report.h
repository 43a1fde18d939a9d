#pragma once
// The JUnit XML report of a headless run, as CI servers read it: one test suite per part,
// named after the scenario and the part so that reports of several scenarios and stations
// merge into distinct suites, with the station's host name and Packetron port; one test
// case per executed line named by its label, a failure for an error entry, the trace text
// (and the warnings) in the case's output. A warning is also a property of its suite,
// name "warning" and value the case's name: the JUnit schema CI servers check (Jenkins'
// xunit) allows no properties or attributes of our own on a case. A campaign's report
// holds the suites of each of its scenarios under one root.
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

using execution::IsoTime;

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

  // A part's trace entry (any thread); `line` is the command line's index, -1 for a notice.
  void Add(execution::PartId part, const execution::TraceLine& entry, int32_t line);
  // A message of the run shown to the user (refusals, file errors): reported as a failed
  // "run" case when the run did not end well.
  void AddMessage(const std::string& text);

  // The scenario was not run (a campaign stopped before it): one skipped case says why.
  void Skip(const std::string& why);

  // Text as XML carries it: markup characters escaped, characters XML 1.0 cannot hold
  // dropped, the single-byte (Latin-1) text encoded as UTF-8.
  static std::string Escape(const std::string& text);
  static void Escape(const char* text, size_t size, std::string& out);

 private:
  // XML kept in a nameless file beside the target as it grows, or in memory.
  struct Spool {
    int fd = -1;           // what was written so far
    std::string pending;   // what was not written yet
  };
  struct Suite {
    Spool cases;
    Spool warnings;        // the suite's warning properties
    int64_t tests = 0;
    int64_t failures = 0;
    int64_t total_ms = 0;
    std::string notices;   // entries of no line
    int64_t last_ms = 0;
    std::vector<int32_t> runs;  // per command line: how often it was traced
    std::vector<std::string> names;  // per command line: its case name, once traced
    int32_t notice_runs = 0;
  };
  // The suites in pieces: `put` takes text, `copy` appends a spool's written part.
  template <typename Put, typename Copy>
  bool ComposeSuites(bool run_failed, Put put, Copy copy);
  void Totals(bool run_failed, int64_t* tests, int64_t* failures) const;
  void Spill(Spool& spool);
  friend class JunitCampaign;

  const scenario::Scenario& scenario_;
  const std::string path_;
  const execution::SystemTime start_;
  const std::string cls_;  // the class of every case
  std::mutex mutex_;
  std::array<Suite, execution::kPartCount> suites_;
  std::vector<std::string> messages_;
  std::string skipped_;  // why the scenario was not run
  std::string station_;
  int32_t port_ = 0;
  std::string target_;  // where the report goes (empty: not opened)
  int error_ = 0;       // a failed write of the cases
};

// The document written at the end: the suites of each scenario run (one for a single run,
// several for a campaign) under one root that carries the whole run's wall time. Each
// scenario's suites are added as it ends, so a campaign of any length holds one scratch file.
class JunitCampaign {
 public:
  JunitCampaign() = default;
  ~JunitCampaign();
  JunitCampaign(const JunitCampaign&) = delete;
  JunitCampaign& operator=(const JunitCampaign&) = delete;

  // Checks before the run that `path` can receive the document (cli/output_file.h); "-": it
  // goes to standard output at the end. False with the reason.
  bool Open(const std::string& path, std::string* problem);
  bool ToStdout() const { return to_stdout_; }
  // Where the reports of the scenarios keep their cases meanwhile (JunitReport::Open).
  const std::string& Path() const { return path_; }

  // A scenario's report, finished: `run_failed` adds its messages as a failing case when no
  // line failed. Its scratch files are read and may be closed after.
  void Add(JunitReport& report, bool run_failed);

  // Writes the document in one step. False with *problem.
  bool Save(int64_t wall_ms, std::string* problem);

 private:
  std::string path_;
  std::string target_;
  bool to_stdout_ = false;
  int fd_ = -1;           // the suites added so far
  std::string pending_;   // suites not written yet
  std::string name_;      // the root's: the scenario's, or "campaign" for several
  size_t reports_ = 0;
  int64_t tests_ = 0;
  int64_t failures_ = 0;
  int64_t longest_ms_ = 0;
  int error_ = 0;
};

}  // namespace orc::cli
