#include "cli/run_command.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "cli/convert_command.h"
#include "cli/junit_report.h"
#include "cli/run_report.h"
#include "cli/trace_target.h"
#include "execution/engine.h"
#include "link/packetron_process.h"
#include "link/packetron_rpc_link.h"
#include "scenario/scenario_file.h"
#include "diag/settings.h"
#include "shell/startup.h"

namespace orc::cli {

using namespace orc::execution;

namespace {

std::atomic<bool> g_interrupted{false};

extern "C" void OnInterrupt(int) { g_interrupted.store(true); }

const char* PartName(PartId p) { return p == PartId::Generator ? "generator" : "answering"; }

std::string IsoUtc(const SystemTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond, t.wMilliseconds);
  return buf;
}

// The console as the run's windows: trace entries on stdout as they come, messages on
// stderr, notifications queued for the main thread.
class ConsoleHost : public RunHost, public RunQueue {
 public:
  ConsoleHost(bool json, bool local, Clock& clock) : json_(json), local_(local), clock_(clock) {}

  void MarkLine(PartId, int32_t, bool) override {}
  void WaitProgress(PartId, int32_t) override {}
  void RefreshTitle(PartId, TitleTag) override {}

  // The run's JUnit report, when one is asked for.
  void SetJunit(JunitReport* junit) { junit_ = junit; }

  void TraceAdded(PartId part, const TraceLine& e, int32_t line, int32_t code) override {
    if (junit_ != nullptr) junit_->Add(part, e, line);
    const std::string text(e.text, strnlen(e.text, sizeof e.text));
    std::string out;
    if (json_) {
      out = TraceEntryJson(PartName(part), IsoUtc(e.time), line, code, text, e.error != 0, e.warning != 0);
    } else {
      out = FormatTraceTime(local_ ? clock_.ToLocal(e.time) : e.time);
      out += local_ ? " (LOC) " : " (UTC) ";
      out += part == PartId::Generator ? "[IP Generator Part] " : "[IP Answering Part] ";
      if (e.error) out += "ERROR: ";
      if (e.warning) out += "WARNING: ";
      out += text;
    }
    out += '\n';
    report.Entry(part == PartId::Generator ? 0 : 1, line, code, text);
    std::lock_guard<std::mutex> lock(out_mutex_);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  }

  void Post(PartId part, Notification message) override {
    {
      std::lock_guard<std::mutex> lock(queue_mutex_);
      queue_.emplace_back(part, message);
    }
    wake_.notify_one();
  }

  void ShowMessage(const UserMessage& message) override {
    if (junit_ != nullptr) junit_->AddMessage(message.text);
    report.Message(message.text);
    std::lock_guard<std::mutex> lock(out_mutex_);
    std::fprintf(stderr, "orchelon-cli: %s\n", message.text.c_str());
    std::fflush(stderr);
  }

  void PeriodicSaveTimer(int64_t period_ms) override { save_period_ms_ = period_ms; }
  int64_t SavePeriodMs() const override { return save_period_ms_; }

  RunReport report;

  std::deque<std::pair<PartId, Notification>> Take(int ms) override {
    std::unique_lock<std::mutex> lock(queue_mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !queue_.empty(); });
    std::deque<std::pair<PartId, Notification>> out;
    out.swap(queue_);
    return out;
  }


 private:
  int64_t save_period_ms_ = 0;  // main thread only
  JunitReport* junit_ = nullptr;   // set before the run starts
  const bool json_;
  const bool local_;
  Clock& clock_;
  std::mutex out_mutex_;
  std::mutex queue_mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<PartId, Notification>> queue_;
};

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

int Usage(const char* problem) {
  std::fprintf(stderr,
               "orchelon-cli: %s\nusage: orchelon-cli run FILE [--port N] [--trace FILE] [--junit FILE] [--attach] "
               "[--json]\n",
               problem);
  return kRunUsage;
}

bool ParsePort(const std::string& text, int32_t* port) {
  if (text.empty() || text.size() > 5) return false;
  int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > 65535) return false;
  *port = v;
  return true;
}

bool Refusal(StartResult r) {
  return r == StartResult::Refused || r == StartResult::NotInstalled || r == StartResult::LinkFailed;
}

