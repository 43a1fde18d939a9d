// The text form of a scenario: exact round trips and the messages of bad texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "scenario/scenario_file.h"
#include "scenario/yaml_form.h"
#include "tests/temp_folder.h"

namespace orc::scenario {
namespace {

namespace fs = std::filesystem;

// Binary mode and stream buffer iterators keep every byte, line ends and blanks included. A file
// that cannot be opened gives an empty string and no error, so it shows up only in the caller's
// comparison.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Scenario -> text -> scenario; the file bytes of both must be the same.
void ExpectRoundTrip(const Scenario& sc, const std::string& what) {
  const std::string text = ScenarioToYaml(sc);
  Scenario back;
  YamlError error;
  // A fatal failure leaves only this helper, not the test that called it; the caller goes on with
  // its next check.
  ASSERT_TRUE(ScenarioFromYaml(text, back, &error)) << what << ": " << error.Describe("text") << "\n" << text;
  EXPECT_EQ(SerializeScenario(back), SerializeScenario(sc)) << what << "\n" << text;
  // Writing the copy again must give the same text, so the writer may not depend on anything the
  // reader does not restore.
  EXPECT_EQ(ScenarioToYaml(back), text) << what;
}

// Every command of both parts: zero-filled, and with every byte after the code random.
TEST(YamlForm, EveryCommandOfBothPartsRoundTrips) {
  std::mt19937 random(14);
  Scenario zero, noisy;
  // Codes 0..47 run through both parts: those below kAnsweringCodeBase go to the Generator, the
  // others to the Answering Part. A command with a higher code is not covered until this bound is
  // raised.
  for (int32_t code = 0; code <= 47; ++code) {
    const bool generator = code < kAnsweringCodeBase;
    CommandLine line = MakeLine(code, generator);
    (generator ? zero.generator : zero.answering).AppendLoaded(line);
    auto* bytes = reinterpret_cast<uint8_t*>(&line);
    // The first four bytes are the code and stay, so the noisy line still names its command. The
    // zero-filled line was appended before this loop overwrites the same variable.
    for (size_t i = 4; i < sizeof line; ++i) bytes[i] = static_cast<uint8_t>(random());
    (generator ? noisy.generator : noisy.answering).AppendLoaded(line);
    const std::string key = CommandKey(code);
    EXPECT_FALSE(key.empty()) << code;
    // The newline in the search ends the key, so a longer key that merely begins with this one
    // does not count as a match.
    EXPECT_NE(ScenarioToYaml(zero).find("command: " + key + "\n"), std::string::npos) << code;
  }
  ExpectRoundTrip(zero, "zero-filled commands");
  ExpectRoundTrip(noisy, "random bytes");
  EXPECT_EQ(ScenarioToYaml(zero).find("raw:"), std::string::npos) << "the named fields carry zero-filled lines";
  // A command of both parts has one key; the Answering list's "Parametes" does not show.
  EXPECT_EQ(CommandKey(A_SET_TIME_DEVICE), "set_time_device_parameters");
  EXPECT_EQ(CommandKey(A_SET_TIME_DEVICE), CommandKey(G_SET_TIME_DEVICE));
  EXPECT_EQ(CommandKey(G_SET_AND_START), "set_and_start_connections");
  EXPECT_EQ(CommandKey(A_STOP_SCENARIO), "stop_scenario_for_the_ip_answering_part");
}

// One line with most of its fields set, one with a table of columns and the trace settings are
// written out and compared with literal text, so renaming a key or changing the order of the
// fields fails here even if the reader follows the change.
TEST(YamlForm, FieldsAreNamedWithTheirUnits) {
  Scenario sc;
  CommandLine start = MakeLine(G_SET_AND_START, true);
  StartCnxParams p{};
  // Slots count from 0 but the text counts connections from 1: slots 0 and 15 are written as [1,
  // 16].
  p.aConnections[0] = p.aConnections[15] = 1;
  CopyText(p.szRemoteAddress, "10.0.0.2");
  p.nPort = 5001;
  CopyUnterminated(p.szProtocol, "TCP");
  p.nThroughput = 512;
  p.bSizeFixed = 1;
  p.nPacketSize = 1400;
  // The block expected below has no entry for this delay or for the DSCP: with -1 in both, the
  // text goes straight from packet_size_bytes to duration_s.
  p.nInterPacketDelay = -1;
  p.wDscp = -1;
  p.nDuration = 3661;
  start.Set(p);
  start.nIndent = 2;
  // The record holds Latin-1 and the text UTF-8, so the single byte e9 is expected as c3 a9. The
  // quotes and the tab are expected as escapes.
  CopyText(start.szComment, "caf\xe9 \"quoted\"\ttab");
  sc.generator.AppendLoaded(start);
  CommandLine columns = MakeLine(A_SELECT_COLUMNS, false);
  SelectColumnsParams c{};
  // -1 marks an unused slot. Slot 1 keeps it and is written, since slot 2 after it is used; the
  // unused slots behind slot 2 are left out of the list.
  for (int32_t& slot : c.aColumns) slot = -1;
  c.aColumns[0] = 8;
  c.aColumns[2] = 40;
  columns.Set(c);
  sc.answering.AppendLoaded(columns);
  // The members are in another order than the keys in the text: the period comes first here but
  // follows auto_save and one_file there.
  sc.trace = {7, true, false, "both.txt", "gen.txt", "ans.txt"};

  const std::string text = ScenarioToYaml(sc);
  EXPECT_NE(text.find("trace_saving:\n  auto_save: true\n  one_file: false\n  save_period_s: 7\n  trace_file: "
                      "\"both.txt\"\n  generator_trace_file: \"gen.txt\"\n  answering_trace_file: \"ans.txt\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  - command: set_and_start_connections\n"
                      "    connections: [1, 16]\n"
                      "    remote_address: \"10.0.0.2\"\n"
                      "    port: 5001\n"
                      "    protocol: \"TCP\"\n"
                      "    throughput_kbps: 512\n"
                      "    size_fixed: true\n"
                      "    packet_size_bytes: 1400\n"
                      "    duration_s: 3661\n"
                      "    indent: 2\n"
                      "    comment: \"caf\xc3\xa9 \\\"quoted\\\"\\ttab\"\n"),
            std::string::npos)
      << text;
  // A slot between used ones and an index outside the table keep their numbers.
  EXPECT_NE(text.find("  - command: select_columns\n    columns: [data_not_echoed, -1, 40]\n"), std::string::npos)
      << text;
  ExpectRoundTrip(sc, "named fields");
}

// Bytes no field covers travel in `raw`, by record offset, also when written by hand.
TEST(YamlForm, RawBytesKeepWhatNoFieldCovers) {
  Scenario sc;
  CommandLine repeat = MakeLine(G_REPEAT, true);
  RepeatParams r{};
  r.nCount = 3;
  repeat.Set(r);
  // Params follows the four-byte code, so index 96 lies at 4 + 96 = 100. The only field of
  // `repeat` is count, so nothing else can carry this byte.
  repeat.Params[96] = 0x5a;  // offset 100
  repeat.reserved[1] = 1;    // offset 778
  CopyText(repeat.szComment, "x");
  // The comment field is read up to its NUL, so 'y' would be lost without `raw`. The comment
  // starts at offset 784, which puts index 10 at 794, and 'y' is 0x79.
  repeat.szComment[10] = 'y';  // after the comment's NUL
  sc.generator.AppendLoaded(repeat);
  CommandLine flag = MakeLine(A_SET_FILE_MODE, false);
  flag.bGenerator = 1;  // a line of another program, flagged for the other part
  sc.answering.AppendLoaded(flag);
  const std::string text = ScenarioToYaml(sc);
  EXPECT_NE(text.find("    count: 3\n    comment: \"x\"\n    raw:\n      100: \"5a\"\n      778: \"01\"\n      794: "
                      "\"79\"\n"),
            std::string::npos)
      << text;
  // Offset 776 is the bGenerator flag. It normally follows from the part the line stands in, so
  // only a flag that disagrees with its part has to be written.
  EXPECT_NE(text.find("raw:\n      776: \"01\""), std::string::npos) << text;
  ExpectRoundTrip(sc, "raw bytes");

  Scenario typed;
  YamlError error;
  // Typed by hand in flow style, the hex digits may be capitals and go without quotes, as 5A does.
  // `mode: erase` has to give the same bytes as the parameters that were left untouched in the
  // flagged line above.
  ASSERT_TRUE(ScenarioFromYaml("generator:\n  - {command: repeat, count: 3, comment: x, raw: {100: 5A, 778: '01', 794: "
                               "'79'}}\nanswering:\n  - {command: set_file_operating_modes, mode: erase, raw: {776: "
                               "'01'}}\n",
                               typed, &error))
      << error.message;
  // Comparing the file bytes shows that the offsets typed by hand land exactly where the
  // assignments above put them.
  EXPECT_EQ(SerializeScenario(typed), SerializeScenario(sc));
}

// Codes no command of the part has, and records with any bytes, still round trip; only the
// end-of-list code, which would cut the part short, is refused in the middle of a part.
TEST(YamlForm, LinesOfOtherProgramsRoundTrip) {
  Scenario sc;
  // The code is all that such a line has for a name, so it is expected as `code: 99` and its
  // parameter bytes go to `raw`, Params[0] at offset 4. The indent is not tied to a command and
  // keeps its own key.
  for (int32_t code : {30, 99, -7}) {
    CommandLine line = MakeLine(code, true);
    line.Params[0] = 0xff;
    line.nIndent = -3;
    sc.generator.AppendLoaded(line);
  }
  CommandLine g = MakeLine(G_WAIT, false);  // a Generator code in the Answering part
  sc.answering.AppendLoaded(g);
  const std::string text = ScenarioToYaml(sc);
  EXPECT_NE(text.find("  - code: 99\n    indent: -3\n    raw:\n      4: \"ff\"\n"), std::string::npos) << text;
  ExpectRoundTrip(sc, "foreign codes");

  // ScenarioToYaml writes this line without complaint and it is the reader that refuses it; a save
  // by path asks WhyFormCannotHold first.
  sc.generator.AppendLoaded(MakeLine(END_OF_LIST, true));
  Scenario back;
  YamlError error;
  EXPECT_FALSE(ScenarioFromYaml(ScenarioToYaml(sc), back, &error));
  EXPECT_EQ(error.Describe("t"), "t:20:11: code -1 marks the end of a part's list and cannot be a command line");
}


// The shipped example and every fuzzing seed, older versions included (converted first, as
// the reader does); a current-version file gives back its own bytes.
TEST(YamlForm, ExampleAndSeedFilesRoundTrip) {
  const fs::path dir = orc::test::MakeTempFolder("orc-yaml-seeds");
  ASSERT_FALSE(dir.empty());
  // The seed program gets the folder to fill as its argument. The single quotes keep the shell
  // from splitting paths that contain blanks.
  ASSERT_EQ(std::system((std::string("'") + ORC_SEEDS_PATH + "' '" + dir.string() + "'").c_str()), 0);
  // demo.scn goes into the same folder, so the loop below checks the example together with the
  // seeds.
  ASSERT_EQ(std::system((std::string("'") + ORC_EXAMPLE_PATH + "' '" + (dir / "demo.scn").string() + "' >/dev/null")
                            .c_str()),
            0);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".scn") continue;
    const std::string bytes = Slurp(entry.path());
    Scenario sc;
    MemorySource source(bytes.data(), bytes.size());
    ASSERT_TRUE(ReadScenario(source, sc, nullptr)) << entry.path();
    ExpectRoundTrip(sc, entry.path().filename().string());
    uint32_t version = 0;
    std::memcpy(&version, bytes.data(), 4);
    // An older file is converted as it is read and is then serialized in the current layout, so
    // its own bytes cannot come back. Only a file that starts with this version can be compared
    // with its original bytes.
    if (version == 0x10000050) {
      Scenario back;
      ASSERT_TRUE(ScenarioFromYaml(ScenarioToYaml(sc), back, nullptr));
      EXPECT_EQ(SerializeScenario(back), bytes) << entry.path();
    }
    ++files;
  }
  // A loop over an empty or nearly empty folder would pass without having checked anything.
  EXPECT_GE(files, 10);
  fs::remove_all(dir);
}

