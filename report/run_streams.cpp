/*
 * Reads saved event streams back into StationStream values, and writes finished reports.
 * ReadRunStream hands each line to a Reader, which parses it, finds the scenario run it belongs to
 * and files its data there; a closing pass then fills in what the records left open. Bad lines
 * become entries in the stream's problems, and only a failure to open or read the input makes a
 * read return false. The records arrive in order and that order matters: a record joins the last
 * run or opens a new one, and later end records can replace earlier part results.
 */
#include "report/run_streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/system_text.h"

namespace orc::report {
namespace {

using nlohmann::json;

// A record line longer than this is no record: the longest real one is a trace entry of a
// few hundred bytes.
constexpr size_t kMaxLine = 1u << 20;
// Problems told per stream; past it, only how many more there were.
constexpr size_t kMaxProblems = 50;

// Field readers that never throw: a field of the wrong kind reads as absent.
std::string Str(const json& j, const char* key, const std::string& absent = {}) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : absent;
}
int64_t Int(const json& j, const char* key, int64_t absent) {
  const auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<int64_t>() : absent;
}
bool Bool(const json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}
// A missing or unknown part name gives -1, which callers must check before using the result as an
// array index.
int PartOf(const json& j) {
  const std::string p = Str(j, "part");
  return p == "generator" ? 0 : p == "answering" ? 1 : -1;
}

// Marks the part as told, so Finish keeps these values instead of counting entries. Negative
// counts become 0: "errors":-3 reads as 0.
PartResult ResultOf(const json& j) {
  PartResult r;
  r.told = true;
  r.outcome = Str(j, "outcome", "not_run");
  r.lines_run = std::max<int64_t>(0, Int(j, "lines_run", 0));
  r.warnings = std::max<int64_t>(0, Int(j, "warnings", 0));
  r.errors = std::max<int64_t>(0, Int(j, "errors", 0));
  r.duration_ms = std::max<int64_t>(0, Int(j, "duration_ms", 0));
  return r;
}

// The parts of a scenario_ended or run_ended record, over what part_ended said.
void TakeParts(const json& j, ScenarioRun& run) {
  const auto it = j.find("parts");
  if (it == j.end() || !it->is_array()) return;
  for (const json& p : *it) {
    if (!p.is_object()) continue;
    const int part = PartOf(p);
    if (part < 0) continue;
    // Built in full before the check below, since an entry without an outcome also reads as
    // "not_run" and must not replace a told result.
    PartResult r = ResultOf(p);
    // A run_ended after a stop may say less than the part_ended before it.
    if (run.parts[static_cast<size_t>(part)].told && r.outcome == "not_run") continue;
    run.parts[static_cast<size_t>(part)] = r;
  }
}

// Fills one StationStream, held by reference, so the stream must outlive the reader. Call Line for
// the lines in order, then Finish once.
class Reader {
 public:
  explicit Reader(StationStream& s) : s_(s) {}

  void Line(const std::string& text, int64_t number) {
    // getline removes only the line feed, so a blank line of a file with CRLF ends arrives as a
    // lone carriage return.
    if (text.empty() || text == "\r") return;
    if (text.size() > kMaxLine) return Problem(number, "a line of " + std::to_string(text.size()) + " bytes, no record");
    // With exceptions turned off, a syntax error comes back as a discarded value, tested next.
    const json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) return Problem(number, "not JSON");
    if (!j.is_object()) return Problem(number, "not a JSON object");
    const std::string type = Str(j, "type");
    const std::string scenario = Str(j, "scenario");
    if (type.empty()) return Problem(number, "a record without a type");
    // The last station named wins. It is kept aside until Finish, so the name ReadRunStream set
    // beforehand stays when no record gives one.
    if (const std::string station = Str(j, "station"); !station.empty()) station_ = station;
    if (const int64_t port = Int(j, "port", 0); port > 0 && port < 65536) s_.port = static_cast<int32_t>(port);
    // Both types are handled before the call to Run, which may open a new run: a wait for the
    // start belongs to no run yet, and run_ended decides for itself which run to close.
    if (type == "run_ended") return RunEnded(j);
    if (type == "waiting") return;
    ScenarioRun& run = Run(scenario, type == "run_started");
    if (type == "run_started") {
      run.started = true;
      run.time = Str(j, "time");
      run.start_ms = ParseUtcMs(run.time);
      run.version = Str(j, "version");
    } else if (type == "trace") {
      const int part = PartOf(j);
      if (part < 0) return Problem(number, "a trace record of no part");
      StreamEntry e;
      e.time_ms = ParseUtcMs(Str(j, "time"));
      e.line = std::max<int64_t>(0, Int(j, "line", 0));
      // Keeps the code within the three known values: -1 becomes 0 and 7 becomes 2.
      e.code = static_cast<int>(std::clamp<int64_t>(Int(j, "code", 0), 0, 2));
      e.error = Bool(j, "error");
      e.warning = Bool(j, "warning");
      e.text = Str(j, "text");
      e.command = Str(j, "command");
      e.label = Str(j, "label");
      // Gives the run a start when no readable run_started time came before this entry; a later
      // run_started sets it anew.
      if (run.start_ms < 0 && e.time_ms >= 0) run.start_ms = e.time_ms;
      run.entries[static_cast<size_t>(part)].push_back(std::move(e));
    } else if (type == "part_ended") {
      const int part = PartOf(j);
      if (part < 0) return Problem(number, "a part_ended record of no part");
      run.parts[static_cast<size_t>(part)] = ResultOf(j);
    } else if (type == "message") {
      run.messages.push_back(Str(j, "text"));
    } else if (type == "scenario_ended") {
      run.status = static_cast<int>(Int(j, "status", -1));
      TakeParts(j, run);
      run.ended = true;
    } else if (type != "reply_awaited") {
      Problem(number, "a record of unknown type \"" + type + "\"");
    }
  }

