#include "cli/junit_report.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <cstdio>
#include <cstring>

#include "cli/output_file.h"
#include "platform/files.h"
#include "report/junit_text.h"

#include "scenario/command_text.h"

namespace orc::cli {

using execution::PartId;
using execution::SystemTime;

namespace {

int64_t Ms(const SystemTime& t) { return execution::CalendarSeconds(t) * 1000 + t.wMilliseconds; }

std::string Seconds(int64_t ms) { return report::JunitSeconds(ms); }

const char* PartName(int part) { return report::JunitPartName(part); }

std::string BaseName(const std::string& path) { return report::ScenarioBaseName(path); }

std::string Stem(const std::string& path) { return report::ScenarioStem(path); }

}  // namespace

std::string IsoTime(const SystemTime& t, bool with_ms) {
  // By hand rather than through printf: a long run formats millions of these.
  std::string out;
  out.reserve(24);
  execution::AppendZeroPadded(out, t.wYear, 4);
  out += '-';
  execution::AppendZeroPadded(out, t.wMonth, 2);
  out += '-';
  execution::AppendZeroPadded(out, t.wDay, 2);
  out += 'T';
  execution::AppendZeroPadded(out, t.wHour, 2);
  out += ':';
  execution::AppendZeroPadded(out, t.wMinute, 2);
  out += ':';
  execution::AppendZeroPadded(out, t.wSecond, 2);
  if (with_ms) {
    out += '.';
    execution::AppendZeroPadded(out, t.wMilliseconds, 3);
    out += 'Z';
  }
  return out;
}

JunitReport::JunitReport(const scenario::Scenario& scenario, std::string scenario_path, const SystemTime& start)
    : scenario_(scenario), path_(std::move(scenario_path)), start_(start), cls_(Escape(Stem(path_))) {
  for (Suite& s : suites_) s.last_ms = Ms(start_);
}

JunitReport::~JunitReport() {
  for (Suite& s : suites_)
    if (s.fd >= 0) ::close(s.fd);
}

bool JunitReport::Open(const std::string& path, std::string* problem) {
  std::string target;
  if (!CheckOutputFile(path, problem, &target)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  for (Suite& s : suites_) {
    if (s.fd >= 0) continue;
    s.fd = OpenScratchFile(platform::FolderOf(target));
    if (s.fd < 0) {
      *problem = std::strerror(errno);
      return false;
    }
  }
  target_ = target;
  return true;
}

void JunitReport::Add(PartId part, const execution::TraceLine& entry, int32_t line) {
  const size_t length = strnlen(entry.text, sizeof entry.text);
  std::lock_guard<std::mutex> lock(mutex_);
  Suite& suite = suites_[static_cast<size_t>(execution::Index(part))];
  const scenario::ScenarioPart& lines = part == PartId::Generator ? scenario_.generator : scenario_.answering;
  const int64_t now = Ms(entry.time);
  const bool of_a_line = line >= 0 && static_cast<size_t>(line) < lines.LineCount();
  if (!of_a_line) {
    // A notice (a part stopped, the link lost): kept in the suite's output, and a case of
    // its own when it is an error, so that no failure goes unseen.
    suite.notices += IsoTime(entry.time, true) + " ";
    suite.notices.append(entry.text, length);
    suite.notices += "\n";
    if (!entry.error) return;
  }
  std::string name;
  int32_t* runs = &suite.notice_runs;
  if (of_a_line) {
    // The scenario is read after the report is made: the counts follow its lines.
    if (suite.runs.size() < lines.LineCount()) {
      suite.runs.resize(lines.LineCount(), 0);
      suite.names.resize(lines.LineCount());
    }
    std::string& base = suite.names[static_cast<size_t>(line)];
    if (base.empty()) {
      const scenario::CommandLine& l = lines.At(static_cast<size_t>(line));
      const std::string label = report::TrimmedLabel(scenario::CommandLabel(l.nCommand, l.bGenerator != 0).c_str());
      base = report::CaseName(line + 1, label, l.nCommand, 1);
    }
    name = base;
    runs = &suite.runs[static_cast<size_t>(line)];
  } else {
    name = "notice";
  }
  // A line run again by a Repeat gets the number of its run.
  if (++*runs > 1) name += " [" + std::to_string(*runs) + "]";
  const int64_t ms = now > suite.last_ms ? now - suite.last_ms : 0;
  suite.last_ms = now;
  ++suite.tests;
  suite.total_ms += ms;
  std::string& out = suite.pending;
  out += "    <testcase name=\"";
  Escape(name.data(), name.size(), out);
  out += "\" classname=\"";
  out += cls_;
  out += part == PartId::Generator ? ".generator" : ".answering";
  out += "\" time=\"" + Seconds(ms) + "\">\n";
  if (entry.error) {
    ++suite.failures;
    out += "      <failure message=\"";
    Escape(entry.text, length, out);
    out += "\" type=\"error\">";
    Escape(entry.text, length, out);
    out += "</failure>\n";
  }
  out += "      <system-out>" + IsoTime(entry.time, true) + " " +
         (entry.warning ? "WARNING: " : entry.error ? "ERROR: " : "");
  Escape(entry.text, length, out);
  out += "</system-out>\n    </testcase>\n";
  if (suite.fd >= 0 && out.size() >= (256u << 10)) {
    if (const int err = WriteBytes(suite.fd, out); err != 0 && error_ == 0) error_ = err;
    out.clear();
  }
}

void JunitReport::AddMessage(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(text);
}

std::string JunitReport::Escape(const std::string& text) { return report::XmlEscape(text, true); }

void JunitReport::Escape(const char* text, size_t size, std::string& out) { report::XmlEscape(text, size, out, true); }

void JunitReport::SetStation(std::string station, int32_t port) {
  std::lock_guard<std::mutex> lock(mutex_);
  station_ = std::move(station);
  port_ = port;
}

void JunitReport::SetWallTime(int64_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  wall_ms_ = ms;
}

template <typename Put, typename Copy>
bool JunitReport::Compose(bool run_failed, Put put, Copy copy) {
  const std::string cls = Escape(Stem(path_));
  const std::string scenario = Escape(BaseName(path_));
  int64_t tests = 0, failures = 0, total_ms = 0;
  for (const Suite& s : suites_) {
    tests += s.tests;
    failures += s.failures;
    total_ms = std::max(total_ms, s.total_ms);
  }
  if (wall_ms_ >= 0) total_ms = wall_ms_;
  // What a merger of many stations' reports needs to tell them apart, on every suite.
  const std::string station = Escape(station_);
  const std::string head = "\" timestamp=\"" + IsoTime(start_, false) + "\" hostname=\"" + station + "\">\n";
  const std::string properties = report::JunitProperties(path_, station_, port_, ORC_VERSION, true);
  const bool failing_case = run_failed && failures == 0;
  if (failing_case) {
    ++tests;
    ++failures;
  }
  if (!put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"" + cls + "\" tests=\"" +
           std::to_string(tests) + "\" failures=\"" + std::to_string(failures) + "\" errors=\"0\" time=\"" +
           Seconds(total_ms) + "\">\n"))
    return false;
  for (size_t p = 0; p < suites_.size(); ++p) {
    Suite& s = suites_[p];
    if (!put("  <testsuite name=\"" + scenario + ": " + PartName(static_cast<int>(p)) + "\" tests=\"" +
             std::to_string(s.tests) + "\" failures=\"" + std::to_string(s.failures) +
             "\" errors=\"0\" skipped=\"0\" time=\"" + Seconds(s.total_ms) + head + properties))
      return false;
    if (!copy(s) || !put(s.pending)) return false;
    if (!s.notices.empty() && !put("    <system-out>" + Escape(s.notices) + "</system-out>\n")) return false;
    if (!put("  </testsuite>\n")) return false;
  }
  if (failing_case) {
    // The run ended badly without a failing line (refused, stopped, a file not written): one
    // failing case says so, so that the report is never green for it.
    std::string text;
    for (const std::string& m : messages_) text += (text.empty() ? "" : "\n") + m;
    if (text.empty()) text = "the run did not end normally";
    if (!put("  <testsuite name=\"" + scenario + ": run\" tests=\"1\" failures=\"1\" errors=\"0\" skipped=\"0\" time=\"0.000" +
             head + properties + "    <testcase name=\"run\" classname=\"" + cls +
             ".run\" time=\"0.000\">\n      <failure message=\"" + Escape(text) + "\" type=\"error\">" + Escape(text) +
             "</failure>\n      <system-out>" + IsoTime(start_, true) + " ERROR: " + Escape(text) +
             "</system-out>\n    </testcase>\n  </testsuite>\n"))
      return false;
  }
  return put("</testsuites>\n");
}

std::string JunitReport::Xml(bool run_failed) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string out;
  Compose(
      run_failed,
      [&](const std::string& text) {
        out += text;
        return true;
      },
      [](const Suite&) { return true; });
  return out;
}

