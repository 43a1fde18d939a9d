#include "cli/run_command.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <utility>

#include <CLI/CLI.hpp>

#include "cli/command_line.h"
#include "cli/convert_command.h"
#include "cli/junit_report.h"
#include "cli/output_file.h"
#include "cli/run_report.h"
#include "cli/trace_target.h"
#include "execution/engine.h"
#include "execution/reaper.h"
#include "link/packetron_process.h"
#include "link/packetron_rpc_link.h"
#include "link/packetron_session.h"
#include "platform/files.h"
#include "platform/system_text.h"
#include "report/junit_text.h"
#include "report/report.h"
#include "scenario/command_text.h"
#include "scenario/scenario_file.h"
#include "scenario/yaml_form.h"
#include "diag/settings.h"
#include "shell/startup.h"

namespace orc::cli {

using namespace orc::execution;

namespace {

std::atomic<int> g_interrupts{0};
std::atomic<int> g_last_signal{0};

// A first Ctrl-C (SIGTERM, SIGHUP) asks the run to stop; at a second the program writes what
// was traced and ends; a third, should that writing hang, ends it at once.
extern "C" void OnInterrupt(int sig) {
  g_last_signal.store(sig);
  if (g_interrupts.fetch_add(1) >= 2) _exit(128 + sig);
}

// "4 min 12 s", "45 s".
std::string Duration(int64_t ms) {
  const int64_t s = (ms + 999) / 1000;
  char buf[48];
  if (s >= 60) {
    std::snprintf(buf, sizeof buf, "%lld min %lld s", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
  } else {
    std::snprintf(buf, sizeof buf, "%lld s", static_cast<long long>(s));
  }
  return buf;
}

// Messages go out at once, after the entries before them.
void Out(FILE* f, const std::string& text) {
  if (f != stdout) std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
}

// Each line of `text` on stderr after the program's name.
void PrintLines(const std::string& text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::fprintf(stderr, "orchelon-cli: %s\n", text.substr(start, end - start).c_str());
    start = end + 1;
  }
}


bool ParseNumber(const std::string& text, int32_t lo, int32_t hi, int32_t* out) {
  if (text.empty() || text.size() > 9) return false;
  int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace


StreamCopy::~StreamCopy() {
  if (fd_ >= 0) ::close(fd_);
}

bool StreamCopy::Open(const std::string& folder, std::string* problem) {
  fd_ = OpenScratchFile(folder);
  if (fd_ < 0) *problem = platform::ErrorText(errno);
  return fd_ >= 0;
}

void StreamCopy::Add(const std::string& record) {
  pending_ += record;
  pending_ += '\n';
  if (pending_.size() >= (256u << 10)) Flush();
}

bool StreamCopy::Flush() {
  if (fd_ >= 0 && error_ == 0 && !pending_.empty()) error_ = WriteBytes(fd_, pending_);
  pending_.clear();
  return fd_ >= 0 && error_ == 0;
}

std::string StreamCopy::Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

RunConsole::RunConsole(bool json, bool local, Clock& clock, int32_t port, int64_t patience_ms, std::string scenario)
    : json_(json),
      local_(local),
      clock_(clock),
      port_(port),
      patience_ms_(patience_ms),
      terminal_(::isatty(STDERR_FILENO) == 1),
      stream_(std::move(scenario)) {}

void RunConsole::Record(const std::string& record) {
  if (json_) Out(stdout, record + "\n");
  if (stream_copy != nullptr) stream_copy->Add(record);
}

PartOutcome RunConsole::Outcome(PartId part, bool failed) const {
  PartOutcome o;
  const size_t p = static_cast<size_t>(Index(part));
  const RunReport::Counts c = report.Of(Index(part));
  o.lines_run = c.lines_run;
  o.warnings = c.warnings;
  o.errors = c.errors;
  if (!started_) return o;
  o.outcome = failed ? "failed" : ended_[p] ? "finished" : "stopped";
  const auto end = ended_[p] ? ended_at_[p] : std::chrono::steady_clock::now();
  o.duration_ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - started_at_).count();
  return o;
}

void RunConsole::EndParts(bool generator_failed, bool answering_failed) {
  if (!started_) return;
  for (const PartId part : {PartId::Generator, PartId::Answering}) {
    const size_t p = static_cast<size_t>(Index(part));
    if (told_[p]) continue;
    told_[p] = true;
    Record(stream_.PartEnded(Index(part), Outcome(part, part == PartId::Generator ? generator_failed : answering_failed)));
  }
}

void RunConsole::Entry(const ConsoleEvent& ev) {
  const TraceLine& e = ev.entry;
  const std::string text(e.text, strnlen(e.text, sizeof e.text));
  report.Entry(ev.part == PartId::Generator ? 0 : 1, ev.line, ev.code, text);
  if (junit != nullptr) junit->Add(ev.part, e, ev.line);
  if (quiet_) return;
  std::string out;
  if (json_ || stream_copy != nullptr) {
    std::string command, label;
    if (lines != nullptr && ev.line >= 0) {
      const scenario::ScenarioPart& part = ev.part == PartId::Generator ? lines->generator : lines->answering;
      if (static_cast<size_t>(ev.line) < part.LineCount()) {
        const scenario::CommandLine& l = part.At(static_cast<size_t>(ev.line));
        command = scenario::CommandKey(l.nCommand);
        label = report::TrimmedLabel(scenario::CommandLabel(l.nCommand, l.bGenerator != 0).c_str());
      }
    }
    out = stream_.Trace(Index(ev.part), IsoTime(e.time, true), ev.line, ev.code, text, e.error != 0, e.warning != 0, command,
                        label);
    if (stream_copy != nullptr) stream_copy->Add(out);
  }
  if (!json_) {
    out = FormatTraceTime(local_ ? clock_.ToLocal(e.time) : e.time);
    out += local_ ? " (LOC) " : " (UTC) ";
    out += ev.part == PartId::Generator ? "[IP Generator Part] " : "[IP Answering Part] ";
    if (e.error) out += "ERROR: ";
    if (e.warning) out += "WARNING: ";
    out += text;
  }
  out += '\n';
  // Written in batches (Flush): one system call per entry held the run back.
  std::fwrite(out.data(), 1, out.size(), json_ ? stdout : text_out);
}

void RunConsole::Stopped() {
  std::fflush(stdout);
  std::fprintf(stderr, "orchelon-cli: run stopped\n");
}

void RunConsole::Flush() { std::fflush(json_ ? stdout : text_out); }

void RunConsole::Tick() {
  const auto now = std::chrono::steady_clock::now();
  if (now < next_tick_) return;
  next_tick_ = now + std::chrono::milliseconds(250);
  Flush();
  if (on_tick) on_tick();
}

void RunConsole::Waiting(int64_t remaining_ms) {
  if (remaining_ms < 0) remaining_ms = patience_ms_;
  const int64_t waited = patience_ms_ - remaining_ms;
  if (!waiting_shown_) {
    waiting_shown_ = true;
    next_plain_ms_ = waited + 10000;
    Out(stderr, "orchelon-cli: waiting for Packetron to answer on port " + std::to_string(port_) + " (up to " +
                    Duration(patience_ms_) + "; Ctrl-C to stop)\n");
  } else if (terminal_) {
    Out(stderr, "\rorchelon-cli: still waiting for Packetron on port " + std::to_string(port_) + ", " +
                    Duration(remaining_ms) + " left\x1b[K");
    line_open_ = true;
  } else if (waited >= next_plain_ms_) {
    next_plain_ms_ = waited + 10000;
    Out(stderr, "orchelon-cli: still waiting for Packetron on port " + std::to_string(port_) + ", " +
                    Duration(remaining_ms) + " left\n");
  } else {
    return;
  }
  Record(stream_.Waiting(port_, remaining_ms));
}

void RunConsole::EndWaiting() {
  if (line_open_) Out(stderr, "\n");
  line_open_ = false;
}

void RunConsole::Show(const ConsoleEvent& e) {
  switch (e.kind) {
    case RunEventKind::TraceAdded:
      EndWaiting();
      Entry(e);
      break;
    case RunEventKind::Message:
      EndWaiting();
      report.Message(e.message.text);
      if (junit != nullptr) junit->AddMessage(e.message.text);
      Out(stderr, "orchelon-cli: " + e.message.text + "\n");
      Record(stream_.Message(e.message.text));
      if (e.message.text == kNotInstalledText) PrintLines(NotInstalledHelp());
      break;
    case RunEventKind::WaitingForPacketron:
      Waiting(e.remaining_ms);
      break;
    case RunEventKind::ReplyAwaited:
      // Told once per call; the text is ASCII (part, line, command label, seconds).
      EndWaiting();
      Out(stderr, "orchelon-cli: " + e.message.text + "\n");
      Record(stream_.ReplyAwaited(Index(e.part), e.line, e.elapsed_ms, e.remaining_ms, e.message.text));
      break;
    case RunEventKind::RunStarted:
      EndWaiting();
      if (!started_) {
        started_ = true;
        started_at_ = std::chrono::steady_clock::now();
        Record(stream_.RunStarted(port_, IsoTime(clock_.UtcNow(), true), station));
      }
      break;
    case RunEventKind::PacketronReady:
    case RunEventKind::PacketronGaveUp:
      EndWaiting();
      break;
    case RunEventKind::PartEnded:
    case RunEventKind::PartFailed: {
      const size_t p = static_cast<size_t>(Index(e.part));
      if (ended_[p]) break;
      ended_[p] = true;
      ended_at_[p] = std::chrono::steady_clock::now();
      if (started_ && !told_[p]) {
        told_[p] = true;
        Record(stream_.PartEnded(Index(e.part), Outcome(e.part, e.kind == RunEventKind::PartFailed)));
      }
      break;
    }
    default:
      break;
  }
}

namespace {

struct RunArgs {
  std::vector<std::string> paths;  // the scenarios, in the order they run
  std::string trace_path, junit_path, report_path, station;
  bool attach = false, json = false, port_given = false, keep_going = false;
  bool trace_folder = false;  // --trace names a folder: one trace file per scenario
  int32_t port = 0;
  int64_t patience_ms = kPollLimitMs;
};

constexpr const char* kRunUsageLine =
    "usage: orchelon-cli run FILE... [--port N] [--trace FILE|FOLDER] [--junit FILE] [--report FILE.html] [--attach] "
    "[--json] [--wait SECONDS] [--station NAME] [--keep-going]\n";

int Usage(const std::string& problem) {
  std::fprintf(stderr, "orchelon-cli: %s\n%s", problem.c_str(), kRunUsageLine);
  return kRunUsage;
}

bool IsScenarioName(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".scn" || ext == ".yaml" || ext == ".yml";
}

// The scenarios the words name: a file as it is, a folder's scenario files sorted by name,
// and @LIST's lines (relative names read from the list's folder, "@-" the list on stdin).
bool ExpandScenarios(const std::vector<std::string>& words, std::vector<std::string>* out, std::string* problem) {
  namespace fs = std::filesystem;
  for (const std::string& w : words) {
    std::error_code ec;
    if (w.size() > 1 && w[0] == '@') {
      const std::string list = w.substr(1);
      std::ifstream file;
      if (list != "-") {
        file.open(list);
        if (!file) {
          *problem = "cannot read the list " + list + ": " + platform::ErrorText(errno);
          return false;
        }
      }
      std::istream& in = list == "-" ? std::cin : file;
      const fs::path folder = list == "-" ? fs::path() : fs::path(list).parent_path();
      for (std::string line; std::getline(in, line);) {
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        line = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
        out->push_back(fs::path(line).is_absolute() || folder.empty() ? line : (folder / line).string());
      }
    } else if (fs::is_directory(w, ec)) {
      std::vector<std::string> found;
      for (const fs::directory_entry& e : fs::directory_iterator(w, ec))
        if (IsScenarioName(e.path()) && !e.is_directory(ec)) found.push_back(e.path().string());
      if (found.empty()) {
        *problem = "no scenario file (.scn, .yaml, .yml) in " + w;
        return false;
      }
      std::sort(found.begin(), found.end());
      out->insert(out->end(), found.begin(), found.end());
    } else {
      out->push_back(w);
    }
  }
  if (out->empty()) {
    *problem = "the list names no scenario";
    return false;
  }
  return true;
}

// The arguments of run; kParsed when they are sound, else the exit status to leave with.
int ParseRunArgs(const std::vector<std::string>& args, RunArgs& r) {
  CLI::App app;
  std::string port, wait, station;
  app.add_option("--port", port);
  app.add_option("--trace", r.trace_path);
  app.add_option("--junit", r.junit_path);
  app.add_option("--report", r.report_path);
  app.add_option("--wait", wait);
  app.add_option("--station", station);
  app.add_flag("--attach", r.attach);
  app.add_flag("--json", r.json);
  app.add_flag("--keep-going", r.keep_going);
  std::vector<std::string> words;
  if (const int rc = ParseCommandLine(app, args, &words, kRunUsageLine); rc != kParsed) return rc;
  if (app.count("--port") > 0) {
    if (!ParseNumber(port, 1, 65535, &r.port)) return Usage("invalid port '" + port + "'");
    r.port_given = true;
  }
  if (app.count("--wait") > 0) {
    int32_t n = 0;
    if (!ParseNumber(wait, 0, 86400, &n)) return Usage("invalid wait '" + wait + "' (seconds, 0 to 86400)");
    r.patience_ms = static_cast<int64_t>(n) * 1000;
  }
  if (app.count("--station") > 0 && station.empty()) return Usage("--station needs a name");
  r.station = station;
  if (words.empty()) return Usage("run needs a scenario file");
  if (r.json && IsStdStream(r.junit_path)) return Usage("--json and --junit - cannot both write to standard output");
  // The trace grows beside its file while the run lasts; standard output carries the console.
  if (IsStdStream(r.trace_path)) return Usage("--trace needs a file or a folder, not -");
  // Standard output carries the trace or the JSON stream while the run lasts.
  if (IsStdStream(r.report_path)) return Usage("--report needs a file, not -");
  if (app.count("--report") > 0 && r.report_path.empty()) return Usage("--report needs a file");
  if (std::string problem; !ExpandScenarios(words, &r.paths, &problem)) {
    std::fprintf(stderr, "orchelon-cli: %s\n", problem.c_str());
    return kRunUsage;
  }
  if (!r.trace_path.empty()) {
    std::error_code ec;
    r.trace_folder = std::filesystem::is_directory(r.trace_path, ec);
    if (r.paths.size() > 1 && !r.trace_folder)
      return Usage("--trace must name a folder when several scenarios run (one trace file each)");
  }
  if (r.station.empty()) {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) r.station = host;
    if (r.station.empty()) r.station = "localhost";
  }
  return kParsed;
}

// The --trace file at the end: what is left of the trace written, the file put in place.
void FinishTraceTarget(Engine& engine, TraceTarget& target, const std::string& path, bool local, Clock& clock,
                       int* status) {
  if (path.empty()) return;
  bool wrote = false;
  std::string problem;
  if (!target.Finish(engine.Trace(PartId::Generator), engine.Trace(PartId::Answering), local, clock, &wrote,
                     &problem)) {
    std::fprintf(stderr, "orchelon-cli: cannot write the trace file %s: %s\n", path.c_str(), problem.c_str());
    if (*status == kRunOk) *status = kRunUsage;
  } else if (!wrote) {
    // A run that never started leaves a file of an earlier run alone.
    PrintLines("the run left no trace: " + path + " was not written");
  }
}

void CatchInterrupts() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

int64_t MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

// One `orchelon-cli run`: its scenarios one after another through one Packetron session,
// and the outputs they share (the JSON stream, the JUnit document) finished in one place.
class Campaign {
 public:
  Campaign(const RunArgs& a, const settings::Settings& settings) : a_(a), settings_(settings), session_(rpc_) {
    rpc_.SetPort(a.port);
    rpc_.SetNetworkAddress(link::kLocalAddress);
  }
  Campaign(const Campaign&) = delete;
  Campaign& operator=(const Campaign&) = delete;

