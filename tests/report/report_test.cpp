// orchelon-cli report on the streams of real runs (orchelon-cli run --json against
// packetron-sim over TCP): the HTML report as a strict HTML parser and a headless browser
// read it, and the JUnit report of the streams against the live run's own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "scenario/scenario_file.h"
#include "tests/execution/execution_test_util.h"
#include "tests/link/link_test_support.h"

namespace orc::execution {
namespace {

using namespace orc::scenario;
using orc::execution::testing::Add;
using orc::execution::testing::Line;
using orc::execution::testing::RepeatLine;
using orc::execution::testing::WaitLine;
using linktest::ReadFile;
namespace fs = std::filesystem;

// Runs the orchelon-cli program through a shell and judges the HTML and JUnit files it writes with
// Python scripts, which print their findings as lines with prefixes such as "timeline|" or
// "case|". A test gets its event stream from a run against the simulator, from the checker script
// or from text written by hand. It passes the stream to Report, then picks lines out of the
// findings with Lines and compares them whole or by pattern. Shell overwrites its output file on
// each use, so results are kept in strings. Browser checks come last in a test, because a missing
// browser skips the rest of it.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Nothing inside `s` is escaped, so it must not hold a single quote itself.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Runs `cmd` in a shell, its output (both streams) in `out`; the exit status.
int Shell(const std::string& cmd, const fs::path& out, std::string* text) {
  // The order of the redirections matters: stdout goes to the file first, and stderr then follows
  // it there.
  const int rc = std::system((cmd + " > " + Quoted(out.string()) + " 2>&1").c_str());
  *text = ReadFile(out);
  // A command ended by a signal gives -1, which none of the expected statuses equals.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The lines of `text` that begin with `prefix`.
std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // rfind with position 0 can match only at the start of the line. A last line without a newline
  // is still returned.
  for (std::string l; std::getline(in, l);)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

class ReportTest : public linktest::LinkEnvTest {
 protected:
  // The base set-up comes first, then the settings are stored before the test body starts any
  // program, so every run in a test reads the same ones.
  void SetUp() override {
    LinkEnvTest::SetUp();
    PutUserSettings("\"OrchelonDebugLevel\"=dword:00000000\n\"UseLocalTime\"=dword:00000000");
  }

  // A warning, a failure, a Wait of a second and a Repeat of two iterations: everything
  // the timeline draws in its own way.
  std::string SaveScenario() {
    // A run of this gives 9 entries. The generator's five lines and two more for the second
    // iteration make 7. In the answering part STOP RECEIVER fails and ends it, so STOP SNIFFER is
    // never reached and 2 remain. The counts expected by the tests rest on this, so a change here
    // changes them too.
    Scenario sc;
    Add(sc.generator, RepeatLine(2, true));
    Add(sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
    Add(sc.generator, Line(G_END_REPEAT, true));
    Add(sc.generator, WaitLine(WAIT_DURATION, true, 0, 0, 1));
    Add(sc.generator, Line(G_STOP_SNIFFER, true));
    Add(sc.answering, Line(A_START_RECEIVER, false));
    Add(sc.answering, Line(A_STOP_RECEIVER, false));
    Add(sc.answering, Line(A_STOP_SNIFFER, false));
    const std::string path = (dir_ / "night.scn").string();
    // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. The path
    // is returned even if saving failed.
    EXPECT_EQ(SaveScenarioFile(path, sc).status, FileStatus::Ok);
    return path;
  }

  // orchelon-cli run SCENARIO --json against a simulator answering a warning and a failure;
  // the stream in `stream`. ARGS are added.
  void RunToStream(const std::string& scenario, const fs::path& stream, std::vector<std::string> args = {}) {
    uint16_t port = 0;
    // Result 18 answers STOP ALL CONNECTIONS with 1, a warning, and result 42 answers STOP
    // RECEIVER with 2, a failure. StartSim fills in the port that the command line below needs.
    linktest::Child& sim = StartSim("[rpc]\nresult.18 = 1|0|Still closing\nresult.42 = 2|0|No receiver\n", &port);
    std::string cmd = Quoted(ORC_CLI_PATH) + " run " + Quoted(scenario) + " --json --attach --port " +
                      std::to_string(port);
    for (const std::string& a : args) cmd += " " + Quoted(a);
    // The two outputs go to separate files, so that a message on stderr cannot end up between the
    // JSON records.
    cmd += " > " + Quoted(stream.string()) + " 2>" + Quoted((dir_ / "run.err").string());
    const int rc = std::system(cmd.c_str());
    // Status 1 is the wanted result, since the scenario contains a failing line. A 0 would mean
    // that the failure went unnoticed.
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << ReadFile(dir_ / "run.err");
    // The simulator is ended here, so a test can call this again and get a new one for the next
    // station.
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 0);
  }

  // orchelon-cli report ARGS; its exit status, what it said in *said.
  int Report(const std::string& args, std::string* said) {
    // `args` goes to the shell as it is: callers quote their own paths, and can add a redirection
    // such as "< file".
    return Shell(Quoted(ORC_CLI_PATH) + " report " + args, dir_ / "report.out", said);
  }

  // On failure the script's output comes back behind "checker failed: ", so a comparison with an
  // expected text fails and shows the reason. A script that succeeds and prints nothing gives an
  // empty string.
  std::string Check(const std::string& args) {
    std::string text;
    const int rc = Shell("/usr/bin/python3 " + Quoted(ORC_REPORT_CHECK) + " " + args, dir_ / "check.out", &text);
    return rc == 0 ? text : "checker failed: " + text;
  }

  bool HaveBrowser() const { return ::access("/usr/bin/chromium-headless-shell", X_OK) == 0; }
};

TEST_F(ReportTest, ReportOfARealRunParsesDrawsEveryLineAndRendersInABrowser) {
  const fs::path stream = dir_ / "station-a.jsonl";
  const fs::path live = dir_ / "live.xml";
  // The run writes its own JUnit report beside the stream, to be compared below with the one made
  // from the stream alone.
  RunToStream(SaveScenario(), stream, {"--junit", live.string(), "--station", "station-a"});
  const fs::path html = dir_ / "night.html";
  const fs::path junit = dir_ / "night.xml";
  std::string said;
  ASSERT_EQ(Report(Quoted(stream.string()) + " -o " + Quoted(html.string()) + " --junit " + Quoted(junit.string()),
                   &said),
            0)
      << said;
  // A complete stream gives the command nothing to complain of, on stdout or stderr.
  EXPECT_EQ(said, "");

  // Strictly parsed; one bar per executed line (the Repeat's lines once per iteration), the
  // Wait hatched, the second iteration marked, the warnings and the failure coloured.
  const std::string checked = Check("html " + Quoted(html.string()) + " " + Quoted(stream.string()));
  EXPECT_EQ(Lines(checked, "stream|"), std::vector<std::string>{"stream|station-a.jsonl|9 lines|5 marked"}) << checked;
  // One lane for each part, and 7 + 2 bars. The two warnings are the same STOP ALL CONNECTIONS
  // line, once in each iteration, and the error is STOP RECEIVER.
  EXPECT_EQ(Lines(checked, "timeline|"),
            std::vector<std::string>{"timeline|lanes 2|bars 9|gathered 0 in 0|waits 1|repeats 1|warn 2|err 1"})
      << checked;
  EXPECT_EQ(Lines(checked, "problem|"), std::vector<std::string>{}) << checked;
  const std::string page = ReadFile(html);
  EXPECT_TRUE(Has(page, "(Repeat - 02/02) STOP ALL CONNECTIONS")) << "the line's text on hover";
  EXPECT_TRUE(Has(page, ">failed<")) << "the answering part's outcome in the summary";

  // The JUnit report of the stream names and judges every case as the live run's did.
  std::string live_cases, stream_cases;
  ASSERT_EQ(Shell("/usr/bin/python3 " + Quoted(ORC_JUNIT_SUMMARY) + " " + Quoted(live.string()), dir_ / "l.txt",
                  &live_cases),
            0)
      << live_cases;
  ASSERT_EQ(Shell("/usr/bin/python3 " + Quoted(ORC_JUNIT_SUMMARY) + " " + Quoted(junit.string()), dir_ / "s.txt",
                  &stream_cases),
            0)
      << stream_cases;
  EXPECT_EQ(stream_cases, live_cases);
  // As many cases as bars, so a line run twice by the Repeat is two cases.
  EXPECT_EQ(Lines(stream_cases, "case|").size(), 9u) << stream_cases;

  // Skipping only here keeps the checks above in force on a machine without the browser: a failure
  // among them still fails the test.
  if (!HaveBrowser()) GTEST_SKIP() << "no chromium-headless-shell (scripts/install-deps.sh installs it)";
  for (const char* width : {"1280", "800"}) {
    SCOPED_TRACE(width);
    const fs::path png = dir_ / (std::string("shot-") + width + ".png");
    // The whole output is compared, its newline included, so an extra line from the script fails
    // too.
    EXPECT_EQ(Check("shot " + Quoted(html.string()) + " " + Quoted(png.string()) + " " + width),
              std::string("shot|") + width + "|1000|colours many\n");
  }
}

TEST_F(ReportTest, StreamsOfTwoStationsMergeIntoOneReportAndOneJunit) {
  const std::string scenario = SaveScenario();
  const fs::path a = dir_ / "station-a.jsonl", b = dir_ / "station-b.jsonl";
  // Both runs use the same scenario file, so only the station can keep their results apart in the
  // merged report.
  RunToStream(scenario, a, {"--station", "station-a"});
  RunToStream(scenario, b, {"--station", "station-b"});
  const fs::path html = dir_ / "merged.html", junit = dir_ / "merged.xml";
  std::string said;
  // The option is written here as --junit=FILE, while the other tests give the file as a separate
  // argument. Both forms must work.
  ASSERT_EQ(Report(Quoted(a.string()) + " " + Quoted(b.string()) + " -o " + Quoted(html.string()) +
                       " --junit=" + Quoted(junit.string()),
                   &said),
            0)
      << said;
  const std::string checked = Check("html " + Quoted(html.string()));
  // Each figure is twice that of a single run: 2 x 2 lanes, 2 x 9 bars, 2 x 2 warnings and 2 x 1
  // errors. A lower one would mean that the stations were folded together.
  EXPECT_EQ(Lines(checked, "timeline|"),
            std::vector<std::string>{"timeline|lanes 4|bars 18|gathered 0 in 0|waits 2|repeats 2|warn 4|err 2"})
      << checked;
  const std::string page = ReadFile(html);
  EXPECT_TRUE(Has(page, "station-a \u00b7 Generator")) << "lanes named by station";

  // junitparser merges it with nothing folded: each suite its own station, its hostname.
  std::string merged;
  ASSERT_EQ(Shell("/usr/bin/python3 " + Quoted(fs::path(ORC_JUNIT_SUMMARY).parent_path() / "junit_merge.py") + " " +
                      Quoted(junit.string()),
                  dir_ / "m.txt", &merged),
            0)
      << merged;
  const std::vector<std::string> suites = Lines(merged, "night: ");
  ASSERT_EQ(suites.size(), 4u) << merged;
  // The generator suite has 7 cases and 0 failures: its two warnings do not count as failures.
  EXPECT_TRUE(std::regex_match(suites[0], std::regex(R"(night: IP Generator Part \(station-a\)\|station-a\|7\|0\|station-a\|\d+\|.*night\.scn)")))
      << merged;
  // The last of the four suites is station-b's answering part, with 2 cases of which STOP RECEIVER
  // failed.
  EXPECT_TRUE(std::regex_match(suites[3], std::regex(R"(night: IP Answering Part \(station-b\)\|station-b\|2\|1\|station-b\|\d+\|.*night\.scn)")))
      << merged;
}

TEST_F(ReportTest, AHundredThousandEntriesAreGatheredPerPixelAndTheTableIsBounded) {
  const fs::path stream = dir_ / "big.jsonl", html = dir_ / "big.html";
  // The script writes the stream itself and prints nothing when it succeeds.
  ASSERT_EQ(Check("big " + Quoted(stream.string()) + " 100000"), "");
  std::string said;
  ASSERT_EQ(Report(Quoted(stream.string()) + " -o " + Quoted(html.string()), &said), 0) << said;
  const std::string checked = Check("html " + Quoted(html.string()) + " " + Quoted(stream.string()));
  // Every line is in a bar, and a lane holds at most two bars per pixel column.
  const std::regex timeline(R"(timeline\|lanes 2\|bars (\d+)\|gathered (\d+) in (\d+)\|.*)");
  std::smatch m;
  // If the checker failed there is no timeline line. Its whole text is used instead, so the match
  // below fails with the reason rather than reading past the end of an empty vector.
  const std::string line = Lines(checked, "timeline|").empty() ? checked : Lines(checked, "timeline|")[0];
  ASSERT_TRUE(std::regex_match(line, m, timeline)) << checked;
  // The numbers are taken out at once, because `m` is used again for the table, and it points into
  // `line`, which therefore has to be a named string.
  const long bars = std::stol(m[1]), gathered = std::stol(m[2]), buckets = std::stol(m[3]);
  // An entry either has its own bar or is gathered with others, and none may be lost or counted
  // twice.
  EXPECT_EQ(bars + gathered, 100000) << checked;
  // Two lanes, two bars per column and 1016 columns allow 4064 bars, those that stand for gathered
  // entries included. Of 100000 entries at least 95936 must therefore be gathered.
  EXPECT_LE(bars + buckets, 2 * 2 * 1016) << checked;
  // The table: the first and last thousand entries, every warning and error, gaps between.
  const std::vector<std::string> table = Lines(checked, "table|");
  ASSERT_EQ(table.size(), 1u) << checked;
  const std::regex rows(R"(table\|rows (\d+)\|marked (\d+)\|gaps (\d+))");
  ASSERT_TRUE(std::regex_match(table[0], m, rows)) << checked;
  const std::vector<std::string> told = Lines(checked, "stream|");
  ASSERT_EQ(told.size(), 1u) << checked;
  // The table's count of marked rows has to equal the count the checker takes from the stream
  // itself.
  EXPECT_EQ(told[0], "stream|big.jsonl|100000 lines|" + m[2].str() + " marked") << "every warning and error kept";
  // The 2000 are the rows at both ends. A marked entry between them can add its own row and one
  // gap row, and one more gap can follow: 10 marked entries allow 2021 rows.
  EXPECT_LE(std::stol(m[1]), 2000 + 2 * std::stol(m[2]) + 1) << checked;
  EXPECT_GT(std::stol(m[3]), 0) << checked;

  if (!HaveBrowser()) GTEST_SKIP() << "no chromium-headless-shell (scripts/install-deps.sh installs it)";
  EXPECT_EQ(Check("shot " + Quoted(html.string()) + " " + Quoted((dir_ / "big.png").string()) + " 1280"),
            "shot|1280|1000|colours many\n");
}

TEST_F(ReportTest, BrokenStreamsAreToldAndStillReported) {
  // Cut short (no run_ended), with lines that are no records between real ones.
  const fs::path stream = dir_ / "cut.jsonl";
  // Record 4 is the only sound trace entry. Record 5 names an unknown part, record 6 has a known
  // part but fields of the wrong types and control characters in its text, and record 7 breaks off
  // inside its time with no newline.
  linktest::WriteFile(
      stream,
      "{\"type\":\"run_started\",\"scenario\":\"cut.scn\",\"port\":5150,\"time\":\"2026-12-15T17:06:01.046Z\"}\n"
      "not json at all\n"
      "[1,2,3]\n"
      "{\"type\":\"trace\",\"scenario\":\"cut.scn\",\"part\":\"generator\",\"line\":1,\"command\":\"wait\",\"label\":"
      "\"WAIT\",\"time\":\"2026-12-15T17:06:02.046Z\",\"code\":0,\"text\":\"WAIT: Instruction executed <&>\","
      "\"error\":false,\"warning\":false}\n"
      "{\"type\":\"trace\",\"scenario\":\"cut.scn\",\"part\":\"nowhere\",\"line\":\"x\"}\n"
      "{\"type\":\"trace\",\"scenario\":\"cut.scn\",\"part\":\"answering\",\"line\":{},\"time\":7,\"code\":\"2\","
      "\"text\":\"\\u0001 control \\u009f and \\ufffe\",\"error\":true}\n"
      "{\"type\":\"trace\",\"scenario\":\"cut.scn\",\"part\":\"generator\",\"line\":2,\"time\":\"2026-12-15T17:06:0");
  const fs::path html = dir_ / "cut.html", junit = dir_ / "cut.xml";
  std::string said;
  // Through standard input, as a CI job may pipe it.
  ASSERT_EQ(Report("- -o " + Quoted(html.string()) + " --junit " + Quoted(junit.string()) + " < " +
                       Quoted(stream.string()),
                   &said),
            0)
      << said;
  const std::string checked = Check("html " + Quoted(html.string()));
  EXPECT_EQ(Lines(checked, "problem|"),
            (std::vector<std::string>{"problem|line 2: not JSON", "problem|line 3: not a JSON object",
                                      "problem|line 5: a trace record of no part", "problem|line 7: not JSON",
                                      "problem|the stream ends without a run_ended record: the run was cut short "
                                      "(its program killed, or the stream copied before the run ended)"}))
      << checked;
  // The same five problems are told on the command's own output, and yet it exits with 0, since a
  // report could be made.
  EXPECT_EQ(Lines(said, "orchelon-cli: ").size(), 5u) << said;
  // Only record 4, the WAIT, is drawn. The failing record 6 has no usable line number and gets no
  // bar, so err stays 0 here and the failure has to be looked for in the JUnit report.
  EXPECT_EQ(Lines(checked, "timeline|"),
            std::vector<std::string>{"timeline|lanes 2|bars 1|gathered 0 in 0|waits 1|repeats 0|warn 0|err 0"})
      << checked;
  // The error entry of no line is a failing case; the run's end is not known, so its
  // JUnit report cannot be green.
  std::string cases;
  ASSERT_EQ(Shell("/usr/bin/python3 " + Quoted(ORC_JUNIT_SUMMARY) + " " + Quoted(junit.string()), dir_ / "c.txt",
                  &cases),
            0)
      << cases;
  EXPECT_TRUE(Has(cases, "suite|cut: IP Answering Part|1|1\n")) << cases;
  // The name begins with the space that followed U+0001. XML 1.0 does not allow that character, so
  // it must be left out for the file to parse.
  EXPECT_TRUE(Has(cases, "case|notice|cut.answering| control ")) << cases;

  // Cut short with nothing failed so far: one failing "run" case says so.
  linktest::WriteFile(stream,
                      "{\"type\":\"run_started\",\"scenario\":\"cut.scn\",\"port\":5150,\"time\":"
                      "\"2026-12-15T17:06:01.046Z\"}\n");
  // This replaces the earlier stream with its first record alone. --junit without -o is enough for
  // the command.
  ASSERT_EQ(Report(Quoted(stream.string()) + " --junit " + Quoted(junit.string()), &said), 0) << said;
  ASSERT_EQ(Shell("/usr/bin/python3 " + Quoted(ORC_JUNIT_SUMMARY) + " " + Quoted(junit.string()), dir_ / "c.txt",
                  &cases),
            0)
      << cases;
  // One case, one failure. A report with no cases at all could be taken for a run in which nothing
  // went wrong.
  EXPECT_TRUE(Has(cases, "suite|cut: run|1|1\n")) << cases;
}

TEST_F(ReportTest, ACampaignStreamGivesEachScenarioItsSectionAndJunitSuites) {
  // Two scenarios in one stream, as a campaign writes it: the first ran, the second could
  // not be loaded; the station named by the records.
  const std::string t = "\"time\":\"2026-12-15T17:06:01.046Z\"";
  const fs::path stream = dir_ / "campaign.jsonl";
  // b.scn has no trace or part records, only a message and an end with status 2, and run_ended
  // repeats that status for the whole run. The last line is complete, so this stream must raise no
  // problem.
  linktest::WriteFile(
      stream,
      "{\"type\":\"run_started\",\"scenario\":\"a.scn\",\"port\":5150,\"station\":\"rig-7\",\"version\":\"9.9\"," + t +
          "}\n"
          "{\"type\":\"trace\",\"scenario\":\"a.scn\",\"part\":\"generator\",\"line\":1,\"command\":\"stop_sniffer\","
          "\"label\":\"STOP SNIFFER\"," + t + ",\"code\":0,\"text\":\"STOP SNIFFER: Command successful\","
          "\"error\":false,\"warning\":false}\n"
          "{\"type\":\"part_ended\",\"scenario\":\"a.scn\",\"part\":\"generator\",\"outcome\":\"finished\","
          "\"lines_run\":1,\"warnings\":0,\"errors\":0,\"duration_ms\":5}\n"
          "{\"type\":\"part_ended\",\"scenario\":\"a.scn\",\"part\":\"answering\",\"outcome\":\"finished\","
          "\"lines_run\":0,\"warnings\":0,\"errors\":0,\"duration_ms\":5}\n"
          "{\"type\":\"scenario_ended\",\"scenario\":\"a.scn\",\"status\":0,\"duration_ms\":5,\"parts\":[]}\n"
          "{\"type\":\"message\",\"scenario\":\"b.scn\",\"text\":\"cannot load the scenario b.scn\"}\n"
          "{\"type\":\"scenario_ended\",\"scenario\":\"b.scn\",\"status\":2,\"duration_ms\":0,\"parts\":[]}\n"
          "{\"type\":\"run_ended\",\"scenario\":\"b.scn\",\"status\":2,\"port\":5150,\"station\":\"rig-7\","
          "\"duration_ms\":9,\"scenarios\":[{\"scenario\":\"a.scn\",\"status\":0},{\"scenario\":\"b.scn\","
          "\"status\":2}],\"parts\":[]}\n");
  const fs::path html = dir_ / "campaign.html", junit = dir_ / "campaign.xml";
  std::string said;
  ASSERT_EQ(Report(Quoted(stream.string()) + " -o " + Quoted(html.string()) + " --junit " + Quoted(junit.string()),
                   &said),
            0)
      << said;
  EXPECT_EQ(said, "");
  const std::string checked = Check("html " + Quoted(html.string()));
  // One timeline for each scenario, so b.scn has its section although none of its lines ran.
  EXPECT_EQ(Lines(checked, "timeline|").size(), 2u) << checked;
  const std::string page = ReadFile(html);
  // No --station was given and the file is called campaign.jsonl, so the name can only come from
  // the records.
  EXPECT_TRUE(Has(page, "<td>rig-7</td>")) << "the station the records name";
  EXPECT_TRUE(Has(page, "cannot load the scenario b.scn"));
  std::string cases;
  ASSERT_EQ(Shell("/usr/bin/python3 " + Quoted(ORC_JUNIT_SUMMARY) + " " + Quoted(junit.string()), dir_ / "c.txt",
                  &cases),
            0)
      << cases;
  EXPECT_TRUE(Has(cases, "suite|a: IP Generator Part|1|0\n")) << cases;
  // The text spans two lines on purpose: the case has to follow directly under its own suite, and
  // it carries the message from the stream as its reason.
  EXPECT_TRUE(Has(cases, "suite|b: run|1|1\ncase|run|b.run|cannot load the scenario b.scn|")) << cases;
}

// A campaign run with --report beside --json and --junit: the page it writes at its end has
// every scenario, also the one that could not be loaded, and the JUnit report made later from
// its saved stream holds the same cases as the one the run wrote itself.
TEST_F(ReportTest, ACampaignRunWritesItsReportAndItsStreamGivesTheSameJunit) {
  const fs::path night = dir_ / "night";
  fs::create_directories(night);
  // STOP ALL CONNECTIONS is answered with a warning by the simulator below, so this scenario also
  // shows that a warning alone does not fail a run.
  Scenario passing;
  Add(passing.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  Add(passing.answering, Line(A_START_SNIFFER, false));
  Scenario failing;
  Add(failing.generator, Line(G_STOP_SNIFFER, true));
  Add(failing.answering, Line(A_STOP_RECEIVER, false));
  ASSERT_EQ(SaveScenarioFile((night / "1-ok.scn").string(), passing).status, FileStatus::Ok);
  ASSERT_EQ(SaveScenarioFile((night / "2-fail.scn").string(), failing).status, FileStatus::Ok);
  // The list is never closed, so the file cannot be parsed and the scenario fails to load with
  // status 2.
  linktest::WriteFile(night / "3-broken.yaml", "orchelon_scenario: 1\ngenerator: [\n");

  uint16_t port = 0;
  linktest::Child& sim = StartSim("[rpc]\nresult.18 = 1|0|Still closing\nresult.42 = 2|0|No receiver\n", &port);
  // The page gets a folder of its own, so that listing it later shows exactly what the run left
  // there.
  const fs::path stream = dir_ / "night.jsonl", live = dir_ / "live.xml", html = dir_ / "out" / "night.html";
  fs::create_directories(html.parent_path());
  std::string said;
  // --keep-going carries the run past 2-fail.scn to the broken file. The page, the JUnit report
  // and the stream on stdout all come from this single run, so they can be compared.
  const int rc = std::system((Quoted(ORC_CLI_PATH) + " run " + Quoted(night.string()) + " --attach --port " +
                               std::to_string(port) + " --keep-going --station rig-7 --json --junit " +
                               Quoted(live.string()) + " --report " + Quoted(html.string()) + " 2>" +
                               Quoted((dir_ / "run.err").string()) + " >" + Quoted(stream.string()))
                                  .c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 2) << ReadFile(dir_ / "run.err");  // the worst of 0, 1 and 2
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(), 0);

  const std::string checked = Check("html " + Quoted(html.string()));
  EXPECT_EQ(Lines(checked, "timeline|").size(), 3u) << checked;
  EXPECT_EQ(Lines(checked, "problem|"), std::vector<std::string>{}) << checked;
  const std::vector<std::string> summary = Lines(checked, "summary|");
  for (const char* name : {"1-ok.scn", "2-fail.scn", "3-broken.yaml"}) {
    SCOPED_TRACE(name);
    // Two summary rows for each scenario, also for the one that never loaded. The "|" after the
    // path makes the match end where the file name does.
    EXPECT_EQ(std::count_if(summary.begin(), summary.end(),
                            [&](const std::string& row) { return Has(row, (night / name).string() + "|"); }),
              2)
        << checked;
  }
  for (const std::string& row : summary) EXPECT_TRUE(Has(row, "|rig-7")) << row;
  EXPECT_TRUE(Has(checked, "summary|" + (night / "2-fail.scn").string() + "|IP Answering Part|failed|")) << checked;
  // The copy of the stream the page was made from (kept beside it) is gone with the run.
  std::vector<std::string> left;
  // The simulator and the run have both ended by now, so nothing can still add or remove files
  // while the folder is listed.
  for (const fs::directory_entry& e : fs::directory_iterator(html.parent_path()))
    left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"night.html"});

