// orchelon-cli run as CI uses it (--trace, --junit and --json all on) against packetron-sim
// on loopback, measured against the engine in the same run:
//   - a run of about 1,000,000 trace entries: the peak resident memory per entry (against a
//     run of 20,000), the whole peak (goal: under 300 MB), and the pace of the last tenth of
//     the entries against the first (goal: within 20%);
//   - the part of 4999 "Stop All Connections" lines: the program's lines per second against
//     the engine's own rate in this process, both whole (process start and the writing of
//     the files included) and past the start (less the time of a part of one line run the
//     same way; goal: at least 0.8), with the three outputs and without them.
// Everything runs on one processor (the engine, the program and the simulator), so that each
// figure tells what the work costs, not where the scheduler put the two ends of the calls.
// The program's standard output (one JSON object per entry) comes back through a pipe, so
// that the pace is taken from the entries as the program shows them.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_net.h"
#include "bench/quiet_host.h"
#include "execution/engine.h"
#include "link/packetron_rpc_link.h"
#include "link/packetron_session.h"
#include "scenario/scenario_file.h"

extern char** environ;

using namespace orc;
using namespace orc::execution;
using orc::bench::QuietHost;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double Seconds(Steady::time_point start) { return std::chrono::duration<double>(Steady::now() - start).count(); }

struct CliRun {
  int status = -1;
  double seconds = 0;
  size_t entries = 0;
  long peak_kb = 0;                // the program's peak resident memory
  double first_at = 0;             // seconds from start to the first entry
  double last_at = 0;              // and to the last
  std::vector<double> tenth_at;    // seconds from start at which each tenth of `expected` was shown
  std::vector<double> slice_at;    // the same for each hundredth
};

// orchelon-cli run FILE --attach --port P --trace --junit --json (or without the three
// outputs when `plain`); its stdout read here.
CliRun RunCli(const fs::path& dir, const std::string& scenario, uint16_t port, size_t expected, bool plain = false) {
  CliRun r;
  // Another build of the program (an earlier one, to compare) may be named in ORC_BENCH_CLI.
  const char* program = std::getenv("ORC_BENCH_CLI") != nullptr ? std::getenv("ORC_BENCH_CLI") : ORCHELON_CLI;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return r;
  const std::string port_text = std::to_string(port);
  const std::string trace = (dir / "trace.txt").string(), junit = (dir / "report.xml").string();
  std::vector<std::string> args{program, "run", scenario, "--attach", "--port", port_text};
  if (!plain) args.insert(args.end(), {"--trace", trace, "--junit", junit, "--json"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const auto start = Steady::now();
  const int rc = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return r;
  }
  std::vector<char> buf(1 << 16);
  const size_t tenth = std::max<size_t>(1, expected / 10), slice = std::max<size_t>(1, expected / 100);
  for (;;) {
    const ssize_t n = ::read(out[0], buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[static_cast<size_t>(i)] != '\n') continue;
      if (++r.entries == 1) r.first_at = Seconds(start);
      if (r.entries == expected) r.last_at = Seconds(start);
      if (r.entries % tenth == 0) r.tenth_at.push_back(Seconds(start));
      if (r.entries % slice == 0) r.slice_at.push_back(Seconds(start));
    }
  }
  ::close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  r.seconds = Seconds(start);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.peak_kb = usage.ru_maxrss;
  return r;
}

// A generator part of `n` Repeat turns of Stop All Connections: two entries a turn.
std::string LoopScenario(const fs::path& dir, const char* name, int turns) {
  scenario::Scenario sc;
  scenario::CommandLine repeat = scenario::MakeLine(scenario::G_REPEAT, true);
  scenario::RepeatParams p = repeat.Get<scenario::RepeatParams>();
  p.nCount = turns;
  repeat.Set(p);
  sc.generator.AppendLoaded(repeat);
  sc.generator.AppendLoaded(scenario::MakeLine(scenario::G_STOP_ALL_CONNECTIONS, true));
  sc.generator.AppendLoaded(scenario::MakeLine(scenario::G_END_REPEAT, true));
  sc.generator.FinishLoading();
  const std::string path = (dir / name).string();
  if (scenario::SaveScenarioFile(path, sc).status != scenario::FileStatus::Ok) std::fprintf(stderr, "cannot save\n");
  return path;
}

// A private runtime folder and registry, and the simulator on a free port.
struct Sandbox {
  fs::path dir;
  uint16_t port = 0;
  pid_t sim = -1;
};

