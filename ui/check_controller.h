#pragma once
// Checks: Command > Check Scenario lists what `orchelon-cli check` finds in the active
// scenario in the Problems pane, and a run of a scenario with errors asks first whether to
// run it anyway. The findings come from the same checks as the command line's.

#include <vector>

#include "editor/scenario_check.h"
#include "scenario/scenario_set.h"
#include "ui/command_registry.h"

namespace orc::ui {

class ProblemsPane;

inline constexpr const char* kCheckScenarioText = "Check Scenario";
inline constexpr const char* kRunWithErrorsText =
    "The check of the scenario found %1 (see the Problems pane).\nRun it anyway?";

class CheckController : public Controller {
 public:
  explicit CheckController(MainFrame& frame);
  void UpdateEnabling() override;

  // Checks `scenario` (null: the active one) and shows its findings in the Problems pane.
  void CheckScenario(scenario::OpenScenario* scenario = nullptr);
  // Before a run starts: true to go on. A scenario with errors shows its findings and asks
  // whether to run it anyway; a silent run (-START:) never asks.
  bool RunAnyway(scenario::OpenScenario& scenario);
  // The scenario closes: its findings go.
  void Forget(const scenario::OpenScenario& scenario);
  ProblemsPane* Pane() const { return pane_; }

 private:
  std::vector<editor::Finding> Findings(const scenario::OpenScenario& scenario) const;
  void SelectLine(uint64_t scenario_id, bool generator, int line);

  ProblemsPane* pane_;
};

}  // namespace orc::ui
