// orchelon-cli run as a real process: output, exit status and files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scenario/scenario_file.h"
#include "tests/temp_folder.h"

// POSIX leaves this declaration to the program. RunProgram passes it on, which is how the
// variables set with setenv reach the children.
extern char** environ;

namespace orc::scenario {
namespace {

namespace fs = std::filesystem;

// A status of -1 means that the program could not be started at all.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Binary mode keeps CR LF as written, which the expected texts rely on. A file that cannot be
// opened reads as empty.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test a folder and a registry store of its own, so that the settings of the user
// running the tests neither matter nor change.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = orc::test::MakeTempFolder("orc-cli");
    // A fatal failure here keeps the test body from running with an empty path, where files would
    // land outside a temporary folder.
    ASSERT_FALSE(dir_.empty());
    fs::create_directories(dir_ / "reg");
    ::setenv("ORCHELON_REGISTRY_ROOT", (dir_ / "reg").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  Outcome Run(std::vector<std::string> args) { return RunProgram(ORC_CLI_PATH, std::move(args)); }

  // Runs the program to its end and returns its exit status and both outputs. The outputs go to
  // files, not pipes, so a child that writes a lot cannot block while the test is only waiting for
  // it. The files are cut at each run, so nothing of an earlier run is left in them.
  Outcome RunProgram(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change from here until the
    // child has been started.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string out_path = (dir_ / "stdout").string(), err_path = (dir_ / "stderr").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Without this the child shares the standard input of the test itself.
    if (!stdin_.empty()) posix_spawn_file_actions_addopen(&fa, 0, stdin_.c_str(), O_RDONLY, 0);
    pid_t pid;
    Outcome o;
    // posix_spawn returns an error number, not -1, and does not search PATH, so program must be a
    // path.
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
      int st = 0;
      ::waitpid(pid, &st, 0);
      // A child ended by a signal gives 128 plus its number, as a shell reports it: 11 becomes
      // 139. A crash therefore cannot pass for one of the small statuses the tests expect.
      o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    posix_spawn_file_actions_destroy(&fa);
    o.out = Slurp(out_path);
    o.err = Slurp(err_path);
    return o;
  }

  // Writes the whole hive file anew. Seven zeros stand before the value, so it must be a single
  // digit: 1 gives dword:00000001.
  void SetUseLocalTime(int value) {
    std::ofstream(dir_ / "reg" / "HKEY_CURRENT_USER.reg")
        << "Windows Registry Editor Version 5.00\r\n\r\n"
        << "[HKEY_CURRENT_USER\\SOFTWARE\\Quillon\\Packetron\\Settings]\r\n"
        << "\"OrchelonDebugLevel\"=dword:00000000\r\n"
        << "\"UseLocalTime\"=dword:0000000" << value << "\r\n";
  }

  // Saves through the library and returns the full path, ready to be used as an argument. A failed
  // save is reported, but the test goes on.
  std::string Write(const Scenario& sc, const std::string& name) {
    std::string path = (dir_ / name).string();
    EXPECT_EQ(SaveScenarioFile(path, sc).status, FileStatus::Ok);
    return path;
  }

  fs::path dir_;
  std::string stdin_;  // the file the program reads as standard input (empty: the test's)
};

// One line in each part, which is enough to tell the parts apart in any output. The date lies in
// the past, which the check tests count on for their warning, and the fields not set here stay
// zero.
Scenario Sample() {
  Scenario sc;
  CommandLine wait = MakeLine(G_WAIT, true);
  WaitParams w{};
  w.nWaitKind = WAIT_DATE_TIME;
  w.nMonth = 12;
  w.nDay = 31;
  w.nYear = 2010;
  w.nHour = 10;
  wait.Set(w);
  // Appears as two tabs in the printed text and as "indent: 2" in the YAML form.
  wait.nIndent = 2;
  sc.generator.Insert(0, wait, nullptr);
  CommandLine comment = MakeLine(A_COMMENT, false);
  CopyText(comment.szComment, "answer");
  sc.answering.Insert(0, comment, nullptr);
  return sc;
}

// The same file is printed under both values of the setting, so the zone word must come from the
// settings and not from the scenario.
TEST_F(CliTest, TextPrintsBothPartsWithTheZoneWordOfTheSettings) {
  std::string path = Write(Sample(), "sample.scn");
  SetUseLocalTime(0);
  Outcome o = Run({"text", path});
  ASSERT_EQ(o.status, 0) << o.err;
  // Compared whole, including the CR LF line ends and the empty line after each heading.
  EXPECT_EQ(o.out,
            "Scenario File: sample.scn - IP Generator Part\r\n\r\n"
            "\t\tWAIT 12/31/2010  10:00:00 (UTC Time)\r\n"
            "Scenario File: sample.scn - IP Answering Part\r\n\r\n"
            "-- answer\r\n");

  SetUseLocalTime(1);
  // Taken after the setting was written and before the second run, so that a program writing to
  // the store would show as a difference.
  const std::string hive = Slurp(dir_ / "reg" / "HKEY_CURRENT_USER.reg");
  o = Run({"text", path});
  EXPECT_NE(o.out.find("10:00:00 (Local Time)"), std::string::npos);
  EXPECT_EQ(Slurp(dir_ / "reg" / "HKEY_CURRENT_USER.reg"), hive) << "reading a file changes no setting";
}

TEST_F(CliTest, ConvertWritesTheCurrentVersion) {
  // A file of the release before the time device type: converted on the way.
  Scenario sc;
  CommandLine td = MakeLine(G_SET_TIME_DEVICE, true);
  TimeDeviceParams p{};
  p.nComPort = 3;
  td.Set(p);
  sc.generator.Insert(0, td, nullptr);
  std::string bytes = SerializeScenario(sc);
  // Makes an older file from a current one by replacing the version code in its three places: the
  // start of the file, the first block at 792 and the second block at 804 + 1040 = 1844, right
  // after the single 1040-byte record. With another number of records the last offset would be
  // different.
  const uint32_t old = 0x10000040;
  std::memcpy(&bytes[0], &old, 4);
  std::memcpy(&bytes[792], &old, 4);
  std::memcpy(&bytes[804 + 1040], &old, 4);
  std::ofstream(dir_ / "old.scn", std::ios::binary) << bytes;

  std::string out = (dir_ / "new.scn").string();
  Outcome o = Run({"convert", (dir_ / "old.scn").string(), out});
  ASSERT_EQ(o.status, 0) << o.err;
  Scenario back;
  ASSERT_EQ(LoadScenarioFile(out, back, nullptr).status, FileStatus::Ok);
  ASSERT_EQ(back.generator.LineCount(), 1u);
  // The converted line must carry a device type, 1, although the older version had none.
  EXPECT_EQ(back.generator.At(0).Get<TimeDeviceParams>().nDeviceType, 1);
  // The bytes 50 00 00 10 are 0x10000050 in little-endian order, against 0x10000040 in the old
  // file. The length is given because the literal contains zero bytes, where a plain C string
  // would end.
  EXPECT_EQ(Slurp(out).substr(0, 4), std::string("\x50\x00\x00\x10", 4));
}

// Status 1 means that a file was read but is no valid scenario. Status 2 means that a file could
// not be reached or written, or that the command line is wrong.
TEST_F(CliTest, ErrorsGiveTheirExitStatusAndNameTheFile) {
  std::ofstream(dir_ / "junk.scn") << "not a scenario";
  // Opening it for writing is enough to create a file of zero length.
  std::ofstream(dir_ / "empty.scn");
  const std::string missing = (dir_ / "missing.scn").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string in_stderr;
  } cases[] = {
      {{"text", (dir_ / "junk.scn").string()}, 1,
       "This File is not a valid Scenario usable by the Automation Tool for Packetron "},
      {{"text", (dir_ / "empty.scn").string()}, 1, "not a valid Scenario"},
      {{"text", missing}, 2, missing + "': No such file or directory"},
      {{"text", dir_.string()}, 2, "it is a folder"},
      {{"convert", (dir_ / "junk.scn").string(), (dir_ / "x.scn").string()}, 1, "not a valid Scenario"},
      {{"convert", Write(Sample(), "ok.scn"), (dir_ / "no" / "such" / "x.scn").string()}, 2, "x.scn"},
      {{"text"}, 2, "usage"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{}, 2, "usage"},
  };
  for (const Case& c : cases) {
    Outcome o = Run(c.args);
    // One case has no arguments at all, so args[0] may be read only after the check for empty.
    EXPECT_EQ(o.status, c.status) << (c.args.empty() ? "" : c.args[0]) << " " << o.err;
    EXPECT_NE(o.err.find(c.in_stderr), std::string::npos) << o.err;
  }
  // Asking for help is a success and prints to standard output, whereas the usage text after a
  // mistake goes to standard error with status 2.
  Outcome help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("text FILE.scn"), std::string::npos);
}


