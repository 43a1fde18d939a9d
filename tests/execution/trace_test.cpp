// Trace entry composition, the result file format and the saves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "execution/trace.h"
#include "execution_test_util.h"
#include "link/packetron_messages.h"
#include "scenario/text_export.h"
#include "tests/temp_folder.h"

namespace orc::execution {
namespace {

using namespace orc::scenario;
using testing::FakeClock;
namespace fs = std::filesystem;

// Follows a trace entry from a command's result to the saved file. Result makes the code and text
// a command would return, ComposeTraceText joins them with the command line and the repeat
// counters, and MakeTraceLine adds the time and the error flags taken from the code. TraceList
// stores the entries, FormatResultFile turns one or two lists into text, and the save functions
// write it to disk. The fixture's lists start empty, so a test that needs entries calls Fill
// first.
link::CommandResult Result(const char* code, const char* text) {
  link::CommandResult r;
  link::FillResult(r, code, text);
  return r;
}

// The command's name goes before the text unless the entry has no line, as with the start notice.
// For END REPEAT and WAIT a plain success becomes "Instruction executed", while an error keeps its
// own text, such as "No loop".
TEST(TraceCompose, EntryTexts) {
  CommandLine load = MakeLine(G_LOAD_CONTEXT, true);
  CommandLine end = MakeLine(A_END_REPEAT, false);
  CommandLine wait = MakeLine(G_WAIT, true);
  CommandLine stop = MakeLine(A_STOP_RECEIVER, false);
  // The prefix prints the second and third numbers with two digits, so 2 and 5 give "02/05". END
  // REPEAT shows one less, "01/05", from the same stack.
  RepeatStack loop{{3, 2, 5}};
  struct Case {
    const char* code;
    const char* text;
    const CommandLine* line;
    RepeatStack stack;
    // False drops the prefix even inside a loop; true adds none when the stack is empty.
    bool show_repeat;
    // In the one case with false, a WAIT with code 0 keeps the text it was given.
    bool running;
    std::string want;
  } cases[] = {
      {"0", "-- Starting scenario execution", nullptr, loop, true, true, "-- Starting scenario execution"},
      {"0", "Command successful", &load, loop, true, true, "(Repeat - 02/05) LOAD CONTEXT: Command successful"},
      {"0", "Command successful", &load, loop, false, true, "LOAD CONTEXT: Command successful"},
      {"0", "Command successful", &end, loop, true, true, "(Repeat - 01/05) END REPEAT: Instruction executed"},
      {"1", "No loop", &end, {}, true, true, "END REPEAT: No loop"},
      {"0", "Command successful", &wait, {}, true, true, "WAIT: Instruction executed"},
      {"0", "Command not executed for the step by step mode.", &wait, {}, true, false,
       "WAIT: Command not executed for the step by step mode."},
      {"2", "Wait aborted", &wait, {}, true, true, "WAIT: Wait aborted"},
      {"1", "busy", &stop, {}, true, true, "STOP RECEIVER: busy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComposeTraceText(Result(c.code, c.text), c.line, c.stack, c.show_repeat, c.running), c.want) << c.want;
  }
}

TEST(TraceCompose, LongTextIsCutTo254) {
  // Far over the limit: the command's name and its separator take 22 characters, which leaves room
  // for 232 of these 1000.
  std::string text(1000, 'x');
  CommandLine stop = MakeLine(G_STOP_ALL_CONNECTIONS, true);
  std::string composed = ComposeTraceText(Result("2", text.c_str()), &stop, {}, true, true);
  ASSERT_EQ(composed.size(), 254u);
  EXPECT_EQ(composed.substr(0, 22), "STOP ALL CONNECTIONS: ");
  TraceLine e = MakeTraceLine(SystemTime{}, Result("2", ""), composed);
  EXPECT_EQ(e.text[254], '\0');
  EXPECT_EQ(e.error, 1);
  EXPECT_EQ(e.warning, 0);

  TraceList list;
  list.Append(e);
  TraceLine back = list.At(0);
  EXPECT_EQ(std::string(back.text), composed);
  EXPECT_EQ(back.error, 1);
}

// Every entry is stamped by the system clock's UTC time, worked out without gmtime_r: it must
// read as the C library's broken-down UTC time of the same second.
TEST(TraceStampTest, SystemClockUtcIsTheLibrarysUtc) {
  SystemClock clock;
  for (int attempt = 0; attempt < 50; ++attempt) {
    // The same clock as the stamp's (time() may lag it by a tick).
    const auto seconds = [] {
      timespec ts{};
      clock_gettime(CLOCK_REALTIME, &ts);
      return ts.tv_sec;
    };
    const time_t before = seconds();
    // Taken between two readings of the same clock: when both give the same second, the stamp
    // belongs to it too. Otherwise the fields could differ rightly, so the try is repeated.
    const SystemTime t = clock.UtcNow();
    if (seconds() != before) continue;  // a second went by meanwhile: again
    std::tm tm{};
    ASSERT_NE(gmtime_r(&before, &tm), nullptr);
    // The library counts years from 1900 and months from 0, so March 2026 is 126 and 2 there.
    EXPECT_EQ(t.wYear, tm.tm_year + 1900);
    EXPECT_EQ(t.wMonth, tm.tm_mon + 1);
    EXPECT_EQ(t.wDay, tm.tm_mday);
    EXPECT_EQ(t.wDayOfWeek, tm.tm_wday);
    EXPECT_EQ(t.wHour, tm.tm_hour);
    EXPECT_EQ(t.wMinute, tm.tm_min);
    EXPECT_EQ(t.wSecond, tm.tm_sec);
    EXPECT_LT(t.wMilliseconds, 1000);
    return;
  }
  FAIL() << "the second never held still";
}

class ResultFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = orc::test::MakeTempFolder("orc-trace");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Reads in binary so that the \r\n line ends are compared as written. A file that can't be
  // opened reads as an empty string.
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Fill() {
    // Late in the evening, so that the clock's hour ahead moves the local date on to 11 March. The
    // 7 is milliseconds and prints as .007.
    SystemTime t = FromCalendarSeconds(CalendarSeconds(2026, 3, 10, 23, 30, 5), 7);
    gen_.Append(MakeTraceLine(t, Result("0", ""), "-- Starting scenario execution"));
    gen_.Append(MakeTraceLine(t, Result("1", ""), "STOP ALL CONNECTIONS: busy"));
    ans_.Append(MakeTraceLine(t, Result("2", ""), "WAIT: Wait aborted"));
  }
  fs::path dir_;
  FakeClock clock_;  // local time is UTC + 1 h
  TraceList gen_, ans_;
};

TEST_F(ResultFileTest, GoldenUtcAndLocal) {
  Fill();
  // A null list leaves out its whole part, heading included. With two lists, two empty lines stand
  // between the parts.
  EXPECT_EQ(FormatResultFile(&gen_, &ans_, false, clock_),
            "-- IP Generator Part Execution Results\r\n\r\n"
            "UTC Date\\Time\tResults\r\n"
            "03/10/2026 23:30:05.007\t-- Starting scenario execution\r\n"
            "03/10/2026 23:30:05.007\tSTOP ALL CONNECTIONS: busy\r\n"
            "\r\n\r\n"
            "-- IP Answering Part Execution Results\r\n\r\n"
            "UTC Date\\Time\tResults\r\n"
            "03/10/2026 23:30:05.007\tWAIT: Wait aborted\r\n");
  // Local time is applied when saving, across midnight.
  EXPECT_EQ(FormatResultFile(nullptr, &ans_, true, clock_),
            "-- IP Answering Part Execution Results\r\n\r\n"
            "Local Date\\Time\tResults\r\n"
            "03/11/2026 00:30:05.007\tWAIT: Wait aborted\r\n");
}

TEST_F(ResultFileTest, EmptyTracesGiveEmptyFiles) {
  TraceList empty;
  // An empty list gives a file of 0 bytes without headings, yet the file is still created.
  ASSERT_TRUE(SaveTraceFile((dir_ / "a.txt").string(), SaveChoice::Answering, gen_, empty, false, clock_));
  EXPECT_TRUE(fs::exists(dir_ / "a.txt"));
  EXPECT_EQ(fs::file_size(dir_ / "a.txt"), 0u);
  EXPECT_FALSE(SaveTraceFile((dir_ / "missing" / "a.txt").string(), SaveChoice::Both, gen_, empty, false, clock_));
}

// A save replaces the file instead of writing over it: a reader of the old file keeps it
// whole, a file the user may not write is refused, and a device is written as it is.
TEST_F(ResultFileTest, SaveReplacesTheFile) {
  TraceList empty;
  const fs::path target = dir_ / "t.txt";
  ASSERT_TRUE(SaveTraceFile(target.string(), SaveChoice::Both, gen_, ans_, false, clock_));
  const std::string first = FormatResultFile(&gen_, &ans_, false, clock_);
  // A second name for the file just saved. It stays with the old file when the target's name
  // passes to a new one; writing in place would show through both names.
  fs::create_hard_link(target, dir_ / "reader");
  ASSERT_TRUE(SaveTraceFile(target.string(), SaveChoice::Answering, gen_, empty, false, clock_));
  EXPECT_EQ(fs::file_size(target), 0u);
  EXPECT_EQ(fs::file_size(dir_ / "reader"), first.size()) << "the old file is left whole";

  // Root may write a file whatever its mode, so the refusal can be tested only as another user.
  if (::geteuid() != 0) {
    fs::permissions(dir_ / "reader", fs::perms::owner_write, fs::perm_options::remove);
    // Cleared so that an EACCES left by an earlier call can't pass for this one.
    errno = 0;
    EXPECT_FALSE(SaveTraceFile((dir_ / "reader").string(), SaveChoice::Both, gen_, ans_, false, clock_));
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(fs::file_size(dir_ / "reader"), first.size());
  }
  EXPECT_TRUE(SaveTraceFile("/dev/null", SaveChoice::Both, gen_, ans_, false, clock_));
}

struct RecordingSink : MessageSink {
  void Show(const UserMessage& m) override { shown.push_back(m); }
  std::vector<UserMessage> shown;
};

TEST_F(ResultFileTest, AutomaticSaveTwoFilesSecondFolderMissing) {
  Fill();
  TraceSettings s;
  s.bAutoSave = true;
  s.bOneFile = false;
  s.szGeneratorTraceFile = (dir_ / "gen.txt").string();
  s.szAnsweringTraceFile = (dir_ / "nowhere" / "ans.txt").string();
  RecordingSink sink;
  // One failed file makes the whole call return false, but the generator's file is still written
  // and the user gets a single message.
  EXPECT_FALSE(AutoSaveTrace(s, gen_, ans_, false, clock_, &sink));
  EXPECT_EQ(Slurp(dir_ / "gen.txt"), FormatResultFile(&gen_, nullptr, false, clock_));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].nStringId, 61234);
  EXPECT_EQ(sink.shown[0].text, "Error: impossible to create the Trace File.");

