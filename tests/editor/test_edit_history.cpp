// Undo and redo of every kind of line edit, the saved state and the modified flags, and the
// history's bounds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/edit_command.h"
#include "editor/edit_history.h"
#include "editor/part_editing.h"
#include "editor_test_util.h"

namespace orc::editor {
namespace {

using namespace scenario;

CommandLine Line(int count, bool generator = true) {
  CommandLine line = MakeLine(generator ? G_REPEAT : A_REPEAT, generator);
  RepeatParams p{};
  p.nCount = count;
  line.Set(p);
  return line;
}

// Each line as its count and indent: "3", "3>" for one step in.
std::vector<std::string> Lines(const ScenarioPart& part) {
  std::vector<std::string> out;
  for (size_t i = 0; i < part.LineCount(); ++i) {
    out.push_back(std::to_string(part.At(i).Get<RepeatParams>().nCount) + std::string(part.At(i).nIndent, '>'));
  }
  return out;
}

void Fill(ScenarioPart& part, int lines) {
  for (int i = 0; i < lines; ++i) part.AppendLoaded(Line(i + 1, part.IsGenerator()));
  part.FinishLoading();
}

class EditHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fill(sc_.generator, 5);
    Fill(sc_.answering, 2);
    history_.MarkSaved(sc_);
    buffers_.Replace(true, {Line(70), Line(71)});
  }
  PartEditor Editor(bool generator = true) {
    PartEditor ed(sc_, generator, buffers_);
    ed.KeepHistory(&history_);
    return ed;
  }
  EditOutcome Run(int32_t id, Selection sel) { return Editor().Execute(id, EditContext{}, sel, &sink_); }
  EditOutcome Dialog(LineEdit::Kind kind, size_t pos, int count) {
    LineEdit edit{kind, pos, Line(count), false};
    const EditMode mode = kind == LineEdit::Kind::Insert ? EDIT_INSERT_BEFORE : EDIT_MODIFY;
    return Editor().ApplyDialogEdit(DialogRequest{mode, static_cast<int32_t>(pos), false}, edit,
                                    {static_cast<int32_t>(pos)}, &sink_);
  }

  Scenario sc_;
  CopyBuffers buffers_;
  EditHistory history_;
  test::RecordingSink sink_;
};