bool StartSandbox(Sandbox& box) {
  char tmpl[] = "/tmp/orc_bench_cli_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return false;
  const fs::path dir = tmpl;
  box.dir = dir;
  fs::create_directory(dir / "run");
  chmod((dir / "run").c_str(), 0700);
  fs::create_directory(dir / "reg");
  setenv("ORCHELON_RUNTIME_DIR", (dir / "run").c_str(), 1);
  setenv("ORCHELON_REGISTRY_ROOT", (dir / "reg").c_str(), 1);

  box.port = bench::FreePort();
  std::string port_text = std::to_string(box.port);
  char* sim_argv[] = {const_cast<char*>(PACKETRON_SIM), const_cast<char*>("--port"), port_text.data(), nullptr};
  if (posix_spawn(&box.sim, PACKETRON_SIM, nullptr, nullptr, sim_argv, environ) != 0) return false;
  for (int i = 0; i < 500 && !fs::exists(dir / "run" / "pipe.Packetronnamedpipe"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return true;
}

constexpr int kLines = 4999;

// Best times (seconds) of the 4999-line part and of the part of one line.
struct PartFigures {
  double engine_all = 1e9, engine_one = 1e9, cli_all = 1e9, cli_one = 1e9, cli_lines = 1e9;
  double plain_all = 1e9, plain_one = 1e9;
};

// One engine run of `s` in this process, from Run to the end of the part.
double EngineSeconds(link::RpcPacketronLink& rpc, uint16_t port, const scenario::Scenario& s) {
  QuietHost host;
  link::PacketronSession session(rpc);
  EngineOptions options;
  options.session = &session;
  options.events = &host;
  options.port = port;
  Engine engine(options);
  engine.SetScenario(&s);
  const auto start = Steady::now();
  engine.Run();  // the host tells a run that did not start
  host.WaitFinished(120);
  const double took = Seconds(start);
  engine.WaitForWorkers(10000);
  return took;
}

// The 4999-line part: the engine in this process, then the program.
// The fixed costs (process start, settings, the checks before the run, the end) are taken
// from a part of one line, run the same way: the rates "past the start" compare the cost
// of the 4998 lines more.
PartFigures MeasurePart(const fs::path& dir, uint16_t port) {
  const int lines = kLines;
  scenario::Scenario sc, one;
  for (int i = 0; i < lines; ++i) sc.generator.AppendLoaded(scenario::MakeLine(scenario::G_STOP_ALL_CONNECTIONS, true));
  sc.generator.FinishLoading();
  one.generator.AppendLoaded(scenario::MakeLine(scenario::G_STOP_ALL_CONNECTIONS, true));
  one.generator.FinishLoading();
  const std::string part_path = (dir / "part.scn").string(), one_path = (dir / "one.scn").string();
  scenario::SaveScenarioFile(part_path, sc);
  scenario::SaveScenarioFile(one_path, one);
  link::RpcPacketronLink rpc;
  rpc.SetPort(port);
  rpc.SetNetworkAddress(link::kLocalAddress);
  // The machine may be shared: each time is the best of 7 alternating rounds.
  PartFigures f;
  for (int round = 0; round < 7; ++round) {
    f.engine_all = std::min(f.engine_all, EngineSeconds(rpc, port, sc));
    f.engine_one = std::min(f.engine_one, EngineSeconds(rpc, port, one));
    const CliRun r = RunCli(dir, part_path, port, lines);
    if (r.status != 0) std::fprintf(stderr, "bench_cli_run: the program ended with %d\n", r.status);
    f.cli_all = std::min(f.cli_all, r.seconds);
    if (r.last_at > r.first_at) f.cli_lines = std::min(f.cli_lines, r.last_at - r.first_at);
    f.cli_one = std::min(f.cli_one, RunCli(dir, one_path, port, 1).seconds);
    f.plain_all = std::min(f.plain_all, RunCli(dir, part_path, port, 0, true).seconds);
    f.plain_one = std::min(f.plain_one, RunCli(dir, one_path, port, 0, true).seconds);
  }
  return f;
}

// On a shared machine a tenth may take twice as long for reasons of its own: the pace of a
// tenth is also given as the median of its ten hundredths.
double MedianSlice(const CliRun& big, size_t from) {
  std::vector<double> d;
  for (size_t i = from; i < from + 10 && i < big.slice_at.size(); ++i)
    d.push_back(big.slice_at[i] - (i == 0 ? big.first_at : big.slice_at[i - 1]));
  if (d.empty()) return 0.0;
  std::sort(d.begin(), d.end());
  return d[d.size() / 2];
}

void PrintLongRun(const CliRun& small, const CliRun& big, size_t expected, uintmax_t trace_bytes,
                  uintmax_t junit_bytes) {
  const double per_entry = static_cast<double>(big.peak_kb - small.peak_kb) * 1024.0 /
                           static_cast<double>(std::max<size_t>(1, big.entries - small.entries));
  double first = 0, last = 0;
  if (big.tenth_at.size() >= 10) {
    first = big.tenth_at[0] - big.first_at;  // from the first entry: the start is not pace
    last = big.tenth_at[9] - big.tenth_at[8];
  }
  const double first_median = MedianSlice(big, 0), last_median = MedianSlice(big, 90);
  std::printf("orchelon-cli run --trace --junit --json, %zu entries (status %d) in %.1f s\n", big.entries,
              big.status, big.seconds);
  std::printf("  files: trace %.1f MB, JUnit %.1f MB\n", trace_bytes / 1e6, junit_bytes / 1e6);
  std::printf("  peak resident, %zu entries     %10.1f MB\n", small.entries, small.peak_kb / 1024.0);
  std::printf("  peak resident, %zu entries   %10.1f MB (goal < 300)\n", big.entries, big.peak_kb / 1024.0);
  std::printf("  memory per entry               %10.1f bytes\n", per_entry);
  std::printf("  first tenth                    %10.2f s (%.0f entries/s)\n", first, expected / 10 / first);
  std::printf("  last tenth                     %10.2f s (%.0f entries/s)\n", last, expected / 10 / last);
  std::printf("  ratio last/first               %10.2f\n", last / first);
  std::printf("  median hundredth, first tenth  %10.1f ms\n", first_median * 1e3);
  std::printf("  median hundredth, last tenth   %10.1f ms\n", last_median * 1e3);
  std::printf("  ratio of the medians last/first %9.2f (goal <= 1.2)\n", last_median / first_median);
  std::printf("  each tenth, s                 ");
  for (size_t i = 0; i < big.tenth_at.size(); ++i)
    std::printf(" %.2f", big.tenth_at[i] - (i == 0 ? big.first_at : big.tenth_at[i - 1]));
  std::printf("\n");
}

void PrintPart(const PartFigures& f) {
  const int lines = kLines;
  const double engine_all = f.engine_all, engine_one = f.engine_one, cli_all = f.cli_all;
  const double cli_one = f.cli_one, cli_lines = f.cli_lines, plain_all = f.plain_all;
  const double plain_one = f.plain_one;
  const double engine_rate = lines / engine_all, cli_rate = lines / cli_all;
  const double engine_past = (lines - 1) / std::max(1e-6, engine_all - engine_one);
  const double cli_past = (lines - 1) / std::max(1e-6, cli_all - cli_one);
  const double plain_past = (lines - 1) / std::max(1e-6, plain_all - plain_one);
  std::printf("part of %d lines\n", lines);
  std::printf("  engine run                     %10.0f lines/s (one line: %.1f ms)\n", engine_rate, engine_one * 1e3);
  std::printf("  orchelon-cli run, whole process %9.0f lines/s (one line: %.1f ms)\n", cli_rate, cli_one * 1e3);
  std::printf("  ratio program/engine           %10.2f\n", cli_rate / engine_rate);
  std::printf("  past the start: engine         %10.0f lines/s\n", engine_past);
  std::printf("  past the start: orchelon-cli   %10.0f lines/s\n", cli_past);
  std::printf("  ratio past the start           %10.2f (goal >= 0.8)\n", cli_past / engine_past);
  // The same program with no file and no JSON to write: what the run itself costs it.
  std::printf("  without outputs, whole process %9.0f lines/s, ratio %.2f (one line: %.1f ms)\n", lines / plain_all,
              lines / plain_all / engine_rate, plain_one * 1e3);
  std::printf("  without outputs, past the start %8.0f lines/s, ratio %.2f (goal >= 0.8)\n", plain_past,
              plain_past / engine_past);
  // The lines as the program shows them, from its first entry to the line it ran last: no
  // start, no end (which writes the files).
  std::printf("  shown, first to last entry     %10.0f lines/s, ratio %.2f to the engine\n",
              (lines - 1) / cli_lines, (lines - 1) / cli_lines / engine_past);
}

}  // namespace

int main(int argc, char** argv) {
  const int turns = argc > 1 ? std::atoi(argv[1]) : 500000;
  // The engine, the program and the simulator alike, as the execution bench does.
  bench::OneProcessor("bench_cli_run");
  Sandbox box;
  if (!StartSandbox(box)) return 1;
  const fs::path& dir = box.dir;
  const PartFigures part = MeasurePart(dir, box.port);

  // Memory and pace: a small run for the fixed cost, then the long one.
  const CliRun small = RunCli(dir, LoopScenario(dir, "small.scn", 10000), box.port, 20000);
  const size_t expected = static_cast<size_t>(turns) * 2;
  const CliRun big = RunCli(dir, LoopScenario(dir, "big.scn", turns), box.port, expected);
  kill(box.sim, SIGTERM);
  waitpid(box.sim, nullptr, 0);
  const auto trace_bytes = fs::file_size(dir / "trace.txt"), junit_bytes = fs::file_size(dir / "report.xml");
  fs::remove_all(dir);

  PrintLongRun(small, big, expected, trace_bytes, junit_bytes);
  PrintPart(part);
  return 0;
}
