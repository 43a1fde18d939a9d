#include "cli/junit_report.h"

#include <cstdio>
#include <map>

#include "scenario/command_text.h"

namespace orc::cli {

using execution::PartId;
using execution::SystemTime;

namespace {

int64_t Ms(const SystemTime& t) { return execution::CalendarSeconds(t) * 1000 + t.wMilliseconds; }

std::string Iso(const SystemTime& t, bool with_ms) {
  char buf[48];
  if (with_ms) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
  }
  return buf;
}

std::string Seconds(int64_t ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld.%03lld", static_cast<long long>(ms / 1000), static_cast<long long>(ms % 1000));
  return buf;
}

const char* SuiteName(int part) { return part == 0 ? "IP Generator Part" : "IP Answering Part"; }

// The scenario's file name without folder and extension, as the class of every case.
std::string Stem(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  for (char& c : name)
    if (c == '.') c = '_';
  return name.empty() ? "scenario" : name;
}

}  // namespace

JunitReport::JunitReport(const scenario::Scenario& scenario, std::string scenario_path, const SystemTime& start)
    : scenario_(scenario), path_(std::move(scenario_path)), start_(start) {
  for (Suite& s : suites_) s.last_ms = Ms(start_);
}

void JunitReport::Add(PartId part, const execution::TraceLine& entry, int32_t line) {
  const std::string text(entry.text, strnlen(entry.text, sizeof entry.text));
  std::lock_guard<std::mutex> lock(mutex_);
  Suite& suite = suites_[static_cast<size_t>(execution::Index(part))];
  const scenario::ScenarioPart& lines = part == PartId::Generator ? scenario_.generator : scenario_.answering;
  const int64_t now = Ms(entry.time);
  if (line < 0 || static_cast<size_t>(line) >= lines.LineCount()) {
    // A notice (a part stopped, the link lost): kept in the suite's output, and a case of
    // its own when it is an error, so that no failure goes unseen.
    suite.notices += Iso(entry.time, true) + " " + text + "\n";
    if (!entry.error) return;
  }
  Case c;
  if (line >= 0 && static_cast<size_t>(line) < lines.LineCount()) {
    const scenario::CommandLine& l = lines.At(static_cast<size_t>(line));
    std::string label = scenario::CommandLabel(l.nCommand, l.bGenerator != 0);
    while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
    char number[32];
    std::snprintf(number, sizeof number, "line %d: ", line + 1);
    c.name = number + (label.empty() ? "code " + std::to_string(l.nCommand) : label);
  } else {
    c.name = "notice";
  }
  // A line run again by a Repeat gets the number of its run.
  int seen = 0;
  for (const Case& earlier : suite.cases)
    if (earlier.name == c.name || earlier.name.rfind(c.name + " [", 0) == 0) ++seen;
  if (seen > 0) c.name += " [" + std::to_string(seen + 1) + "]";
  c.time = entry.time;
  c.ms = now > suite.last_ms ? now - suite.last_ms : 0;
  suite.last_ms = now;
  c.text = text;
  c.error = entry.error != 0;
  c.warning = entry.warning != 0;
  suite.cases.push_back(std::move(c));
}

void JunitReport::AddMessage(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(text);
}

std::string JunitReport::Escape(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') break;  // no XML 1.0 character
        if (c >= 0x80) {
          out += static_cast<char>(0xC0 | (c >> 6));
          out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string JunitReport::Xml(bool run_failed) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string cls = Escape(Stem(path_));
  bool any_failure = false;
  int tests = 0, failures = 0;
  int64_t total_ms = 0;
  std::string body;
  for (size_t p = 0; p < suites_.size(); ++p) {
    const Suite& s = suites_[p];
    int suite_failures = 0;
    int64_t suite_ms = 0;
    std::string cases;
    for (const Case& c : s.cases) {
      suite_failures += c.error ? 1 : 0;
      suite_ms += c.ms;
      cases += "    <testcase name=\"" + Escape(c.name) + "\" classname=\"" + cls + "." +
               (p == 0 ? "generator" : "answering") + "\" time=\"" + Seconds(c.ms) + "\">\n";
      if (c.error) cases += "      <failure message=\"" + Escape(c.text) + "\" type=\"error\">" + Escape(c.text) + "</failure>\n";
      cases += "      <system-out>" + Iso(c.time, true) + " " + (c.warning ? "WARNING: " : c.error ? "ERROR: " : "") +
               Escape(c.text) + "</system-out>\n";
      cases += "    </testcase>\n";
    }
    tests += static_cast<int>(s.cases.size());
    failures += suite_failures;
    total_ms += suite_ms;
    any_failure = any_failure || suite_failures > 0;
    body += "  <testsuite name=\"" + std::string(SuiteName(static_cast<int>(p))) + "\" tests=\"" +
            std::to_string(s.cases.size()) + "\" failures=\"" + std::to_string(suite_failures) +
            "\" errors=\"0\" skipped=\"0\" time=\"" + Seconds(suite_ms) + "\" timestamp=\"" + Iso(start_, false) +
            "\">\n" + cases;
    if (!s.notices.empty()) body += "    <system-out>" + Escape(s.notices) + "</system-out>\n";
    body += "  </testsuite>\n";
  }
  if (run_failed && !any_failure) {
    // The run ended badly without a failing line (refused, stopped, a file not written): one
    // failing case says so, so that the report is never green for it.
    std::string text;
    for (const std::string& m : messages_) text += (text.empty() ? "" : "\n") + m;
    if (text.empty()) text = "the run did not end normally";
    body += "  <testsuite name=\"run\" tests=\"1\" failures=\"1\" errors=\"0\" skipped=\"0\" time=\"0.000\" timestamp=\"" +
            Iso(start_, false) + "\">\n    <testcase name=\"run\" classname=\"" + cls +
            ".run\" time=\"0.000\">\n      <failure message=\"" + Escape(text) + "\" type=\"error\">" + Escape(text) +
            "</failure>\n      <system-out>" + Iso(start_, true) + " ERROR: " + Escape(text) +
            "</system-out>\n    </testcase>\n  </testsuite>\n";
    ++tests;
    ++failures;
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"" + Escape(Stem(path_)) + "\" tests=\"" +
         std::to_string(tests) + "\" failures=\"" + std::to_string(failures) + "\" errors=\"0\" time=\"" +
         Seconds(total_ms) + "\">\n" + body + "</testsuites>\n";
}

}  // namespace orc::cli
