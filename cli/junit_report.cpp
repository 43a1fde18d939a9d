/*
 * Turns the trace entries of a run into JUnit XML as they arrive and puts the finished suites of
 * one or more runs into a single document. The report formats entries at once into buffers kept
 * per part, under its mutex, and moves a buffer to a scratch file when it grows large. The
 * campaign then takes a finished report's counts and suites into its own scratch file. The root
 * element is made last though it stands first in the document, since it carries the totals, so
 * reports have to be added before Save. A failed write to a scratch file is remembered and
 * surfaces there.
 */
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

// cls_ is built from path_, which works because the class declares path_ before it: members are
// initialised in that order. The last time of each part starts at the run's start, so its first
// case is timed from there.
JunitReport::JunitReport(const scenario::Scenario& scenario, std::string scenario_path, const SystemTime& start)
    : scenario_(scenario), path_(std::move(scenario_path)), start_(start), cls_(Escape(Stem(path_))) {
  for (Suite& s : suites_) s.last_ms = Ms(start_);
}

JunitReport::~JunitReport() {
  for (Suite& s : suites_)
    for (Spool* spool : {&s.cases, &s.warnings})
      if (spool->fd >= 0) ::close(spool->fd);
}

bool JunitReport::Open(const std::string& path, std::string* problem) {
  if (path == "-") return true;  // standard output: the cases stay in memory
  std::string target;
  if (!CheckOutputFile(path, problem, &target)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  for (Suite& s : suites_) {
    for (Spool* spool : {&s.cases, &s.warnings}) {
      if (spool->fd >= 0) continue;
      spool->fd = OpenScratchFile(platform::FolderOf(target));
      if (spool->fd < 0) {
        *problem = std::strerror(errno);
        return false;
      }
    }
  }
  target_ = target;
  return true;
}

void JunitReport::Add(PartId part, const execution::TraceLine& entry, int32_t line) {
  // The text may fill its array with no terminating zero, so the length is bounded by the array.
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
    // A notice that is no error leaves last_ms alone, so the time before it counts towards the
    // next case.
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
    // The counter starts at 0 and is raised below: the first run keeps the plain name, the third
    // gets [3] after it. Error notices share one counter per part in the same way.
    runs = &suite.runs[static_cast<size_t>(line)];
  } else {
    name = "notice";
  }
  // A line run again by a Repeat gets the number of its run.
  if (++*runs > 1) name += " [" + std::to_string(*runs) + "]";
  // A case lasts from the part's previous case to this entry: 5000 then 5250 gives 250 ms. If the
  // clock went back to 4900 the case gets 0, and the next one is timed from 4900.
  const int64_t ms = now > suite.last_ms ? now - suite.last_ms : 0;
  suite.last_ms = now;
  ++suite.tests;
  suite.total_ms += ms;
  std::string& out = suite.cases.pending;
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
  // The properties stand before the cases in a suite, and the cases may already be on disk, so
  // warnings gather in a spool of their own.
  if (entry.warning) {
    suite.warnings.pending += "      <property name=\"warning\" value=\"";
    Escape(name.data(), name.size(), suite.warnings.pending);
    suite.warnings.pending += "\"/>\n";
    Spill(suite.warnings);
  }
  Spill(suite.cases);
}

// Runs under the caller's lock. Below 256 KiB, or without a file, the text stays in memory. After
// a failed write the text is dropped and the first error kept, which JunitCampaign::Add passes on
// to Save.
void JunitReport::Spill(Spool& spool) {
  if (spool.fd < 0 || spool.pending.size() < (256u << 10)) return;
  if (const int err = WriteBytes(spool.fd, spool.pending); err != 0 && error_ == 0) error_ = err;
  spool.pending.clear();
}