// A chain from binary to YAML, to YAML again and back to binary, in which every step reads what
// the previous one wrote. If a step lost something, one of the comparisons at the end would
// differ. The upper-case extension shows that case does not matter.
TEST_F(CliTest, ConvertPicksTheFormByExtension) {
  const std::string scn = Write(Sample(), "sample.scn");
  const std::string yaml = (dir_ / "sample.yaml").string(), yml = (dir_ / "again.YML").string();
  const std::string back = (dir_ / "back.scn").string();
  for (const auto& [in, out] : {std::pair{scn, yaml}, {yaml, yml}, {yml, back}}) {
    Outcome o = Run({"convert", in, out});
    ASSERT_EQ(o.status, 0) << in << " -> " << out << ": " << o.err;
  }
  // Minute and second are zero in the sample and are left out: indent follows hour directly.
  EXPECT_NE(Slurp(yaml).find("generator:\n  - command: wait\n    kind: date_time\n    year: 2010\n    month: 12\n"
                             "    day: 31\n    hour: 10\n    indent: 2\n"),
            std::string::npos)
      << Slurp(yaml);
  // Reading the YAML and writing it again must change nothing.
  EXPECT_EQ(Slurp(yml), Slurp(yaml));
  // Equal bytes mean that the text form carried everything the binary file holds.
  EXPECT_EQ(Slurp(back), Slurp(scn));
  // The other commands read the text form too.
  Outcome text = Run({"text", yaml});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("WAIT 12/31/2010"), std::string::npos) << text.out;
}

