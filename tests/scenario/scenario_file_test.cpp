/*
 * Checks the scenario format in memory and then on disk. Small helpers assemble files by hand from
 * a 792-byte header and, for the generator part and then the answering part, a 12-byte block
 * followed by 1040-byte records. These bytes are compared with the writer's output or fed to the
 * reader, so a layout change made in both reader and writer still fails. The later tests use a
 * temporary folder per test and go through the save and load functions, checking the returned
 * status as well as what is left in the folder.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scenario/conversion.h"
#include "scenario/scenario_file.h"
#include "tests/temp_folder.h"

namespace orc::scenario {
namespace {

// Keeps the messages in the order they were shown, so a test can check both their number and their
// text.
struct RecordingSink : MessageSink {
  std::vector<UserMessage> shown;
  void Show(const UserMessage& m) override { shown.push_back(m); }
};

// Stores the value in the machine's own byte order. The string grows with zeros when the offset
// lies past its end and is never shortened.
void PutU32(std::string& s, size_t off, uint32_t v) {
  if (s.size() < off + 4) s.resize(off + 4, '\0');
  std::memcpy(&s[off], &v, 4);
}

// Only the version is set. The zeros after it are also what the writer produces when automatic
// trace saving is off.
std::string Header(uint32_t version) {
  std::string s(792, '\0');
  PutU32(s, 0, version);
  return s;
}

// The count is signed so tests can forge a negative one; -5 is stored with the same bit pattern,
// 0xFFFFFFFB.
std::string Block(uint32_t version, uint32_t magic, int32_t count) {
  std::string s(12, '\0');
  PutU32(s, 0, version);
  PutU32(s, 4, magic);
  PutU32(s, 8, static_cast<uint32_t>(count));
  return s;
}

// The explicit length matters: a record is full of zero bytes, and building the string from a
// plain pointer would stop at the first one.
std::string Record(const CommandLine& line) { return std::string(reinterpret_cast<const char*>(&line), sizeof line); }

// The flag selects both the command code and the generator mark, so the two agree in the line that
// results.
CommandLine Repeat(int count, bool generator) {
  CommandLine line = MakeLine(generator ? G_REPEAT : A_REPEAT, generator);
  RepeatParams p{};
  p.nCount = count;
  line.Set(p);
  return line;
}

// Without a sink the reader gets a null pointer, which it must accept even when it refuses the
// file.
bool Read(const std::string& bytes, Scenario& sc, RecordingSink* sink = nullptr) {
  MemorySource src(bytes.data(), bytes.size());
  return ReadScenario(src, sc, sink);
}

// An empty part still writes its block with count 0, giving 792 + 2 * 12 = 816 bytes. Other tests
// use 816 as the size of a file without lines.
TEST(ScenarioWriter, EmptyScenarioIsHeaderAndTwoEmptyBlocks) {
  Scenario sc;
  std::string expected = Header(0x10000050) + Block(0x10000050, 0x20040114, 0) + Block(0x10000050, 0x20040114, 0);
  EXPECT_EQ(SerializeScenario(sc), expected);
  EXPECT_EQ(expected.size(), 816u);
}

// While automatic save is off, the number, the other flag and the three names are all dropped from
// the file, not just the flag itself.
TEST(ScenarioWriter, TraceOptionsAreWrittenOnlyWithAutomaticSave) {
  Scenario sc;
  sc.trace = {30, false, true, "all.txt", "gen.txt", "ans.txt"};
  EXPECT_EQ(SerializeScenario(sc).substr(0, 792), Header(0x10000050));

  sc.trace.bAutoSave = true;
  std::string bytes = SerializeScenario(sc);
  std::string header = Header(0x10000050);
  PutU32(header, 4, 30);
  header[8] = 1;
  header[9] = 1;
  // Seven characters without a terminator; the zeros already in the header end the text. The names
  // start at 10, 270 and 530, so each has 260 bytes.
  std::memcpy(&header[10], "all.txt", 7);
  std::memcpy(&header[270], "gen.txt", 7);
  std::memcpy(&header[530], "ans.txt", 7);
  EXPECT_EQ(bytes.substr(0, 792), header);

  Scenario back;
  ASSERT_TRUE(Read(bytes, back));
  EXPECT_EQ(back.trace, sc.trace);
}

// A 300-character name is cut to 259 characters, because the last of the 260 bytes must stay zero.
// Without it the text would run on into the next name at offset 270.
TEST(ScenarioWriter, LongestTraceFileNameKeepsItsTerminator) {
  Scenario sc;
  sc.trace = {1, true, false, std::string(300, 'a'), "", ""};
  std::string bytes = SerializeScenario(sc);
  EXPECT_EQ(bytes[10 + 258], 'a');
  EXPECT_EQ(bytes[10 + 259], '\0');
}

TEST(ScenarioFile, LinesRoundTripByteForByte) {
  Scenario sc;
  CommandLine a = Repeat(3, true);
  a.nIndent = 4;
  CopyText(a.szComment, std::string(254, 'z'));
  sc.generator.Insert(0, a, nullptr);
  sc.generator.Insert(1, MakeLine(G_END_REPEAT, true), nullptr);
  sc.answering.Insert(0, Repeat(9, false), nullptr);

  std::string bytes = SerializeScenario(sc);
  // Three records for three lines: the end-of-list line that each part also holds is not written.
  ASSERT_EQ(bytes.size(), 816u + 3 * 1040u);
  // The first record follows the header and the generator block: 792 + 12 = 804.
  EXPECT_EQ(bytes.substr(804, 1040), Record(a));

  Scenario back;
  ASSERT_TRUE(Read(bytes, back));
  ASSERT_EQ(back.generator.LineCount(), 2u);
  ASSERT_EQ(back.answering.LineCount(), 1u);
  EXPECT_EQ(std::memcmp(&back.generator.At(0), &a, sizeof a), 0);
  // The end-of-list line is rebuilt on loading, and its prompt depends on whether the part has
  // lines.
  EXPECT_STREQ(back.generator.EndOfList().szComment, kPromptPartWithLines);
  EXPECT_EQ(SerializeScenario(back), bytes);
}

TEST(ScenarioReader, UnknownVersionIsRefusedWithTheMessage) {
  // One above the current version, zero, an unsupported low value, and the block magic put where
  // the version belongs. The valid block and record that follow prove that nothing is loaded once
  // the version is refused.
  for (uint32_t version : {0x10000051u, 0u, 0x10000004u, 0x20040114u}) {
    Scenario sc;
    RecordingSink sink;
    std::string bytes = Header(version) + Block(0x10000050, 0x20040114, 1) + Record(Repeat(1, true)) +
                        Block(0x10000050, 0x20040114, 0);
    EXPECT_FALSE(Read(bytes, sc, &sink)) << std::hex << version;
    EXPECT_EQ(sc.generator.LineCount(), 0u);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "This File is not a valid Scenario usable by the Automation Tool for Packetron ");
  }
  Scenario sc;
  EXPECT_FALSE(Read(std::string(), sc)) << "an empty file has version 0";
}

// The bytes stop where the answering block would start. That counts as an empty part rather than
// an error, and the part still gets its empty prompt.
TEST(ScenarioReader, FileEndingAfterTheGeneratorPartLoadsAnEmptyAnsweringPart) {
  std::string bytes = Header(0x10000050) + Block(0x10000050, 0x20040114, 1) + Record(Repeat(2, true));
  Scenario sc;
  ASSERT_TRUE(Read(bytes, sc));
  EXPECT_EQ(sc.generator.LineCount(), 1u);
  EXPECT_EQ(sc.answering.LineCount(), 0u);
  EXPECT_STREQ(sc.answering.EndOfList().szComment, kPromptEmptyPart);
}

TEST(ScenarioReader, BlocksThatCannotBeReadLeaveTheirPartEmpty) {
  // In every case the file as a whole loads; only the generator part is affected. The last two
  // rows show that the versions are not treated alike: an older block is rejected under a current
  // header, while a current block is accepted under an older one.
  struct Case {
    const char* name;
    uint32_t header;
    std::string gen_block;
    size_t gen_lines;
  } cases[] = {
      {"wrong magic", 0x10000050, Block(0x10000050, 0x20040115, 1), 0},
      {"zero count", 0x10000050, Block(0x10000050, 0x20040114, 0), 0},
      {"negative count", 0x10000050, Block(0x10000050, 0x20040114, -5), 0},
      {"older block under a current header", 0x10000050, Block(0x10000040, 0x20040114, 1), 0},
      {"current block under an older header", 0x10000040, Block(0x10000050, 0x20040114, 1), 1},
  };
  for (const Case& c : cases) {
    Scenario sc;
    std::string bytes = Header(c.header) + c.gen_block + Record(Repeat(5, true));
    ASSERT_TRUE(Read(bytes, sc)) << c.name;
    EXPECT_EQ(sc.generator.LineCount(), c.gen_lines) << c.name;
  }
}

TEST(ScenarioReader, MissingRecordsBecomeEmptyCommentLinesWithinABound) {
  std::string bytes = Header(0x10000050) + Block(0x10000050, 0x20040114, 3) + Record(Repeat(2, true));
  Scenario sc;
  ASSERT_TRUE(Read(bytes, sc));
  ASSERT_EQ(sc.generator.LineCount(), 3u);
  EXPECT_EQ(sc.generator.At(0).Get<RepeatParams>().nCount, 2);
  EXPECT_EQ(sc.generator.At(1).nCommand, G_COMMENT);
  EXPECT_STREQ(sc.generator.At(2).szComment, "");

  // A record cut in the middle keeps its bytes and reads the rest as zero.
  std::string cut = Header(0x10000050) + Block(0x10000050, 0x20040114, 1) + Record(Repeat(7, true)).substr(0, 8);
  Scenario sc2;
  ASSERT_TRUE(Read(cut, sc2));
  ASSERT_EQ(sc2.generator.LineCount(), 1u);
  EXPECT_EQ(sc2.generator.At(0).nCommand, G_REPEAT);
  // Eight bytes hold just the command code and the repeat count. The flag at byte 776 was 1 in the
  // full record but lies beyond the cut, so it reads as 0.
  EXPECT_EQ(sc2.generator.At(0).bGenerator, 0);

  // A forged count adds no more than the bound past the end of the file.
  std::string forged = Header(0x10000050) + Block(0x10000050, 0x20040114, 0x7fffffff) + Record(Repeat(1, true));
  Scenario sc3;
  ASSERT_TRUE(Read(forged, sc3));
  // One real record plus the allowed number of filled-in ones, instead of about two billion lines.
  EXPECT_EQ(sc3.generator.LineCount(), 1u + kMaxRecordsPastEnd);
  EXPECT_EQ(sc3.answering.LineCount(), 0u);
}

TEST(ScenarioReader, ShortHeaderReadsAsZeros) {
  // Only the version survives: the options are zero and both blocks are missing.
  Scenario sc;
  std::string bytes = Header(0x10000050).substr(0, 4);
  ASSERT_TRUE(Read(bytes, sc));
  EXPECT_EQ(sc.trace, TraceSettings{});
  EXPECT_EQ(sc.generator.LineCount(), 0u);
  EXPECT_EQ(sc.answering.LineCount(), 0u);
}

// Loads a file of version 0x10000040. The generator line, with port 2, gets device type 1, keeps
// its port and loses its address text; the answering line, with an all-zero block, keeps type 0.
TEST(ScenarioReader, TimeDeviceFileIsConvertedAndSavedAsCurrent) {
  CommandLine td = MakeLine(G_SET_TIME_DEVICE, true);
  TimeDeviceParams p{};
  p.nComPort = 2;
  std::memcpy(p.szNtpAddress, "1.2.3.4", 7);
  td.Set(p);
  CommandLine ans_td = MakeLine(A_SET_TIME_DEVICE, false);
  std::string bytes = Header(0x10000040) + Block(0x10000040, 0x20040114, 1) + Record(td) +
                      Block(0x10000040, 0x20040114, 1) + Record(ans_td);
  Scenario sc;
  ASSERT_TRUE(Read(bytes, sc));
  ASSERT_EQ(sc.generator.LineCount(), 1u);
  EXPECT_EQ(sc.generator.At(0).Get<TimeDeviceParams>().nDeviceType, 1);
  EXPECT_EQ(sc.generator.At(0).Get<TimeDeviceParams>().nComPort, 2);
  EXPECT_EQ(sc.generator.At(0).Get<TimeDeviceParams>().szNtpAddress[0], '\0');
  ASSERT_EQ(sc.answering.LineCount(), 1u);
  EXPECT_EQ(sc.answering.At(0).Get<TimeDeviceParams>().nDeviceType, 0);

  std::string saved = SerializeScenario(sc);
  EXPECT_EQ(saved.substr(0, 4), Header(0x10000050).substr(0, 4));
  Scenario again;
  ASSERT_TRUE(Read(saved, again));
  // Loading and saving once more changes nothing, so the conversion is not applied again to a file
  // already saved as current.
  EXPECT_EQ(SerializeScenario(again), saved);
}

class ScenarioFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = orc::test::MakeTempFolder("orc-scn");
    // A fatal failure here makes gtest skip the test body, so no test runs with an empty folder
    // path.
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // This iterator takes every raw byte, where a formatted one would skip whitespace values. A
    // file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path dir_;
};

TEST_F(ScenarioFileOnDisk, SaveThenLoad) {
  Scenario sc;
  sc.generator.Insert(0, Repeat(4, true), nullptr);
  std::string path = (dir_ / "a.scn").string();
  ASSERT_EQ(SaveScenarioFile(path, sc).status, FileStatus::Ok);
  EXPECT_EQ(Slurp(path), SerializeScenario(sc));
  Scenario back;
  ASSERT_EQ(LoadScenarioFile(path, back, nullptr).status, FileStatus::Ok);
  EXPECT_EQ(back.generator.LineCount(), 1u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << "no temporary file left";
}

TEST_F(ScenarioFileOnDisk, FailedSaveKeepsThePreviousFile) {
  std::string path = (dir_ / "keep.scn").string();
  Scenario small;
  ASSERT_EQ(SaveScenarioFile(path, small).status, FileStatus::Ok);
  const std::string before = Slurp(path);

  Scenario big;
  // 200 lines need 816 + 200 * 1040 = 208,816 bytes, far above the 4096-byte limit set below,
  // while the 816-byte file saved first is under it.
  std::vector<CommandLine> lines(200, Repeat(1, true));
  big.generator.AppendLoaded(lines.data(), lines.size());

  // Make the write fail half-way: a file size limit, with its signal ignored.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small_limit = old;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again afterwards.
  small_limit.rlim_cur = 4096;
  // By default this signal ends the process. Ignored, the write returns an error instead, which is
  // the path under test.
  auto previous = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small_limit), 0);
  // The result is kept and checked only after the limit and signal handler are restored, since
  // both apply to the whole process and would affect later tests.
  FileResult r = SaveScenarioFile(path, big);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, previous);

  EXPECT_EQ(r.status, FileStatus::WriteFailed);
  EXPECT_NE(r.Describe(path).find(path), std::string::npos);
  EXPECT_EQ(Slurp(path), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << "temporary file removed";
}

// On POSIX, renaming over a file needs write permission on the folder, not on the file. A save
// that goes through a temporary file must therefore check the target's own mode to refuse it.
TEST_F(ScenarioFileOnDisk, ReadOnlyTargetIsRefused) {
  std::string path = (dir_ / "ro.scn").string();
  Scenario sc;
  ASSERT_EQ(SaveScenarioFile(path, sc).status, FileStatus::Ok);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  sc.generator.Insert(0, Repeat(1, true), nullptr);
  EXPECT_EQ(SaveScenarioFile(path, sc).status, FileStatus::ReadOnly);
  // Still the size of the empty scenario; the added line would have made it 1856 bytes.
  EXPECT_EQ(Slurp(path).size(), 816u);
}

TEST_F(ScenarioFileOnDisk, SaveWritesThroughALinkAndAcceptsLongNames) {
  std::string real = (dir_ / "real.scn").string();
  Scenario sc;
  ASSERT_EQ(SaveScenarioFile(real, sc).status, FileStatus::Ok);
  std::filesystem::create_symlink(real, dir_ / "link.scn");
  sc.generator.Insert(0, Repeat(2, true), nullptr);
  ASSERT_EQ(SaveScenarioFile((dir_ / "link.scn").string(), sc).status, FileStatus::Ok);
  // Renaming a new file onto the link's path would replace the link with a regular file and leave
  // the real file at its old size.
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.scn"));
  EXPECT_EQ(Slurp(real).size(), 816u + 1040u);

  // The longest name the folder accepts: the temporary name must not be longer.
  std::string longest = (dir_ / (std::string(251, 'n') + ".scn")).string();
  // 251 + 4 = 255 characters, the usual limit for one file name. A temporary name formed by adding
  // a suffix to this one could not be created.
  EXPECT_EQ(SaveScenarioFile(longest, sc).status, FileStatus::Ok);
}

TEST_F(ScenarioFileOnDisk, NonRegularFilesAreRefusedWithoutBlocking) {
  std::string fifo = (dir_ / "pipe.scn").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Scenario sc;
  // Opening a pipe for reading normally waits until a writer opens it, so a mistake here would
  // hang the test run rather than fail it.
  FileResult load = LoadScenarioFile(fifo, sc, nullptr);  // no writer: must not wait for one
  EXPECT_EQ(load.status, FileStatus::NotAFile);
  FileResult save = SaveScenarioFile(fifo, sc);
  EXPECT_EQ(save.status, FileStatus::NotAFile);
  EXPECT_NE(save.Describe(fifo).find("cannot write"), std::string::npos);
  FileResult folder = SaveScenarioFile(dir_.string(), sc);
  EXPECT_EQ(folder.status, FileStatus::IsAFolder);
  EXPECT_EQ(folder.Describe("d"), "cannot write 'd': it is a folder");
}

TEST_F(ScenarioFileOnDisk, HugeSparseFileLoadsAtMostTheBound) {
  std::string path = (dir_ / "sparse.scn").string();
  {
    std::string head = Header(0x10000050) + Block(0x10000050, 0x20040114, 0x7fffffff);
    // The unnamed stream closes at the end of the statement, so the bytes are on file before the
    // resize below extends it with zeros.
    std::ofstream(path, std::ios::binary) << head;
  }
  std::filesystem::resize_file(path, uint64_t{60} << 30);  // sparse: takes no disk space
  Scenario sc;
  ASSERT_EQ(LoadScenarioFile(path, sc, nullptr).status, FileStatus::Ok);
  // 60 GiB has room for about 61.9 million records, so the bound on records past the end never
  // comes into play. The limit per part must stop the reading.
  EXPECT_EQ(sc.generator.LineCount(), kMaxRecordsPerPart);
}

TEST_F(ScenarioFileOnDisk, LoadErrorsNameTheirCause) {
  Scenario sc;
  EXPECT_EQ(LoadScenarioFile((dir_ / "missing.scn").string(), sc, nullptr).status, FileStatus::OpenFailed);
  EXPECT_EQ(LoadScenarioFile(dir_.string(), sc, nullptr).status, FileStatus::IsAFolder);
  std::ofstream(dir_ / "junk.scn") << "junk";
  // The four characters fill the version field exactly, and the file is turned down for its
  // version rather than for being short.
  EXPECT_EQ(LoadScenarioFile((dir_ / "junk.scn").string(), sc, nullptr).status, FileStatus::NotAScenario);
}

}  // namespace
}  // namespace orc::scenario
