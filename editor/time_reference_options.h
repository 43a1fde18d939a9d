#pragma once
// Time Reference Options (dialog 178) without its window: UTC or local time for the whole
// tool, stored where the next start reads it.

#include "editor/controls.h"
#include "scenario/messages.h"

namespace orc::editor {

constexpr int kTimeReferenceDialogId = 178;
inline constexpr const char* kTimeReferenceTitle = "Automation Tool for \"Packetron\" - Time Reference Options";
inline constexpr const char* kTimeReferenceGroup = "Select the working Date/Time.";  // drawn navy
inline constexpr const char* kWorkUtcText = "Work with UTC Date/Time";
inline constexpr const char* kWorkLocalText = "Work with Local Date/Time";

class CEditionOptions {
 public:
  enum class State { Closed, Shown, Ok, Cancelled };

  // Opening: the radio of the working reference is checked.
  void Open();
  // Checking one radio unchecks the other.
  void SelectLocal(bool local);
  // OK: the working reference follows the radios and is stored; a failed write shows the
  // system's error text (error icon), the new reference staying in effect anyway. Always
  // closes: every part window of every open scenario is then redrawn.
  bool Commit(MessageSink* sink);
  void Cancel();

  State GetState() const { return state_; }

  CheckBox utcRadio;
  CheckBox localRadio;

 private:
  State state_ = State::Closed;
};

}  // namespace orc::editor