// Handles posted notifications; the exit status they call for (kRunOk when none).
int Handle(Engine& engine, std::deque<std::pair<PartId, Notification>> posted) {
  int status = kRunOk;
  for (auto& [part, message] : posted) {
    const StartResult r = engine.HandleNotification(part, message);
    if (message == MSG_GIVE_UP) status = kRunRefused;
    if (Refusal(r)) status = kRunRefused;
    if (r == StartResult::SaveFailed) status = kRunUsage;
  }
  return status;
}

}  // namespace

int DriveRun(Engine& engine, RunQueue& queue, const std::atomic<bool>& interrupted, int64_t worker_limit_ms,
             bool* workers_ended) {
  int status = kRunOk;
  auto next_save = std::chrono::steady_clock::now();
  bool save_timer_on = false;
  for (;;) {
    status = Handle(engine, queue.Take(50));
    if (status != kRunOk) {
      if (engine.Flags().State() != RS_IDLE) engine.Stop();
      break;
    }
    if (interrupted.load()) {
      engine.Stop();
      std::fprintf(stderr, "orchelon-cli: run stopped\n");
      status = kRunFailed;
      break;
    }
    if (const int64_t period = queue.SavePeriodMs(); period > 0) {
      const auto now = std::chrono::steady_clock::now();
      if (!save_timer_on) {
        next_save = now + std::chrono::milliseconds(period);
        save_timer_on = true;
      } else if (now >= next_save) {
        engine.PeriodicSave();
        next_save = now + std::chrono::milliseconds(period);
      }
    } else {
      save_timer_on = false;
    }
    if (engine.Refresh()) break;
  }
  // After Ctrl-C an external application may still run: its runner is not waited for long.
  *workers_ended = engine.WaitForWorkers(interrupted.load() ? std::min<int64_t>(worker_limit_ms, 5000) : worker_limit_ms);
  // A runner posts its end before it marks its part finished, so the run can end between the
  // last Take and the Refresh with a 1104 still queued: what the workers posted last is
  // handled before the parts' results are read. The run is over, so a late poller's post
  // changes nothing.
  Handle(engine, queue.Take(0));
  if (status == kRunOk && (engine.PartFailed(PartId::Generator) || engine.PartFailed(PartId::Answering)))
    status = kRunFailed;
  return status;
}

std::string TraceEntryJson(const char* part, const std::string& utc_iso, int line, int code, const std::string& text,
                           bool error, bool warning) {
  std::string out = "{\"time\":\"" + utc_iso + "\",\"part\":\"" + part + "\",\"line\":";
  out += line < 0 ? "null" : std::to_string(line);
  out += ",\"code\":" + std::to_string(code) + ",\"text\":\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          // Single-byte texts: bytes above ASCII are read as Latin-1, so the line stays UTF-8.
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += "\",\"error\":";
  out += error ? "true" : "false";
  out += ",\"warning\":";
  out += warning ? "true" : "false";
  out += "}";
  return out;
}

