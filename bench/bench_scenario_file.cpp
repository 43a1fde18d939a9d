// Reading and writing a scenario of 4999 + 4999 lines, against a plain write and read of
// the same number of bytes measured in the same run; and `orchelon-cli text` on that file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "scenario/scenario_file.h"

using namespace orc::scenario;
using Clock = std::chrono::steady_clock;

namespace {

// Sorts the timings and takes the one at index runs / 2: the 8th of 15, the 3rd of 5. An even
// count would give the upper of the two middle values, and runs must be at least 1 or the index
// falls outside the empty vector. The first call counts like the others.
double MedianMs(int runs, const std::function<void()>& fn) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto a = Clock::now();
    fn();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

Scenario BigScenario() {
  Scenario sc;
  std::vector<CommandLine> gen, ans;
  for (int i = 0; i < 4999; ++i) {
    CommandLine g = MakeLine(G_SET_AND_START + (i % 3), true);
    std::memset(g.Params, i & 0x7f, 300);
    std::snprintf(g.szComment, sizeof g.szComment, "line %d", i);
    gen.push_back(g);
    CommandLine a = MakeLine(A_SET_CONNECTIONS + (i % 3), false);
    // Shifted by one, so an answering line's fill differs from that of the generator line with the
    // same index.
    std::memset(a.Params, (i + 1) & 0x7f, 300);
    ans.push_back(a);
  }
  sc.generator.AppendLoaded(gen.data(), gen.size());
  sc.answering.AppendLoaded(ans.data(), ans.size());
  return sc;
}

}  // namespace

int main() {
  char dir_template[] = "/tmp/orc-bench-XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return 1;
  const std::string dir = dir_template;
  const std::string scn = dir + "/big.scn";
  const std::string raw = dir + "/raw.bin";

  Scenario sc = BigScenario();
  const std::string bytes = SerializeScenario(sc);
  const int runs = 15;

  // The fsync falls inside the timed call, so the baseline includes flushing the data as well as
  // copying it.
  double plain_write = MedianMs(runs, [&] {
    int fd = ::open(raw.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::fsync(fd);
    ::close(fd);
  });
  double scn_write = MedianMs(runs, [&] {
    if (SaveScenarioFile(scn, sc).status != FileStatus::Ok) std::abort();
  });
  // Reads what the write step left in raw, so it must come after it. Allocating and zeroing the
  // buffer is timed too.
  double plain_read = MedianMs(runs, [&] {
    std::vector<char> buf(bytes.size());
    int fd = ::open(raw.c_str(), O_RDONLY);
    if (::read(fd, buf.data(), buf.size()) != static_cast<ssize_t>(buf.size())) std::abort();
    ::close(fd);
  });
  // A new Scenario for each run, so building and destroying it is part of the figure.
  double scn_read = MedianMs(runs, [&] {
    Scenario back;
    if (LoadScenarioFile(scn, back, nullptr).status != FileStatus::Ok) std::abort();
  });

  std::printf("scenario of 4999 + 4999 lines, %zu bytes, median of %d runs\n", bytes.size(), runs);
  std::printf("  write: scenario %.2f ms, plain %.2f ms, ratio %.2f (goal <= 2)\n", scn_write, plain_write,
              scn_write / plain_write);
  std::printf("  read:  scenario %.2f ms, plain %.2f ms, ratio %.2f (goal <= 2)\n", scn_read, plain_read,
              scn_read / plain_read);
#ifdef ORC_CLI_PATH
  // The time covers starting the shell and the tool; the output is discarded.
  std::string cmd = std::string(ORC_CLI_PATH) + " text " + scn + " > /dev/null";
  double text = MedianMs(5, [&] {
    if (std::system(cmd.c_str()) != 0) std::abort();
  });
  std::printf("  orchelon-cli text: %.1f ms (goal < 500 ms)\n", text);
#endif
  ::unlink(scn.c_str());
  ::unlink(raw.c_str());
  ::rmdir(dir.c_str());
  // The goals are only printed: a missed ratio does not change the exit status.
  return 0;
}