  // Checks that the JUnit document can be written. False (the status is set) when not.
  bool OpenJunit() {
    if (a_.junit_path.empty()) return true;
    junit_ = std::make_unique<JunitCampaign>();
    if (std::string problem; !junit_->Open(a_.junit_path, &problem)) {
      std::fprintf(stderr, "orchelon-cli: cannot write the JUnit report %s: %s\n", a_.junit_path.c_str(),
                   problem.c_str());
      junit_.reset();
      return false;
    }
    return true;
  }

  // Checks that the HTML report can be written and opens the copy of the stream it is made
  // from. False when not.
  bool OpenReport() {
    if (a_.report_path.empty()) return true;
    copy_ = std::make_unique<StreamCopy>();
    std::string problem;
    if (CheckOutputFile(a_.report_path, &problem, &report_target_) &&
        copy_->Open(platform::FolderOf(report_target_), &problem))
      return true;
    std::fprintf(stderr, "orchelon-cli: cannot write the HTML report %s: %s\n", a_.report_path.c_str(),
                 problem.c_str());
    copy_.reset();
    return false;
  }

  // Runs the scenarios; the worst status.
  int RunAll() {
    int status = kRunOk;
    size_t next = 0;
    for (; next < a_.paths.size(); ++next) {
      // The summary lines name no scenario: in a campaign each one's are headed by its name.
      if (a_.paths.size() > 1)
        PrintLines("scenario " + std::to_string(next + 1) + " of " + std::to_string(a_.paths.size()) + ": " +
                   a_.paths[next]);
      const int s = RunOne(a_.paths[next], TracePathOf(next));
      status = WorseStatus(status, s);
      if (s == kRunOk || next + 1 == a_.paths.size()) continue;
      // A Packetron that did not answer would keep every next scenario waiting as long.
      const bool stop = g_interrupts.load() > 0 || s == kRunUnreachable || !a_.keep_going;
      if (stop) {
        ++next;
        break;
      }
    }
    SkipRest(next);
    return Finish(status);
  }