// The shipped example in its text form stays what the example program writes.
TEST(YamlForm, ShippedExampleTextIsTheExampleScenario) {
  const fs::path dir = orc::test::MakeTempFolder("orc-yaml-example");
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(std::system((std::string("'") + ORC_EXAMPLE_PATH + "' '" + (dir / "demo.scn").string() + "' >/dev/null")
                            .c_str()),
            0);
  Scenario sc;
  ASSERT_EQ(LoadScenarioFile((dir / "demo.scn").string(), sc, nullptr).status, FileStatus::Ok);
  // Compared byte for byte, so a change to the example program or to the writer's layout also
  // needs the shipped text to be renewed.
  EXPECT_EQ(ScenarioToYaml(sc), Slurp(ORC_EXAMPLE_YAML));
  fs::remove_all(dir);
}

// Each case gives a text, the line and column where the reader must report it, both counted from
// 1, and a part of the message. A text is meant to fail for one reason only, since the reader
// reports a single error.
TEST(YamlForm, BadTextsSayWhereAndWhat) {
  std::string many = "generator:\n";
  for (int i = 0; i < 5000; ++i) many += "  - command: start_sniffer\n";
  // The case adds a last "1]". After the ten characters of "    foo: [" item n starts at column 11
  // + 2(n - 1), so the 5000th item, the first one too many, is at column 10009.
  std::string ones;  // 5000 items in one list
  for (int i = 0; i < 5000; ++i) ones += "1,";
  // No list here has more than 30 items and the nesting stays shallow, so neither of those limits
  // is reached and only the total can refuse it. Column 40018 falls in the 22nd of the 30 outer
  // lists: reading stops there and not at the end.
  std::string cube = "[";  // 30 lists of 30 lists of 30 items: 27,000 values
  for (int i = 0; i < 30; ++i) {
    cube += "[";
    for (int j = 0; j < 30; ++j) cube += "[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1],";
    cube += "],";
  }
  cube += "]";
  // The column points at the smallest piece that is wrong. In `connections: [1, 17]` it is the 17
  // at column 22, while a list with too many entries is reported at its opening bracket, column
  // 18.
  struct Case {
    std::string text;
    int line, column;
    const char* message;
  } cases[] = {
      {"generator:\n  - command: frobnicate\n", 2, 14, "unknown command 'frobnicate'"},
      {"generator:\n  - command: repeat\n    count: 2\n    colour: red\n", 4, 5, "unknown field 'colour' for command "
                                                                                 "'repeat' (fields: count)"},
      {"generator:\n  - command: repeat\n    count: many\n", 3, 12, "count must be a whole number, not 'many'"},
      {"generator:\n  - command: repeat\n    count: [1]\n", 3, 12, "count must be a single value"},
      {"generator:\n  - command: set_and_start_connections\n    dscp: 40000\n", 3, 11,
       "dscp 40000 is outside -32768..32767"},
      {"generator:\n  - command: stop_connections\n    connections: [1, 17]\n", 3, 22,
       "connection 17 is outside 1..16"},
      {"generator:\n  - command: stop_connections\n    connections: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, "
       "1]\n",
       3, 18, "connections has 17 entries, 16 at most"},
      {"answering:\n  - command: select_interface\n    ip_version: IPv4x\n", 3, 17,
       "ip_version is longer than its field: 5 characters, 4 at most"},
      {"generator:\n  - command: launch_external_application\n    comment: \"" + std::string(256, 'c') + "\"\n", 3, 14,
       "comment is longer than its field: 256 characters, 255 at most"},
      {"generator:\n  - command: start_receiver\n", 2, 14,
       "command 'start_receiver' belongs to the IP Answering Part, not to the IP Generator Part"},
      {"generator:\n  - code: 13\n", 2, 11, "code 13 is the command 'set_and_start_connections'"},
      {"answering:\n  - command: register_statistics\n    statistics: [mean_rtt]\n", 3, 18,
       "unknown statistic 'mean_rtt' of the IP Answering Part"},
      {"answering:\n  - command: wait\n    kind: fortnight\n", 3, 11, "unknown kind 'fortnight' (one of duration, "
                                                                       "date_time, days_time, time_of_day, or a number)"},
      {"generator:\n  - command: launch_external_application\n    command_line: \"\xe2\x82\xac\"\n", 3, 19,
       "command_line holds a character outside Latin-1"},
      {"generator:\n  - command: repeat\n    raw: {1040: '00'}\n", 3, 11, "raw offset 1040 is outside 0..1039"},
      {"generator:\n  - command: repeat\n    raw: {1039: '0000'}\n", 3, 17, "raw bytes run past the end"},
      {"trace_saving:\n  auto_save: false\n  trace_file: t.txt\n", 3, 3, "kept only with auto_save: true"},
      {"generators: []\n", 1, 1, "unknown key 'generators'"},
      {"generator:\n  - command: repeat\n    count: 1\n    count: 2\n", 4, 5, "field 'count' given twice"},
      {"generator: [command: repeat\n", 2, 1, "end of sequence flow not found"},
      {"- just a list\n", 1, 1, "not a scenario"},
      {"orchelon_scenario: 2\n", 1, 20, "orchelon_scenario (the version of this form) 2 is outside 1..1"},
      {many, 5001, 5, "the IP Generator Part holds more than 4999 command lines"},
      // Shapes no scenario has are refused where they begin, with the reason.
      {"generator:\n  - command: comments\n    comment: " + std::string(600, '[') + std::string(600, ']') + "\n", 3,
       27, "nested deeper than 16 levels"},
      {"generator:\n  - command: comments\n    foo: [" + ones + "1]\n", 3, 10009,
       "more than 4999 items in one list or map"},
      {"generator:\n  - command: comments\n    foo: " + cube + "\n", 3, 40018, "more than 20000 values in one entry"},
      {"generator:\n  - command: comments\n    comment: '" + std::string(5000, 'c') + "'\n", 3, 14,
       "a value of 5000 bytes, longer than any field (4096 at most)"},
      {"", 1, 1, "not a scenario"},
      // Everything given twice, at any depth, and a second document.
      {"generator: []\ngenerator: []\n", 2, 1, "'generator' given twice"},
      {"generator:\n  - command: repeat\n    raw: {4: '01', 4: '02'}\n", 3, 20, "key '4' given twice"},
      {"generator:\n  - command: repeat\n    raw: {4: '0102', 5: '03'}\n", 3, 22,
       "raw offset 5 gives byte 5 again (raw offset 4 gave it)"},
      {"generator:\n  - command: comments\n  - code: -1\n", 3, 11,
       "code -1 marks the end of a part's list and cannot be a command line"},
      {"generator: []\n---\nanswering: []\n", 2, 1, "a second document: the text of a scenario is one document"},
      // Merge keys: read in command lines, refused elsewhere by name.
      {"generator:\n  - <<: 5\n    command: repeat\n", 2, 9, "the merge key '<<' takes a map or a list of maps"},
      {"<<: {generator: []}\n", 1, 1, "the merge key '<<' is read in command lines only"},
      {"trace_saving:\n  <<: {auto_save: true}\n", 2, 3, "the merge key '<<' is read in command lines only"},
      {"generator:\n  - &r {command: repeat, colour: red}\n", 2, 26, "unknown field 'colour'"},
      {"generator:\n  - command: repeat\n    <<: [" + [] {
         std::string refs;
         // 65 maps are one more than allowed. The first stands at column 10 and each takes three
         // characters, so the 65th is at 10 + 64 * 3 = 202.
         for (int i = 0; i < 65; ++i) refs += "{},";
         return refs;
       }() + "]\n",
       3, 202, "merge keys '<<' of one line name more than 64 maps"},
  };
  for (const Case& c : cases) {
    Scenario sc;
    YamlError error;
    // Non-fatal checks let the remaining cases run after one fails, so the message goes with each
    // check to tell which case it was.
    EXPECT_FALSE(ScenarioFromYaml(c.text, sc, &error)) << c.message;
    EXPECT_EQ(error.line, c.line) << c.message << ": " << error.message;
    EXPECT_EQ(error.column, c.column) << c.message << ": " << error.message;
    // Searched for and not compared whole, since several cases give only a part of the message.
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
  }
  // Nesting deeper than any scenario is refused, not followed down the stack.
  Scenario deep;
  // These brackets are never closed, and the null error pointer shows that a caller may do without
  // the details.
  EXPECT_FALSE(ScenarioFromYaml("generator: " + std::string(100000, '['), deep, nullptr));
  // Here every bracket is closed, so the text is well formed and only its depth can be the reason
  // for refusing it.
  EXPECT_FALSE(ScenarioFromYaml("generator:\n  - command: stop_connections\n    connections: " +
                                    std::string(100000, '[') + std::string(100000, ']'),
                                deep, nullptr));
  YamlError error{3, 4, "what"};
  EXPECT_EQ(error.Describe("a.yaml"), "a.yaml:3:4: what");
}