TEST_F(CliTest, BadTextFormWritesNothing) {
  std::ofstream(dir_ / "bad.yaml") << "generator:\n  - command: repeat\n    count: lots\n";
  // A valid scenario already sits at the target, so a conversion that opened it too early would
  // show as lost content.
  const std::string target = Write(Sample(), "target.scn");
  const std::string before = Slurp(target);
  const std::string bad = (dir_ / "bad.yaml").string();
  Outcome o = Run({"convert", bad, target});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, bad + ":3:12: count must be a whole number, not 'lots'\n");
  EXPECT_EQ(Slurp(target), before) << "an existing target stays untouched";
  o = Run({"convert", bad, (dir_ / "new.scn").string()});
  EXPECT_EQ(o.status, 1);
  EXPECT_FALSE(fs::exists(dir_ / "new.scn"));
  // A file holding more lines than a part may is not turned into a text that cannot be read.
  Scenario big;
  // One line more than the 4999 a part may hold. The binary file can still be saved, so it is the
  // conversion to text that has to refuse it.
  for (int i = 0; i < 5000; ++i) big.answering.AppendLoaded(MakeLine(A_START_RECEIVER, false));
  const std::string big_path = Write(big, "big.scn");
  o = Run({"convert", big_path, (dir_ / "big.yaml").string()});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("the IP Answering Part holds 5000 command lines, more than a part may hold (4999)"),
            std::string::npos)
      << o.err;
  EXPECT_FALSE(fs::exists(dir_ / "big.yaml"));
  Scenario cut = Sample();
  cut.generator.Insert(0, MakeLine(END_OF_LIST, true), nullptr);
  o = Run({"convert", Write(cut, "cut.scn"), (dir_ / "cut.yaml").string()});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("line 1 of the IP Generator Part holds the end-of-list code -1"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(dir_ / "cut.yaml"));
  // Looks for temporary files of the saving step: a refused conversion must not leave one in the
  // folder.
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().rfind(".orc-save", 0), std::string::npos) << entry.path();
}

