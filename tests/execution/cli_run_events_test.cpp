// orchelon-cli run --json as a real process against packetron-sim: every stream, however the
// run ends, is checked against the published schema by an independent reader (Python's
// jsonschema), and one run's four outputs (stream, summary lines, JUnit report, trace file)
// agree on lines, counts and outcomes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <regex>
#include <sstream>

#include "platform/text.h"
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
using platform::JsonQuoted;
namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs a Python checker on `args`; its stdout, or a text that fails the comparison.
std::string Python(const std::string& script, const std::vector<std::string>& args, const fs::path& out) {
  // Single quotes keep spaces and shell characters in the paths intact; the arguments must not
  // hold a single quote themselves.
  std::string cmd = "/usr/bin/python3 '" + script + "'";
  for (const std::string& a : args) cmd += " '" + a + "'";
  // Error output goes into the same file, so a Python traceback appears in the message of the
  // comparison that fails.
  cmd += " > '" + out.string() + "' 2>&1";
  const int rc = std::system(cmd.c_str());
  std::string text = ReadFile(out);
  // rc is the wait status from std::system and not the bare exit code: a checker that exits with 1
  // shows here as 256.
  if (rc != 0) text = "checker failed (" + std::to_string(rc) + "): " + text;
  return text;
}

// Cli runs the command line tool and leaves its output in cli.out and cli.err in the test's
// folder; Checked then validates that cli.out. Each Cli call overwrites both files, so Checked has
// to be called after the run it is about and before the next one.
class CliRunEventsTest : public linktest::LinkEnvTest {
 protected:
  // Every test of the fixture starts with both settings at 0.
  void SetUp() override {
    LinkEnvTest::SetUp();
    PutUserSettings("\"OrchelonDebugLevel\"=dword:00000000\n\"UseLocalTime\"=dword:00000000");
  }
  // The name may contain a folder, as in "night/1-ok.scn", which must exist by then. A failed save
  // is recorded as a test failure, but the path is returned all the same.
  std::string Save(const Scenario& sc, const std::string& name = "run.scn") {
    std::string path = (dir_ / name).string();
    EXPECT_EQ(SaveScenarioFile(path, sc).status, FileStatus::Ok);
    return path;
  }
  // orchelon-cli run SCENARIO --json ARGS...: the stream in *out, stderr in *err.
  int Cli(const std::string& scenario, std::vector<std::string> args, std::string* out, std::string* err,
          const std::function<void(linktest::Child&)>& during = nullptr) {
    // With sh -c the first word after the script becomes $0, here the tool's path, and the rest
    // becomes $@. The shell is there only to send stderr to a file of its own. exec replaces it
    // with the tool, so a signal sent to the child reaches the tool and not a waiting shell.
    args.insert(args.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$ERR\"", ORC_CLI_PATH, "run", scenario, "--json"});
    ::setenv("ERR", (dir_ / "cli.err").c_str(), 1);
    linktest::Child cli(args, (dir_ / "cli.out").string());
    // Runs between start and wait, while the process is still alive; this is where the interrupt
    // tests send their signal.
    if (during) during(cli);
    const int status = cli.Wait(60000);
    *out = ReadFile(dir_ / "cli.out");
    *err = ReadFile(dir_ / "cli.err");
    return status;
  }
  // The stream checked against the schema; what run_events_check.py prints of it.
  std::string Checked(const std::string& name) {
    // A copy under the case's own name, since the next run overwrites cli.out.
    const fs::path stream = dir_ / (name + ".jsonl");
    fs::copy_file(dir_ / "cli.out", stream, fs::copy_options::overwrite_existing);
    return Python(ORC_EVENTS_CHECK, {ORC_EVENTS_SCHEMA, stream.string()}, dir_ / (name + ".checked"));
  }
};

// The last line of a checked stream: "run_ended|STATUS|...".
std::string RunEnded(const std::string& checked) {
  // Everything from the record to the end of the text is returned, so output after run_ended
  // breaks an exact comparison. Without the record the whole text comes back and shows in the
  // failure message.
  const size_t at = checked.find("run_ended|");
  return at == std::string::npos ? checked : checked.substr(at);
}

