/*
 * Adds the breakpoint, Run to Here and Find commands to the existing Command and Edit menus and
 * carries them out on the active part window. The caret row of the window's line view decides
 * where a breakpoint goes and where a run stops. Enabling and execution of Run to Here share
 * RunToLine, so both settle on the same target row.
 */
#include "ui/debug_controller.h"

#include <QMenu>

#include "ui/command_ids.h"
#include "ui/find_bar.h"
#include "ui/main_frame.h"
#include "ui/part_window.h"
#include "ui/results_view.h"
#include "ui/run_controller.h"
#include "ui/scenario_view.h"
#include "ui/window_controller.h"

namespace orc::ui {

namespace {

// Gives -1 when the view has no current index; callers pass that on or test for it.
int CaretRow(const PartWindow* window) {
  const QModelIndex caret = window->Lines()->currentIndex();
  return caret.isValid() ? caret.row() : -1;
}

}  // namespace

// The two menus are looked up by name and used at once, so the controllers that create them must
// be constructed before this one.
DebugController::DebugController(MainFrame& frame) : Controller(frame) {
  // Appended: the items before keep their places.
  QMenu* command = commands_.Menu("menuCommand");
  command->addSeparator();
  commands_.AddItems(command, {{ID_CMD_TOGGLE_BREAKPOINT, "actionToggleBreakpoint", "Toggle Breakpoint\tF9",
                                "Set or remove a breakpoint on the command line"},
                               {ID_CMD_RUN_TO_HERE, "actionRunToHere", "Run to Here\tCtrl+F10",
                                "Run the part up to the line with the caret"}});
  QMenu* edit = commands_.Menu("menuEdit");
  edit->addSeparator();
  commands_.AddItems(edit, {{ID_EDIT_FIND, "actionFind", "&Find...\tCtrl+F", "Find a text in the part's lines"}});
  commands_.On(ID_CMD_TOGGLE_BREAKPOINT, this, [this] { ToggleBreakpoint(); });
  commands_.On(ID_CMD_RUN_TO_HERE, this, [this] { RunToHere(); });
  commands_.On(ID_EDIT_FIND, this, [this] { Find(); });
}

void DebugController::UpdateEnabling() {
  const PartWindow* window = frame_.ActivePartWindow();
  commands_.Enable(ID_CMD_TOGGLE_BREAKPOINT, window != nullptr && window->Lines()->CanBreakAt(CaretRow(window)));
  commands_.Enable(ID_EDIT_FIND, window != nullptr);
  bool run_to = false;
  // Run to Here needs execution mode, the active window's scenario to be the running one, and a
  // row to stop at. Only then is the engine asked whether this part can run or go.
  if (window != nullptr && !frame_.Windows().EditMode() && window->Scenario() == frame_.Runs().Running() &&
      RunToLine(window) >= 0) {
    const ScenarioRun* run = frame_.Runs().RunOf(window->Scenario());
    const execution::PartId part = window->IsGenerator() ? execution::PartId::Generator : execution::PartId::Answering;
    run_to = run != nullptr &&
             (run->Engine().Enabled(execution::CMD_RUN, part) || run->Engine().Enabled(execution::CMD_GO, part));
  }
  commands_.Enable(ID_CMD_RUN_TO_HERE, run_to);
}

void DebugController::ToggleBreakpoint() {
  PartWindow* window = frame_.ActivePartWindow();
  if (window == nullptr) return;
  window->Lines()->ToggleBreakpoint(CaretRow(window));
  frame_.UpdateCommands();
}

// Searches downwards from the caret for a row that can hold a breakpoint, leaving out the model's
// last row. With 6 rows and the caret on 2, count is 5: if rows 2 and 3 cannot break but 4 can,
// the result is 4; if 4 cannot either, the result is -1.
int DebugController::RunToLine(const PartWindow* window) const {
  const ScenarioLinesModel* lines = window->Lines()->Model();
  int row = CaretRow(window);
  if (row < 0) return -1;
  // A comment is passed over by the run: it stops before the next command instead.
  const int count = lines->rowCount() - 1;
  while (row < count && !window->Lines()->CanBreakAt(row)) ++row;
  return row < count ? row : -1;
}

void DebugController::RunToHere() {
  PartWindow* window = frame_.ActivePartWindow();
  // The state is tested again here because the action's enabling dates from the last update.
  if (window == nullptr || frame_.Windows().EditMode() || window->Scenario() != frame_.Runs().Running()) return;
  const int line = RunToLine(window);
  if (line < 0) return;
  frame_.Runs().RunTo(window->IsGenerator() ? execution::PartId::Generator : execution::PartId::Answering, line);
}

void DebugController::Find() {
  PartWindow* window = frame_.ActivePartWindow();
  if (window == nullptr) return;
  QAbstractItemView* pane = window->ResultsActive() ? static_cast<QAbstractItemView*>(window->Results()->List())
                                                    : static_cast<QAbstractItemView*>(window->Lines());
  window->Finder()->Open(pane);
}

}  // namespace orc::ui