  s.bOneFile = true;
  s.szTraceFile = (dir_ / "one.txt").string();
  fs::path old = dir_ / "one.txt";
  // The unnamed stream closes at the end of the statement, so the old contents are written out
  // before the save starts.
  std::ofstream(old) << "previous contents that are longer than the new ones ................................"
                        "..................................................................................."
                        "...................................................................................";
  EXPECT_TRUE(AutoSaveTrace(s, gen_, ans_, true, clock_, &sink));
  EXPECT_EQ(Slurp(dir_ / "one.txt"), FormatResultFile(&gen_, &ans_, true, clock_));
}

TEST_F(ResultFileTest, NamesAndExport) {
  // The folder and the last extension are dropped and a suffix for the chosen part is added.
  // Earlier dots stay, so "a.b.scn" keeps "a.b".
  EXPECT_EQ(ProposedResultsName("/x/y/demo.scn", SaveChoice::Both), "demo_Results");
  EXPECT_EQ(ProposedResultsName("demo", SaveChoice::Generator), "demo_SenderResults");
  EXPECT_EQ(ProposedResultsName("a.b.scn", SaveChoice::Answering), "a.b_ReceiverResults");
  TraceSettings s;
  s.szAnsweringTraceFile = "ans.txt";
  EXPECT_EQ(ConfiguredResultsFile(s, SaveChoice::Answering), "ans.txt");
  EXPECT_EQ(ConfiguredResultsFile(s, SaveChoice::Both), "");

  ScenarioPart part(false);
  part.Insert(0, MakeLine(A_STOP_RECEIVER, false), nullptr);
  RecordingSink sink;
  ASSERT_TRUE(ExportPartFile((dir_ / "e.txt").string(), "/x/demo.scn", part, TimeReference::Utc, &sink));
  EXPECT_EQ(Slurp(dir_ / "e.txt"), ExportPartText("/x/demo.scn", part, TimeReference::Utc));
  EXPECT_FALSE(ExportPartFile((dir_ / "no" / "e.txt").string(), "/x/demo.scn", part, TimeReference::Utc, &sink));
  // The sink served the successful export too, so a count of one shows that success is silent.
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "Error: can't create the text file.");
}