 private:
  // The trace file of the scenario at `index`: --trace's, or in its folder NAME.txt (NAME-2.txt
  // for a second scenario of the same name).
  std::string TracePathOf(size_t index) {
    if (a_.trace_path.empty() || !a_.trace_folder) return a_.trace_path;
    std::string base = std::filesystem::path(a_.paths[index]).stem().string();
    if (base.empty()) base = "scenario";
    std::string name = base;
    for (int n = 2; !trace_names_.insert(name).second; ++n) name = base + "-" + std::to_string(n);
    return (std::filesystem::path(a_.trace_path) / (name + ".txt")).string();
  }

  // The scenarios after `next` are not run: each says so, in the stream and as a skipped case.
  void SkipRest(size_t next) {
    if (next >= a_.paths.size()) return;
    PrintLines("the campaign stopped after " + a_.paths[next - 1] + "; " + std::to_string(a_.paths.size() - next) +
               " scenario(s) not run" + (a_.keep_going ? "" : " (--keep-going runs them)"));
    for (size_t i = next; i < a_.paths.size(); ++i) {
      const std::string why = "not run: the campaign stopped after " + a_.paths[next - 1];
      Emit(RunStream(a_.paths[i]).Message(why));
      if (junit_) {
        JunitReport skipped(none_, a_.paths[i], clock_.UtcNow());
        skipped.SetStation(a_.station, a_.port);
        skipped.Skip(why);
        junit_->Add(skipped, false);
      }
    }
  }