// Every edit of the lines goes back and comes again exactly, named as the menu shows it.
TEST_F(EditHistoryTest, EveryEditUndoesAndRedoesExactly) {
  struct Case {
    const char* what;
    std::function<void()> edit;
    const char* undo_text;
    std::function<void()> setup = nullptr;
  };
  auto set_count = [&](size_t row, int count) {
    RepeatParams p{};
    p.nCount = count;
    sc_.generator.At(row).Set(p);
  };
  const std::vector<Case> cases = {
      {"cut", [&] { Run(ID_EDIT_CUT, {1, 3}); }, "Undo Cut of 2 lines"},
      {"delete", [&] { Run(ID_EDIT_DELETE, {4}); }, "Undo Delete"},
      {"delete all", [&] { Run(ID_EDIT_DELETE, {0, 1, 2, 3, 4}); }, "Undo Delete of 5 lines"},
      {"paste before", [&] { Run(ID_EDIT_PASTE_BEFORE, {0}); }, "Undo Paste of 2 lines"},
      {"paste after the last", [&] { Run(ID_EDIT_PASTE_AFTER, {4}); }, "Undo Paste of 2 lines"},
      {"indent", [&] { Run(ID_EDIT_INCREASE_INDENT, {0, 2}); }, "Undo Increase Indent of 2 lines"},
      {"unindent", [&] { Run(ID_EDIT_DECREASE_INDENT, {0, 1}); },  // row 0 is at the margin already
       "Undo Decrease Indent", [&] { sc_.generator.At(1).nIndent = 2; }},
      {"insert", [&] { Dialog(LineEdit::Kind::Insert, 2, 99); }, "Undo Insert"},
      {"insert at the end", [&] { Dialog(LineEdit::Kind::Insert, 5, 99); }, "Undo Insert"},
      {"modify", [&] { Dialog(LineEdit::Kind::Replace, 3, 42); }, "Undo Modify"},
      {"shift date/time", [&] {
         const auto before = EditHistory::Snapshot(sc_.generator);
         set_count(0, 7);
         set_count(4, 8);
         history_.RecordReplaced("Shift Date/Time", sc_.generator, before);
       },
       "Undo Shift Date/Time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sc_ = Scenario();
    Fill(sc_.generator, 5);
    if (c.setup) c.setup();
    history_ = EditHistory();
    history_.MarkSaved(sc_);
    const std::vector<std::string> before = Lines(sc_.generator);
    c.edit();
    const std::vector<std::string> after = Lines(sc_.generator);
    ASSERT_EQ(history_.UndoText(), c.undo_text);
    EXPECT_EQ(history_.RedoText(), "Redo");

    const HistoryStep undo = history_.Undo(sc_);
    ASSERT_TRUE(undo.bDone);
    EXPECT_TRUE(undo.generator);
    EXPECT_FALSE(undo.edit.changes.empty());
    EXPECT_EQ(Lines(sc_.generator), before);
    history_.Settle(sc_, true);
    EXPECT_FALSE(sc_.bGeneratorModified) << "back at the saved lines";
    EXPECT_EQ(history_.UndoText(), "Undo");
    EXPECT_EQ(history_.RedoText(), std::string("Redo") + (c.undo_text + 4));

    const HistoryStep redo = history_.Redo(sc_);
    ASSERT_TRUE(redo.bDone);
    EXPECT_EQ(Lines(sc_.generator), after);
    history_.Settle(sc_, true);
    EXPECT_TRUE(sc_.bGeneratorModified);
    EXPECT_NE(before, after);
  }
}

// The lines come back byte for byte, the end-of-list prompt included, after a row-by-row
// replay of what each step reported.
TEST_F(EditHistoryTest, StepsReportTheRowsTheyChangedAndTheEndLinePrompt) {
  const std::vector<std::string> saved = Lines(sc_.generator);
  Run(ID_EDIT_DELETE, {0, 1, 2, 3, 4});
  EXPECT_TRUE(Lines(sc_.generator).empty());
  Run(ID_EDIT_PASTE_BEFORE, {0});  // the end-of-list row
  EXPECT_EQ(Lines(sc_.generator), (std::vector<std::string>{"70", "71"}));

  int rows = static_cast<int>(sc_.generator.Size());
  auto replay = [&](const EditOutcome& out) {
    for (const RowChange& c : out.changes) {
      if (c.kind == RowChange::Kind::Inserted) {
        EXPECT_LE(c.first, rows) << "an insert beyond the rows of its moment";
        rows += c.count;
        continue;
      }
      EXPECT_LE(c.first + c.count, rows) << "a change beyond the rows of its moment";
      if (c.kind == RowChange::Kind::Removed) rows -= c.count;
    }
  };
  replay(history_.Undo(sc_).edit);  // the paste goes
  EXPECT_EQ(rows, 1);
  const HistoryStep back = history_.Undo(sc_);  // the five lines return
  replay(back.edit);
  EXPECT_EQ(rows, 6);
  EXPECT_EQ(back.edit.selection, (Selection{0}));  // the first line back
  EXPECT_EQ(Lines(sc_.generator), saved);
  EXPECT_STREQ(sc_.generator.EndOfList().szComment, kPromptPartWithLines);
  EXPECT_FALSE(history_.CanUndo());
}

// The saved state: kept across a save, found again by undo, redo or other edits that give
// the same lines; the other part and the trace options keep their own answer.
TEST_F(EditHistoryTest, ModifiedFlagsFollowTheSavedState) {
  auto settle = [&] {
    history_.Settle(sc_, true);
    history_.Settle(sc_, false);
  };
  Run(ID_EDIT_DELETE, {0});
  settle();
  EXPECT_TRUE(sc_.bGeneratorModified);
  EXPECT_FALSE(sc_.bAnsweringModified);

  // Saved: the history stays, and going back from here is a change again.
  sc_.bGeneratorModified = false;
  history_.MarkSaved(sc_);
  ASSERT_TRUE(history_.AtSaved());
  history_.Undo(sc_);
  settle();
  EXPECT_TRUE(sc_.bGeneratorModified);
  history_.Redo(sc_);
  settle();
  EXPECT_FALSE(sc_.bGeneratorModified);

  // An insert and its delete leave the file's lines: nothing to ask about.
  Dialog(LineEdit::Kind::Insert, 1, 99);
  Run(ID_EDIT_DELETE, {1});
  settle();
  EXPECT_FALSE(sc_.bGeneratorModified);
  EXPECT_FALSE(history_.AtSaved());

  // A change of the trace options is a change of the file whatever the lines do.
  sc_.trace.nSavePeriod = 5;
  settle();
  EXPECT_TRUE(sc_.bGeneratorModified);
  EXPECT_TRUE(sc_.bAnsweringModified);
  sc_.trace.nSavePeriod = 0;

  // Undo past the saved state, then a new edit: the saved state is out of reach, and still
  // recognised by its lines.
  history_.Undo(sc_);
  history_.Undo(sc_);
  history_.Undo(sc_);  // the first delete
  Run(ID_EDIT_INCREASE_INDENT, {4});
  EXPECT_FALSE(history_.CanRedo());
  Run(ID_EDIT_DELETE, {0});
  history_.Undo(sc_);
  history_.Undo(sc_);
  settle();
  EXPECT_TRUE(sc_.bGeneratorModified) << "the saved lines lacked line 1";
}

// At most so many changes and so many bytes; the oldest go first, the newest always stays;
// a new edit drops what could be redone.
TEST_F(EditHistoryTest, BoundsDropTheOldestAndANewEditDropsTheRedo) {
  history_ = EditHistory(3, EditHistory::kMaxBytes);
  history_.MarkSaved(sc_);
  for (int i = 0; i < 5; ++i) Run(ID_EDIT_INCREASE_INDENT, {i});
  EXPECT_EQ(history_.Count(), 3u);
  int undone = 0;
  while (history_.Undo(sc_).bDone) ++undone;
  EXPECT_EQ(undone, 3);
  EXPECT_EQ(Lines(sc_.generator), (std::vector<std::string>{"1>", "2>", "3", "4", "5"}));
  history_.Settle(sc_, true);
  EXPECT_TRUE(sc_.bGeneratorModified) << "the saved state was dropped with the oldest";

  history_.Redo(sc_);
  Run(ID_EDIT_DELETE, {0});
  EXPECT_FALSE(history_.CanRedo());
  EXPECT_EQ(history_.UndoText(), "Undo Delete");

  // A byte bound below one paste: only the newest change is kept.
  const size_t paste_bytes = 2 * sizeof(CommandLine);
  history_ = EditHistory(100, paste_bytes + 100);
  Run(ID_EDIT_PASTE_BEFORE, {0});
  Run(ID_EDIT_PASTE_BEFORE, {0});
  EXPECT_EQ(history_.Count(), 1u);
  EXPECT_GE(history_.Bytes(), paste_bytes);
  EXPECT_LE(history_.Bytes(), paste_bytes + 2 * sizeof(LineChange) + 100);
}

// Lines changed behind the history's back: an undo that no longer fits is refused and the
// history emptied, the lines untouched.
TEST_F(EditHistoryTest, AChangeThatNoLongerFitsIsRefused) {
  Run(ID_EDIT_CUT, {1});
  Run(ID_EDIT_PASTE_AFTER, {3});
  sc_.generator.Clear();
  const HistoryStep step = history_.Undo(sc_);
  EXPECT_FALSE(step.bDone);
  EXPECT_FALSE(history_.CanUndo());
  EXPECT_FALSE(history_.CanRedo());
  EXPECT_EQ(sc_.generator.LineCount(), 0u);

  // The other part's history is the same history: a change of the answering part undoes
  // there.
  history_.MarkSaved(sc_);
  buffers_.Replace(false, {Line(5, false)});
  Editor(false).Execute(ID_EDIT_PASTE_BEFORE, EditContext{}, {0}, &sink_);
  const HistoryStep other = history_.Undo(sc_);
  EXPECT_TRUE(other.bDone);
  EXPECT_FALSE(other.generator);
  EXPECT_EQ(sc_.answering.LineCount(), 2u);
}

}  // namespace
}  // namespace orc::editor