bool JunitReport::Save(bool run_failed, std::string* problem) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (target_.empty()) {
    *problem = "the report was not opened";
    return false;
  }
  std::string written;
  const int fd = OpenSiblingFile(target_, &written);
  if (fd < 0) {
    *problem = std::strerror(errno);
    return false;
  }
  int err = error_;
  std::string buffer;  // the small pieces go out together
  auto flush = [&] {
    if (err == 0 && !buffer.empty()) err = WriteBytes(fd, buffer);
    buffer.clear();
    return err == 0;
  };
  const bool composed = err == 0 && Compose(
                                        run_failed,
                                        [&](const std::string& text) {
                                          buffer += text;
                                          return buffer.size() < (256u << 10) || flush();
                                        },
                                        [&](const Suite& s) {
                                          if (!flush()) return false;
                                          if (s.fd >= 0) err = AppendFileTo(s.fd, fd);
                                          return err == 0;
                                        });
  if (composed) flush();
  if (err == 0 && !composed) err = EIO;
  if (err != 0) {
    ::close(fd);
    ::unlink(written.c_str());
  } else {
    err = PutInPlace(fd, written, target_, 0666);
  }
  if (err != 0) {
    *problem = std::strerror(err);
    return false;
  }
  return true;
}

}  // namespace orc::cli
