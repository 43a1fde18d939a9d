/*
 * Builds the JSON records of a run's event stream as strings, by plain concatenation. Each record
 * method starts from Begin, which leaves the object open after the type and scenario, then appends
 * its own fields and the closing brace. Free text goes through JsonString, while numbers, fixed
 * words and time stamps are appended as they are. The methods keep nothing between calls, so the
 * order of the records is up to the caller.
 */
#include "report/run_stream.h"

#include <cstdio>
#include <utility>

#include "platform/text.h"

namespace orc::report {
namespace {

// PartOf in run_streams.cpp matches these same words when a record is read back, so both must
// change together.
const char* PartName(int part) { return part == 0 ? "generator" : "answering"; }

// Rounded up, so a countdown shows 0 only once no time is left: 1 ms gives 1, 1000 ms gives 1 and
// 1001 ms gives 2.
std::string Seconds(int64_t ms) { return std::to_string((ms + 999) / 1000); }

}  // namespace

std::string JsonString(const std::string& text) { return platform::JsonQuoted(text); }

std::string RunStream::Begin(const char* type) const {
  return std::string("{\"type\":\"") + type + "\",\"scenario\":" + JsonString(scenario_);
}

std::string RunStream::Waiting(int32_t port, int64_t remaining_ms) const {
  return Begin("waiting") + ",\"port\":" + std::to_string(port) + ",\"remaining_s\":" + Seconds(remaining_ms) + "}";
}

std::string RunStream::RunStarted(int32_t port, const std::string& utc_iso, const std::string& station) const {
  // utc_iso is quoted but not escaped, so it must be a plain time stamp; ParseUtcMs reads back
  // only its 24-character form.
  return Begin("run_started") + ",\"port\":" + std::to_string(port) + ",\"station\":" + JsonString(station) +
         ",\"version\":\"" ORC_VERSION "\",\"time\":\"" + utc_iso + "\"}";
}

std::string RunStream::Trace(int part, const std::string& utc_iso, int32_t line, int code,
                             const std::string& text, bool error, bool warning, const std::string& command,
                             const std::string& label) const {
  std::string out = Begin("trace") + ",\"part\":\"" + PartName(part) + "\",\"line\":";
  // Widened before adding 1, so that the largest int32_t index cannot overflow; index 0 is written
  // as 1.
  out += line < 0 ? "null" : std::to_string(static_cast<int64_t>(line) + 1);
  out += ",\"command\":" + JsonString(command) + ",\"label\":" + JsonString(label);
  out += ",\"time\":\"" + utc_iso + "\",\"code\":" + std::to_string(code) + ",\"text\":" + JsonString(text);
  out += ",\"error\":";
  out += error ? "true" : "false";
  out += ",\"warning\":";
  out += warning ? "true" : "false";
  return out + "}";
}

std::string RunStream::ReplyAwaited(int part, int32_t line, int64_t waited_ms, int64_t remaining_ms,
                                    const std::string& text) const {
  // Waited time is cut to whole seconds but remaining time is rounded up: 1999 ms waited gives 1,
  // 1001 ms remaining gives 2. A negative remaining_ms is written as null.
  return Begin("reply_awaited") + ",\"part\":\"" + PartName(part) +
         "\",\"line\":" + (line < 0 ? std::string("null") : std::to_string(static_cast<int64_t>(line) + 1)) +
         ",\"waited_s\":" + std::to_string(waited_ms / 1000) +
         ",\"remaining_s\":" + (remaining_ms < 0 ? std::string("null") : Seconds(remaining_ms)) +
         ",\"text\":" + JsonString(text) + "}";
}

std::string RunStream::Message(const std::string& text) const {
  return Begin("message") + ",\"text\":" + JsonString(text) + "}";
}

namespace {

// Fields without braces, so that PartEnded and PartsList can both put them behind a part name and
// ResultOf can read either.
std::string Outcome(const PartOutcome& o) {
  return std::string("\"outcome\":\"") + o.outcome + "\",\"lines_run\":" + std::to_string(o.lines_run) +
         ",\"warnings\":" + std::to_string(o.warnings) + ",\"errors\":" + std::to_string(o.errors) +
         ",\"duration_ms\":" + std::to_string(o.duration_ms);
}

}  // namespace

std::string RunStream::PartEnded(int part, const PartOutcome& o) const {
  return Begin("part_ended") + ",\"part\":\"" + PartName(part) + "\"," + Outcome(o) + "}";
}

namespace {

std::string PartsList(const std::array<PartOutcome, kParts>* parts) {
  std::string out = "[";
  // A null list skips the loop and leaves an empty array.
  for (int p = 0; parts != nullptr && p < kParts; ++p) {
    if (p > 0) out += ',';
    out += std::string("{\"part\":\"") + PartName(p) + "\"," +
           Outcome((*parts)[static_cast<size_t>(p)]) + "}";
  }
  return out + "]";
}

}  // namespace

std::string RunStream::ScenarioEnded(int status, int64_t duration_ms,
                                     const std::array<PartOutcome, kParts>* parts) const {
  return Begin("scenario_ended") + ",\"status\":" + std::to_string(status) +
         ",\"duration_ms\":" + std::to_string(duration_ms) + ",\"parts\":" + PartsList(parts) + "}";
}

std::string RunStream::RunEnded(int status, int32_t port, const std::string& station, int64_t duration_ms,
                                const std::vector<ScenarioStatus>& scenarios,
                                const std::array<PartOutcome, kParts>& parts) const {
  std::string out = Begin("run_ended") + ",\"status\":" + std::to_string(status) + ",\"port\":" + std::to_string(port) +
                    ",\"station\":" + JsonString(station) + ",\"duration_ms\":" + std::to_string(duration_ms) +
                    ",\"scenarios\":[";
  for (size_t i = 0; i < scenarios.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"scenario\":" + JsonString(scenarios[i].scenario) + ",\"status\":" + std::to_string(scenarios[i].status) + "}";
  }
  return out + "],\"parts\":" + PartsList(&parts) + "}";
}

}  // namespace orc::report