  void Finish(int64_t lines) {
    if (!station_.empty()) s_.station = station_;
    // The problems added in this method skip the limit in Problem, so they are told even when the
    // list is full.
    if (s_.runs.empty() && lines == 0) s_.problems.push_back("the stream is empty");
    if (!s_.complete && lines > 0)
      s_.problems.push_back("the stream ends without a run_ended record: the run was cut short (its program killed, "
                            "or the stream copied before the run ended)");
    for (ScenarioRun& run : s_.runs) {
      // The parts' first notices may come a moment before run_started is written.
      for (const auto& entries : run.entries)
        if (!entries.empty() && entries.front().time_ms >= 0 && entries.front().time_ms < run.start_ms)
          run.start_ms = entries.front().time_ms;
      // What no part_ended said, counted from the entries as the summary counts them.
      for (int p = 0; p < kParts; ++p) {
        PartResult& r = run.parts[static_cast<size_t>(p)];
        const auto& entries = run.entries[static_cast<size_t>(p)];
        // A told part keeps its own figures, and a part without entries stays "not_run". Only one
        // with entries but no end is counted here.
        if (r.told || entries.empty()) continue;
        r.outcome = "cut_short";
        for (const StreamEntry& e : entries) {
          if (e.line <= 0) continue;
          ++r.lines_run;
          if (e.warning) ++r.warnings;
          if (e.error) ++r.errors;
        }
        // Measured from the run's start, not the part's first entry: a start at 1000 and a last
        // entry at 4500 give 3500. Without readable times it stays 0.
        if (run.start_ms >= 0 && entries.back().time_ms >= run.start_ms)
          r.duration_ms = entries.back().time_ms - run.start_ms;
      }
    }
    if (dropped_ > 0) s_.problems.push_back(std::to_string(dropped_) + " more lines that are no records");
  }

 private:
  // The run a record belongs to: the open one of its scenario, or a new one.
  ScenarioRun& Run(const std::string& scenario, bool starting) {
    if (!s_.runs.empty()) {
      ScenarioRun& last = s_.runs.back();
      // Only the last run can be continued. A record without a scenario joins it while it is open;
      // another scenario's name, or a second run_started, opens a new run even though the last
      // never ended.
      if (!last.ended && (scenario.empty() || last.scenario == scenario) && !(starting && last.started))
        return last;
    }
    s_.runs.emplace_back();
    s_.runs.back().scenario = scenario.empty() ? "scenario" : scenario;
    // The reference points into a vector, so it holds only until the next run is added.
    return s_.runs.back();
  }

  void RunEnded(const json& j) {
    s_.complete = true;
    s_.status = static_cast<int>(Int(j, "status", -1));
    s_.wall_ms = Int(j, "duration_ms", -1);
    // A single scenario's stream has no scenario_ended: its run_ended closes it.
    if (!s_.runs.empty() && !s_.runs.back().ended) {
      ScenarioRun& last = s_.runs.back();
      TakeParts(j, last);
      last.status = s_.status;
      last.ended = true;
    } else if (s_.runs.empty()) {
      // A stream that ended before any run began still gets one closed run, which carries the
      // status.
      ScenarioRun& run = Run(Str(j, "scenario"), false);
      TakeParts(j, run);
      run.status = s_.status;
      run.ended = true;
    }
  }

  void Problem(int64_t number, const std::string& what) {
    // With 63 bad lines, 50 are told one by one and Finish adds a single entry for the other 13.
    if (s_.problems.size() >= kMaxProblems) {
      ++dropped_;
      return;
    }
    s_.problems.push_back("line " + std::to_string(number) + ": " + what);
  }