// Each row gives the simulator's configuration, the exit status and the last record expected. The
// three numbers after an outcome are lines run, warnings and errors: "finished 1 1 0" is one line
// run with one warning and no error.
TEST_F(CliRunEventsTest, EveryWayARunEndsGivesAValidStream) {
  Scenario one;
  Add(one.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  Add(one.answering, Line(A_STOP_RECEIVER, false));
  const std::string path = Save(one);
  Scenario waits;
  // This wait must still be running when the interrupt arrives. The answering part has one short
  // line and ends by itself, so the same run shows one part stopped and the other finished.
  Add(waits.generator, WaitLine(WAIT_DURATION, true, 0, 10, 0));
  Add(waits.answering, Line(A_STOP_RECEIVER, false));
  const std::string waiting = Save(waits, "waits.scn");
  linktest::WriteFile(dir_ / "broken.scn", "not a scenario at all\n");
  // In the configurations result.18 answers STOP ALL CONNECTIONS and result.42 answers STOP
  // RECEIVER; the leading 1 makes a warning and the leading 2 a failure. That is why
  // warning_and_failure has the generator finished and the answering part failed.
  struct Case {
    const char* name;
    const char* config;  // nullptr: nothing listens
    std::string scenario;
    bool interrupt;
    int status;
    const char* run_ended;
  } cases[] = {
      {"finished", "[rpc]\n", path, false, 0,
       "run_ended|0|generator finished 1 0 0|answering finished 1 0 0\n"},
      {"warning_and_failure", "[rpc]\nresult.18 = 1|0|Still closing\nresult.42 = 2|0|No receiver\n", path, false, 1,
       "run_ended|1|generator finished 1 1 0|answering failed 1 0 1\n"},
      {"link_lost", "[rpc]\ndrop_opnum = 1\n", path, false, 1,
       "run_ended|1|generator finished 1 0 0|answering failed 1 0 1\n"},
      {"interrupted", "[rpc]\n", waiting, true, 1, "run_ended|1|generator stopped 1 0 1|answering finished 1 0 0\n"},
      {"refused", "[rpc]\nstates = 4\n", path, false, 3,
       "run_ended|3|generator not_run 0 0 0|answering not_run 0 0 0\n"},
      {"unreachable", nullptr, path, false, 4, "run_ended|4|generator not_run 0 0 0|answering not_run 0 0 0\n"},
      {"not_loaded", "[rpc]\n", (dir_ / "broken.scn").string(), false, 2,
       "run_ended|2|generator not_run 0 0 0|answering not_run 0 0 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // StartSim replaces this port with the simulator's. In the unreachable row no simulator is
    // started and the unused port stays, so nothing answers there.
    uint16_t port = linktest::UnusedPort();
    linktest::Child* sim = c.config != nullptr ? &StartSim(c.config, &port) : nullptr;
    std::string out, err;
    const int status = Cli(c.scenario, {"--attach", "--wait", "1", "--port", std::to_string(port)}, &out, &err,
                           [&](linktest::Child& cli) {
                             // The callback is passed for every row, but only the interrupted one
                             // goes on to signal.
                             if (!c.interrupt) return;
                             // Waits until the stream tells of the start, since an earlier signal
                             // would not hit a running scenario.
                             ASSERT_TRUE(linktest::WaitFor([&] { return Has(ReadFile(dir_ / "cli.out"), "run_started"); }));
                             // The condition is never true, so this is a plain pause. It gives the
                             // answering part time to finish its line before the signal, as the
                             // expected record requires.
                             linktest::WaitFor([] { return false; }, 300);
                             cli.Signal(SIGINT);
                           });
    EXPECT_EQ(status, c.status) << out << err;
    const std::string checked = Checked(c.name);
    EXPECT_EQ(RunEnded(checked), c.run_ended) << checked << out;
    // The simulator is ended in each round, as the next row starts one with its own configuration.
    // It is null in the unreachable row.
    if (sim != nullptr) {
      sim->Signal(SIGTERM);
      EXPECT_EQ(sim->Wait(), 0);
    }
  }
}

// The stream's records of command lines: "part|line|code" as the checker printed them.
std::vector<std::string> StreamLines(const std::string& checked, const std::string& part) {
  // Searching backwards from position 0 tests for a prefix. Cutting the six characters of "trace|"
  // turns "trace|generator|2|1" into "generator|2|1".
  std::vector<std::string> lines;
  std::istringstream in(checked);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("trace|" + part + "|", 0) == 0) lines.push_back(l.substr(6));
  return lines;
}

// The JUnit report's cases as the same "part|line|code": line from the case's name, code
// from its failure element and its WARNING mark.
std::vector<std::string> JunitLines(const std::string& summary, const std::string& part) {
  std::vector<std::string> lines;
  std::istringstream in(summary);
  const std::regex c(R"(case\|line (\d+): [^|]*\|run\.(\w+)\|([^|]*)\|(.*))");
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    // Lines that are not cases, such as the suite lines, and cases of the other part are passed
    // over.
    if (!std::regex_match(l, m, c) || m[2] != part) continue;
    // The failure text is looked at first, so a failed case is 2 whatever its output says; only
    // then does a leading "WARNING: " make it 1.
    const int code = !m[3].str().empty() ? 2 : m[4].str().rfind("WARNING: ", 0) == 0 ? 1 : 0;
    lines.push_back(part + "|" + m[1].str() + "|" + std::to_string(code));
  }
  return lines;
}