// Reading a text costs about its size, whatever its shape: each shape that took seconds and
// gigabytes is refused early, with where and why, and the largest real scenario still reads.
// Peak memory is that of the child process (under the address sanitizer its quarantine of
// freed memory is kept small, so that what is measured is what the reader holds).
TEST_F(CliTest, TextsOfAnyShapeCostBoundedTimeAndMemory) {
  // Joined to the options given from outside, so those stay in force. It reaches the children
  // through the environment.
  std::string asan = "quarantine_size_mb=8";
  if (const char* given = std::getenv("ASAN_OPTIONS"); given != nullptr && *given != '\0')
    asan = std::string(given) + ":" + asan;
  ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
  // A command with many of its fields set, used to build a full part of 4999 lines that must still
  // be read without complaint.
  const std::string verbose =
      "  - command: set_and_start_connections\n    connections: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, "
      "16]\n    remote_address: \"127.0.0.1\"\n    port: 5001\n    protocol: \"UDP\"\n    packet_size_bytes: 1000\n"
      "    inter_packet_delay_ms: 10\n    dscp: 46\n    volume: 200\n    volume_unit: \"Pkts\"\n    duration_s: 5\n"
      "    indent: 1\n    comment: \"burst\"\n";
  // Adds whole pieces until at least `bytes` are reached, so 4999 * verbose.size() gives exactly
  // 4999 copies and no piece is ever cut.
  auto repeat = [](const std::string& piece, size_t bytes) {
    std::string out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes) out += piece;
    return out;
  };
  struct Case {
    const char* name;
    std::string text;
    int status;
    const char* says;  // in the error output
  } cases[] = {
      {"5 MB flow list under an unknown key", "foo: [" + repeat("1,", 5 << 20) + "1]\n", 1, ":1:1: unknown key 'foo'"},
      {"5 MB flow list inside a line", "generator:\n  - command: comments\n    foo: [" + repeat("1,", 5 << 20) + "1]\n", 1,
       ":3:10009: more than 4999 items in one list or map"},
      {"40 MB of comment lines", "generator:\n" + repeat("- {command: comments}\n", 40 << 20), 1,
       ":5001:3: the IP Generator Part holds more than 4999 command lines"},
      {"600 levels deep", "generator: " + std::string(600, '[') + std::string(600, ']') + "\n", 1,
       "nested deeper than 16 levels"},
      {"two full parts of the most verbose lines", "generator:\n" + repeat(verbose, 4999 * verbose.size()) +
       "answering:\n" + repeat("  - command: set_connections\n    connections: [1, 2, 3]\n    port: 5001\n", 4999 * 60),
       0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / "shape.yaml";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
    const auto start = std::chrono::steady_clock::now();
    Outcome o = Run({"text", path.string()});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // ru_maxrss is the largest child waited for so far and does not fall again. A case that goes
    // over the limit therefore makes the later ones fail too; the first failure is the one to look
    // at.
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);  // the largest child so far: every case stays below
    // The error output is cut to 300 characters so that a failure cannot flood the log with
    // megabytes of input.
    EXPECT_EQ(o.status, c.status) << o.err.substr(0, 300);
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err.substr(0, 300);
    // Far above any normal duration, so that a slow machine passes and only a reading that
    // practically hangs fails.
    EXPECT_LT(seconds, 60.0) << "a reading that does not end";
    // The limit is 250 MB, since Linux gives this figure in kilobytes. The largest input alone is
    // 40 MB.
    EXPECT_LT(usage.ru_maxrss, 250L * 1024) << "KB at the peak; before, 5 MB of flow list took over 1 GB";
  }
}