int RunScenario(const std::vector<std::string>& args) {
  std::string path, trace_path, junit_path;
  bool attach = false, json = false, port_given = false;
  int32_t port = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--attach") {
      attach = true;
    } else if (a == "--json") {
      json = true;
    } else if (a == "--port" || a == "--trace" || a == "--junit") {
      if (i + 1 >= args.size()) return Usage((a + " needs a value").c_str());
      const std::string& v = args[++i];
      if (a == "--trace") {
        trace_path = v;
      } else if (a == "--junit") {
        junit_path = v;
      } else if (!ParsePort(v, &port)) {
        return Usage(("invalid port '" + v + "'").c_str());
      } else {
        port_given = true;
      }
    } else if (!a.empty() && a[0] == '-') {
      return Usage(("unknown option '" + a + "'").c_str());
    } else if (path.empty()) {
      path = a;
    } else {
      return Usage("run takes one scenario file");
    }
  }
  if (path.empty()) return Usage("run needs a scenario file");

  const settings::Settings settings = shell::LoadSettings();
  if (!port_given) port = settings.nRpcPort;

  Clock& clock = RealClock();
  scenario::Scenario sc;
  // The JUnit report is written however the run ends (refused, failed, stopped by Ctrl-C),
  // and also when the scenario cannot be read: CI must never find a green or no report then.
  std::unique_ptr<JunitReport> junit;
  if (!junit_path.empty()) junit = std::make_unique<JunitReport>(sc, path, clock.UtcNow());
  auto finish = [&](int status) {
    if (!junit) return status;
    const scenario::FileResult r = scenario::SaveFileAtomically(junit_path, junit->Xml(status != kRunOk));
    if (r.status == scenario::FileStatus::Ok) return status;
    std::fprintf(stderr, "orchelon-cli: %s\n", r.Describe(junit_path).c_str());
    return status == kRunOk ? kRunUsage : status;
  };
  if (LoadScenarioForCli(path, sc) != kExitOk) {
    if (junit) junit->AddMessage("cannot load the scenario " + path);
    return finish(kRunUsage);
  }
  if (sc.generator.LineCount() == 0 && sc.answering.LineCount() == 0) {
    // As the window tool, which offers no Run for it.
    const std::string text = "nothing to run: neither part of '" + path + "' holds a command line";
    std::fprintf(stderr, "orchelon-cli: %s\n", text.c_str());
    if (junit) junit->AddMessage(text);
    return finish(kRunRefused);
  }
  TraceTarget trace_target;
  if (std::string problem; !trace_path.empty() && !trace_target.Check(trace_path, &problem)) {
    std::fprintf(stderr, "orchelon-cli: cannot write the trace file %s: %s\n", trace_path.c_str(), problem.c_str());
    if (junit) junit->AddMessage("cannot write the trace file " + trace_path + ": " + problem);
    return finish(kRunUsage);
  }

  link::RpcPacketronLink rpc;
  rpc.SetPort(port);
  rpc.SetNetworkAddress(link::kLocalAddress);

  ConsoleHost host(json, settings.bUseLocalTime, clock);
  host.SetJunit(junit.get());
  EngineOptions options;
  options.link = &rpc;
  options.host = &host;
  options.clock = &clock;
  options.local_time = settings.bUseLocalTime;
  options.port = port;
  std::atomic<bool> launched{false};
  if (!attach) {
    options.ensure_packetron = [&launched] {
      const bool was_running = link::PacketronRunning();
      const bool ok = link::LocatePacketron(true, false) == 1;
      if (ok && !was_running) launched.store(true);
      return ok;
    };
  }
  Engine engine(options);
  engine.SetScenario(&sc, path);

  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  int status = kRunOk;
  StartResult started = engine.Run();
  if (Refusal(started)) status = kRunRefused;
  if (started == StartResult::NotInstalled) PrintLines(NotInstalledHelp());
  if (started == StartResult::SaveFailed) status = kRunUsage;
  if (started == StartResult::Started || started == StartResult::Waiting) {
    // Workers end within a second of the run's end; an external application still running
    // after Ctrl-C is not waited for without bound.
    bool workers_ended = true;
    status = DriveRun(engine, host, g_interrupted, 60000, &workers_ended);
    if (!workers_ended) {
      std::fprintf(stderr, "orchelon-cli: a worker did not end; leaving without it\n");
      std::fflush(stdout);
      status = finish(status == kRunOk ? kRunFailed : status);
      std::fflush(stderr);
      std::_Exit(status);
    }
    // A run from the command line ends with the process: the lines added after the last
    // periodic save are saved now instead of at a next Run that never comes.
    if (sc.trace.bAutoSave && status != kRunRefused && !engine.AutoSave() && status == kRunOk) status = kRunUsage;
    if (status != kRunRefused) {
      PrintLines(host.report.Summary(0, sc.generator, engine.PartFailed(PartId::Generator), engine.Finished(PartId::Generator)));
      PrintLines(host.report.Summary(1, sc.answering, engine.PartFailed(PartId::Answering), engine.Finished(PartId::Answering)));
    }
  }
  if (launched.load())
    PrintLines("this run started Packetron (" + settings::ReadPacketronPath() + "); it keeps running after the run");
  if (!trace_path.empty() && engine.Trace(PartId::Generator).Empty() && engine.Trace(PartId::Answering).Empty()) {
    // A run that never started leaves a file of an earlier run alone.
    PrintLines("the run left no trace: " + trace_path + " was not written");
  } else if (!trace_path.empty()) {
    const std::string text = FormatResultFile(&engine.Trace(PartId::Generator), &engine.Trace(PartId::Answering),
                                              settings.bUseLocalTime, clock);
    if (std::string problem; !trace_target.Write(text, &problem)) {
      std::fprintf(stderr, "orchelon-cli: cannot write the trace file %s: %s\n", trace_path.c_str(), problem.c_str());
      if (status == kRunOk) status = kRunUsage;
    }
  }
  return finish(status);
}

}  // namespace orc::cli
