#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "editor/edit_command.h"
#include "editor/part_editing.h"
#include "editor_test_util.h"

namespace orc::editor {
namespace {

using namespace scenario;
using test::Msg;
using test::RecordingSink;
using Kind = RowChange::Kind;

const std::vector<int32_t> kListCommands = {ID_EDIT_CUT,          ID_EDIT_COPY,          ID_EDIT_PASTE_BEFORE,
                                            ID_EDIT_PASTE_AFTER,  ID_EDIT_DELETE,        ID_EDIT_INSERT_BEFORE,
                                            ID_EDIT_INSERT_AFTER, ID_EDIT_MODIFY,        ID_EDIT_INCREASE_INDENT,
                                            ID_EDIT_DECREASE_INDENT};
const Msg kTooMany{61239, "You can't write more than 5000 lines for each part"};

// A Repeat line whose count tells the lines apart.
CommandLine Line(int count, bool generator = true) {
  CommandLine line = MakeLine(generator ? G_REPEAT : A_REPEAT, generator);
  RepeatParams p{};
  p.nCount = count;
  line.Set(p);
  return line;
}

int CountOf(const CommandLine& line) { return line.Get<RepeatParams>().nCount; }

// The counts of a part's lines, in order.
std::vector<int> Counts(const ScenarioPart& part) {
  std::vector<int> out;
  for (size_t i = 0; i < part.LineCount(); ++i) out.push_back(CountOf(part.At(i)));
  return out;
}

void Fill(ScenarioPart& part, int lines) {
  std::vector<CommandLine> all;
  for (int i = 0; i < lines; ++i) all.push_back(Line(i + 1, part.IsGenerator()));
  part.AppendLoaded(all.data(), all.size());
  part.FinishLoading();
}

std::set<int32_t> EnabledIn(const PartEditor& ed, const EditContext& ctx, const Selection& sel) {
  std::set<int32_t> on;
  for (int32_t id : kListCommands) {
    if (ed.IsEnabled(id, ctx, sel)) on.insert(id);
  }
  return on;
}

std::set<int32_t> EnabledIn(const Popup& popup) {
  std::set<int32_t> on;
  for (const EditCommandInfo& c : EditCommandTable()) {
    if (popup.Enabled(c.id)) on.insert(c.id);
  }
  return on;
}

class PartEditingTest : public ::testing::Test {
 protected:
  RecordingSink sink;
  CopyBuffers buffers;
  Scenario one;
  Scenario two;
  PartEditor gen{one, true, buffers};
  PartEditor ans{one, false, buffers};
  EditContext ctx;
};

TEST_F(PartEditingTest, CommandTableGivesNumbersTextsKeysAndPrompts) {
  const auto table = EditCommandTable();
  ASSERT_EQ(table.size(), 12u);
  std::set<std::string> keys;
  for (const EditCommandInfo& c : table) {
    EXPECT_EQ(FindEditCommand(c.id), &c);
    if (*c.szKey != 0) {
      EXPECT_TRUE(keys.insert(c.szKey).second) << c.szKey;
    }
  }
  EXPECT_EQ(keys.size(), 11u);
  const EditCommandInfo* cut = FindEditCommand(57635);
  ASSERT_NE(cut, nullptr);
  EXPECT_STREQ(cut->szMenuText, "Cu&t\tCtrl+X");
  EXPECT_STREQ(cut->szPrompt, "Cut the selection");
  EXPECT_TRUE(cut->bToolbar);
  EXPECT_STREQ(FindEditCommand(32790)->szMenuText, "Decrease Indent\tShift+TAB");
  EXPECT_STREQ(FindEditCommand(32790)->szKey, "Shift+Tab");
  EXPECT_STREQ(FindEditCommand(32814)->szPrompt, "Delete line");
  EXPECT_STREQ(FindEditCommand(32832)->szMenuText, "Shift Date/Time\tShift + D");
  EXPECT_STREQ(FindEditCommand(32832)->szPrompt, "Modify all commands \"Wait\" of the scenario using Date and Time.");
  EXPECT_FALSE(FindEditCommand(32832)->bToolbar);
  EXPECT_FALSE(FindEditCommand(32831)->bToolbar);
  EXPECT_EQ(FindEditCommand(32777), nullptr);
}

// A part holding only its end-of-list row: from the menu bar only Paste Before (with that
// row selected and lines in the buffer); the popup offers Insert Before and, with a filled
// buffer, Paste Before; double click inserts before row 0.
TEST_F(PartEditingTest, OnlyTheEndOfListRow) {
  const Selection endRow{0};
  EXPECT_EQ(gen.Normalise({0}), endRow) << "alone, the end-of-list row stays selected";
  EXPECT_TRUE(EnabledIn(gen, ctx, endRow).empty());
  buffers.Replace(true, {Line(7)});
  EXPECT_EQ(EnabledIn(gen, ctx, endRow), std::set<int32_t>{ID_EDIT_PASTE_BEFORE});
  EXPECT_TRUE(EnabledIn(gen, ctx, {}).empty()) << "nothing selected";
  EXPECT_TRUE(EnabledIn(ans, ctx, endRow).empty()) << "the answering buffer is empty";

  Popup popup = gen.RightButtonDown(0, ctx, {});
  EXPECT_TRUE(popup.bShow);
  EXPECT_EQ(popup.selection, endRow);
  EXPECT_EQ(EnabledIn(popup), (std::set<int32_t>{ID_EDIT_INSERT_BEFORE, ID_EDIT_PASTE_BEFORE}));
  EXPECT_TRUE(gen.PopupClosed(popup, popup.selection).empty()) << "the clicked end-of-list row is deselected";
  buffers.Clear();
  popup = gen.RightButtonDown(0, ctx, {});
  EXPECT_EQ(EnabledIn(popup), std::set<int32_t>{ID_EDIT_INSERT_BEFORE});

  EditOutcome out = gen.ExecuteFromPopup(popup, ID_EDIT_INSERT_BEFORE, ctx, &sink);
  ASSERT_TRUE(out.dialog.has_value());
  EXPECT_EQ(out.dialog->mode, EDIT_INSERT_BEFORE);
  EXPECT_EQ(out.dialog->nLineIndex, 0);
  EXPECT_EQ(gen.ExecuteFromPopup(popup, ID_EDIT_PASTE_BEFORE, ctx, &sink).bDone, false);

  out = gen.DoubleClick(-1, ctx, {}, &sink);
  ASSERT_TRUE(out.dialog.has_value());
  EXPECT_EQ(out.dialog->mode, EDIT_INSERT_BEFORE);
  EXPECT_EQ(out.dialog->nLineIndex, 0);
  EXPECT_TRUE(out.dialog->bDoubleClick);
  EXPECT_FALSE(one.bGeneratorModified) << "opening the dialog changes nothing";

  // Pasting into the empty part from the end-of-list row.
  buffers.Replace(true, {Line(7), Line(8)});
  out = gen.Execute(ID_EDIT_PASTE_BEFORE, ctx, endRow, &sink);
  EXPECT_TRUE(out.bDone);
  EXPECT_EQ(Counts(one.generator), (std::vector<int>{7, 8}));
  EXPECT_EQ(out.changes, (std::vector<RowChange>{{Kind::Inserted, 0, 2}, {Kind::Changed, 2, 1}}));
  EXPECT_TRUE(out.selection.empty()) << "the end-of-list row is deselected at the end";
  EXPECT_STREQ(one.generator.EndOfList().szComment, kPromptPartWithLines);
  EXPECT_TRUE(one.bGeneratorModified);
  EXPECT_FALSE(one.bAnsweringModified);
}

// Rule 3 on a selection of scattered rows with the end-of-list row in it.
TEST_F(PartEditingTest, MixedSelection) {
  Fill(one.generator, 6);  // counts 1..6, end-of-list row 6
  const Selection mixed{4, 1, 6, 2};
  EXPECT_EQ(gen.Normalise(mixed), (Selection{1, 2, 4})) << "the end-of-list row is dropped with lines beside it";
  EXPECT_EQ(EnabledIn(gen, ctx, mixed).size(), 8u) << "all but the two pastes (empty buffer)";

  EditOutcome out = gen.Execute(ID_EDIT_INSERT_BEFORE, ctx, mixed, &sink);
  ASSERT_TRUE(out.dialog.has_value());
  EXPECT_EQ(out.dialog->nLineIndex, 1) << "first selected row";
  out = gen.Execute(ID_EDIT_INSERT_AFTER, ctx, mixed, &sink);
  EXPECT_EQ(out.dialog->mode, EDIT_INSERT_AFTER);
  EXPECT_EQ(out.dialog->nLineIndex, 4) << "last selected command line";
  out = gen.Execute(ID_EDIT_MODIFY, ctx, mixed, &sink);
  EXPECT_EQ(out.dialog->mode, EDIT_MODIFY);
  EXPECT_EQ(out.dialog->nLineIndex, 4);
  EXPECT_FALSE(one.bGeneratorModified);

  out = gen.Execute(ID_EDIT_INCREASE_INDENT, ctx, mixed, &sink);
  EXPECT_EQ(out.changes, (std::vector<RowChange>{{Kind::Changed, 1, 2}, {Kind::Changed, 4, 1}}));
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(one.generator.At(i).nIndent, (i == 1 || i == 2 || i == 4) ? 1 : 0) << i;
  EXPECT_EQ(one.generator.EndOfList().nIndent, 0);
  EXPECT_TRUE(one.bGeneratorModified);

  out = gen.Execute(ID_EDIT_COPY, ctx, mixed, &sink);
  EXPECT_TRUE(out.changes.empty());
  std::vector<int> copied;
  for (const CommandLine& l : buffers.Lines(true)) copied.push_back(CountOf(l));
  EXPECT_EQ(copied, (std::vector<int>{2, 3, 5})) << "copies in list order";

  // Paste Before the first selected row, Paste After the last: the selection moves with its rows.
  out = gen.Execute(ID_EDIT_PASTE_BEFORE, ctx, {4, 1}, &sink);
  EXPECT_EQ(Counts(one.generator), (std::vector<int>{1, 2, 3, 5, 2, 3, 4, 5, 6}));
  EXPECT_EQ(out.changes, (std::vector<RowChange>{{Kind::Inserted, 1, 3}}));
  EXPECT_EQ(out.selection, (Selection{4, 7}));
  out = gen.Execute(ID_EDIT_PASTE_AFTER, ctx, out.selection, &sink);
  EXPECT_EQ(Counts(one.generator), (std::vector<int>{1, 2, 3, 5, 2, 3, 4, 5, 2, 3, 5, 6}));
  EXPECT_EQ(out.changes, (std::vector<RowChange>{{Kind::Inserted, 8, 3}}));

  // Cut scattered rows: runs reported from the bottom up, the rows go to the buffer.
  out = gen.Execute(ID_EDIT_CUT, ctx, {0, 1, 5, 11, 12}, &sink);
  EXPECT_EQ(Counts(one.generator), (std::vector<int>{3, 5, 2, 4, 5, 2, 3, 5}));
  EXPECT_EQ(out.changes, (std::vector<RowChange>{{Kind::Removed, 11, 1}, {Kind::Removed, 5, 1}, {Kind::Removed, 0, 2}}));
  EXPECT_TRUE(out.selection.empty());
  EXPECT_TRUE(out.bResetExtent);
  copied.clear();
  for (const CommandLine& l : buffers.Lines(true)) copied.push_back(CountOf(l));
  EXPECT_EQ(copied, (std::vector<int>{1, 2, 3, 6}));

  out = gen.Execute(ID_EDIT_DELETE, ctx, {7, 8, 2}, &sink);
  EXPECT_EQ(Counts(one.generator), (std::vector<int>{3, 5, 4, 5, 2, 3}));
  EXPECT_EQ(out.changes, (std::vector<RowChange>{{Kind::Removed, 7, 1}, {Kind::Removed, 2, 1}}));
  EXPECT_EQ(buffers.Lines(true).size(), 4u) << "delete leaves the buffer alone";
}

// Copy in the generator part of one scenario, paste in another's: the copies go in, the
// answering buffer is untouched; a second paste inserts the same lines; a line changed after
// the copy pastes with its content of the copy; pasting never empties the buffer.
TEST_F(PartEditingTest, CopyBuffersAcrossScenarios) {
  Fill(one.generator, 3);
  Fill(two.generator, 1);
  Fill(one.answering, 2);
  PartEditor other{two, true, buffers};
  PartEditor otherAns{two, false, buffers};

  ASSERT_TRUE(ans.Execute(ID_EDIT_COPY, ctx, {1}, &sink).bDone);
  ASSERT_TRUE(gen.Execute(ID_EDIT_COPY, ctx, {0, 2}, &sink).bDone);
  one.generator.At(0).Set(RepeatParams{G_REPEAT, 99});  // modified after the copy
  EXPECT_FALSE(one.bGeneratorModified) << "copy does not modify";

  EditOutcome out = other.Execute(ID_EDIT_PASTE_BEFORE, ctx, {0}, &sink);
  ASSERT_TRUE(out.bDone);
  EXPECT_EQ(Counts(two.generator), (std::vector<int>{1, 3, 1}));
  out = other.Execute(ID_EDIT_PASTE_AFTER, ctx, {2}, &sink);
  EXPECT_EQ(Counts(two.generator), (std::vector<int>{1, 3, 1, 1, 3}));
  EXPECT_EQ(buffers.Lines(true).size(), 2u);
  EXPECT_TRUE(two.bGeneratorModified);
  EXPECT_FALSE(two.bAnsweringModified);
  for (size_t i = 0; i < two.generator.LineCount(); ++i) EXPECT_EQ(two.generator.At(i).bGenerator, 1);

  // The answering buffer still holds its own line, and only answering parts see it.
  ASSERT_EQ(buffers.Lines(false).size(), 1u);
  EXPECT_EQ(CountOf(buffers.Lines(false)[0]), 2);
  EXPECT_TRUE(otherAns.IsEnabled(ID_EDIT_PASTE_BEFORE, ctx, {0}));
  ASSERT_TRUE(otherAns.Execute(ID_EDIT_PASTE_BEFORE, ctx, {0}, &sink).bDone);
  ASSERT_EQ(two.answering.LineCount(), 1u);
  EXPECT_EQ(two.answering.At(0).nCommand, A_REPEAT);
  EXPECT_EQ(two.answering.At(0).bGenerator, 0);

  // A cut replaces the buffer with the cut lines themselves.
  ASSERT_TRUE(other.Execute(ID_EDIT_CUT, ctx, {0}, &sink).bDone);
  ASSERT_EQ(buffers.Lines(true).size(), 1u);
  EXPECT_EQ(CountOf(buffers.Lines(true)[0]), 1);
  EXPECT_EQ(buffers.Lines(false).size(), 1u);
  EXPECT_TRUE(sink.all.empty());
}

TEST_F(PartEditingTest, IndentBounds) {
  Fill(one.generator, 2);
  one.generator.At(1).nIndent = 2147483646;  // a file may hold any value
  for (int i = 0; i < 3; ++i) gen.Execute(ID_EDIT_INCREASE_INDENT, ctx, {0, 1}, &sink);
  EXPECT_EQ(one.generator.At(0).nIndent, 3) << "no upper bound";
  EXPECT_EQ(one.generator.At(1).nIndent, 2147483647) << "but no overflow";
  for (int i = 0; i < 5; ++i) gen.Execute(ID_EDIT_DECREASE_INDENT, ctx, {0}, &sink);
  EXPECT_EQ(one.generator.At(0).nIndent, 0) << "decrease stops at 0";
  one.bGeneratorModified = false;
  EXPECT_TRUE(gen.Execute(ID_EDIT_DECREASE_INDENT, ctx, {0}, &sink).bModified);
  EXPECT_TRUE(one.bGeneratorModified);
}

// At 4999 command lines every insertion is refused with 61239; a paste of 3 lines into 4997
// inserts 2, then the message, and the part is still marked modified.
TEST_F(PartEditingTest, LineLimit) {
  Fill(one.generator, 4997);
  buffers.Replace(true, {Line(-1), Line(-2), Line(-3)});
  EditOutcome out = gen.Execute(ID_EDIT_PASTE_AFTER, ctx, {4996}, &sink);
  EXPECT_TRUE(out.bDone);
  EXPECT_EQ(one.generator.LineCount(), 4999u);
  EXPECT_EQ(CountOf(one.generator.At(4997)), -1);
  EXPECT_EQ(CountOf(one.generator.At(4998)), -2);
  EXPECT_EQ(out.changes, (std::vector<RowChange>{{Kind::Inserted, 4997, 2}, {Kind::Changed, 4999, 1}}));
  EXPECT_EQ(sink.Messages(), std::vector<Msg>{kTooMany});
  EXPECT_EQ(sink.all[0].icon, MessageIcon::Error);
  EXPECT_TRUE(one.bGeneratorModified);

  one.bGeneratorModified = false;
  for (int32_t id : {ID_EDIT_PASTE_BEFORE, ID_EDIT_PASTE_AFTER, ID_EDIT_INSERT_BEFORE, ID_EDIT_INSERT_AFTER}) {
    sink.Clear();
    SCOPED_TRACE(id);
    out = gen.Execute(id, ctx, {10}, &sink);
    EXPECT_FALSE(out.bDone);
    EXPECT_FALSE(out.dialog.has_value());
    EXPECT_EQ(sink.Messages(), std::vector<Msg>{kTooMany});
  }
  sink.Clear();
  EXPECT_FALSE(gen.DoubleClick(4999, ctx, {}, &sink).dialog.has_value()) << "double click on the end-of-list row";
  EXPECT_EQ(sink.Messages(), std::vector<Msg>{kTooMany});
  sink.Clear();
  out = gen.Execute(ID_EDIT_MODIFY, ctx, {10}, &sink);
  ASSERT_TRUE(out.dialog.has_value()) << "Modify adds nothing: no limit";
  EXPECT_TRUE(sink.all.empty());
  EXPECT_EQ(one.generator.LineCount(), 4999u);
  EXPECT_FALSE(one.bGeneratorModified);

  // One line less: Insert opens its dialog again.
  ASSERT_TRUE(gen.Execute(ID_EDIT_DELETE, ctx, {0}, &sink).bDone);
  EXPECT_TRUE(gen.Execute(ID_EDIT_INSERT_BEFORE, ctx, {0}, &sink).dialog.has_value());
}

// In exec mode and during a run nothing edits: every command disabled and refused, no popup,
// double click does nothing; outside the scenario pane the menu commands are disabled too.
TEST_F(PartEditingTest, DisabledInExecModeAndDuringARun) {
  Fill(one.generator, 3);
  buffers.Replace(true, {Line(9)});
  ASSERT_EQ(EnabledIn(gen, ctx, {1}).size(), 10u);
  const std::vector<int> before = Counts(one.generator);

  EditContext exec;
  exec.bEditMode = false;
  EditContext running;
  running.bIdle = false;
  EditContext results;
  results.bScenarioPane = false;
  EditContext none;
  none.bScenarioActive = false;
  for (const EditContext& c : {exec, running, results, none}) {
    EXPECT_TRUE(EnabledIn(gen, c, {1}).empty());
    for (int32_t id : kListCommands) {
      const EditOutcome out = gen.Execute(id, c, {1}, &sink);
      EXPECT_FALSE(out.bDone) << id;
      EXPECT_FALSE(out.dialog.has_value()) << id;
    }
  }
  for (const EditContext& c : {exec, running}) {
    const Popup popup = gen.RightButtonDown(1, c, {});
    EXPECT_FALSE(popup.bShow);
    EXPECT_TRUE(EnabledIn(popup).empty());
    EXPECT_FALSE(gen.ExecuteFromPopup(popup, ID_EDIT_DELETE, c, &sink).bDone);
    EXPECT_FALSE(gen.DoubleClick(1, c, {1}, &sink).dialog.has_value());
    EXPECT_FALSE(gen.IsEnabled(ID_EDIT_SHIFT_DATE_TIME, c, {1}));
    EXPECT_FALSE(gen.IsEnabled(ID_EDIT_EXPORT_TEXT, c, {1}));
  }
  // A popup opened in edit mode cannot act once a run has started.
  const Popup popup = gen.RightButtonDown(1, ctx, {});
  EXPECT_FALSE(gen.ExecuteFromPopup(popup, ID_EDIT_DELETE, running, &sink).bDone);

  EXPECT_EQ(Counts(one.generator), before);
  EXPECT_EQ(buffers.Lines(true).size(), 1u);
  EXPECT_FALSE(one.bGeneratorModified);
  EXPECT_TRUE(sink.all.empty());
}

TEST_F(PartEditingTest, RightClickOnALine) {
  Fill(one.generator, 3);
  Popup popup = gen.RightButtonDown(1, ctx, {0, 2});
  EXPECT_EQ(popup.selection, Selection{1}) << "an unselected row becomes the selection";
  std::set<int32_t> expected;
  for (const EditCommandInfo& c : EditCommandTable()) expected.insert(c.id);
  expected.erase(ID_EDIT_PASTE_BEFORE);
  expected.erase(ID_EDIT_PASTE_AFTER);
  expected.erase(ID_EDIT_SHIFT_DATE_TIME);  // no date-and-time Wait in the part
  EXPECT_EQ(EnabledIn(popup), expected);
  popup = gen.RightButtonDown(2, ctx, {0, 2});
  EXPECT_EQ(popup.selection, (Selection{0, 2})) << "a selected row keeps the selection";

  buffers.Replace(true, {Line(8)});
  popup = gen.RightButtonDown(2, ctx, {0, 2});
  EXPECT_TRUE(popup.Enabled(ID_EDIT_PASTE_BEFORE));
  EXPECT_TRUE(popup.Enabled(ID_EDIT_PASTE_AFTER));
  EditOutcome out = gen.ExecuteFromPopup(popup, ID_EDIT_PASTE_AFTER, ctx, &sink);
  EXPECT_EQ(Counts(one.generator), (std::vector<int>{1, 2, 3, 8}));

  // On the end-of-list row of a part with lines, or below the rows: Insert Before inserts
  // at the end.
  for (int32_t row : {4, -1}) {
    popup = gen.RightButtonDown(row, ctx, {1});
    EXPECT_TRUE(popup.selection.empty());
    EXPECT_EQ(EnabledIn(popup), (std::set<int32_t>{ID_EDIT_INSERT_BEFORE, ID_EDIT_PASTE_BEFORE}));
    out = gen.ExecuteFromPopup(popup, ID_EDIT_INSERT_BEFORE, ctx, &sink);
    ASSERT_TRUE(out.dialog.has_value());
    EXPECT_EQ(out.dialog->nLineIndex, 4);
  }
}

// The view opens the dialog the model asks for and hands back the edit it returns.
TEST_F(PartEditingTest, DialogRoundTrip) {
  CEditCommand dlg{&sink};
  Fill(one.generator, 2);

  // Insert After the last line, OK: a new row before the end-of-list row.
  EditOutcome out = gen.Execute(ID_EDIT_INSERT_AFTER, ctx, {1}, &sink);
  ASSERT_TRUE(out.dialog.has_value());
  DialogRequest request = *out.dialog;
  ASSERT_TRUE(dlg.Open(request.mode, request.nLineIndex, one.generator));
  ASSERT_TRUE(dlg.SelectCommand(G_START_SNIFFER));
  out = gen.ApplyDialogEdit(request, dlg.Commit("new"), {1}, &sink);
  EXPECT_EQ(one.generator.At(2).nCommand, G_START_SNIFFER);
  EXPECT_STREQ(one.generator.At(2).szComment, "new");
  EXPECT_EQ(out.changes, (std::vector<RowChange>{{Kind::Inserted, 2, 1}, {Kind::Changed, 3, 1}}));
  EXPECT_EQ(out.selection, Selection{1});
  EXPECT_TRUE(out.bModified);
  EXPECT_TRUE(one.bGeneratorModified);

  // Modify, OK: the row changes in place.
  one.bGeneratorModified = false;
  out = gen.Execute(ID_EDIT_MODIFY, ctx, {0}, &sink);
  request = *out.dialog;
  ASSERT_TRUE(dlg.Open(request.mode, request.nLineIndex, one.generator));
  out = gen.ApplyDialogEdit(request, dlg.Commit("changed"), {0}, &sink);
  EXPECT_STREQ(one.generator.At(0).szComment, "changed");
  EXPECT_EQ(out.changes, (std::vector<RowChange>{{Kind::Changed, 0, 1}}));
  EXPECT_TRUE(one.bGeneratorModified);

  // A refused OK (the dialog stays open) changes nothing and marks nothing.
  one.bGeneratorModified = false;
  ASSERT_TRUE(dlg.Open(request.mode, request.nLineIndex, one.generator));
  out = gen.ApplyDialogEdit(request, dlg.Commit(std::string(255, 'c')), {0}, &sink);
  EXPECT_FALSE(out.bDone);
  EXPECT_TRUE(out.changes.empty());
  EXPECT_FALSE(one.bGeneratorModified);
  EXPECT_STREQ(one.generator.At(0).szComment, "changed");

  // Double click on the end-of-list row, OK: the new row and the one after it are deselected.
  out = gen.DoubleClick(3, ctx, {0}, &sink);
  ASSERT_TRUE(out.dialog.has_value());
  request = *out.dialog;
  ASSERT_TRUE(dlg.Open(request.mode, request.nLineIndex, one.generator));
  ASSERT_TRUE(dlg.SelectCommand(G_STOP_SNIFFER));
  out = gen.ApplyDialogEdit(request, dlg.Commit(), {0, 3}, &sink);
  EXPECT_EQ(one.generator.At(3).nCommand, G_STOP_SNIFFER);
  EXPECT_EQ(out.selection, Selection{0});

  // Double click on a line modifies that line.
  out = gen.DoubleClick(1, ctx, {0}, &sink);
  ASSERT_TRUE(out.dialog.has_value());
  EXPECT_EQ(out.dialog->mode, EDIT_MODIFY);
  EXPECT_EQ(out.dialog->nLineIndex, 1);
  EXPECT_EQ(out.selection, (Selection{0, 1}));
}

}  // namespace
}  // namespace orc::editor
