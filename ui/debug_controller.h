#pragma once
// Breakpoints, Run to Here and Find: F9 and Ctrl+F10 at the end of the Command menu, Ctrl+F
// at the end of the Edit menu. A breakpoint is a mark of the open scenario's line (never
// saved); the run's engine reads it as it copies the line.

#include "ui/command_registry.h"

namespace orc::ui {

class PartWindow;

class DebugController : public Controller {
 public:
  explicit DebugController(MainFrame& frame);
  void UpdateEnabling() override;

  // On the caret line of the active part's scenario view.
  void ToggleBreakpoint();
  // Runs the active part up to its caret line (the first command from there on).
  void RunToHere();
  // Opens the active part window's find bar on the pane last used in it.
  void Find();

 private:
  // The line Run to Here stops before in `window` (-1: none: the caret is on no line).
  int RunToLine(const PartWindow* window) const;
};

}  // namespace orc::ui
