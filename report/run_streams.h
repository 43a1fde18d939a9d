#pragma once
// Saved event streams of `orchelon-cli run --json` read back (docs/run-events.md): per
// stream, its station and the scenario runs it holds with their trace entries and part
// outcomes. A reader of files people keep and pass around: a line that is not a record, a
// record of an unknown type and a stream cut short are told as problems and never stop it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orc::report {

inline constexpr int kParts = 2;  // 0 the IP Generator Part, 1 the IP Answering Part

struct StreamEntry {
  int64_t time_ms = 0;  // UTC, milliseconds since 1970 (-1: no readable time)
  int64_t line = 0;     // 1-based; 0 for a notice of no line
  int code = 0;         // 0 ok, 1 warning, 2 error
  bool error = false;
  bool warning = false;
  std::string text;
  std::string command;  // the command's key ("wait"); empty in streams older than the key
  std::string label;    // the command's label ("WAIT")
};

struct PartResult {
  bool told = false;  // a part_ended (or an end record) said how it ended
  std::string outcome = "not_run";
  int64_t lines_run = 0;
  int64_t warnings = 0;
  int64_t errors = 0;
  int64_t duration_ms = 0;
};

// One scenario run on one station.
struct ScenarioRun {
  std::string scenario;          // as given on the command line
  std::string time;              // run_started's time, as written ("" when it never started)
  int64_t start_ms = -1;         // the same in milliseconds (-1: unknown)
  std::string version;           // the tool's version, when the stream gives it
  bool started = false;
  bool ended = false;            // a scenario_ended or run_ended closed it
  int status = -1;               // its exit status (-1: not told)
  std::array<std::vector<StreamEntry>, kParts> entries;
  std::array<PartResult, kParts> parts;
  std::vector<std::string> messages;

  // The run's span from its start: the latest of the parts' ends and of its entries.
  int64_t SpanMs() const;
};

struct StationStream {
  std::string path;     // the stream's file ("-": standard input)
  std::string station;  // from the records; else the file's name
  int32_t port = 0;
  bool complete = false;  // its run_ended was read
  int status = -1;        // run_ended's status
  int64_t wall_ms = -1;   // run_ended's duration_ms when given
  std::vector<ScenarioRun> runs;
  std::vector<std::string> problems;  // "line 12: not a JSON object", a stream cut short
};

// Reads one stream. False only when the file cannot be read at all (*problem says why);
// anything wrong inside it goes to the stream's problems.
bool ReadRunStream(const std::string& path, StationStream* out, std::string* problem);

// Reads every stream ("-" once at most: standard input has one stream).
bool ReadRunStreams(const std::vector<std::string>& paths, std::vector<StationStream>* out, std::string* problem);

// Puts a finished report at `path` in one step (a reader never sees half of it), following
// a symbolic link only as every writer of the tool does; "-" writes standard output.
bool WriteReportFile(const std::string& path, const std::string& bytes, std::string* problem);

// The reports of streams read already (report.h writes them to files).
std::string HtmlReportOf(const std::vector<StationStream>& stations);
std::string JunitReportOf(const std::vector<StationStream>& stations);

// "2026-12-15T17:06:01.046Z" as milliseconds since 1970; -1 when it is not such a time.
int64_t ParseUtcMs(const std::string& iso);

}  // namespace orc::report