  StationStream& s_;
  std::string station_;
  int64_t dropped_ = 0;
};

// Counts years from March, so the leap day falls at the end of the year, and groups them into
// 400-year eras of 146097 days. For 1970-01-01 the year becomes 1969: era 4 and day 135080 of it
// make 719468, which the last term brings to 0.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first to round down: January of
  // year 0 becomes year -1, era -1.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

int64_t ParseUtcMs(const std::string& iso) {
  // YYYY-MM-DDThh:mm:ss.mmmZ
  if (iso.size() != 24 || iso[4] != '-' || iso[7] != '-' || iso[10] != 'T' || iso[13] != ':' || iso[16] != ':' ||
      iso[19] != '.' || iso[23] != 'Z')
    return -1;
  // Accepts digits only, so a sign or a space inside a field makes the whole time unreadable.
  auto num = [&](size_t at, size_t n, int64_t* v) {
    *v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (iso[i] < '0' || iso[i] > '9') return false;
      *v = *v * 10 + (iso[i] - '0');
    }
    return true;
  };
  int64_t y, mo, d, h, mi, s, ms;
  if (!num(0, 4, &y) || !num(5, 2, &mo) || !num(8, 2, &d) || !num(11, 2, &h) || !num(14, 2, &mi) ||
      !num(17, 2, &s) || !num(20, 3, &ms))
    return -1;
  // Second 60 is let through for leap seconds and equals second 0 of the next minute. The day is
  // not checked against its month: April 31 counts as May 1.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return -1;
  // For 1970-01-02T00:01:02.003Z this is 1441 minutes, or 86460000 ms, plus 2003, giving 86462003.
  return ((DaysFromCivil(y, mo, d) * 24 + h) * 60 + mi) * 60000 + s * 1000 + ms;
}

int64_t ScenarioRun::SpanMs() const {
  int64_t span = 0;
  for (int p = 0; p < kParts; ++p) {
    // The maximum, not the sum. Entries may outlast the told duration: 3000 told and a last entry
    // 3500 after the start give 3500.
    span = std::max(span, parts[static_cast<size_t>(p)].duration_ms);
    const auto& e = entries[static_cast<size_t>(p)];
    if (!e.empty() && start_ms >= 0 && e.back().time_ms > start_ms) span = std::max(span, e.back().time_ms - start_ms);
  }
  return span;
}

bool ReadRunStream(const std::string& path, StationStream* out, std::string* problem) {
  out->path = path;
  std::ifstream file;
  std::istream* in = &std::cin;
  if (path != "-") {
    file.open(path, std::ios::binary);
    if (!file) {
      *problem = "cannot read " + path + ": " + std::strerror(errno);
      return false;
    }
    in = &file;
    // Without a slash, npos + 1 is 0 and the whole path is the name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    // Cut at the first dot, so "logs/lab.run.jsonl" gives "lab"; a name that begins with a dot is
    // kept whole.
    if (const size_t dot = name.find('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    out->station = name;
  } else {
    out->station = "standard input";
  }
  Reader reader(*out);
  std::string line;
  int64_t number = 0;
  while (std::getline(*in, line)) reader.Line(line, ++number);
  // The end of input also stops the loop but does not set bad(), which marks a real read error.
  // Finish is then skipped and *out stays partly filled.
  if (in->bad()) {
    *problem = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  reader.Finish(number);
  return true;
}

bool ReadRunStreams(const std::vector<std::string>& paths, std::vector<StationStream>* out, std::string* problem) {
  if (std::count(paths.begin(), paths.end(), std::string("-")) > 1) {
    *problem = "standard input (-) can be read only once";
    return false;
  }
  out->clear();
  out->reserve(paths.size());
  for (const std::string& path : paths) {
    // Added first and filled in place, so after a failure the list ends with the stream that
    // failed.
    out->emplace_back();
    if (!ReadRunStream(path, &out->back(), problem)) return false;
  }
  return true;
}

bool WriteReportFile(const std::string& path, const std::string& bytes, std::string* problem) {
  if (path == "-") {
    // The error comes back as a return value, 0 for success, and not through errno as in
    // ReadRunStream.
    if (const int err = platform::WriteAll(1, bytes); err != 0) {
      *problem = "cannot write standard output: " + platform::ErrorText(err);
      return false;
    }
    return true;
  }
  if (const int err = platform::ReplaceFile(path, bytes, 0666); err != 0) {
    *problem = "cannot write " + path + ": " + platform::ErrorText(err);
    return false;
  }
  return true;
}

}  // namespace orc::report
