#pragma once
// orchelon-cli run: a scenario run without windows, its trace on the console.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/console_events.h"
#include "cli/run_drive.h"
#include "cli/run_report.h"
#include "execution/engine.h"
#include "report/run_stream.h"
#include "scenario/scenario.h"

namespace orc::cli {

class JunitReport;

// The run's event stream is written by the report library, which reads it back.
using report::PartOutcome;
using report::RunStream;
static_assert(report::kParts == execution::kPartCount);

inline constexpr const char* kRunUsageText =
    "  run FILE... [--port N] [--trace FILE|FOLDER] [--junit FILE] [--report FILE.html] [--attach] [--json]\n"
    "      [--wait SECONDS] [--station NAME] [--keep-going] [--version]\n"
    "                           run both parts of a scenario against Packetron and print each\n"
    "                           trace entry as it is added. Several FILEs (a FOLDER: its .scn,\n"
    "                           .yaml and .yml files by name; @LIST: the files a text file names,\n"
    "                           one a line, # for comments) run one after another as a campaign\n"
    "                           through one Packetron session, with one JSON stream and one JUnit\n"
    "                           report; a scenario that fails stops the campaign unless\n"
    "                           --keep-going (a Packetron that does not answer or Ctrl-C always\n"
    "                           stops it); --attach: do not locate or launch Packetron; --trace:\n"
    "                           also save the trace there (a FOLDER, and always for a campaign:\n"
    "                           one file per scenario, FOLDER/NAME.txt); --json: the run as JSON\n"
    "                           records on stdout, one per line, lines counted from 1, always\n"
    "                           ending on a run_ended record (docs/run-events.md); --junit: write\n"
    "                           a JUnit XML report there, - for stdout (also when the run fails\n"
    "                           or is stopped); --report: write the campaign's HTML run report\n"
    "                           there, as `report` makes it of the --json stream (also when the\n"
    "                           run fails or is stopped); --wait: how long to wait for Packetron\n"
    "                           to answer (default 300); --station: the name the reports give\n"
    "                           the station (default the host name; JUnit suites are named\n"
    "                           SCENARIO: PART and carry the name and the port).\n"
    "                           Ctrl-C (SIGTERM, SIGHUP) stops the run; a second writes the\n"
    "                           trace and the reports as far as the run got and ends the program\n"
    "                           at once (status 130). The trace file grows as FILE.partial (and\n"
    "                           FILE.answering.partial) while the run lasts.\n"
    "                           exit status: 0 every part finished without failure, 1 a part\n"
    "                           ended on a failure (or the run was stopped), 2 usage or file\n"
    "                           error (a scenario that cannot be read), 3 Packetron refused the\n"
    "                           run, 4 Packetron did not answer or get ready within --wait (or\n"
    "                           is not installed, or the link failed as the run began), 5 nothing\n"
    "                           to run (no command line);\n"
    "                           a campaign's is the worst of its scenarios', from best to worst\n"
    "                           0, 1, 5, 3, 4, 2, 130\n";

int RunScenario(const std::vector<std::string>& args);

// A copy of the run's event stream, whether or not --json writes it, kept in a nameless
// scratch file (gone with the process however it ends) for the HTML report made at the end.
class StreamCopy {
 public:
  StreamCopy() = default;
  ~StreamCopy();
  StreamCopy(const StreamCopy&) = delete;
  StreamCopy& operator=(const StreamCopy&) = delete;
  // The scratch file in `folder`. False with the system's words in *problem.
  bool Open(const std::string& folder, std::string* problem);
  // One record; written in batches.
  void Add(const std::string& record);
  // Writes what is held. False when a write failed (Error) or the file is not open.
  bool Flush();
  int Error() const { return error_; }
  // A name that reads the file from its start while it is open.
  std::string Path() const;

 private:
  int fd_ = -1;
  int error_ = 0;
  std::string pending_;
};

// What the console shows of a run: trace entries on stdout as they come (text or JSON),
// messages on stderr, and while the run waits for Packetron what it waits for and how long
// it still waits (an updating line on a terminal, a plain line every 10 s otherwise, a JSON
// record with --json). With --json stdout carries the run's records only (report/run_stream.h).
class RunConsole : public RunView {
 public:
  RunConsole(bool json, bool local, execution::Clock& clock, int32_t port, int64_t patience_ms,
             std::string scenario = {});
  void Show(const ConsoleEvent& event) override;
  // That the run waits for Packetron, `remaining_ms` more (< 0: the whole patience, said at
  // once when the checks before a run are slow).
  void Waiting(int64_t remaining_ms) override;
  // Ends an updating waiting line.
  void EndWaiting() override;
  // Sends the entries shown so far (they are written in batches).
  void Flush() override;
  // Called often while the run lasts: flushes, and calls on_tick about 4 times a second.
  void Tick() override;
  // From now on entries are only counted and reported, not shown: the program is leaving.
  void Quiet() override { quiet_ = true; }
  // Says so on stderr.
  void Stopped() override;
  // The part's runner reached its end by itself (not stopped).
  bool PartEnded(execution::PartId part) const { return ended_[static_cast<size_t>(execution::Index(part))]; }
  // How the part ended, as far as the console saw: `failed` is the engine's word on it.
  PartOutcome Outcome(execution::PartId part, bool failed) const;
  // With --json, a part_ended record for each part of a started run not yet told (stopped
  // parts, whose runners end without a word of their own).
  void EndParts(bool generator_failed, bool answering_failed);
  const RunStream& Stream() const { return stream_; }

  std::string station;           // the run_started record's; empty: not said
  FILE* text_out = stdout;       // where the trace lines go without --json
  RunReport report;             // what the summary lines at the end count
  JunitReport* junit = nullptr;  // the --junit report, fed as the summary is
  StreamCopy* stream_copy = nullptr;  // the --report stream, fed as --json's is
  const scenario::Scenario* lines = nullptr;  // names the lines of the trace records
  std::function<void()> on_tick;  // what is written as the run goes (the --trace file)

 private:
  void Entry(const ConsoleEvent& event);
  void Record(const std::string& record);
  const bool json_;
  const bool local_;
  execution::Clock& clock_;
  const int32_t port_;
  const int64_t patience_ms_;
  const bool terminal_;
  bool waiting_shown_ = false;
  bool line_open_ = false;
  int64_t next_plain_ms_ = 0;
  bool quiet_ = false;
  std::array<bool, execution::kPartCount> ended_{};
  std::array<bool, execution::kPartCount> told_{};  // its part_ended record is out
  bool started_ = false;
  std::chrono::steady_clock::time_point started_at_{};
  std::array<std::chrono::steady_clock::time_point, execution::kPartCount> ended_at_{};
  const RunStream stream_;
  std::chrono::steady_clock::time_point next_tick_{};
};

}  // namespace orc::cli
