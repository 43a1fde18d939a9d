#pragma once
// Traces: the Trace menu and the same commands as a popup on a part's results, Clear and
// Save of either part or both, and the Trace Saving Options.

#include <memory>

#include "scenario/scenario_set.h"
#include "ui/command_registry.h"

class QMenu;

namespace orc::ui {

class PartWindow;

class TraceController : public Controller {
 public:
  explicit TraceController(MainFrame& frame);
  void UpdateEnabling() override;
  // Trace Saving Options for `scenario` (null: the active window's).
  void TraceOptions(scenario::OpenScenario* scenario = nullptr);
  // A Trace command (Clear, Save, options) on the scenario of `window`.
  void TraceCommand(int id, PartWindow* window);
  // Whether a Trace command is available for `window`: by the menu bar's rule (`popup`
  // false: either list, both parts finished) or by its results popup's (that list only).
  bool TraceEnabled(int id, const PartWindow* window, bool popup) const;
  // The Trace menu a right-click on the window's results shows; null when it shows none.
  std::unique_ptr<QMenu> MakeTracePopup(PartWindow* window);

 private:
  void SaveTrace(PartWindow* window, int id);
};

}  // namespace orc::ui
