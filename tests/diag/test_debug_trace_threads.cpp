/*
 * Drives the trace from four writer threads while a fifth keeps setting the mask, then checks the
 * debugger output and the trace file against the set of lines that were sent. The order between
 * threads is not fixed, so the check asks only that each line is whole, known, present and there
 * once.
 */
#include <set>
#include <thread>
#include <vector>

#include "diag_fixture.h"

using namespace orc::diag;

namespace {

// Lines written from several threads at once arrive whole, one per line, on both outputs,
// while another thread changes the mask and reopens the file.
TEST_F(DiagTest, LinesFromManyThreadsStayWhole) {
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  const auto file = dir_ / "trace.txt";
  ASSERT_TRUE(OpenTraceFile(file.string()));
  // 0x80 sends lines to the file, and the other bits let both categories through. Without 0x100
  // there is no time prefix, so lines can be compared exactly.
  SetTraceMask(0x091);

  const std::string pad(120, '.');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &pad] {
      for (int i = 0; i < kLines; ++i) Trace(i % 2 ? TRACE_MAJOR : TRACE_WORKER, "thread %d line %03d %s", t, i, pad.c_str());
    });
  }
  std::thread other([] {
    for (int i = 0; i < 50; ++i) {
      // These bits are set already, so the mask keeps its value and no line may go missing.
      SetTraceMask(TraceMask() | 0x091);
      (void)TraceFileOpen();
    }
  });
  for (auto& th : threads) th.join();
  other.join();

  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLines; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "thread %d line %03d ", t, i);
      // 18 characters and 120 of padding make 138, below the 255 at which a line is cut.
      expected.insert(line + pad);
    }
  }
  // An ASSERT in here returns from the lambda only, so the second output is checked even if the
  // first fails.
  auto check = [&](const std::string& text, const std::string& eol, size_t skip) {
    std::set<std::string> seen;
    size_t pos = skip;
    while (pos < text.size()) {
      const size_t end = text.find(eol, pos);
      ASSERT_NE(end, std::string::npos) << "unterminated line";
      const std::string line = text.substr(pos, end - pos);
      ASSERT_EQ(expected.count(line), 1u) << "mixed or unknown line: " << line;
      ASSERT_TRUE(seen.insert(line).second) << "line twice: " << line;
      pos = end + eol.size();
    }
    // Every line seen was expected and none came twice, so equal counts mean that all 800 arrived.
    EXPECT_EQ(seen.size(), expected.size());
  };
  check(DebugText(), "\n", 0);
  const std::string traced = Read(file);
  const size_t headerEnd = traced.find("\r\n");
  ASSERT_NE(headerEnd, std::string::npos);
  check(traced, "\r\n", headerEnd + 2);
}

}  // namespace
