#pragma once
// Runs: the Command menu and F5, the engine of every scenario that has been in exec mode,
// and the engine's events as the windows and the status bar show them. Every call into an
// engine is made here.

#include <QString>
#include <map>
#include <memory>

#include "execution/reaper.h"
#include "execution/run_state.h"
#include "execution/trace.h"
#include "scenario/scenario_set.h"
#include "ui/command_registry.h"
#include "ui/scenario_run.h"

namespace orc::ui {

class PartWindow;

class RunController : public Controller {
 public:
  RunController(MainFrame& frame, RunSetup setup);
  ~RunController() override;
  void UpdateEnabling() override;

  // A run command as the menus, keys and toolbar give it, for the engine to carry out or
  // ignore when its turn comes (the one place where its availability is decided).
  void RunCommand(int id);
  // Run to Here: as Run (or Go), after which `part` holds before `line` of the running
  // scenario.
  void RunTo(execution::PartId part, int32_t line);
  // The same from the menus, keys and toolbar: a start on a scenario with errors asks first.
  void UserCommand(int id);
  execution::RunState RunStateNow() const;
  // The engine of a scenario that has been in exec mode (null before).
  ScenarioRun* RunOf(const scenario::OpenScenario* scenario) const;
  // The scenario in exec mode (null in edit mode).
  scenario::OpenScenario* Running() const { return running_; }

  // Exec mode for `scenario`: its engine, made on first use, takes the lines as they are.
  void Enter(scenario::OpenScenario& scenario, PartWindow* generator, PartWindow* answering);
  void Leave() { running_ = nullptr; }
  // The scenario closes: its engine ends and no event of it follows.
  void Forget(const scenario::OpenScenario& scenario);
  void SetLocalTime(bool local);
  int32_t Port() const { return setup_.port; }

  // As the events handled so far tell it: a run of `scenario` is on.
  bool ShownActive(const scenario::OpenScenario* scenario) const;
  bool Finished(const scenario::OpenScenario* scenario, execution::PartId part) const;
  bool HasTrace(const scenario::OpenScenario* scenario, execution::PartId part) const;
  void ClearTrace(const scenario::OpenScenario* scenario, execution::SaveChoice choice);
  // Written on the engine's worker; a failure is told in the status bar.
  void SaveTrace(const scenario::OpenScenario* scenario, execution::SaveChoice choice, const std::string& path);

  // At exit: the run is stopped and the last events of its runners are kept off the windows.
  bool Closing() const { return closing_; }
  void SetClosing(bool closing) { closing_ = closing; }
  void StopForExit();

 protected:
  bool event(QEvent* event) override;

 private:
  void CreateMenu();
  void HandleRunEvent(const RunQtEvent& queued);
  // The events shown in the part window; false for the others.
  bool ShowInWindow(ScenarioRun& run, PartWindow& window, const execution::RunEvent& e);
  // The events shown in the status bar; false for the others.
  bool ShowInStatus(ScenarioRun& run, const execution::RunEvent& e);
  void ShowRunBounds(const scenario::OpenScenario& scenario, const execution::RunEvent& e);
  // Shows (part >= 0) or takes away the status-bar message of a reply awaited too long.
  void ReplyAwaitedShown(int part, const QString& text = {});

  // Joins the workers of closed scenarios when the application gives no reaper of its own;
  // declared before the runs so that it goes after them.
  execution::Reaper own_reaper_;
  RunSetup setup_;
  std::map<uint64_t, std::unique_ptr<ScenarioRun>> runs_;
  scenario::OpenScenario* running_ = nullptr;
  bool closing_ = false;
  bool handling_command_ = false;
  // The command being handled starts a run (Run, Go, Step by step): Stop stays offered, as
  // the checks before a run may wait for a Packetron that does not answer.
  bool handling_start_ = false;
  // The part whose call to Packetron has waited for its reply and said so in the status bar
  // (-1: none); the message goes with the part's next entry or the end of the run.
  int reply_awaited_part_ = -1;
  bool run_shown_active_ = false;  // between the running scenario's RunStarted and RunEnded
};

}  // namespace orc::ui