  const fs::path junit = dir_ / "stream.xml";
  ASSERT_EQ(Report(Quoted(stream.string()) + " --junit " + Quoted(junit.string()), &said), 0) << said;
  std::string live_cases, stream_cases;
  ASSERT_EQ(Shell("/usr/bin/python3 " + Quoted(ORC_JUNIT_SUMMARY) + " " + Quoted(live.string()), dir_ / "l.txt",
                  &live_cases),
            0)
      << live_cases;
  ASSERT_EQ(Shell("/usr/bin/python3 " + Quoted(ORC_JUNIT_SUMMARY) + " " + Quoted(junit.string()), dir_ / "s.txt",
                  &stream_cases),
            0)
      << stream_cases;
  EXPECT_EQ(stream_cases, live_cases);
  // Two parts for each of the two scenarios that ran, and a single "run" suite for 3-broken.yaml:
  // 2 + 2 + 1.
  EXPECT_EQ(Lines(stream_cases, "suite|").size(), 5u) << stream_cases;
}

TEST_F(ReportTest, UsageAndFileErrorsExitWithTwo) {
  const fs::path stream = dir_ / "s.jsonl";
  // The file is empty but readable, so the cases that use it fail for their options or their
  // output path and not for their input.
  linktest::WriteFile(stream, "");
  const struct {
    std::string args;
    const char* says;
  } cases[] = {
      {"", "report needs at least one event stream"},
      {Quoted(stream.string()), "report needs -o FILE.html"},
      {Quoted(stream.string()) + " -o", "needs a value"},
      {Quoted(stream.string()) + " -o x.html --frobnicate", "unknown option '--frobnicate'"},
      {Quoted((dir_ / "missing.jsonl").string()) + " -o " + Quoted((dir_ / "x.html").string()), "cannot read"},
      {"- - -o x.html", "standard input (-) can be read only once"},
      {Quoted(stream.string()) + " -o - --junit -", "only one of -o and --junit"},
      {Quoted(stream.string()) + " -o " + Quoted((dir_ / "no" / "such" / "x.html").string()), "cannot write"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string said;
    // With /dev/null as input, a case that names "-" meets the end of the file at once and cannot
    // wait on the test's own input.
    EXPECT_EQ(Report(c.args + " < /dev/null", &said), 2);
    EXPECT_TRUE(Has(said, c.says)) << said;
  }
  // The missing input was to be written to this path: a failed command must not leave an empty or
  // partial page behind.
  EXPECT_FALSE(fs::exists(dir_ / "x.html"));
}

}  // namespace
}  // namespace orc::execution
