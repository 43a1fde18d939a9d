#pragma once
// The documents: the set of open scenarios and the recent file list, the File menu, the
// scenario named on the command line, the boxes and file dialogs the set asks through, and
// the questions at exit.

#include <memory>
#include <optional>
#include <string>

#include "scenario/scenario_forms.h"
#include "scenario/scenario_set.h"
#include "ui/command_registry.h"

class QMenu;

namespace orc::ui {

class PartWindow;
class RecoveryKeeper;

class DocumentController : public Controller, public scenario::DocumentHost {
 public:
  explicit DocumentController(MainFrame& frame);
  ~DocumentController() override;

  scenario::ScenarioSet& Set() { return set_; }
  scenario::RecentFiles& Recent() { return recent_; }
  void UpdateEnabling() override;

  void NewScenario();
  void OpenScenario();
  bool OpenPath(const std::string& path, scenario::OpenFrom from = scenario::OpenFrom::Direct);
  void SaveScenario();
  void SaveScenarioAs();
  void CloseScenario();
  void CloseAllScenarios();
  // A part window's close button: its scenario closes.
  void PartCloseRequested(PartWindow* window);
  // The scenario named on the command line, opened (and run) as the launch flags ask.
  void LaunchRequest(const std::string& path);
  // The questions at exit; true when the window may close.
  bool QueryClose();
  // Keeps recovery files of unsaved changes in `folder` from now on, and offers what an
  // earlier session left there (unless the start is silent).
  void KeepRecovery(const std::string& folder);
  RecoveryKeeper* Recovery() { return recovery_.get(); }

  // DocumentHost.
  void Show(const UserMessage& message) override;
  std::optional<std::string> AskOpenPath() override;
  std::optional<std::string> AskSavePath(const std::string& proposed) override;
  scenario::Answer Ask(const std::string& question) override;
  scenario::OpenScenario* WindowScenario() override;
  void Added(scenario::OpenScenario& scenario) override;
  void Removing(scenario::OpenScenario& scenario) override;
  void Changed(scenario::OpenScenario& scenario) override;
  void ActiveChanged(scenario::OpenScenario* previous, scenario::OpenScenario* now) override;
  void RecentFile(const std::string& path) override;

 private:
  void CreateMenu();
  void RebuildRecentMenu();

  const scenario::AnyFormFiles files_;
  scenario::ScenarioSet set_;
  scenario::RecentFiles recent_;
  QMenu* recent_menu_ = nullptr;
  // Goes before the set it reads.
  std::unique_ptr<RecoveryKeeper> recovery_;
};

}  // namespace orc::ui
