/*
 * Runs the state behind the dialog that inserts or modifies one command line. Open copies the
 * designated line and picks the command list of the part, ShowPage prepares the parameter page for
 * the selected command, and Commit gathers page and comment into a LineEdit. The part's lines stay
 * untouched until LineEdit::ApplyTo is called on that result. The list pointer from Open is kept,
 * so the part must outlive its use here.
 */
#include "editor/edit_command.h"

#include <cstring>

#include "diag/debug_trace.h"
#include "scenario/commands.h"

namespace orc::editor {

using namespace scenario;

// Generator codes equal the list index, while answering codes start at kAnsweringCodeBase; Open
// subtracts the same base to get back to an index.
int32_t CEditCommand::CodeOfIndex(int index) const {
  return generator_ ? index : index + kAnsweringCodeBase;
}

bool CEditCommand::Open(EditMode mode, int32_t lineIndex, ScenarioPart& list) {
  // Both refusals come before the first assignment, so a failed Open leaves an earlier state of
  // the dialog as it was.
  if (lineIndex < 0 || static_cast<size_t>(lineIndex) >= list.Size()) return false;
  if (mode != EDIT_INSERT_BEFORE && mode != EDIT_INSERT_AFTER && mode != EDIT_MODIFY) {
    return false;
  }
  list_ = &list;
  mode_ = mode;
  lineIndex_ = lineIndex;
  generator_ = list.IsGenerator();
  reference_ = list.At(static_cast<size_t>(lineIndex));

  commands_.clear();
  if (generator_) {
    commands_.assign(std::begin(kGeneratorCommandNames), std::end(kGeneratorCommandNames));
  } else {
    commands_.assign(std::begin(kAnsweringCommandNames), std::end(kAnsweringCommandNames));
  }

  title = kInsertTitle;
  commandGroup = Label{kStep1Title};
  paramGroup = Label{kStep2Title};
  commentGroup = Label{kStep3Title};
  listLabel = Label{kListLabel};
  commandListEnabled = true;
  commentLabel = Label{kCommentLabel};
  comment = TextField{"", kMaxCommentChars};
  selected_ = generator_ ? G_SET_AND_START : A_SET_CONNECTIONS - kAnsweringCodeBase;

  if (mode == EDIT_MODIFY) {
    const int index = generator_ ? reference_.nCommand : reference_.nCommand - kAnsweringCodeBase;
    // A code outside the part's list (the end-of-list line, a converted comment) selects
    // nothing and shows the no-parameter page.
    selected_ = index >= 0 && index < static_cast<int>(commands_.size()) ? index : -1;
    commandListEnabled = false;
    listLabel.enabled = false;
    title = kModifyTitle;
    commandGroup = Label{kSelectedCommandTitle};
    commandGroup.enabled = false;
    paramGroup.text = "Step 1: Define parameters";
    commentGroup.text = "Step 2: Add comments at the end of the line (optional)";
    comment.text.assign(FieldText(reference_.szComment));
  }
  state_ = State::Shown;
  ShowPage();
  return true;
}

void CEditCommand::ShowPage() {
  ParameterPage& page =
      selected_ < 0 ? static_cast<ParameterPage&>(pages_.noParameters)
                    : pages_.PageForCode(CodeOfIndex(selected_));
  // Set before Create and LoadParams, so that both run with the right kind of part.
  if (&page == &pages_.selectColumns) pages_.selectColumns.SetGenerator(generator_);
  page.Create();  // the out-of-range count starts at zero, OK enabled
  // Follows Create, which would otherwise reset the loaded values. Insert modes keep the page's
  // defaults.
  if (mode_ == EDIT_MODIFY) page.LoadParams(reference_);
  page_ = &page;
}

void CEditCommand::PagePlacementFailed() const { diag::Trace(diag::TRACE_MAJOR, "%s", kCantPlacePage); }

bool CEditCommand::SelectCommand(int listIndex) {
  // When modifying, the command is fixed, because Commit takes its code from reference_ and not
  // from the selection.
  if (state_ != State::Shown || mode_ == EDIT_MODIFY) return false;
  if (listIndex < 0 || listIndex >= static_cast<int>(commands_.size())) return false;
  selected_ = listIndex;
  ShowPage();
  return true;
}

int32_t CEditCommand::InsertPosition() const {
  if (list_ == nullptr) return -1;
  const auto endIndex = static_cast<int32_t>(list_->LineCount());
  if (mode_ == EDIT_INSERT_AFTER && lineIndex_ < endIndex) return lineIndex_ + 1;
  return lineIndex_;
}

LineEdit CEditCommand::Commit(std::string_view text) {
  comment.text.assign(text);
  return Commit();
}

LineEdit CEditCommand::Commit() {
  LineEdit edit;
  if (state_ != State::Shown || !OkEnabled()) return edit;
  const auto endIndex = static_cast<int32_t>(list_->LineCount());
  // Set before the remaining checks so that an edit refused by them still carries the prompt.
  edit.promptOnEndOfList = lineIndex_ == endIndex;

  if (comment.text.size() > kMaxCommentChars) {
    Show(pages_.Sink(), PageMsg::CommentTooLong);
    return edit;
  }
  CommandLine& line = edit.line;
  // The edit history compares and hashes lines as raw bytes, so unused parameter bytes need a
  // fixed value too.
  std::memset(&line, 0, sizeof line);
  if (!page_->StoreParams(line)) return edit;

  CopyText(line.szComment, comment.text);
  if (mode_ == EDIT_MODIFY) {
    line.nCommand = reference_.nCommand;  // the end-of-list line keeps code -1
    line.nIndent = reference_.nIndent;
    line.bGenerator = reference_.bGenerator;
    edit.kind = LineEdit::Kind::Replace;
    edit.position = static_cast<size_t>(lineIndex_);
  } else {
    // Only an insert needs room, as a replacement adds no entry.
    if (!list_->CheckRoom(pages_.Sink())) return edit;
    line.nCommand = CodeOfIndex(selected_);
    line.nIndent = 0;
    line.bGenerator = generator_ ? 1 : 0;
    edit.kind = LineEdit::Kind::Insert;
    edit.position = static_cast<size_t>(InsertPosition());
  }
  // Reached only when every check has passed; from here a second Commit is refused because the
  // state is no longer Shown.
  state_ = State::Ok;
  return edit;
}

bool LineEdit::ApplyTo(ScenarioPart& part, MessageSink* sink) const {
  const size_t end = part.LineCount();
  // Written before the edit, so when the end-of-list line itself is replaced, the comment in the
  // new line wins over the prompt.
  if (promptOnEndOfList) CopyText(part.At(end).szComment, kPromptPartWithLines);
  switch (kind) {
    case Kind::Insert:
      return part.Insert(position, line, sink);
    case Kind::Replace:
      if (position < end) {
        part.Modify(position, line);
      } else if (position == end) {
        part.At(end) = line;
      } else {
        return false;
      }
      return true;
    case Kind::None:
      break;
  }
  return false;
}

void CEditCommand::Cancel() {
  if (state_ == State::Shown) state_ = State::Cancelled;
}

LineEdit CEditCommand::PressEnter(CMyEdit* field) {
  if (state_ != State::Shown) return {};
  // The field's check can change whether OK is enabled, so OkEnabled is read after it.
  if (field != nullptr) field->PressEnter();
  if (!OkEnabled()) return {};
  return Commit();
}

LineEdit CEditCommand::PressEnterIn(std::string_view fieldId) {
  if (state_ != State::Shown) return {};
  page_->Leave(fieldId);
  if (!OkEnabled()) return {};
  return Commit();
}

}  // namespace orc::editor