// The reason doubles as the mark of a skipped run: Totals and ComposeSuites test whether it is
// empty, so the caller has to give one.
void JunitReport::Skip(const std::string& why) {
  std::lock_guard<std::mutex> lock(mutex_);
  skipped_ = why;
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


// Adds to the caller's sums without clearing them. The cases counted here have to match those
// ComposeSuites writes: 12 good lines of a failed run give 13 tests and 1 failure, as the run
// itself becomes a case.
void JunitReport::Totals(bool run_failed, int64_t* tests, int64_t* failures) const {
  for (const Suite& s : suites_) {
    *tests += s.tests;
    *failures += s.failures;
  }
  if (!skipped_.empty()) {
    ++*tests;
  } else if (run_failed && std::all_of(suites_.begin(), suites_.end(), [](const Suite& s) { return s.failures == 0; })) {
    ++*tests;
    ++*failures;
  }
}

template <typename Put, typename Copy>
bool JunitReport::ComposeSuites(bool run_failed, Put put, Copy copy) {
  const std::string cls = Escape(Stem(path_));
  const std::string scenario = Escape(BaseName(path_));
  int64_t failures = 0;
  for (const Suite& s : suites_) failures += s.failures;
  // What a merger of many stations' reports needs to tell them apart, on every suite.
  const std::string station = Escape(station_);
  // Begins with the quote that closes the time attribute, so it has to follow the seconds
  // directly.
  const std::string head = "\" timestamp=\"" + IsoTime(start_, false) + "\" hostname=\"" + station + "\">\n";
  // Left open here: the warnings still have to go in before the closing tag.
  const std::string properties = report::JunitPropertiesOpen(path_, station_, port_, ORC_VERSION, true);
  if (!skipped_.empty()) {
    // Not run: its lines are not cases, one skipped case stands for the scenario.
    return put("  <testsuite name=\"" + scenario + ": run\" tests=\"1\" failures=\"0\" errors=\"0\" skipped=\"1\" time=\"0.000" +
               head + properties + "    </properties>\n    <testcase name=\"run\" classname=\"" + cls +
               ".run\" time=\"0.000\">\n      <skipped message=\"" + Escape(skipped_) + "\"/>\n    </testcase>\n  </testsuite>\n");
  }
  // The same test as in Totals; if one changed alone, the root's counts would no longer match the
  // suites.
  const bool failing_case = run_failed && failures == 0;
  for (size_t p = 0; p < suites_.size(); ++p) {
    Suite& s = suites_[p];
    // A scenario that never got to run (not loaded, refused) is its failing run case only.
    if (failing_case && s.tests == 0 && s.notices.empty()) continue;
    if (!put("  <testsuite name=\"" + scenario + ": " + PartName(static_cast<int>(p)) + "\" tests=\"" +
             std::to_string(s.tests) + "\" failures=\"" + std::to_string(s.failures) +
             "\" errors=\"0\" skipped=\"0\" time=\"" + Seconds(s.total_ms) + head + properties))
      return false;
    // The part on file is older than the pending text, so it goes first.
    if (!copy(s.warnings) || !put(s.warnings.pending + "    </properties>\n")) return false;
    if (!copy(s.cases) || !put(s.cases.pending)) return false;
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
             head + properties + "    </properties>\n    <testcase name=\"run\" classname=\"" + cls +
             ".run\" time=\"0.000\">\n      <failure message=\"" + Escape(text) + "\" type=\"error\">" + Escape(text) +
             "</failure>\n      <system-out>" + IsoTime(start_, true) + " ERROR: " + Escape(text) +
             "</system-out>\n    </testcase>\n  </testsuite>\n"))
      return false;
  }
  return true;
}

JunitCampaign::~JunitCampaign() {
  if (fd_ >= 0) ::close(fd_);
}

bool JunitCampaign::Open(const std::string& path, std::string* problem) {
  path_ = path;
  if (path == "-") {
    to_stdout_ = true;
    return true;
  }
  if (!CheckOutputFile(path, problem, &target_)) return false;
  fd_ = OpenScratchFile(platform::FolderOf(target_));
  if (fd_ < 0) {
    *problem = std::strerror(errno);
    return false;
  }
  return true;
}

void JunitCampaign::Add(JunitReport& report, bool run_failed) {
  std::lock_guard<std::mutex> lock(report.mutex_);
  report.Totals(run_failed, &tests_, &failures_);
  for (const JunitReport::Suite& s : report.suites_) longest_ms_ = std::max(longest_ms_, s.total_ms);
  // A single report lends its name to the root; from the second on the root is called campaign.
  name_ = ++reports_ == 1 ? JunitReport::Escape(Stem(report.path_)) : "campaign";
  if (report.error_ != 0 && error_ == 0) error_ = report.error_;
  // With a file, the text is written unless an error came before, and is dropped either way.
  // Without one, as for standard output, it stays in pending_ until Save.
  auto flush = [&] {
    if (fd_ >= 0 && error_ == 0 && !pending_.empty()) error_ = WriteBytes(fd_, pending_);
    if (fd_ >= 0) pending_.clear();
    return error_ == 0;
  };
  report.ComposeSuites(
      run_failed,
      [&](const std::string& text) {
        pending_ += text;
        return pending_.size() < (256u << 10) || flush();
      },
      [&](const JunitReport::Spool& spool) {
        // The spooled bytes go straight to the file, so the text gathered before them has to be
        // written first or the suites would come out of order.
        if (!flush()) return false;
        if (spool.fd >= 0 && fd_ >= 0) error_ = AppendFileTo(spool.fd, fd_);
        return error_ == 0;
      });
  // Writes what is left below the threshold. The result is not looked at here, because error_
  // holds the failure for Save.
  flush();
}

bool JunitCampaign::Save(int64_t wall_ms, std::string* problem) {
  // The parts run at once: without a wall time the longest part's stands in.
  const int64_t total_ms = wall_ms >= 0 ? wall_ms : longest_ms_;
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"" + name_ +
                           "\" tests=\"" + std::to_string(tests_) + "\" failures=\"" + std::to_string(failures_) +
                           "\" errors=\"0\" time=\"" + Seconds(total_ms) + "\">\n";
  if (to_stdout_) {
    const std::string doc = head + pending_ + "</testsuites>\n";
    std::fflush(stdout);
    if (std::fwrite(doc.data(), 1, doc.size(), stdout) != doc.size() || std::fflush(stdout) != 0) {
      *problem = std::strerror(errno);
      return false;
    }
    return true;
  }
  if (target_.empty()) {
    *problem = "the report was not opened";
    return false;
  }
  std::string written;
  // The document goes to a second file beside the target, which Save leaves alone until all pieces
  // are written; if a piece fails, the second file is removed.
  const int fd = OpenSiblingFile(target_, &written);
  if (fd < 0) {
    *problem = std::strerror(errno);
    return false;
  }
  int err = error_;
  if (err == 0) err = WriteBytes(fd, head);
  if (err == 0 && fd_ >= 0) err = AppendFileTo(fd_, fd);
  if (err == 0) err = WriteBytes(fd, pending_ + "</testsuites>\n");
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