// A line takes the entries of the maps its merge key names that it does not give itself,
// the first map's before a later one's, and reads as the same line written out in full.
TEST(YamlForm, MergeKeysReadAsYamlDefinesThem) {
  // The second line has no command of its own, so the reader has to merge before it looks up the
  // command and its fields. Its port 5002 stands against the 5001 of `burst`. In the third line
  // "first" wins over "second", and the indent comes from the second map because the first has
  // none.
  const char* merged =
      "generator:\n"
      "  - &burst\n"
      "    command: set_and_start_connections\n"
      "    connections: [1]\n"
      "    port: 5001\n"
      "    protocol: \"UDP\"\n"
      "  - <<: *burst\n"
      "    port: 5002\n"
      "  - <<: [{comment: \"first\"}, {comment: \"second\", indent: 2}]\n"
      "    command: comments\n";
  const char* written_out =
      "generator:\n"
      "  - {command: set_and_start_connections, connections: [1], port: 5001, protocol: UDP}\n"
      "  - {command: set_and_start_connections, connections: [1], port: 5002, protocol: UDP}\n"
      "  - {command: comments, comment: first, indent: 2}\n";
  Scenario a, b;
  YamlError error;
  ASSERT_TRUE(ScenarioFromYaml(merged, a, &error)) << error.Describe("merged");
  ASSERT_TRUE(ScenarioFromYaml(written_out, b, &error)) << error.Describe("written out");
  // The anchored entry is a line itself as well as a source for the next one, hence three lines.
  // The check is fatal because the loop below indexes up to 2.
  ASSERT_EQ(a.generator.LineCount(), 3u);
  // Whole records are compared, so stray bytes in unused parameters or behind the comment's NUL
  // would count as a difference too.
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(std::memcmp(&a.generator.At(i), &b.generator.At(i), sizeof(CommandLine)), 0) << "line " << i + 1;
  // The comparison above only shows that both texts read alike; this pins the value, so that the
  // line's own port has to win.
  EXPECT_EQ(a.generator.At(1).Get<StartCnxParams>().nPort, 5002);
}