// One run is read back from four places. The stream is first held against literal lists and the
// other outputs are then compared with it or with literals too, so outputs that agree on a wrong
// result still fail.
TEST_F(CliRunEventsTest, StreamSummaryJunitAndTraceFileAgree) {
  uint16_t port = 0;
  StartSim("[rpc]\nresult.18 = 1|0|Still closing\nresult.42 = 2|0|No receiver\n", &port);
  const Scenario sc = testing::WarningFailureRepeatScenario();
  const fs::path junit = dir_ / "report.xml";
  const fs::path trace = dir_ / "trace.txt";
  std::string out, err;
  EXPECT_EQ(Cli(Save(sc), {"--attach", "--port", std::to_string(port), "--junit", junit.string(), "--trace",
                           trace.string()},
                &out, &err),
            1)
      << err;
  const std::string checked = Checked("agree");
  const std::string summary = Python(ORC_JUNIT_SUMMARY, {junit.string()}, dir_ / "junit.txt");

  // Line by line: the Repeat's lines twice, the warning on line 2, the failure on line 2.
  EXPECT_EQ(StreamLines(checked, "generator"),
            (std::vector<std::string>{"generator|1|0", "generator|2|1", "generator|3|0", "generator|2|1",
                                      "generator|3|0", "generator|4|0"}))
      << checked;
  EXPECT_EQ(StreamLines(checked, "answering"), (std::vector<std::string>{"answering|1|0", "answering|2|2"}))
      << checked;
  // The stream has already matched the literal list, so a difference here points at the report.
  EXPECT_EQ(JunitLines(summary, "generator"), StreamLines(checked, "generator")) << summary;
  EXPECT_EQ(JunitLines(summary, "answering"), StreamLines(checked, "answering")) << summary;

  // The counts and outcomes: the stream's ends, the summary lines, the JUnit suites.
  EXPECT_EQ(RunEnded(checked), "run_ended|1|generator finished 6 2 0|answering failed 2 0 1\n") << checked;
  EXPECT_TRUE(Has(checked, "part_ended|generator|finished|6|2|0\n")) << checked;
  EXPECT_TRUE(Has(checked, "part_ended|answering|failed|2|0|1\n")) << checked;
  // The summary uses the singular only for one, as in "1 error" beside "0 warnings".
  EXPECT_TRUE(Has(err, "orchelon-cli: IP Generator Part: finished, 6 lines run, 2 warnings, 0 errors\n")) << err;
  EXPECT_TRUE(Has(err, "orchelon-cli: IP Answering Part: failed on line 2 (STOP RECEIVER), 2 lines run, 0 warnings, "
                       "1 error\n"))
      << err;
  // The numbers are cases and failures. A repeated line is a case each time it runs, hence 6, and
  // warnings do not count as failures, hence 0.
  EXPECT_TRUE(Has(summary, "suite|run: IP Generator Part|6|0\n")) << summary;
  EXPECT_TRUE(Has(summary, "suite|run: IP Answering Part|2|1\n")) << summary;
  // The warnings as CI reads them: a property per warned case, the Repeat's second run too.
  const std::string xunit = Python(ORC_JUNIT_XUNIT, {junit.string()}, dir_ / "xunit.txt");
  // The second run of the same line carries [2], which keeps the two case names apart.
  EXPECT_TRUE(Has(xunit, "warning|run: IP Generator Part|line 2: STOP ALL CONNECTIONS\n"
                         "warning|run: IP Generator Part|line 2: STOP ALL CONNECTIONS [2]\n"))
      << xunit;

  // The trace file holds every entry the stream told, in the same order, with the same texts.
  std::vector<std::string> texts[2];
  std::istringstream records(out);
  // The text group takes a backslash together with the character after it, so an escaped quote
  // does not end the text. The raw string needs its own delimiter because the pattern itself
  // contains a parenthesis followed by a quote. The text stays in its JSON form, so it equals the
  // file's only where nothing had to be escaped.
  const std::regex text(R"re("part":"(generator|answering)",.*"text":"((\\.|[^"\\])*)")re");
  for (std::string l; std::getline(records, l);) {
    std::smatch m;
    if (l.rfind("{\"type\":\"trace\"", 0) == 0 && std::regex_search(l, m, text))
      texts[m[1] == "generator" ? 0 : 1].push_back(m[2]);
  }
  const std::string file = ReadFile(trace);
  const size_t answering = file.find("-- IP Answering Part Execution Results");
  // Has to stop the test: substr with npos as its start would throw.
  ASSERT_NE(answering, std::string::npos) << file;
  for (int part = 0; part < 2; ++part) {
    std::istringstream in(part == 0 ? file.substr(0, answering) : file.substr(answering));
    std::vector<std::string> entries;
    for (std::string l; std::getline(in, l);) {
      // getline removes only the line feed, so a carriage return would otherwise stay at the end
      // of the text.
      if (!l.empty() && l.back() == '\r') l.pop_back();
      const size_t tab = l.find('\t');
      // An entry starts with a digit and has a tab; headings and other lines are skipped. A tab
      // was found, so the line is not empty and l[0] exists. The cast is needed because isdigit is
      // undefined for negative char values.
      if (tab == std::string::npos || !std::isdigit(static_cast<unsigned char>(l[0]))) continue;
      // Only the text after the first tab is compared; what stands before it has no counterpart in
      // the collected texts.
      entries.push_back(l.substr(tab + 1));
    }
    EXPECT_EQ(entries, texts[part]) << file << out;
  }
}

// Two stations' reports of two scenarios merge into distinct suites, each telling its
// station and Packetron port; the root time is the run's wall time, not the parts' sum.
TEST_F(CliRunEventsTest, JunitReportsOfTwoScenariosMerge) {
  uint16_t port = 0;
  StartSim("[rpc]\nresult.42 = 2|0|No receiver\n", &port);
  Scenario night;
  Add(night.generator, WaitLine(WAIT_DURATION, true, 0, 0, 2));
  Add(night.answering, WaitLine(WAIT_DURATION, false, 0, 0, 2));
  Scenario morning;
  Add(morning.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  Add(morning.answering, Line(A_STOP_RECEIVER, false));
  const fs::path a = dir_ / "night.xml";
  const fs::path b = dir_ / "morning.xml";
  std::string out, err;
  // The station name holds a space and angle brackets, which XML has to escape; the merged suites
  // must give it back unchanged. This scenario only waits, so the failing reply for STOP RECEIVER
  // does not touch it and the status is 0.
  EXPECT_EQ(Cli(Save(night, "night.scn"),
                {"--attach", "--port", std::to_string(port), "--junit", a.string(), "--station", "bench <2>"}, &out,
                &err),
            0)
      << err;
  // No station is given here, so the host name is expected in its place. The status is 1 because
  // the simulator fails STOP RECEIVER.
  EXPECT_EQ(Cli(Save(morning, "morning.scn"), {"--attach", "--port", std::to_string(port), "--junit", b.string()}, &out,
                &err),
            1)
      << err;
  // The buffer is zeroed and one byte is held back, so the name is terminated even if it was cut
  // short.
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  const std::string p = std::to_string(port);
  const std::string merged = Python(ORC_JUNIT_MERGE, {a.string(), b.string()}, dir_ / "merged.txt");
  std::istringstream lines(merged);
  std::vector<std::string> suites;
  double root[2] = {0, 0}, sum[2] = {0, 0};
  int reports = 0;
  for (std::string l; std::getline(lines, l);) {
    // A root line gives the report's own time and the sum of its parts' times. The limit of two
    // protects the arrays; a third root line would land among the suites and fail their
    // comparison.
    if (l.rfind("root|", 0) == 0 && reports < 2) {
      std::sscanf(l.c_str(), "root|%lf|%lf", &root[reports], &sum[reports]);
      ++reports;
    } else {
      suites.push_back(l);
    }
  }
  // The numbers in the middle are cases and failures; only the morning's answering part has a
  // failure. The station appears twice in each line, followed by the port and the scenario's full
  // path.
  EXPECT_EQ(suites, (std::vector<std::string>{
                        "night: IP Generator Part|bench <2>|1|0|bench <2>|" + p + "|" + (dir_ / "night.scn").string(),
                        "night: IP Answering Part|bench <2>|1|0|bench <2>|" + p + "|" + (dir_ / "night.scn").string(),
                        "morning: IP Generator Part|" + std::string(host) + "|1|0|" + host + "|" + p + "|" +
                            (dir_ / "morning.scn").string(),
                        "morning: IP Answering Part|" + std::string(host) + "|1|1|" + host + "|" + p + "|" +
                            (dir_ / "morning.scn").string(),
                    }))
      << merged;
  ASSERT_EQ(reports, 2) << merged;
  // Both parts of the night run wait 2 s at once: about 2 s of wall time against 4 s of parts.
  EXPECT_GE(root[0], 2.0) << merged;
  // Had the parts run one after the other, the wall time would not be below the sum of their
  // times.
  EXPECT_LT(root[0], sum[0]) << merged;
}

// A campaign of three scenarios against one simulator: one that cannot be loaded, one that
// fails, one that passes. Its one stream, one JUnit report and exit status, with
// --keep-going and without (the campaign stops at the failure; the rest is skipped).
TEST_F(CliRunEventsTest, ACampaignReportsEachScenarioAndStopsUnlessToldToGoOn) {
  uint16_t port = 0;
  StartSim("[rpc]\nresult.18 = 1|0|Still closing\nresult.42 = 2|0|No receiver\n", &port);
  const fs::path night = dir_ / "night";
  fs::create_directories(night);
  Scenario passing;
  // STOP ALL CONNECTIONS gets the warning reply, so this scenario ends with status 0 and one
  // warning, which shows that a warning alone does not stop a campaign.
  Add(passing.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  Add(passing.answering, Line(A_START_SNIFFER, false));
  Scenario failing;
  // The generator uses a command without a configured reply, so the only thing wrong in this
  // scenario is the answering part's STOP RECEIVER.
  Add(failing.generator, Line(G_STOP_SNIFFER, true));
  Add(failing.answering, Line(A_STOP_RECEIVER, false));
  Save(passing, "night/1-ok.scn");
  Save(failing, "night/2-fail.scn");
  // The bracket is never closed, so the file fails to load before anything can run. The digits at
  // the start of the names fix the order of the folder's scenarios.
  linktest::WriteFile(night / "3-broken.yaml", "orchelon_scenario: 1\ngenerator: [\n");
  linktest::WriteFile(night / "notes.txt", "not a scenario: a folder's other files are left out\n");
  const std::string p = std::to_string(port);
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  // The part that every suite line shares after its counts; only the scenario's path follows it.
  const std::string station = std::string("|") + host + "|" + host + "|" + p + "|version|";

  // --keep-going: the folder's scenarios by name, each in its own suites and records.
  const fs::path junit = dir_ / "campaign.xml";
  const fs::path traces = dir_ / "traces";
  // With a folder given to --trace, each scenario that ran gets a file named after it, so 1-ok.scn
  // leads to 1-ok.txt.
  fs::create_directories(traces);
  std::string out, err;
  // The port is joined with an equals sign here and passed as a separate argument elsewhere, so
  // both forms are exercised.
  EXPECT_EQ(Cli(night.string(), {"--attach", "--port=" + p, "--keep-going", "--junit", junit.string(), "--trace",
                                 traces.string()},
                &out, &err),
            2)  // the worst of 0, 1 and 2
      << err;
  std::string checked = Checked("keep_going");
  const std::string ok = (night / "1-ok.scn").string(), fail = (night / "2-fail.scn").string(),
                    broken = (night / "3-broken.yaml").string();
  // The scenario that did not load has an end record with status 2 but no part results.
  EXPECT_TRUE(Has(checked, "scenario_ended|1-ok.scn|0|generator finished 1 1 0 answering finished 1 0 0\n"
                           "scenario_ended|2-fail.scn|1|generator finished 1 0 0 answering failed 1 0 1\n"
                           "scenario_ended|3-broken.yaml|2|\n"))
      << checked;
  // The status is the worst of the campaign, while the part results are those of the last scenario
  // attempted. That one never ran, hence not_run with zeros.
  EXPECT_EQ(RunEnded(checked), "run_ended|2|generator not_run 0 0 0|answering not_run 0 0 0\n") << checked;
  EXPECT_TRUE(Has(out, "\"scenarios\":[{\"scenario\":" + JsonQuoted(ok) + ",\"status\":0},{\"scenario\":" +
                           JsonQuoted(fail) + ",\"status\":1},{\"scenario\":" + JsonQuoted(broken) + ",\"status\":2}]"))
      << out;
  EXPECT_TRUE(Has(out, "{\"type\":\"message\",\"scenario\":" + JsonQuoted(broken) + ",\"text\":\"cannot load the scenario "))
      << out;
  std::string xunit = Python(ORC_JUNIT_XUNIT, {junit.string()}, dir_ / "keep_going.txt");
  // The numbers are cases, failures and skipped cases. A scenario that cannot be loaded has no
  // parts and is told as a single failed case in a suite called run. The root adds up to 2 + 2 + 1
  // = 5 cases with 2 failures.
  EXPECT_EQ(xunit, "suite|1-ok: IP Generator Part|1|0|0" + station + ok + "\n" +
                       "warning|1-ok: IP Generator Part|line 1: STOP ALL CONNECTIONS\n" +
                       "suite|1-ok: IP Answering Part|1|0|0" + station + ok + "\n" +
                       "suite|2-fail: IP Generator Part|1|0|0" + station + fail + "\n" +
                       "suite|2-fail: IP Answering Part|1|1|0" + station + fail + "\n" +
                       "suite|3-broken: run|1|1|0" + station + broken + "\n" +
                       "root|campaign|5|2\n");
  EXPECT_TRUE(fs::exists(traces / "1-ok.txt"));
  EXPECT_TRUE(fs::exists(traces / "2-fail.txt"));
  // It never ran, so no trace file is left for it.
  EXPECT_FALSE(fs::exists(traces / "3-broken.txt"));

  // Without it, from a list: the failure stops the campaign; what was not run is told, and
  // is a skipped case, never a passing one.
  linktest::WriteFile(dir_ / "list.txt", "# tonight\nnight/1-ok.scn\n\nnight/2-fail.scn\n  night/3-broken.yaml  \n");
  // The list has a comment, an empty line and an entry with spaces around it, and none of these
  // may become a scenario of its own. The entries are relative to the folder that holds the list,
  // yet the outputs name full paths.
  EXPECT_EQ(Cli("@" + (dir_ / "list.txt").string(), {"--attach", "--port", p, "--junit", junit.string()}, &out, &err), 1)
      << err;
  checked = Checked("stop");
  // The closing "trace|" makes sure that the failed scenario's end is followed by a trace record
  // and not by an end record for the third scenario.
  EXPECT_TRUE(Has(checked, "scenario_ended|1-ok.scn|0|generator finished 1 1 0 answering finished 1 0 0\n"
                           "scenario_ended|2-fail.scn|1|generator finished 1 0 0 answering failed 1 0 1\n"
                           "trace|"))
      << checked;
  // The failed scenario was the last one attempted, so its part results appear here, unlike the
  // not_run of the first campaign.
  EXPECT_EQ(RunEnded(checked), "run_ended|1|generator finished 1 0 0|answering failed 1 0 1\n") << checked;
  EXPECT_TRUE(Has(out, "\"text\":\"not run: the campaign stopped after " + fail + "\"}")) << out;
  EXPECT_TRUE(Has(err, "orchelon-cli: the campaign stopped after " + fail +
                           "; 1 scenario(s) not run (--keep-going runs them)\n"))
      << err;
  xunit = Python(ORC_JUNIT_XUNIT, {junit.string()}, dir_ / "stop.txt");
  // The broken file is now one skipped case without a failure, since it was never opened to be
  // found broken. The total stays at 5 cases, but the failures drop from 2 to 1.
  EXPECT_TRUE(Has(xunit, "suite|2-fail: IP Answering Part|1|1|0" + station + fail + "\n" + "suite|3-broken: run|1|0|1" +
                             station + broken + "\nroot|campaign|5|1\n"))
      << xunit;
}

// Ctrl-C in a campaign stops it even with --keep-going, and every output is still written:
// the stopped scenario's records and suites, the next one told as not run.
TEST_F(CliRunEventsTest, AnInterruptStopsACampaignWithItsOutputsWritten) {
  uint16_t port = 0;
  StartSim("[rpc]\n", &port);
  Scenario waits;
  Add(waits.generator, WaitLine(WAIT_DURATION, true, 0, 10, 0));
  Add(waits.answering, Line(A_STOP_RECEIVER, false));
  Scenario one;
  Add(one.generator, Line(G_STOP_ALL_CONNECTIONS, true));
  // The waiting scenario has to come first: the interrupt must hit it while the second one is
  // still to be run.
  const std::string first = Save(waits, "waits.scn"), second = Save(one, "one.scn");
  const fs::path junit = dir_ / "stopped.xml";
  std::string out, err;
  // The second scenario is simply another argument, so a campaign can also be given as several
  // paths. --keep-going is set to show that it covers failures but not an interrupt.
  const int status = Cli(first, {second, "--keep-going", "--attach", "--port", std::to_string(port), "--junit",
                                 junit.string()},
                         &out, &err, [&](linktest::Child& cli) {
                           // As in the single run, the signal waits for the start record and a
                           // pause, so that the answering part is done and only the generator is
                           // stopped.
                           ASSERT_TRUE(linktest::WaitFor([&] { return Has(ReadFile(dir_ / "cli.out"), "run_started"); }));
                           linktest::WaitFor([] { return false; }, 300);
                           cli.Signal(SIGINT);
                         });
  // An interrupted run counts as failed, with the stopped part reporting one error.
  EXPECT_EQ(status, 1) << err;
  const std::string checked = Checked("interrupted_campaign");
  EXPECT_TRUE(Has(checked, "scenario_ended|waits.scn|1|generator stopped 1 0 1 answering finished 1 0 0\n")) << checked;
  EXPECT_EQ(RunEnded(checked), "run_ended|1|generator stopped 1 0 1|answering finished 1 0 0\n") << checked;
  EXPECT_TRUE(Has(out, "{\"type\":\"message\",\"scenario\":" + JsonQuoted(second) +
                           ",\"text\":\"not run: the campaign stopped after " + first + "\"}"))
      << out;
  const std::string xunit = Python(ORC_JUNIT_XUNIT, {junit.string()}, dir_ / "interrupted.txt");
  // One case, no failure, one skipped: the scenario that was not reached has a single case in its
  // run suite instead of suites for its parts.
  EXPECT_TRUE(Has(xunit, "suite|one: run|1|0|1|")) << xunit;
  // Two cases of the interrupted scenario and the skipped one make 3; the one failure is the
  // stopped generator line.
  EXPECT_TRUE(Has(xunit, "root|campaign|3|1\n")) << xunit;
}

}  // namespace
}  // namespace orc::execution