// Runs every scenario as YAML, as YAML with warnings counted as errors, and in binary form, then
// all files in one call. The same finding is expected twice: at line and column of the YAML text,
// and at part and line number of the binary file.
TEST_F(CliTest, CheckReportsInCompilerForm) {
  // The expected texts say UTC Time, which depends on this setting.
  SetUseLocalTime(0);
  struct Case {
    const char* yaml;
    // The two differ only for cases that have warnings and no error: 0 becomes 1.
    int status;           // without, then with --warnings-as-errors
    int strict_status;
    // After "FILE:": where the YAML form has it, then the scenario file's form.
    std::vector<std::pair<std::string, std::string>> lines;
  } cases[] = {
      {"generator:\n  - command: repeat\n    count: 2\n  - command: stop_sniffer\n  - command: end_repeat\n"
       "answering:\n  - command: start_receiver\n",
       0, 0, {}},
      {"generator:\n  - command: repeat\n    count: 2\n  - command: end_repeat\n  - command: end_repeat\n"
       "  - command: repeat\n    count: 0\n",
       1, 1,
       {{"5:5: error: generator line 3: End Repeat without a Repeat before it",
         "generator:3: error: End Repeat without a Repeat before it"},
        {"7:5: warning: generator line 4: the editor's page cannot show what this line holds in count; modifying the "
         "line would change it",
         "generator:4: warning: the editor's page cannot show what this line holds in count; modifying the line "
         "would change it"},
        {"6:5: error: generator line 4: Repeat without an End Repeat after it",
         "generator:4: error: Repeat without an End Repeat after it"}}},
      {"answering:\n  - command: wait\n    kind: date_time\n    year: 2010\n    month: 12\n    day: 31\n"
       "    hour: 10\n",
       0, 1,
       {{"3:5: warning: answering line 1: the Wait until 12/31/2010 10:00:00 (UTC Time) is already past: the run "
         "does not wait there",
         "answering:1: warning: the Wait until 12/31/2010 10:00:00 (UTC Time) is already past: the run does not wait "
         "there"}}},
      {"generator:\n  - command: stop_connections\n  - code: 39\n  - command: set_kairo_parameters\n"
       "    lpt_port: 7\n  - {command: set_file_operating_modes, mode: 2}\n",
       1, 1,
       {{"2:5: error: generator line 1: You must select at least one connection",
         "generator:1: error: You must select at least one connection"},
        {"3:5: error: generator line 2: code 39 (IP Generator Part flag) is not a command of the IP Generator Part; "
         "the run passes over this line",
         "generator:2: error: code 39 (IP Generator Part flag) is not a command of the IP Generator Part; the run "
         "passes over this line"},
        {"5:5: warning: generator line 3: the editor's page cannot show what this line holds in lpt_port; modifying "
         "the line would change it",
         "generator:3: warning: the editor's page cannot show what this line holds in lpt_port; modifying the line "
         "would change it"},
        {"5:5: error: generator line 3: lpt_port 7 is none of none, lpt1, lpt2, lpt3",
         "generator:3: error: lpt_port 7 is none of none, lpt1, lpt2, lpt3"},
        {"6:41: warning: generator line 4: the editor's page cannot show what this line holds in mode; modifying the "
         "line would change it",
         "generator:4: warning: the editor's page cannot show what this line holds in mode; modifying the line would "
         "change it"},
        {"6:41: error: generator line 4: mode 2 is none of erase, rename",
         "generator:4: error: mode 2 is none of erase, rename"}}},
      {"generator:\n  - command: stop_sniffer\n    raw: {40: 'ff'}\n", 0, 1,
       {{"3:5: warning: generator line 1: record bytes 40 hold values that no field of the command shows",
         "generator:1: warning: record bytes 40 hold values that no field of the command shows"}}},
  };
  int n = 0;
  std::vector<std::string> all;
  std::string expected_all;
  for (const Case& c : cases) {
    const std::string path = (dir_ / ("case" + std::to_string(n++) + ".yaml")).string();
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the program reads it.
    std::ofstream(path) << c.yaml;
    const std::string scn = path + ".scn";
    std::string expected, expected_scn;
    // Builds the complete expected output of both forms. The YAML finding names part and line in
    // its message, the binary one in its position.
    for (const auto& [yaml, binary] : c.lines) {
      expected += path + ":" + yaml + "\n";
      expected_scn += scn + ":" + binary + "\n";
    }
    Outcome o = Run({"check", path});
    EXPECT_EQ(o.status, c.status) << c.yaml << o.err;
    // The order counts as well. In the second case the open Repeat at 6:5 comes after the warning
    // at 7:5, because a missing End Repeat is reported after the findings of the lines.
    EXPECT_EQ(o.out, expected) << c.yaml;
    o = Run({"check", path, "--warnings-as-errors"});
    EXPECT_EQ(o.status, c.strict_status) << c.yaml;
    // The binary form of the same scenario gives the same findings in its own form.
    ASSERT_EQ(Run({"convert", path, scn}).status, 0);
    o = Run({"check", scn});
    EXPECT_EQ(o.out, expected_scn);
    // Files and expected findings are collected in the same order, each YAML file followed by its
    // binary twin, for the single call further down.
    all.insert(all.end(), {path, scn});
    expected_all += expected + expected_scn;
  }
  // Several files in one call: each file's findings in turn, the worst status.
  all.insert(all.begin(), "check");
  Outcome o = Run(all);
  EXPECT_EQ(o.out, expected_all);
  // The two cases with errors decide: one bad file is enough for status 1, however many others
  // have none.
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(Run({"check"}).status, 2);
  // all[1] is the first case's YAML file, which has no findings, so only the unknown format can
  // cause status 2.
  EXPECT_EQ(Run({"check", "--format", "xml", all[1]}).status, 2);
  // A file that cannot be read is status 2 even when another has errors; the others are still checked.
  all.push_back((dir_ / "missing.yaml").string());
  o = Run(all);
  EXPECT_EQ(o.status, 2);
  // Nothing about the missing file appears on standard output; it is named on standard error only.
  EXPECT_EQ(o.out, expected_all);
  EXPECT_NE(o.err.find("missing.yaml"), std::string::npos) << o.err;
  // A text that is no scenario is a finding where the reader stopped.
  std::ofstream(dir_ / "broken.yaml") << "generator: [\n";
  o = Run({"check", (dir_ / "broken.yaml").string()});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("broken.yaml:2:1: error: "), std::string::npos) << o.out;
}