// This text has no version and no trace_saving, which a hand-written one may omit. A key without a
// value is accepted too: `comment:` reads as empty text and `answering:` as a part without lines.
TEST(YamlForm, HandWrittenTextsTakeDefaultsAndNumbers) {
  Scenario sc;
  YamlError error;
  ASSERT_TRUE(ScenarioFromYaml("generator:\n"
                               "  - command: set_and_start_connections\n"
                               "    connections: [2]\n"
                               "    dscp: 0x2E\n"
                               "  - command: wait\n"
                               "    kind: 16\n"
                               "    minute: 2\n"
                               "  - command: comments\n"
                               "    comment:\n"
                               "answering:\n",
                               sc, &error))
      << error.Describe("t");
  ASSERT_EQ(sc.generator.LineCount(), 3u);
  const StartCnxParams p = sc.generator.At(0).Get<StartCnxParams>();
  // Connection 2 of the text is slot 1 of the table.
  EXPECT_EQ(p.aConnections[1], 1);
  EXPECT_EQ(p.wDscp, 0x2e);
  EXPECT_EQ(p.nInterPacketDelay, -1) << "a delay not given is -1, as the page stores it";
  // The text never gives this flag; the reader sets it from the part the line stands in.
  EXPECT_EQ(sc.generator.At(0).bGenerator, 1);
  const WaitParams w = sc.generator.At(1).Get<WaitParams>();
  // `kind` was given as the number 16, which must mean the same as the name `duration`.
  EXPECT_EQ(w.nWaitKind, WAIT_DURATION);
  EXPECT_EQ(w.nMinute, 2);
  EXPECT_EQ(sc.answering.LineCount(), 0u);
  // The text has no entry for the end-of-list record, so the reader must give it the prompt of a
  // part that has lines.
  EXPECT_STREQ(sc.generator.EndOfList().szComment, kPromptPartWithLines);

  // An anchored line stays readable through its aliases after it was read, however often.
  Scenario aliased;
  std::string text = "generator:\n  - &w {command: wait, kind: duration, second: 3}\n";
  // With the anchored line this makes 4001 lines, still under the 4999 a part may hold, so the
  // number of aliases alone must not lead to a refusal.
  for (int i = 0; i < 4000; ++i) text += "  - *w\n";
  // The closing "..." ends the document without starting another, so it is accepted where a second
  // `---` document is refused.
  ASSERT_TRUE(ScenarioFromYaml(text + "answering: [{command: start_receiver}]\n...\n", aliased, &error))
      << error.Describe("t");
  ASSERT_EQ(aliased.generator.LineCount(), 4001u);
  // Index 1 is the first alias; it must carry the anchored line's values and not an emptied
  // record.
  EXPECT_EQ(aliased.generator.At(1).Get<WaitParams>().nSecond, 3);
  EXPECT_EQ(aliased.answering.LineCount(), 1u);
}

}  // namespace
}  // namespace orc::scenario
