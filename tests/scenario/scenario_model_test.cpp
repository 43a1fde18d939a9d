/*
 * Exercises one scenario part line by line: inserting, loading, editing, indenting, marking and
 * removing command lines, plus the helpers that copy text into fixed-size fields. A part ends in
 * an end-of-list line that counts in Size() but not in LineCount(), and several expectations rest
 * on that difference. Tests pass nullptr as the sink where no message is expected, and a recording
 * sink where the refusal itself is under test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "scenario/scenario.h"
#include "diag/app_flags.h"

namespace orc::scenario {
namespace {

struct RecordingSink : MessageSink {
  std::vector<UserMessage> shown;
  void Show(const UserMessage& m) override { shown.push_back(m); }
};

// The count doubles as a label: lines made here share their code, so the tests tell them apart by
// the nCount they were given.
CommandLine Repeat(int count, bool generator = true) {
  CommandLine line = MakeLine(generator ? G_REPEAT : A_REPEAT, generator);
  RepeatParams p{};
  p.nCount = count;
  line.Set(p);
  return line;
}

TEST(ScenarioPart, EndOfListLineAndPrompts) {
  ScenarioPart part(true);
  ASSERT_EQ(part.Size(), 1u);
  EXPECT_EQ(part.EndOfList().nCommand, END_OF_LIST);
  EXPECT_EQ(part.EndOfList().nIndent, 0);
  EXPECT_STREQ(part.EndOfList().szComment, kPromptEmptyPart);

  ASSERT_TRUE(part.Insert(0, Repeat(3), nullptr));
  EXPECT_EQ(part.LineCount(), 1u);
  EXPECT_STREQ(part.EndOfList().szComment, kPromptPartWithLines);
  EXPECT_EQ(part.At(0).Get<RepeatParams>().nCount, 3);
}

TEST(ScenarioPart, FullPartRefusesTheFiveThousandthLineWithMessage61239) {
  ScenarioPart part(false);
  // Loading 4998 lines in bulk leaves room for one more: 4999 lines plus the end-of-list line make
  // 5000, so the limit in the message counts that closing line too.
  std::vector<CommandLine> lines(4998, Repeat(1, false));
  part.AppendLoaded(lines.data(), lines.size());
  RecordingSink sink;
  ASSERT_TRUE(part.Insert(part.LineCount(), Repeat(2, false), &sink));  // the 4999th
  EXPECT_EQ(part.LineCount(), 4999u);
  EXPECT_TRUE(sink.shown.empty());

  EXPECT_FALSE(part.Insert(0, Repeat(3, false), &sink));  // the 5000th
  EXPECT_EQ(part.LineCount(), 4999u);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].nStringId, 61239);
  EXPECT_EQ(sink.shown[0].text, "You can't write more than 5000 lines for each part");
  EXPECT_EQ(sink.shown[0].icon, MessageIcon::Error);

  // The wrapper drops the refusal, so the recorded count stays at 1, and forwards the message
  // whose fourth field is true, which raises it to 2.
  SilentSink silent(&sink);  // a silent run's sink
  EXPECT_FALSE(part.Insert(0, Repeat(3, false), &silent));
  EXPECT_EQ(sink.shown.size(), 1u) << "no message box while silent";
  UserMessage always{0, "shown", MessageIcon::Error, true};
  silent.Show(always);
  EXPECT_EQ(sink.shown.size(), 2u) << "a message shown even when silent passes";
}

TEST(ScenarioPart, ModifyKeepsCodeIndentAndPartAndTakesParametersAndComment) {
  ScenarioPart part(true);
  CommandLine original = Repeat(3);
  original.nIndent = 2;
  CopyText(original.szComment, "old");
  part.Insert(0, original, nullptr);

  // The edit differs in code and part as well as in count, so a Modify that replaced the whole
  // line would fail the checks below.
  CommandLine edited = Repeat(7, false);
  edited.nCommand = G_WAIT;
  CopyText(edited.szComment, "new");
  part.Modify(0, edited);

  const CommandLine& line = part.At(0);
  EXPECT_EQ(line.nCommand, G_REPEAT);
  EXPECT_EQ(line.nIndent, 2);
  EXPECT_EQ(line.bGenerator, 1);
  EXPECT_EQ(line.Get<RepeatParams>().nCount, 7);
  EXPECT_STREQ(line.szComment, "new");
}

TEST(ScenarioPart, IndentStopsAtZero) {
  ScenarioPart part(true);
  part.Insert(0, Repeat(1), nullptr);
  part.DecreaseIndent(0);
  EXPECT_EQ(part.At(0).nIndent, 0);
  part.IncreaseIndent(0);
  part.IncreaseIndent(0);
  part.DecreaseIndent(0);
  EXPECT_EQ(part.At(0).nIndent, 1);
}

// Breakpoints stay with their lines through every change that moves or removes lines; the
// line's count (a Repeat's nCount) tells which line a mark is on.
TEST(ScenarioPart, BreakpointsMoveWithTheirLines) {
  // The scan covers the end-of-list line as well; a mark there comes out as -1, without reading
  // Repeat parameters from that line.
  const auto marked = [](const ScenarioPart& part) {
    std::vector<int> counts;
    for (size_t i = 0; i < part.Size(); ++i)
      if (part.Breakpoint(i)) counts.push_back(i < part.LineCount() ? part.At(i).Get<RepeatParams>().nCount : -1);
    return counts;
  };
  ScenarioPart part(true);
  for (int i = 0; i < 6; ++i) part.Insert(part.LineCount(), Repeat(i), nullptr);
  part.SetBreakpoint(1, true);
  part.SetBreakpoint(4, true);
  part.SetBreakpoint(99, true);  // beyond the part: nothing
  EXPECT_EQ(marked(part), (std::vector<int>{1, 4}));

  part.Insert(0, Repeat(10), nullptr);
  const CommandLine two[] = {Repeat(11), Repeat(12)};
  part.InsertLines(3, two, 2, nullptr);
  part.AppendLoaded(Repeat(13));
  *part.AppendUnfilled(1) = Repeat(14);
  // By now the counts run 10, 0, 1, 11, 12, 2, 3, 4, 5, 13, 14, so index 2 is the marked line that
  // was added as 1.
  part.Modify(2, Repeat(20));  // line 1 keeps its code and mark, takes the parameters
  EXPECT_EQ(marked(part), (std::vector<int>{20, 4}));
  part.SetBreakpoint(2, false);
  part.SetBreakpoint(part.LineCount() - 1, true);  // line 14
  part.Remove(0);
  part.RemoveLines({0, 1});  // 0 and 20
  EXPECT_EQ(marked(part), (std::vector<int>{4, 14}));
  EXPECT_FALSE(part.Breakpoint(part.Size() - 1));  // the end-of-list line never has one
  part.Clear();
  EXPECT_TRUE(marked(part).empty());
  part.Insert(0, Repeat(1), nullptr);
  EXPECT_TRUE(marked(part).empty());
}

TEST(CommandLine, TextHelpersStayInsideTheirFields) {
  CommandLine line = MakeLine(G_COMMENT, true);
  std::string long_text(400, 'x');
  EXPECT_FALSE(CopyText(line.szComment, long_text));
  EXPECT_EQ(std::string(line.szComment).size(), 255u);
  // The earlier copy left an 'x' at index 254, so the check below fails unless this shorter copy
  // writes its own terminator there.
  EXPECT_TRUE(CopyText(line.szComment, std::string(254, 'c')));
  EXPECT_EQ(line.szComment[254], '\0');

  StartCnxParams p{};
  EXPECT_TRUE(CopyUnterminated(p.szProtocol, "TCP"));
  EXPECT_EQ(FieldText(p.szProtocol), "TCP");
  EXPECT_TRUE(CopyUnterminated(p.szVolumeUnit, "Pkts"));
  EXPECT_EQ(FieldText(p.szVolumeUnit), "Pkts");
}

}  // namespace
}  // namespace orc::scenario