// The scenario's bytes with the file cut to `size` bytes.
std::string Cut(const Scenario& sc, size_t size) { return SerializeScenario(sc).substr(0, size); }

// A file cut short still loads with status 0, with the missing bytes taken as zero. These cases
// pin down the single warning line that tells the user so.
TEST_F(CliTest, ShortFilesAreReadAsBeforeButTheUserIsTold) {
  Scenario three;
  for (int i = 0; i < 3; ++i) {
    CommandLine c = MakeLine(G_COMMENT, true);
    CopyText(c.szComment, "line");
    three.generator.Insert(static_cast<size_t>(i), c, nullptr);
  }
  // Header only partly there: a known version code and nothing else.
  std::ofstream(dir_ / "400.scn", std::ios::binary) << Cut(Scenario(), 400);
  // The Generator block announces three records, the file holds the first one.
  std::ofstream(dir_ / "cut.scn", std::ios::binary) << Cut(three, 804 + 1040);
  const std::string header_short = "holds 400 bytes, less than its 792-byte header; the missing bytes were read as zero";
  // The header takes 792 bytes, the start of the Generator block 12 and each record 1040, so three
  // records need 804 + 3 * 1040 = 3924 bytes. The file ends after the first at 804 + 1040 = 1844,
  // which leaves 2 missing.
  const std::string records_short = "holds 1844 bytes, less than the 3924 its header and blocks announce; the missing "
                                    "bytes were read as zero (2 missing records became empty comment lines)";
  const std::string p400 = (dir_ / "400.scn").string(), pcut = (dir_ / "cut.scn").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string warning;
  } cases[] = {
      {{"text", p400}, 0, header_short},
      {{"convert", p400, (dir_ / "out1.scn").string()}, 0, header_short},
      {{"text", pcut}, 0, records_short},
      {{"convert", pcut, (dir_ / "out2.scn").string()}, 0, records_short},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    Outcome o = Run(c.args);
    EXPECT_EQ(o.status, c.status) << o.err;
    // The whole error output is compared, so the warning must appear exactly once. args[1] is the
    // input file for both commands.
    EXPECT_EQ(o.err, "orchelon-cli: warning: '" + c.args[1] + "' " + c.warning + "\n");
  }
  // The reading rules are unchanged: three lines, two of them empty comments.
  Outcome text = Run({"text", pcut});
  EXPECT_EQ(text.out, "Scenario File: cut.scn - IP Generator Part\r\n\r\n-- line\r\n-- \r\n-- \r\n"
                      "Scenario File: cut.scn - IP Answering Part\r\n\r\n");

  // A run of a scenario without any line is refused before anything is reached.
  Outcome run = Run({"run", p400, "--attach", "--port", "1"});
  // Status 5 stands for nothing to run, which differs from the 2 given for a wrong command line.
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.err, "orchelon-cli: warning: '" + p400 + "' " + header_short +
                         "\norchelon-cli: nothing to run: neither part of '" + p400 + "' holds a command line\n");
  EXPECT_EQ(run.out, "");
  // A sound file says nothing more.
  Outcome sound = Run({"text", Write(three, "three.scn")});
  // Guards against a warning on files whose length is right.
  EXPECT_EQ(sound.status, 0);
  EXPECT_EQ(sound.err, "");
}