  // The scenario's end: its record in the stream and its suites in the JUnit document.
  void EndScenario(const std::string& path, int status, JunitReport* report, std::chrono::steady_clock::time_point begun,
                   const std::array<PartOutcome, kPartCount>* parts) {
    if (g_interrupts.load() >= 2) status = 128 + g_last_signal.load();
    if (report != nullptr && junit_) junit_->Add(*report, status != kRunOk);
    Emit(RunStream(path).ScenarioEnded(status, MsSince(begun), parts));
    statuses_.push_back({path, status});
    last_ = path;
    last_parts_ = parts != nullptr ? *parts : std::array<PartOutcome, kPartCount>{};
  }

  // Every output finished. With --json the stream always ends on a run_ended record,
  // whatever the way out: a reader never has to guess whether a run is over or was lost.
  // This is the one place where all of the run's outputs are complete.
  int Finish(int status) {
    // A second interrupt on the way out still ends the program as one: it was asked to.
    if (g_interrupts.load() >= 2) status = 128 + g_last_signal.load();
    if (junit_) {
      if (std::string problem; !junit_->Save(MsSince(begun_), &problem)) {
        std::fprintf(stderr, "orchelon-cli: cannot write the JUnit report %s: %s\n", a_.junit_path.c_str(),
                     problem.c_str());
        if (status == kRunOk) status = kRunUsage;
      }
    }
    Emit(RunStream(last_.empty() ? a_.paths.front() : last_)
             .RunEnded(status, a_.port, a_.station, MsSince(begun_), statuses_, last_parts_));
    if (copy_) {
      // Made from the same records --json writes, so that it shows what `orchelon-cli report`
      // shows of a saved stream.
      std::string problem = "cannot write its copy of the event stream: " + platform::ErrorText(copy_->Error());
      if (!copy_->Flush() || !report::WriteHtmlReport({copy_->Path()}, report_target_, &problem)) {
        std::fprintf(stderr, "orchelon-cli: cannot write the HTML report %s: %s\n", a_.report_path.c_str(),
                     problem.c_str());
        if (status == kRunOk) status = kRunUsage;
      }
      copy_.reset();
    }
    return status;
  }

