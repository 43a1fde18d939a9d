#pragma once
// CEditCommand: the Insert/Modify command line dialog, without its window. The window layer
// calls Open, SelectCommand, Commit and Cancel and mirrors the state below.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/page_set.h"
#include "scenario/scenario.h"

namespace orc::editor {

enum EditMode : int32_t {
  EDIT_INSERT_BEFORE = 0,
  EDIT_INSERT_AFTER = 1,
  EDIT_MODIFY = 2,
};

inline constexpr const char* kInsertTitle =
    "Automation Tool for \"Packetron\"  - Insert Command Line";
inline constexpr const char* kModifyTitle = "Automation Tool for Packetron - Modify command";
inline constexpr const char* kStep1Title = "Step 1: Select a command";
inline constexpr const char* kStep2Title = "Step 2: Define parameters";
inline constexpr const char* kStep3Title =
    "Step 3: Add comments at the end of the line (optional)";
inline constexpr const char* kSelectedCommandTitle = "Selected Command";
inline constexpr const char* kListLabel = "List of commands:";
inline constexpr const char* kCommentLabel = "Comments: ";
inline constexpr const char* kCantPlacePage = "Can't place Param Zone";
// Where the page goes inside the dialog (pixels, top left), and the group titles' colour.
constexpr int kPageLeft = 13;
constexpr int kPageTop = 90;
constexpr GroupRgb kGroupTitleColour{0, 0, 128};

class CEditCommand {
 public:
  enum class State { Closed, Shown, Ok, Cancelled };

  explicit CEditCommand(PageSet& pages) : pages_(pages) {}

  // Opens on `list`, whose kind (generator or answering) chooses the command list. The
  // line index designates the line to modify, or the line before or after which to
  // insert (the end-of-list line included). False, with nothing opened, when the index is
  // not a position of the list.
  bool Open(EditMode mode, int32_t lineIndex, scenario::ScenarioPart& list);
  // Shows the page of another command (insert modes only).
  bool SelectCommand(int listIndex);
  // The OK button: the page's checks, then the new line into the list. True when the
  // dialog closes with OK; false when it stays open (or OK is disabled).
  bool Commit();
  bool Commit(std::string_view comment);
  void Cancel();
  // Enter, with the focus in `field` (a validated field) or elsewhere (null): the field's
  // check first, then OK when it is enabled.
  bool PressEnter(CMyEdit* field = nullptr);
  // The window layer could not place the page; it is shown anyway.
  void PagePlacementFailed() const;

  State GetState() const { return state_; }
  EditMode Mode() const { return mode_; }
  bool IsGenerator() const { return generator_; }
  const std::vector<std::string>& Commands() const { return commands_; }
  int SelectedIndex() const { return selected_; }
  ParameterPage* Page() { return page_; }
  bool OkEnabled() const { return page_ != nullptr && page_->Ok().Enabled(); }
  // The insert position the next Commit uses (insert modes).
  int32_t InsertPosition() const;

  std::string title;
  Label commandGroup;  // step 1 group
  Label paramGroup;    // step 2 group
  Label commentGroup;  // step 3 group
  Label listLabel;
  bool commandListEnabled = true;
  Label commentLabel;
  TextField comment;   // up to 254 characters

 private:
  void ShowPage();
  int32_t CodeOfIndex(int index) const;

  PageSet& pages_;
  scenario::ScenarioPart* list_ = nullptr;
  scenario::CommandLine reference_{};
  EditMode mode_ = EDIT_INSERT_BEFORE;
  int32_t lineIndex_ = 0;
  bool generator_ = true;
  std::vector<std::string> commands_;
  int selected_ = -1;
  ParameterPage* page_ = nullptr;
  State state_ = State::Closed;
};

}  // namespace orc::editor
