// A run from the main window against packetron-sim over TCP: a part of 4999 "Stop All
// Connections" lines, its line rate against `orchelon-cli run` on the same file in the same
// run (goal: at least 1.0), and the longest gap of a 10 ms timer on the window thread while
// the window runs it (goal: under 50 ms). Then three long runs of a Repeat loop (default
// 250000 turns, 500000 trace rows; ORC_BENCH_REPEATS changes it) one after another: the
// peak resident memory of runs 2 and 3 against run 1 (goal: at most 1.1), the window
// thread's longest gap meanwhile (goal: under 1 s, so that input and accessibility queries
// are answered during any run) and what Clear Scenario Trace leaves against the memory
// before the first long run.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_net.h"
#include "execution/run_state.h"
#include "link/packetron_rpc_link.h"
#include "link/packetron_session.h"
#include "scenario/scenario_file.h"
#include "ui/main_frame.h"
#include "ui/part_window.h"
#include "ui/results_view.h"

extern char** environ;

using namespace orc;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kLines = 4999;

double Seconds(Steady::time_point start) { return std::chrono::duration<double>(Steady::now() - start).count(); }

// Standard output is dropped, standard error goes to `errors` (or is dropped too).
pid_t Spawn(const std::vector<std::string>& args, const std::string& errors = "/dev/null") {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The command-line tool's run of the file on the running simulator (as the window's, which
// starts no Packetron), process start included: lines per second.
double CliRate(const std::string& path, uint16_t port, const std::string& errors) {
  const auto start = Steady::now();
  const pid_t cli = Spawn({ORCHELON_CLI, "run", path, "--attach", "--port", std::to_string(port)}, errors);
  if (cli < 0) return 0;
  int status = 0;
  waitpid(cli, &status, 0);
  const double secs = Seconds(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_ui_run: orchelon-cli run ended with status %d:\n", status);
    if (FILE* f = std::fopen(errors.c_str(), "r")) {
      char buf[512];
      while (std::fgets(buf, sizeof buf, f) != nullptr) std::fputs(buf, stderr);
      std::fclose(f);
    }
    return 0;
  }
  return kLines / secs;
}

// Resident memory of this process, in megabytes.
double ResidentMb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct WindowRun {
  double rate = 0;    // lines per second, from Run to the part's " [Finished]" on the window
  double gap_ms = 0;  // the longest wait of a 10 ms timer of the window thread meanwhile
  int rows = 0;       // trace rows the results view shows at the end
  double peak_mb = 0;  // the highest resident memory seen meanwhile
};

// Run (F5) in the real main window; the event loop runs as it would for a user. `lines`:
// the lines the run executes, for the rate.
WindowRun RunInWindow(ui::MainFrame& frame, double lines = kLines, int limit_s = 300) {
  WindowRun out;
  ui::PartWindow* gen = frame.WindowOf(&frame.Set().At(0), true);
  const auto title = [gen] { return gen->windowTitle(); };
  QEventLoop loop;
  QTimer tick;
  tick.setInterval(10);
  QElapsedTimer since;
  bool running_seen = false;
  const auto start = Steady::now();
  QObject::connect(&tick, &QTimer::timeout, [&] {
    out.gap_ms = std::max(out.gap_ms, static_cast<double>(since.nsecsElapsed()) / 1e6);
    since.restart();
    out.peak_mb = std::max(out.peak_mb, ResidentMb());
    if (title().contains("[Running]")) running_seen = true;
    const bool ended = title().contains("[Finished]") || title().contains("[Break]");
    if (running_seen && ended && frame.Runs().RunStateNow() == execution::RS_IDLE) loop.quit();
    if (Seconds(start) > limit_s) loop.quit();
  });
  since.start();
  tick.start();
  QTimer::singleShot(0, &frame, [&frame] { frame.Runs().RunCommand(ui::ID_CMD_RUN); });
  loop.exec();
  tick.stop();
  out.rate = lines / Seconds(start);
  out.rows = gen->Results()->Model()->rowCount();
  if (!title().contains("[Finished]")) std::fprintf(stderr, "bench_ui_run: the window's run did not finish\n");
  return out;
}

// Three long runs one after another, then Clear Scenario Trace.
int LongRuns(ui::MainFrame& frame, const std::filesystem::path& dir) {
  int repeats = 250000;
  if (const char* n = std::getenv("ORC_BENCH_REPEATS")) repeats = std::max(1, std::atoi(n));
  scenario::Scenario sc;
  scenario::CommandLine repeat = scenario::MakeLine(scenario::G_REPEAT, true);
  scenario::RepeatParams p{};
  p.nCount = repeats;
  repeat.Set(p);
  sc.generator.AppendLoaded(repeat);
  sc.generator.AppendLoaded(scenario::MakeLine(scenario::G_STOP_ALL_CONNECTIONS, true));
  sc.generator.AppendLoaded(scenario::MakeLine(scenario::G_END_REPEAT, true));
  sc.generator.FinishLoading();
  const std::string path = (dir / "long.scn").string();
  if (scenario::SaveScenarioFile(path, sc).status != scenario::FileStatus::Ok) return 1;
  if (!frame.Windows().EnterEditMode() || !frame.Set().CloseAllScenarios() || !frame.Documents().OpenPath(path) || !frame.Windows().EnterExecMode()) {
    std::fprintf(stderr, "bench_ui_run: the long scenario did not open in exec mode\n");
    return 1;
  }
  const double before = ResidentMb();
  std::vector<WindowRun> runs;
  for (int i = 0; i < 3; ++i) runs.push_back(RunInWindow(frame, 2.0 * repeats, 1800));
  ui::PartWindow* gen = frame.WindowOf(&frame.Set().At(0), true);
  const double held = ResidentMb();
  frame.Action(ui::ID_TRACE_CLEAR)->trigger();
  QEventLoop loop;
  QTimer tick;
  tick.setInterval(10);
  const auto start = Steady::now();
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if ((gen->Results()->Model()->rowCount() == 0 && Seconds(start) > 0.5) || Seconds(start) > 30) loop.quit();
  });
  tick.start();
  loop.exec();
  const double cleared = ResidentMb();
  double gap = 0;
  for (const WindowRun& r : runs) gap = std::max(gap, r.gap_ms);
  std::printf("three runs of Repeat %d x \"Stop All Connections\" (%d trace rows shown)\n", repeats, runs[2].rows);
  for (int i = 0; i < 3; ++i)
    std::printf("  run %d                        %10.0f lines/s, peak %6.0f MB (%.2f of run 1; goal <= 1.1)\n", i + 1,
                runs[i].rate, runs[i].peak_mb, runs[0].peak_mb > 0 ? runs[i].peak_mb / runs[0].peak_mb : 0.0);
  std::printf("  longest 10 ms timer gap      %10.1f ms (goal < 1000)\n", gap);
  std::printf("  resident before / held / after Clear  %.0f / %.0f / %.0f MB\n", before, held, cleared);
  return runs[2].rows > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  char tmpl[] = "/tmp/orc_bench_ui_run_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::filesystem::path dir = tmpl;
  std::filesystem::create_directory(dir / "run");
  chmod((dir / "run").c_str(), 0700);
  std::filesystem::create_directory(dir / "reg");
  ::setenv("ORCHELON_RUNTIME_DIR", (dir / "run").c_str(), 1);
  ::setenv("ORCHELON_REGISTRY_ROOT", (dir / "reg").c_str(), 1);
  ::setenv("ORCHELON_EVENT_LOG", (dir / "no-event-log").c_str(), 1);

  const uint16_t port = bench::FreePort();
  const pid_t sim = Spawn({PACKETRON_SIM, "--port", std::to_string(port)});
  if (sim < 0) return 1;
  for (int i = 0; i < 500 && !std::filesystem::exists(dir / "run" / "pipe.Packetronnamedpipe"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  scenario::Scenario sc;
  for (int i = 0; i < kLines; ++i) sc.generator.AppendLoaded(scenario::MakeLine(scenario::G_STOP_ALL_CONNECTIONS, true));
  sc.generator.FinishLoading();
  const std::string path = (dir / "stop_all.scn").string();
  if (scenario::SaveScenarioFile(path, sc).status != scenario::FileStatus::Ok) return 1;

  int rc = 0;
  {
    QApplication app(argc, argv);
    link::RpcPacketronLink rpc;
    rpc.SetPort(port);
    rpc.SetNetworkAddress(link::kLocalAddress);
    link::PacketronSession session(rpc);
    ui::RunSetup setup;
    setup.session = &session;
    setup.port = port;
    ui::MainFrame frame(false, setup);
    frame.show();
    QApplication::processEvents();
    if (!frame.Documents().OpenPath(path) || !frame.Windows().EnterExecMode()) {
      std::fprintf(stderr, "bench_ui_run: the scenario did not open in exec mode\n");
      rc = 1;
    } else {
      // The machine may be shared: the best of a few rounds, the two taken in turns.
      double cli = 0, window = 0, gap = 0;
      int rows = 0;
      for (int round = 0; round < 3; ++round) {
        cli = std::max(cli, CliRate(path, port, (dir / "cli_errors.txt").string()));
        const WindowRun w = RunInWindow(frame);
        window = std::max(window, w.rate);
        gap = std::max(gap, w.gap_ms);
        rows = w.rows;
      }
      std::printf("run of %d \"Stop All Connections\" lines against packetron-sim (%d trace rows shown)\n", kLines,
                  rows);
      std::printf("  orchelon-cli run             %10.0f lines/s\n", cli);
      std::printf("  main window                  %10.0f lines/s\n", window);
      std::printf("  ratio window/cli             %10.2f (goal >= 1.0)\n", cli > 0 ? window / cli : 0.0);
      std::printf("  longest 10 ms timer gap      %10.1f ms (goal < 50)\n", gap);
      rc = LongRuns(frame, dir);
    }
    frame.Set().CloseAllScenarios();
  }
  kill(sim, SIGTERM);
  waitpid(sim, nullptr, 0);
  std::filesystem::remove_all(dir);
  return rc;
}