TEST(TraceList, EntriesStayCompact) {
  TraceList list;
  link::CommandResult r = Result("0", "");
  for (int i = 0; i < 20000; ++i)
    list.Append(MakeTraceLine(SystemTime{}, r, "(Repeat - 01/03) STOP ALL CONNECTIONS: Command successful"));
  EXPECT_EQ(list.Size(), 20000u);
  // Integer division rounds down, so the 20000 entries pass with a total of up to 6,019,999 bytes.
  EXPECT_LE(list.MemoryBytes() / list.Size(), 300u);
  EXPECT_EQ(std::string(list.At(19999).text), "(Repeat - 01/03) STOP ALL CONNECTIONS: Command successful");
}

// A report of the run reads each entry's line beside it: a notice has none, and a code that
// does not fit the entry is not kept rather than kept wrong.
TEST(TraceList, OriginsStayWithTheirEntries) {
  TraceList list;
  const link::CommandResult r = Result("0", "");
  list.AppendIf(MakeTraceLine(SystemTime{}, r, "notice"), nullptr);
  // The origin counts lines from 0, so 3 belongs to the fourth line.
  list.AppendIf(MakeTraceLine(SystemTime{}, r, "line 4"), nullptr, TraceOrigin{3, G_STOP_SNIFFER});
  // 1 << 20 is 1048576, too large for the stored code: the code comes back as -1 while the line
  // number 7 is kept.
  list.AppendIf(MakeTraceLine(SystemTime{}, r, "odd"), nullptr, TraceOrigin{7, 1 << 20});
  std::vector<TraceLine> entries;
  std::vector<TraceOrigin> origins;
  // Both vectors are filled in the same order, so one index finds an entry and its origin. The
  // notice, added without an origin, reads as -1 and -1.
  list.SnapshotWithOrigins(&entries, &origins);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(std::string(entries[1].text), "line 4");
  EXPECT_EQ(origins, (std::vector<TraceOrigin>{{-1, -1}, {3, G_STOP_SNIFFER}, {7, -1}}));
}

}  // namespace
}  // namespace orc::execution
