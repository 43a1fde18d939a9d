#pragma once
// The main window: the part windows' area, the menu bar, toolbar and mode bar, the Scenario
// list and the status bar. What the commands do is the controllers' (documents, editing,
// runs, traces, view and time, windows and modes, Packetron); each registers its commands
// in the window's command registry. The scenarios themselves are the documents'.

#include <QMainWindow>
#include <memory>

#include "scenario/scenario_set.h"
#include "ui/command_ids.h"
#include "ui/check_controller.h"
#include "ui/command_registry.h"
#include "ui/debug_controller.h"
#include "ui/document_controller.h"
#include "ui/edit_controller.h"
#include "ui/packetron_controller.h"
#include "ui/report_controller.h"
#include "ui/run_controller.h"
#include "ui/scenario_run.h"
#include "ui/trace_controller.h"
#include "ui/view_controller.h"
#include "ui/window_controller.h"

class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;
class QTreeWidget;

namespace orc::ui {

class PartWindow;
class ScenarioList;

inline constexpr const char* kMainTitle = "Automation Tool for \"Packetron\"";
inline constexpr const char* kAboutCaption = "About Automation Tool for \"Packetron\"";
inline constexpr const char* kCloseWhileRunningText =
    "A scenario is running. Are you sure you want to close the Automation Tool for \"Packetron\"?";
inline constexpr const char* kCloseToolText = "Are you sure you want to close the Automation Tool for \"Packetron\"?";
inline constexpr const char* kEditModeText = "   Edit Mode";
inline constexpr const char* kExecModeText = "  Exec Mode";
// The status bar's mode pane, in pixels.
inline constexpr int kModePaneWidth = 60;
inline constexpr const char* kEndLineHint =
    "-------------------------------------- End -------------------------------------------";

class MainFrame : public QMainWindow {
  Q_OBJECT
 public:
  // `watch_packetron`: ask about Packetron's process (off for tests that have none).
  // `runs`: the Packetron session runs use (without one, runs are not available).
  explicit MainFrame(bool watch_packetron = true, RunSetup runs = {}, QWidget* parent = nullptr);
  ~MainFrame() override;

  CommandRegistry& Commands() { return commands_; }
  QAction* Action(int id) const { return commands_.Action(id); }
  QMenu* Menu(const QString& object_name) const { return commands_.Menu(object_name); }
  // Recomputes every command's enabling and check mark.
  void UpdateCommands() { commands_.UpdateAll(); }

  DocumentController& Documents() { return *documents_; }
  EditController& Editing() { return *editing_; }
  RunController& Runs() { return *runs_; }
  TraceController& Traces() { return *traces_; }
  ViewController& View() { return *view_; }
  WindowController& Windows() { return *windows_; }
  CheckController& Checks() { return *checks_; }
  ReportController& Reports() { return *reports_; }
  scenario::ScenarioSet& Set();

  QMdiArea* Mdi() const { return mdi_; }
  ScenarioList& List() const { return *list_; }
  QTreeWidget* Tree() const;
  QDockWidget* TreeBar() const;
  QToolBar* ToolBar() const { return toolbar_; }
  QToolBar* ModeBar() const { return mode_bar_; }
  // Undo and Redo, beside the toolbar and shown and hidden with it.
  QToolBar* HistoryBar() const { return history_bar_; }
  QLabel* ModePane() const { return mode_pane_; }
  QLabel* UtcClock() const { return utc_clock_; }
  QLabel* LocalClock() const { return local_clock_; }
  PartWindow* WindowOf(const scenario::OpenScenario* scenario, bool generator) const;
  PartWindow* ActivePartWindow() const;

  // The menus and status panes of a frame with scenarios, or of one without.
  void ShowScenarioSet(bool with);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateToolBar();
  void CreateHistoryBar();
  void AddToolButton(QToolBar* bar, int id);
  void CreateModeBar();
  void CreateStatusBar();
  void ShowBareMenus(bool bare);

  CommandRegistry commands_;
  QMdiArea* mdi_ = nullptr;
  ScenarioList* list_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  QToolBar* mode_bar_ = nullptr;
  QToolBar* history_bar_ = nullptr;
  QLabel* utc_clock_ = nullptr;
  QLabel* local_clock_ = nullptr;
  QLabel* message_pane_ = nullptr;
  QLabel* mode_pane_ = nullptr;
  // In menu order; the documents last to go, as the others' windows and engines read them.
  std::unique_ptr<DocumentController> documents_;
  std::unique_ptr<ViewController> view_;
  std::unique_ptr<EditController> editing_;
  std::unique_ptr<RunController> runs_;
  std::unique_ptr<TraceController> traces_;
  std::unique_ptr<PacketronController> packetron_;
  std::unique_ptr<WindowController> windows_;
  std::unique_ptr<DebugController> debug_;  // after the menus it adds to
  std::unique_ptr<CheckController> checks_;
  std::unique_ptr<ReportController> reports_;
};

}  // namespace orc::ui