// Runs orchelon-cli on a pseudo terminal; what the terminal received.
std::string OnTerminal(const std::vector<std::string>& args) {
  // In the child, forkpty makes the new terminal standard input, output and error, so the program
  // sees a real terminal there. The parent reads the other end.
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  // The caller recognises this prefix and skips the test, so the two texts must stay the same.
  if (pid < 0) return "no pseudo terminal: " + std::string(std::strerror(errno));
  if (pid == 0) {
    // Raw output: the terminal must not turn the tool's LF into CR LF.
    termios t{};
    ::tcgetattr(1, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(1, TCSANOW, &t);
    // execv takes non-const pointers but does not change the strings, which makes the cast
    // acceptable.
    std::vector<char*> argv{const_cast<char*>(ORC_CLI_PATH)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  std::string got;
  char buf[4096];
  // Reads to the end before waiting for the child. The other way round, a child with more output
  // than the terminal buffers would block, and neither side would go on.
  for (;;) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the child has closed the terminal
    got.append(buf, static_cast<size_t>(n));
  }
  ::close(master);
  ::waitpid(pid, nullptr, 0);
  return got;
}

TEST_F(CliTest, TextShowsControlCharactersAsEscapesOnATerminalOnly) {
  Scenario sc;
  CommandLine c = MakeLine(G_COMMENT, true);
  // The literal is split after each \x9b because a hex escape takes every hex digit that follows,
  // and the 1 or 2 would become part of it. The text mixes escape sequences, a lone 9b byte, the
  // same control character in UTF-8, a tab and an accented letter.
  CopyText(c.szComment, "\x1b]0;PWNED\x07\x1b[2J\tend\x9b" "1m \xc2\x9b" "2m caf\xc3\xa9");
  sc.generator.Insert(0, c, nullptr);
  const std::string path = Write(sc, "evil.scn");
  const std::string line = "-- \\x1b]0;PWNED\\x07\\x1b[2J\tend\\x9b1m \\u009b2m caf\xc3\xa9\r\n";
  const std::string shown = OnTerminal({"text", path});
  if (shown.rfind("no pseudo terminal: ", 0) == 0) GTEST_SKIP() << shown;
  EXPECT_NE(shown.find(line), std::string::npos) << shown;
  // No escape byte may reach the terminal anywhere in the output, not only in the comment line.
  EXPECT_EQ(shown.find('\x1b'), std::string::npos);
  // Redirected: the bytes as they are.
  Outcome o = Run({"text", path});
  // A file or a pipe gets the comment unchanged, so that other programs can work with the exact
  // text.
  EXPECT_NE(o.out.find(std::string("-- ") + c.szComment + "\r\n"), std::string::npos);
}

TEST_F(CliTest, EveryProgramAnswersHelpAndVersionAndDoesNothingElse) {
  // Makes relative names such as t.txt, or a file wrongly named after an option, land in the
  // folder that is searched below.
  fs::current_path(dir_);
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string in_stdout;
  } cases[] = {
      {ORC_CLI_PATH, {"--version"}, "orchelon-cli " ORC_VERSION "\n"},
      {ORC_CLI_PATH, {"run", "--help"}, "usage: orchelon-cli run FILE.scn"},
      {ORC_CLI_PATH, {"run", "x.scn", "--trace", "t.txt", "--help"}, "--attach"},
      {ORC_CLI_PATH, {"text", "--help"}, "usage: orchelon-cli text FILE.scn"},
      {ORC_CLI_PATH, {"convert", "--help"}, "usage: orchelon-cli convert IN.scn OUT.scn"},
      {ORC_CLI_PATH, {"check", "--help"}, "usage: orchelon-cli check FILE... [--format text|json|github|gitlab]"},
      {ORC_SIM_PATH, {"--help"}, "usage: packetron-sim"},
      {ORC_SIM_PATH, {"--port", "1", "--version"}, "packetron-sim " ORC_VERSION "\n"},
      {ORC_EXAMPLE_PATH, {"--help"}, "usage: make-example-scenario"},
      {ORC_EXAMPLE_PATH, {"--version"}, "make-example-scenario " ORC_VERSION "\n"},
#ifdef ORC_ORCHELON_PATH  // the tool is built with the window layers
      {ORC_ORCHELON_PATH, {"--help"}, "usage: orchelon [-START:PATH"},
      {ORC_ORCHELON_PATH, {"--version"}, "orchelon " ORC_VERSION "\n"},
#endif
  };
  // Help and version go to standard output with status 0, and standard error stays empty, even
  // where other options stand before them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.args.back());
    Outcome o = RunProgram(c.program, c.args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find(c.in_stdout), std::string::npos) << o.out;
    EXPECT_EQ(o.err, "");
  }
  // Nothing was written or run: no scenario named after the option, no trace file.
  for (const char* name : {"--help", "--version", "t.txt"}) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
  // A path that only looks like an option is refused, not written.
  Outcome odd = RunProgram(ORC_EXAMPLE_PATH, {"--frob"});
  // The refusal must come with the status of a wrong command line and leave no file of that name.
  EXPECT_EQ(odd.status, 2);
  EXPECT_FALSE(fs::exists(dir_ / "--frob"));
}