  // A record of the run's event stream: on stdout with --json, and into the HTML report's copy.
  void Emit(const std::string& record) {
    if (a_.json) Out(stdout, record + "\n");
    if (copy_) copy_->Add(record);
  }

  // Ends the program at once (a second interrupt, a worker that does not end), outputs written.
  [[noreturn]] void Leave(int status) {
    status = Finish(status);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
  }

  int RunOne(const std::string& path, const std::string& trace_path);
  std::unique_ptr<JunitReport> OpenJunit(const scenario::Scenario& sc, const std::string& path);
  EngineOptions EngineOptionsFor(RunEventSink& events, std::atomic<bool>& launched);

  const RunArgs& a_;
  const settings::Settings& settings_;
  const scenario::Scenario none_;  // the scenario of a report of a scenario not run
  SystemClock clock_;
  link::RpcPacketronLink rpc_;
  link::PacketronSession session_;
  // Joins a worker still busy when a scenario's engine closes; declared after what such a
  // worker uses, so that it goes first. One that does not end in time is left to the end of
  // the process (Leave), which never waits for it.
  Reaper reaper_;
  std::unique_ptr<JunitCampaign> junit_;
  std::unique_ptr<StreamCopy> copy_;  // the stream the HTML report is made from
  std::string report_target_;
  const std::chrono::steady_clock::time_point begun_ = std::chrono::steady_clock::now();
  std::vector<RunStream::ScenarioStatus> statuses_;
  std::string last_;
  std::array<PartOutcome, kPartCount> last_parts_{};
  std::set<std::string> trace_names_;
};

std::unique_ptr<JunitReport> Campaign::OpenJunit(const scenario::Scenario& sc, const std::string& path) {
  if (!junit_) return nullptr;
  auto junit = std::make_unique<JunitReport>(sc, path, clock_.UtcNow());
  junit->SetStation(a_.station, a_.port);
  if (std::string problem; !junit->Open(junit_->Path(), &problem)) {
    std::fprintf(stderr, "orchelon-cli: cannot write the JUnit report %s: %s\n", a_.junit_path.c_str(),
                 problem.c_str());
    return nullptr;
  }
  return junit;
}

// `launched` is set when the run started Packetron itself.
EngineOptions Campaign::EngineOptionsFor(RunEventSink& events, std::atomic<bool>& launched) {
  EngineOptions options;
  options.session = &session_;
  options.reaper = &reaper_;
  options.events = &events;
  options.clock = &clock_;
  options.local_time = settings_.bUseLocalTime;
  options.port = a_.port;
  options.patience_ms = a_.patience_ms;
  if (!a_.attach) {
    options.ensure_packetron = [&launched] {
      const bool was_running = link::PacketronRunning();
      const bool ok = link::LocatePacketron(true, false) == 1;
      if (ok && !was_running) launched.store(true);
      return ok;
    };
  }
  return options;
}

// One scenario of the run, from its loading to its outputs; its exit status.
int Campaign::RunOne(const std::string& path, const std::string& trace_path) {
  Clock& clock = clock_;
  const auto begun = std::chrono::steady_clock::now();
  scenario::Scenario sc;
  // The JUnit report is written however the run ends (refused, failed, stopped by Ctrl-C),
  // and also when the scenario cannot be read: CI must never find a green or no report then.
  std::unique_ptr<JunitReport> junit = OpenJunit(sc, path);
  const RunStream stream(path);
  // The JSON stream tells why nothing ran, as the console does.
  auto refuse = [&](const std::string& text, int status) {
    if (junit) junit->AddMessage(text);
    Emit(stream.Message(text));
    EndScenario(path, status, junit.get(), begun, nullptr);
    return status;
  };
  TraceTarget trace_target;
  if (std::string problem; !trace_path.empty() && !trace_target.Check(trace_path, &problem)) {
    std::fprintf(stderr, "orchelon-cli: cannot write the trace file %s: %s\n", trace_path.c_str(), problem.c_str());
    return refuse("cannot write the trace file " + trace_path + ": " + problem, kRunUsage);
  }
  if (LoadScenarioForCli(path, sc) != kExitOk) return refuse("cannot load the scenario " + path, kRunUsage);
  if (sc.generator.LineCount() == 0 && sc.answering.LineCount() == 0) {
    // As the window tool, which offers no Run for it.
    const std::string text = "nothing to run: neither part of '" + path + "' holds a command line";
    std::fprintf(stderr, "orchelon-cli: %s\n", text.c_str());
    return refuse(text, kRunNothing);
  }
  // A name that leads through a link the tool does not follow, or into a missing folder, is
  // refused now, not after the run.
  const std::vector<OutputFile> outputs =
      RunOutputFiles(trace_path, junit_ && !junit_->ToStdout() ? a_.junit_path : std::string(), sc.trace);
  if (std::string problem; const OutputFile* refused = RefusedOutput(outputs, &problem)) {
    const std::string text = "cannot write the " + refused->what + " " + refused->path + ": " + problem;
    std::fprintf(stderr, "orchelon-cli: %s\n", text.c_str());
    if (refused->path == a_.junit_path) junit_.reset();  // nor is the report written there
    return refuse(text, kRunUsage);
  }

  ConsoleEvents events;
  RunConsole console(a_.json, settings_.bUseLocalTime, clock, a_.port, a_.patience_ms, path);
  console.junit = junit.get();
  console.station = a_.station;
  console.lines = &sc;
  console.stream_copy = copy_.get();
  // The JUnit document on standard output keeps it for itself.
  if (junit_ && junit_->ToStdout()) console.text_out = stderr;
  std::atomic<bool> launched{false};
  auto owned = std::make_unique<Engine>(EngineOptionsFor(events, launched));
  Engine& engine = *owned;
  engine.SetScenario(&sc);
  // The trace file grows as the entries come, so that a run killed on the way leaves what it
  // traced until a moment before.
  if (!trace_path.empty()) {
    console.on_tick = [&] {
      trace_target.Follow(engine.Trace(PartId::Generator), engine.Trace(PartId::Answering), settings_.bUseLocalTime,
                          clock);
    };
  }

  // Workers end within a second of the run's end; one still inside a call to a Packetron that
  // stopped answering, or an external application still running after Ctrl-C, is not waited
  // for without bound.
  bool workers_ended = true;
  int status = DriveRun(engine, events, console, engine.Run(), g_interrupts, 60000, &workers_ended);
  const bool generator_failed = engine.PartFailed(PartId::Generator);
  const bool answering_failed = engine.PartFailed(PartId::Answering);
  console.EndParts(generator_failed, answering_failed);
  const std::array<PartOutcome, kPartCount> parts = {console.Outcome(PartId::Generator, generator_failed),
                                                     console.Outcome(PartId::Answering, answering_failed)};
  if (status == kRunInterruptedTwice) {
    // A second interrupt: what was traced is written, and the program ends at once.
    FinishTraceTarget(engine, trace_target, trace_path, settings_.bUseLocalTime, clock, &status);
    EndScenario(path, status, junit.get(), begun, &parts);
    Leave(status);
  }
  // A run from the command line ends with the process: the lines added after the last
  // periodic save are saved now instead of at a next Run that never comes.
  const bool ran = status != kRunRefused && status != kRunUnreachable;
  if (sc.trace.bAutoSave && ran && engine.RunNumber() != 0 && !AwaitSave(events, engine.AutoSave()) &&
      status == kRunOk)
    status = kRunUsage;
  if (ran) {
    PrintLines(console.report.Summary(0, sc.generator, engine.PartFailed(PartId::Generator),
                                      console.PartEnded(PartId::Generator)));
    PrintLines(console.report.Summary(1, sc.answering, engine.PartFailed(PartId::Answering),
                                      console.PartEnded(PartId::Answering)));
  }
  if (launched.load())
    PrintLines("this run started Packetron (" + settings::ReadPacketronPath() + "); it keeps running after the run");
  FinishTraceTarget(engine, trace_target, trace_path, settings_.bUseLocalTime, clock, &status);
  if (!workers_ended || !engine.Shutdown(300)) {
    std::fprintf(stderr, "orchelon-cli: a worker did not end; leaving without it\n");
    status = status == kRunOk ? kRunFailed : status;
    EndScenario(path, status, junit.get(), begun, &parts);
    Leave(status);
  }
  owned.reset();
  EndScenario(path, status, junit.get(), begun, &parts);
  return status;
}

}  // namespace

int RunScenario(const std::vector<std::string>& args) {
  RunArgs a;
  if (const int rc = ParseRunArgs(args, a); rc != kParsed) return rc;
  // From here on every way out that the program sees writes the JUnit report.
  CatchInterrupts();
  const settings::Settings settings = shell::LoadSettings();
  if (!a.port_given) a.port = settings.nRpcPort;
  Campaign campaign(a, settings);
  // A report that cannot be written must not cost the run: its target is checked first.
  if (!campaign.OpenJunit() || !campaign.OpenReport()) return kRunUsage;
  return campaign.RunAll();
}

}  // namespace orc::cli
