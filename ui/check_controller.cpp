/*
 * Looks for trouble in a scenario's lines, on the menu command or just before a run, and lists it
 * in a docked pane. Both ways get their list from Findings; only the run path also counts errors
 * and may hold the run back. The pane is given the scenario's id, not a pointer, so a line picked
 * there comes back through LineRequested to SelectLine, which looks the id up again.
 */
#include "ui/check_controller.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>

#include <algorithm>

#include "diag/app_flags.h"
#include "scenario/messages.h"
#include "ui/command_ids.h"
#include "ui/main_frame.h"
#include "ui/part_window.h"
#include "ui/problems_pane.h"
#include "ui/scenario_view.h"
#include "ui/view_controller.h"
#include "ui/window_controller.h"

namespace orc::ui {

CheckController::CheckController(MainFrame& frame) : Controller(frame), pane_(new ProblemsPane(&frame)) {
  // After the run commands: none of the Command menu's items moves.
  QMenu* command = commands_.Menu("menuCommand");
  command->addSeparator();
  commands_.Add(command, ID_CMD_CHECK, "actionCheckScenario", kCheckScenarioText,
                "Find what would make a run of the scenario fail or misbehave");
  // The lambda calls CheckScenario without an argument, so the menu command checks the active
  // window's scenario.
  commands_.On(ID_CMD_CHECK, this, [this] { CheckScenario(); });
  connect(pane_, &ProblemsPane::LineRequested, this, &CheckController::SelectLine);
  frame.addDockWidget(Qt::BottomDockWidgetArea, pane_);
  pane_->hide();
}

void CheckController::UpdateEnabling() {
  // Reading the lines is all it does: in either mode, also during a run.
  commands_.Enable(ID_CMD_CHECK, frame_.Documents().WindowScenario() != nullptr);
}

// Worked out anew on each call from the default clock and the view's time reference, so unchanged
// lines can give other findings later.
std::vector<editor::Finding> CheckController::Findings(const scenario::OpenScenario& scenario) const {
  return editor::CheckScenario(scenario.data, frame_.View().LocalTime(), editor::DefaultClock());
}

void CheckController::CheckScenario(scenario::OpenScenario* scenario) {
  if (scenario == nullptr) scenario = frame_.Documents().WindowScenario();
  if (scenario == nullptr) return;
  pane_->Show(scenario->id, QString::fromStdString(scenario->label), Findings(*scenario));
}

// A silent run returns before any check, so neither the pane nor the box appears. Otherwise only
// errors stop the run: with three findings of which one is an error, the pane lists all three and
// the box says "1 error". With no errors the pane is left as it was.
bool CheckController::RunAnyway(scenario::OpenScenario& scenario) {
  if (app::bSilent.load()) return true;
  std::vector<editor::Finding> findings = Findings(scenario);
  const auto errors = std::count_if(findings.begin(), findings.end(), [](const editor::Finding& f) { return f.error; });
  if (errors == 0) return true;
  pane_->Show(scenario.id, QString::fromStdString(scenario.label), std::move(findings));
  QMessageBox box(QMessageBox::Question, orc::kAppCaption,
                  QString(kRunWithErrorsText).arg(errors == 1 ? QString("1 error") : QString("%1 errors").arg(errors)),
                  QMessageBox::Yes | QMessageBox::No, &frame_);
  box.setObjectName("runWithErrorsBox");
  // Return and Escape both end in No, so a run with errors starts only on a deliberate Yes.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void CheckController::Forget(const scenario::OpenScenario& scenario) { pane_->Forget(scenario.id); }

void CheckController::SelectLine(uint64_t scenario_id, bool generator, int line) {
  PartWindow* window = frame_.WindowOf(frame_.Set().Find(scenario_id), generator);
  if (window == nullptr || line < 1) return;
  // The lines may have changed since the check: the nearest line that still exists.
  const int last = std::max(0, static_cast<int>(window->Part().LineCount()) - 1);
  frame_.Mdi()->setActiveSubWindow(window);
  window->Lines()->SelectRows({std::min(line - 1, last)});
  window->Lines()->setFocus();
}

}  // namespace orc::ui