// The forms every command takes on its command line: values after = or as the next word,
// options after the files, - for standard input and output, --version after any command,
// and a target whose extension names no form refused instead of written as a .scn.
TEST_F(CliTest, EveryCommandTakesTheSameCommandLineForms) {
  // The cases use relative targets such as out.txt, which must end up in the test's own folder.
  fs::current_path(dir_);
  const std::string scn = Write(Sample(), "sample.scn");
  const std::string yaml = (dir_ / "sample.yaml").string();
  ASSERT_EQ(Run({"convert", scn, yaml}).status, 0);
  // Serves as the expected output of three cases: the YAML written to standard output must equal
  // the file, whether the input came from a path, as binary or as YAML.
  const std::string yaml_text = Slurp(yaml);
  // Every run case uses this scenario without lines or stops at its options, so none of them needs
  // a Packetron. Status 5 shows that the command line was accepted, status 2 that it was not.
  Scenario none;
  const std::string empty = Write(none, "empty.scn");
  // Says Local Time because this test writes no settings, and that is the word used without any.
  const std::string past = "the Wait until 12/31/2010 10:00:00 (Local Time) is already past: the run does not wait there";
  struct Case {
    std::vector<std::string> args;
    std::string in;  // standard input: a file of dir_
    int status;
    std::string out;  // standard output, whole
    std::string in_stderr;
  } cases[] = {
      // The value joined by '=' or apart reaches the same check.
      {{"run", empty, "--wait=x"}, "", 2, "", "invalid wait 'x' (seconds, 0 to 86400)"},
      {{"run", empty, "--wait", "x"}, "", 2, "", "invalid wait 'x' (seconds, 0 to 86400)"},
      {{"run", empty, "--port=70000"}, "", 2, "", "invalid port '70000'"},
      {{"run", "--port=1", "--attach", empty}, "", 5, "", "nothing to run"},
      {{"run", empty, "--port"}, "", 2, "", "--port needs a value"},
      {{"run", empty, "--frob"}, "", 2, "", "unknown option '--frob'"},
      {{"check", yaml, "--format=json"}, "", 0,
       "{\"file\":\"" + yaml + "\",\"line\":9,\"column\":5,\"part\":\"generator\",\"part_line\":1,"
       "\"severity\":\"warning\",\"message\":\"" + past + "\"}\n",
       ""},
      {{"check", "--format=xml", yaml}, "", 2, "", "unknown format 'xml'"},
      // - is standard input where a scenario is read, standard output where one is written.
      {{"convert", scn, "-"}, "", 0, yaml_text, ""},
      {{"convert", "-", "-"}, "sample.scn", 0, yaml_text, ""},
      {{"convert", "-", "-"}, "sample.yaml", 0, yaml_text, ""},
      {{"check", "-"}, "sample.yaml", 0, "-:9:5: warning: generator line 1: " + past + "\n", ""},
      // A target of no known form is refused, and nothing is written.
      {{"convert", scn, "out.txt"}, "", 2, "", "cannot tell the form to write from the name out.txt"},
      {{"convert", scn, "out"}, "", 2, "", "use .scn, .yaml or .yml"},
      {{"convert", scn, "out.SCN"}, "", 0, "", ""},
      {{"run", empty, "--junit", "-", "--json"}, "", 2, "", "--json and --junit - cannot both write"},
      {{"run", empty, "--report", "-"}, "", 2, "", "--report needs a file, not -"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line + "< " + c.in);
    // Set for every case. With /dev/null, a program that reads its input by mistake gets an end of
    // file at once instead of waiting on the test's own input.
    stdin_ = c.in.empty() ? "/dev/null" : (dir_ / c.in).string();
    Outcome o = Run(c.args);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_EQ(o.out, c.out) << o.err;
    // An empty in_stderr is found in any text, so those cases do not check the error output.
    EXPECT_NE(o.err.find(c.in_stderr), std::string::npos) << o.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "out"));
  // The upper-case extension counts as a known form, unlike the two names before it.
  EXPECT_TRUE(fs::exists(dir_ / "out.SCN"));
  // --version after any command, whatever else the line holds, and nothing is done.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"text", "--version"},
                                             {"convert", scn, "v.yaml", "--version"},
                                             {"check", "--version", "missing.yaml"},
                                             {"run", "missing.scn", "--trace", "t.txt", "--version"},
                                             {"report", "missing.jsonl", "-o", "v.html", "--version"},
                                             {"schema", "--version"}}) {
    SCOPED_TRACE(args[0]);
    Outcome o = Run(args);
    // The missing input files would make the commands fail if they were opened, so status 0 shows
    // that the version is answered first.
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "orchelon-cli " ORC_VERSION "\n");
    EXPECT_EQ(o.err, "");
  }
  // The targets named beside --version must not exist: neither the converted file, nor the trace,
  // nor the report.
  EXPECT_FALSE(fs::exists(dir_ / "v.yaml"));
  EXPECT_FALSE(fs::exists(dir_ / "t.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "v.html"));
}

}  // namespace
}  // namespace orc::scenario
