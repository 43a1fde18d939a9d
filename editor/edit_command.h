#pragma once
// CEditCommand: the Insert/Modify command line dialog, without its window. The window layer
// calls Open, SelectCommand, Commit and Cancel and mirrors the state below; the part's view
// applies the edit that Commit returns.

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

// What OK does to the part's list of lines. The dialog only describes it; the part the
// dialog was opened on applies it.
struct [[nodiscard]] LineEdit {
  enum class Kind { None, Insert, Replace };
  Kind kind = Kind::None;  // None: refused, the dialog stays open
  size_t position = 0;     // the entry the new line goes in front of, or the entry it replaces
  scenario::CommandLine line{};
  // The dialog was opened on the end-of-list line, which then takes its long prompt, also
  // when the line itself is refused.
  bool promptOnEndOfList = false;

  explicit operator bool() const { return kind != Kind::None; }
  // False for a refused edit (after the prompt) or when the part cannot take the line.
  bool ApplyTo(scenario::ScenarioPart& part, MessageSink* sink) const;
};

class CEditCommand {
 public:
  enum class State { Closed, Shown, Ok, Cancelled };

  // The dialog owns its pages; they keep nothing from one opening to the next but their
  // objects.
  explicit CEditCommand(MessageSink* sink, const Clock& clock = DefaultClock())
      : pages_(sink, clock) {}
  CEditCommand(const CEditCommand&) = delete;
  CEditCommand& operator=(const CEditCommand&) = delete;

  PageSet& Pages() { return pages_; }

  // Opens on `list`, whose kind (generator or answering) chooses the command list. The
  // line index designates the line to modify, or the line before or after which to
  // insert (the end-of-list line included). False, with nothing opened, when the index is
  // not a position of the list.
  bool Open(EditMode mode, int32_t lineIndex, scenario::ScenarioPart& list);
  // Shows the page of another command (insert modes only).
  bool SelectCommand(int listIndex);
  // The OK button: the comment's length, the page's checks and the room in the part, then
  // the edit that puts the new line into the list. Nothing is written before every check
  // has passed. A refused edit leaves the dialog open (also when OK is disabled).
  LineEdit Commit();
  LineEdit Commit(std::string_view comment);
  void Cancel();
  // Enter, with the focus in `field` (a validated field) or elsewhere (null): the field's
  // check first, then OK when it is enabled.
  LineEdit PressEnter(CMyEdit* field = nullptr);
  // Enter with the focus in the page's field `fieldId` (as the page's Fields() name it).
  LineEdit PressEnterIn(std::string_view fieldId);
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

  PageSet pages_;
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
