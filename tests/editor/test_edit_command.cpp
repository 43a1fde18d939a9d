/*
 * Exercises the dialog that inserts a line into a scenario part or modifies one. A test opens it
 * with a mode and a row, picks a command by its place in the list, fills the page shown for that
 * command, and passes the result of Commit or PressEnter to the part through ApplyTo. A refused
 * edit leaves the number of lines as it was and the dialog ready for another try. List places are
 * not command codes, and the row equal to LineCount is the end-of-list line, which stays last.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "editor/edit_command.h"
#include "editor_test_util.h"
#include "platform/debug_output.h"
#include "tests/temp_folder.h"

namespace orc::editor {
namespace {

using namespace scenario;
using test::Msg;
using test::RecordingSink;

// Two fixed times one hour apart, so that no result depends on when or where the tests run.
const FixedClock kClock({2026, 12, 15, 10, 20, 30}, {2026, 12, 15, 9, 20, 30});

// Each test gets a new dialog and two empty parts. The order of the members matters: dlg is built
// with sink, and pages refers into dlg, so each must be declared after what it uses.
class EditCommandTest : public ::testing::Test {
 protected:
  RecordingSink sink;
  CEditCommand dlg{&sink, kClock};
  // A reference to the dialog's own pages, so a field set through it is the field that Commit
  // reads.
  PageSet& pages = dlg.Pages();
  ScenarioPart gen{true};
  ScenarioPart ans{false};

  // Inserts a Repeat line with the given count before `pos`.
  void InsertRepeat(ScenarioPart& part, int32_t pos, const char* count) {
    // The count also goes into the comment, as "repeat 3", which the modify test reads back. A
    // failing ASSERT leaves this helper only; the calling test carries on.
    ASSERT_TRUE(dlg.Open(EDIT_INSERT_BEFORE, pos, part));
    ASSERT_TRUE(dlg.SelectCommand(5));
    pages.repeat.counter.SetText(count);
    ASSERT_TRUE(dlg.Commit(std::string("repeat ") + count).ApplyTo(part, &sink));
  }
};

TEST_F(EditCommandTest, CommandListsDefaultsAndInsertTexts) {
  ASSERT_TRUE(dlg.Open(EDIT_INSERT_BEFORE, 0, gen));
  EXPECT_EQ(dlg.Commands().size(), 25u);
  EXPECT_EQ(dlg.SelectedIndex(), 13);
  EXPECT_EQ(dlg.Commands()[13], "Set and Start Connection(s)");
  EXPECT_EQ(dlg.Page(), &pages.startCnx);
  EXPECT_EQ(dlg.title, "Automation Tool for \"Packetron\"  - Insert Command Line");
  EXPECT_EQ(dlg.commandGroup.text, "Step 1: Select a command");
  EXPECT_EQ(dlg.paramGroup.text, "Step 2: Define parameters");
  EXPECT_EQ(dlg.commentGroup.text, "Step 3: Add comments at the end of the line (optional)");
  EXPECT_EQ(dlg.listLabel.text, "List of commands:");
  EXPECT_EQ(dlg.commentLabel.text, "Comments: ");
  EXPECT_TRUE(dlg.commandListEnabled);

  // The same dialog is opened again for the other part, which must replace the list, the default
  // choice and the page.
  ASSERT_TRUE(dlg.Open(EDIT_INSERT_AFTER, 0, ans));
  const auto& list = dlg.Commands();
  ASSERT_EQ(list.size(), 23u);
  EXPECT_EQ(dlg.SelectedIndex(), 8);
  EXPECT_EQ(list[8], "Set Connection(s)");
  EXPECT_EQ(dlg.Page(), &pages.setCnx);
  EXPECT_EQ(list[10], "Set Time Device Parametes");
  EXPECT_EQ(std::count(list.begin(), list.end(), "Launch External Application"), 1);
  EXPECT_EQ(list[22], "Launch External Application");

  // Each command shows its own page; the answering Register Statistics has its own.
  EXPECT_TRUE(dlg.SelectCommand(4));
  EXPECT_EQ(dlg.Page(), &pages.regStatsReceiver);
  EXPECT_TRUE(dlg.SelectCommand(14));  // Start Receiver
  EXPECT_EQ(dlg.Page(), &pages.noParameters);
  EXPECT_TRUE(dlg.SelectCommand(6));
  EXPECT_EQ(dlg.Page(), &pages.selectColumns);
  EXPECT_FALSE(pages.selectColumns.IsGenerator());
  // The 23 commands have places 0 to 22, so 23 is the first one refused.
  EXPECT_FALSE(dlg.SelectCommand(23));
  // This part is still empty: row 0 is its end-of-list line and row 1 does not exist.
  EXPECT_FALSE(dlg.Open(EDIT_MODIFY, 1, ans)) << "index beyond the list";
}

TEST_F(EditCommandTest, InsertCommentInAnsweringPart) {
  ASSERT_TRUE(dlg.Open(EDIT_INSERT_BEFORE, 0, ans));
  ASSERT_TRUE(dlg.SelectCommand(0));
  ASSERT_TRUE(dlg.Commit("a note").ApplyTo(ans, &sink));
  EXPECT_EQ(dlg.GetState(), CEditCommand::State::Ok);
  ASSERT_EQ(ans.LineCount(), 1u);
  // Place 0 of the answering list is stored as code 25, with the comment text from offset 784. All
  // other bytes must be zero.
  const CommandLine expected = test::Bytes().I32(0, 25).Str(784, "a note").Line();
  EXPECT_TRUE(test::SameBytes(ans.At(0), expected));
  EXPECT_STREQ(ans.EndOfList().szComment, kPromptPartWithLines);
}

TEST_F(EditCommandTest, InsertPositions) {
  for (const char* c : {"1", "2", "3", "4", "5"}) InsertRepeat(gen, static_cast<int32_t>(gen.LineCount()), c);
  // Lines: counts 1..5 at 0..4, end-of-list at 5.
  struct Case {
    EditMode mode;
    int32_t index;
    int32_t expectedPos;
  } cases[] = {
      {EDIT_INSERT_BEFORE, 2, 2},
      {EDIT_INSERT_AFTER, 4, 5},
      {EDIT_INSERT_AFTER, 0, 1},
      {EDIT_INSERT_AFTER, 5, 5},   // after the end-of-list line: in front of it
      {EDIT_INSERT_BEFORE, 5, 5},
  };
  // Each case edits a copy, so it starts from the same five lines whatever the cases before it
  // inserted.
  for (const Case& c : cases) {
    ScenarioPart part = gen;
    ASSERT_TRUE(dlg.Open(c.mode, c.index, part));
    // After row 4 gives position 5, which pushes the end-of-list line to 6. After row 5 would give
    // 6, behind the end-of-list line, so the position is held at 5.
    EXPECT_EQ(dlg.InsertPosition(), c.expectedPos);
    ASSERT_TRUE(dlg.SelectCommand(5));
    pages.repeat.counter.SetText("77");
    ASSERT_TRUE(dlg.Commit().ApplyTo(part, &sink));
    ASSERT_EQ(part.LineCount(), 6u);
    // 77 differs from the counts 1 to 5 already there, so finding it proves where the new line
    // went.
    EXPECT_EQ(part.At(static_cast<size_t>(c.expectedPos)).Get<RepeatParams>().nCount, 77)
        << "mode " << c.mode << " index " << c.index;
    EXPECT_EQ(part.At(6).nCommand, END_OF_LIST);
  }
}

TEST_F(EditCommandTest, FailedCheckKeepsDialogOpenAndPositionForTheRetry) {
  for (const char* c : {"1", "2", "3", "4", "5", "6"}) InsertRepeat(gen, static_cast<int32_t>(gen.LineCount()), c);
  sink.Clear();
  // After row 4 means position 5. If the failed try moved that position on, the retry would put
  // its 9 at row 6 instead of in front of the old sixth line.
  ASSERT_TRUE(dlg.Open(EDIT_INSERT_AFTER, 4, gen));
  ASSERT_TRUE(dlg.SelectCommand(5));
  pages.repeat.counter.SetText("");
  EXPECT_FALSE(dlg.Commit().ApplyTo(gen, &sink));
  EXPECT_EQ(dlg.GetState(), CEditCommand::State::Shown);
  EXPECT_EQ(sink.Messages(), (std::vector<Msg>{{61253, "Counter must be an integer greater than 0."}}));
  EXPECT_EQ(gen.LineCount(), 6u);
  pages.repeat.counter.SetText("9");
  ASSERT_TRUE(dlg.Commit().ApplyTo(gen, &sink));
  EXPECT_EQ(gen.At(5).Get<RepeatParams>().nCount, 9);
  EXPECT_EQ(gen.At(6).Get<RepeatParams>().nCount, 6);
}

TEST_F(EditCommandTest, EndOfListHintIsSetBeforeTheChecksAndStays) {
  ASSERT_TRUE(dlg.Open(EDIT_INSERT_BEFORE, 0, gen));  // the end-of-list line of an empty part
  EXPECT_FALSE(dlg.Commit().ApplyTo(gen, &sink));  // no connection selected
  // The prompt already reads as for a part with lines, although the refused edit left the part
  // empty.
  EXPECT_STREQ(gen.EndOfList().szComment, kPromptPartWithLines);
  EXPECT_EQ(gen.LineCount(), 0u);
  dlg.Cancel();
  EXPECT_EQ(dlg.GetState(), CEditCommand::State::Cancelled);
  EXPECT_EQ(gen.LineCount(), 0u);
}

TEST_F(EditCommandTest, ModifyKeepsCodeIndentAndPartAndReplacesParametersAndComment) {
  InsertRepeat(gen, 0, "3");
  // Two steps give an indent of 2, a value no new line has, so the final comparison shows that the
  // indent survives the edit.
  gen.IncreaseIndent(0);
  gen.IncreaseIndent(0);
  ASSERT_TRUE(dlg.Open(EDIT_MODIFY, 0, gen));
  EXPECT_EQ(dlg.title, "Automation Tool for Packetron - Modify command");
  EXPECT_EQ(dlg.commandGroup.text, "Selected Command");
  EXPECT_FALSE(dlg.commandGroup.enabled);
  EXPECT_EQ(dlg.paramGroup.text, "Step 1: Define parameters");
  EXPECT_EQ(dlg.commentGroup.text, "Step 2: Add comments at the end of the line (optional)");
  EXPECT_FALSE(dlg.commandListEnabled);
  EXPECT_FALSE(dlg.listLabel.enabled);
  EXPECT_EQ(dlg.SelectedIndex(), 5);
  EXPECT_FALSE(dlg.SelectCommand(13)) << "the command of a line cannot change";
  EXPECT_EQ(dlg.comment.text, "repeat 3");
  EXPECT_EQ(pages.repeat.counter.Text(), "3");
  pages.repeat.counter.SetText("8");
  ASSERT_TRUE(dlg.Commit("changed").ApplyTo(gen, &sink));
  // From the old line come the code 5 at offset 0, the generator flag at 776 and the indent at
  // 780. The count at 4 and the comment at 784 are the new ones.
  const CommandLine expected =
      test::Bytes().I32(0, 5).I32(4, 8).U8(776, 1).I32(780, 2).Str(784, "changed").Line();
  EXPECT_TRUE(test::SameBytes(gen.At(0), expected));
  EXPECT_EQ(gen.LineCount(), 1u);
}

TEST_F(EditCommandTest, ModifyCommentLineAndEndOfListLine) {
  ASSERT_TRUE(dlg.Open(EDIT_INSERT_BEFORE, 0, ans));
  dlg.SelectCommand(0);
  ASSERT_TRUE(dlg.Commit("first").ApplyTo(ans, &sink));
  // The indent of 1 is checked after the edit, together with the code and the part.
  ans.IncreaseIndent(0);

  ASSERT_TRUE(dlg.Open(EDIT_MODIFY, 0, ans));
  EXPECT_EQ(dlg.SelectedIndex(), 0);
  EXPECT_EQ(dlg.Commands()[0], "Comments");
  EXPECT_EQ(dlg.Page(), &pages.noParameters);
  ASSERT_TRUE(dlg.Commit("second").ApplyTo(ans, &sink));
  EXPECT_EQ(ans.At(0).nCommand, A_COMMENT);
  EXPECT_EQ(ans.At(0).nIndent, 1);
  EXPECT_EQ(ans.At(0).bGenerator, 0);
  EXPECT_STREQ(ans.At(0).szComment, "second");

  // A converted comment line (code 0) in the answering part: no command, no parameters.
  CommandLine converted = MakeLine(G_COMMENT, false);
  // Code 0 belongs to the generator's comment and is not in the answering list, so no place is
  // selected. The commit must still keep that code rather than turn it into A_COMMENT. The earlier
  // comment moves to row 1, which makes two lines in all.
  ans.Insert(0, converted, nullptr);
  ASSERT_TRUE(dlg.Open(EDIT_MODIFY, 0, ans));
  EXPECT_EQ(dlg.SelectedIndex(), -1);
  EXPECT_EQ(dlg.Page(), &pages.noParameters);
  ASSERT_TRUE(dlg.Commit("kept as code 0").ApplyTo(ans, &sink));
  EXPECT_EQ(ans.At(0).nCommand, G_COMMENT);

  // LineCount is the row of the end-of-list line. Only its comment can change: the code stays
  // END_OF_LIST and the count of lines stays 2.
  const int32_t end = static_cast<int32_t>(ans.LineCount());
  ASSERT_TRUE(dlg.Open(EDIT_MODIFY, end, ans));
  EXPECT_EQ(dlg.SelectedIndex(), -1);
  EXPECT_EQ(dlg.Page(), &pages.noParameters);
  ASSERT_TRUE(dlg.Commit("typed on the end line").ApplyTo(ans, &sink));
  EXPECT_EQ(ans.EndOfList().nCommand, END_OF_LIST);
  EXPECT_STREQ(ans.EndOfList().szComment, "typed on the end line");
  EXPECT_EQ(ans.LineCount(), 2u);
}

TEST_F(EditCommandTest, CommentLimit) {
  ASSERT_TRUE(dlg.Open(EDIT_INSERT_BEFORE, 0, gen));
  dlg.SelectCommand(2);  // End Repeat
  // Type follows the limit of the field as a keyboard would, so the 255th character is dropped
  // before any check. The text given to Commit further down does not pass through that limit.
  dlg.comment.Type(std::string(255, 'c'));
  EXPECT_EQ(dlg.comment.text.size(), 254u) << "a 255th character cannot be typed";
  ASSERT_TRUE(dlg.Commit().ApplyTo(gen, &sink));
  EXPECT_EQ(std::string(gen.At(0).szComment), std::string(254, 'c'));

  // A longer text put in by the program is refused, not cut.
  ASSERT_TRUE(dlg.Open(EDIT_INSERT_BEFORE, 0, gen));
  dlg.SelectCommand(2);
  EXPECT_FALSE(dlg.Commit(std::string(255, 'd')).ApplyTo(gen, &sink));
  EXPECT_EQ(sink.Messages(),
            (std::vector<Msg>{{0, "The comment is too long: at most 254 characters can be stored."}}));
  EXPECT_EQ(gen.LineCount(), 1u);
}

TEST_F(EditCommandTest, OutOfRangeFieldsHoldOkUntilCorrectedOrAnotherCommandIsShown) {
  ASSERT_TRUE(dlg.Open(EDIT_INSERT_BEFORE, 0, gen));
  CComStartCnx& page = pages.startCnx;
  page.connections.Set(1, true);
  // The range is checked when the field loses the focus, so each Edit here needs its KillFocus
  // before OK is looked at.
  page.port.Edit("0");
  page.port.KillFocus();
  page.throughput.ClickBox();
  page.throughput.value.Edit("5");  // below the field's minimum of 8
  page.throughput.value.KillFocus();
  EXPECT_FALSE(dlg.OkEnabled());
  EXPECT_FALSE(dlg.Commit().ApplyTo(gen, &sink));
  EXPECT_FALSE(dlg.PressEnter().ApplyTo(gen, &sink));
  // Two fields are out of range, so correcting the port alone is not enough. OK returns only when
  // the throughput is back in range as well, at its minimum of 8.
  page.port.Edit("80");
  page.port.KillFocus();
  EXPECT_FALSE(dlg.OkEnabled());
  page.throughput.value.Edit("8");
  page.throughput.value.KillFocus();
  EXPECT_TRUE(dlg.OkEnabled());

  // Spoils the port again to show that leaving the command drops the hold on OK, and that coming
  // back does not bring it back.
  page.port.Edit("0");
  page.port.KillFocus();
  EXPECT_FALSE(dlg.OkEnabled());
  dlg.SelectCommand(19);
  EXPECT_TRUE(dlg.OkEnabled());
  dlg.SelectCommand(13);
  EXPECT_TRUE(dlg.OkEnabled());
  EXPECT_EQ(page.port.Text(), "") << "the page is created afresh";
  // Fields out of range are signalled by the disabled OK alone, without a message.
  EXPECT_TRUE(sink.all.empty());
}

TEST_F(EditCommandTest, EnterChecksTheFieldThenPressesOk) {
  ASSERT_TRUE(dlg.Open(EDIT_INSERT_BEFORE, 0, gen));
  ASSERT_TRUE(dlg.SelectCommand(5));
  CMyEdit& counter = pages.repeat.counter;
  counter.Edit("");
  // There is no KillFocus before this: PressEnter is given the field and checks it first. The
  // blank counter disables OK, so the press has nothing to commit. With "4" the same key enables
  // OK and commits in one go.
  EXPECT_FALSE(dlg.PressEnter(&counter).ApplyTo(gen, &sink));
  EXPECT_FALSE(dlg.OkEnabled());
  EXPECT_TRUE(sink.all.empty()) << "a disabled OK commits nothing";
  counter.Edit("4");
  EXPECT_TRUE(dlg.PressEnter(&counter).ApplyTo(gen, &sink));
  EXPECT_EQ(gen.At(0).Get<RepeatParams>().nCount, 4);
}

TEST_F(EditCommandTest, FullPartRefusesTheInsertion) {
  // Lines are appended directly until the part is full. Size counts the end-of-list line too, so a
  // part at its limit of 5000 entries holds 4999 lines.
  CommandLine line = MakeLine(G_END_REPEAT, true);
  while (gen.Size() < kMaxPartEntries) gen.AppendLoaded(line);
  ASSERT_EQ(gen.LineCount(), 4999u);
  ASSERT_TRUE(dlg.Open(EDIT_INSERT_BEFORE, 0, gen));
  dlg.SelectCommand(2);
  EXPECT_FALSE(dlg.Commit().ApplyTo(gen, &sink));
  EXPECT_EQ(sink.Messages(),
            (std::vector<Msg>{{61239, "You can't write more than 5000 lines for each part"}}));
  EXPECT_EQ(gen.LineCount(), 4999u);
}

TEST_F(EditCommandTest, PageThatCannotBePlacedGoesToTheDiagnosticTrace) {
  const std::filesystem::path dir = orc::test::MakeTempFolder("orc_editor_trace");
  ASSERT_FALSE(dir.empty());
  const std::string path = (dir / "trace.txt").string();
  setenv("ORCHELON_DEBUG_OUTPUT", path.c_str(), 1);
  // The reset follows setenv so that the trace picks up the new path. The second one follows
  // unsetenv, so that later tests do not write to this file.
  platform::ResetDebugOutput();
  ASSERT_TRUE(dlg.Open(EDIT_INSERT_BEFORE, 0, gen));
  dlg.PagePlacementFailed();
  unsetenv("ORCHELON_DEBUG_OUTPUT");
  platform::ResetDebugOutput();
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Can't place Param Zone"), std::string::npos) << text.str();
  EXPECT_TRUE(sink.all.empty()) << "no message box";
  // The file goes first because rmdir removes only an empty folder.
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

// The real time differs on each run, so the test asks only for valid calendar dates and compares
// no values.
TEST(SystemClockTest, GivesCalendarDates) {
  const SystemClock clock;
  const DateTime now = clock.LocalNow();
  EXPECT_TRUE(IsValidDate(now.year, now.month, now.day));
  const DateTime utc = clock.UtcNow();
  EXPECT_TRUE(IsValidDate(utc.year, utc.month, utc.day));
  // A mid-January noon is an ordinary local time everywhere: normalising keeps it.
  const DateTime noon{2026, 1, 15, 12, 0, 0};
  EXPECT_EQ(clock.NormaliseLocal(noon), noon);
}

}  // namespace
}  // namespace orc::editor
