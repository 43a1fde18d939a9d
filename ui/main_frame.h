#pragma once
// The main window: menus, toolbar and mode bar, the Scenario list with its tree, the part
// windows of every open scenario, the status bar, the clocks, edit and exec mode, and the
// questions at exit. The scenarios themselves are the ScenarioSet's; this window shows them.

#include <QHash>
#include <QMainWindow>
#include <QRect>
#include <QTimer>
#include <atomic>
#include <map>
#include <memory>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <thread>

#include "editor/part_editing.h"
#include "execution/run_state.h"
#include "scenario/scenario_set.h"
#include "ui/scenario_run.h"

class QAction;
class QActionGroup;
class QDockWidget;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace orc::ui {

class PartWindow;

// Command numbers of the menu resource.
enum CommandId : int {
  ID_FILE_NEW = 57600,
  ID_FILE_OPEN = 57601,
  ID_FILE_CLOSE = 57602,
  ID_FILE_SAVE = 57603,
  ID_FILE_SAVE_AS = 57604,
  ID_FILE_CLOSE_ALL = 32817,
  ID_APP_EXIT = 57665,
  ID_VIEW_TOOLBAR = 59392,
  ID_VIEW_STATUS_BAR = 59393,
  ID_VIEW_SCENARIO_LIST = 32771,
  ID_VIEW_TIME_REFERENCE = 32833,
  // The Edit menu's numbers are the line editing model's.
  ID_EDIT_CUT = editor::ID_EDIT_CUT,
  ID_EDIT_COPY = editor::ID_EDIT_COPY,
  ID_EDIT_PASTE_BEFORE = editor::ID_EDIT_PASTE_BEFORE,
  ID_EDIT_PASTE_AFTER = editor::ID_EDIT_PASTE_AFTER,
  ID_EDIT_DELETE = editor::ID_EDIT_DELETE,
  ID_EDIT_INSERT_BEFORE = editor::ID_EDIT_INSERT_BEFORE,
  ID_EDIT_INSERT_AFTER = editor::ID_EDIT_INSERT_AFTER,
  ID_EDIT_MODIFY = editor::ID_EDIT_MODIFY,
  ID_EDIT_INDENT = editor::ID_EDIT_INCREASE_INDENT,
  ID_EDIT_UNINDENT = editor::ID_EDIT_DECREASE_INDENT,
  ID_EDIT_SHIFT_DATE = editor::ID_EDIT_SHIFT_DATE_TIME,
  ID_EDIT_EXPORT = editor::ID_EDIT_EXPORT_TEXT,
  ID_CMD_REWIND = execution::CMD_REWIND,
  ID_CMD_RUN = execution::CMD_RUN,
  ID_CMD_STEP = execution::CMD_STEP,
  ID_CMD_GO = execution::CMD_GO,
  ID_CMD_PAUSE = execution::CMD_PAUSE,
  ID_CMD_STOP = execution::CMD_STOP,
  ID_TRACE_CLEAR = 32818,
  ID_TRACE_CLEAR_GENERATOR = 32821,
  ID_TRACE_CLEAR_ANSWERING = 32822,
  ID_TRACE_SAVE = 32819,
  ID_TRACE_SAVE_GENERATOR = 32824,
  ID_TRACE_SAVE_ANSWERING = 32823,
  ID_TRACE_OPTIONS = 32820,
  ID_PACKETRON_OPEN = 32795,
  ID_PACKETRON_CLOSE = 32796,
  ID_PACKETRON_TOP = 32797,
  ID_WINDOW_CASCADE = 57650,
  ID_WINDOW_TILE_VERT = 57652,
  ID_WINDOW_TILE_HORZ = 57651,
  ID_WINDOW_ARRANGE = 57649,
  ID_APP_ABOUT = 57664,
  ID_EDIT_MODE = 1,  // mode bar buttons
  ID_EXEC_MODE = 2,
};

inline constexpr const char* kMainTitle = "Automation Tool for \"Packetron\"";
inline constexpr const char* kAboutCaption = "About Automation Tool for \"Packetron\"";
inline constexpr int kMsgCloseWhileRunning = 61236;
inline constexpr const char* kCloseWhileRunningText =
    "A scenario is running. Are you sure you want to close the Automation Tool for \"Packetron\"?";
inline constexpr int kMsgCloseTool = 61235;
inline constexpr const char* kCloseToolText = "Are you sure you want to close the Automation Tool for \"Packetron\"?";
inline constexpr const char* kEditModeText = "   Edit Mode";
inline constexpr const char* kExecModeText = "  Exec Mode";
inline constexpr const char* kEndLineHint =
    "-------------------------------------- End -------------------------------------------";

// Whether Packetron is installed and running, asked off the window thread; the Packetron
// menu's window requests are carried out there too.
class PacketronWatch {
 public:
  // `window`: Packetron's main window handle as the register exchange gave it.
  explicit PacketronWatch(std::function<int64_t()> window);
  ~PacketronWatch();
  bool Installed() const { return installed_.load(); }
  bool Running() const { return running_.load(); }
  enum Request { NONE, OPEN, CLOSE, TO_TOP };
  void Ask(Request request);
  // A launch found nothing installed (taken once).
  bool TakeNotInstalled() { return not_installed_.exchange(false); }

 private:
  void Loop();
  const std::function<int64_t()> window_;
  std::atomic<bool> installed_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> not_installed_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  Request request_ = NONE;  // guarded by mutex_
  bool stop_ = false;       // guarded by mutex_
  std::thread thread_;
};

class MainFrame : public QMainWindow, public scenario::DocumentHost {
  Q_OBJECT
 public:
  // `watch_packetron`: ask about Packetron's process (off for tests that have none).
  // `runs`: the Packetron session runs use (without one, runs are not available).
  explicit MainFrame(bool watch_packetron = true, RunSetup runs = {}, QWidget* parent = nullptr);
  ~MainFrame() override;

  scenario::ScenarioSet& Set() { return set_; }
  scenario::RecentFiles& Recent() { return recent_; }
  QAction* Action(int id) const { return actions_.value(id); }
  QMdiArea* Mdi() const { return mdi_; }
  QTreeWidget* Tree() const { return tree_; }
  QDockWidget* TreeBar() const { return tree_bar_; }
  QToolBar* ToolBar() const { return toolbar_; }
  QToolBar* ModeBar() const { return mode_bar_; }
  QLabel* ModePane() const { return mode_pane_; }
  QLabel* UtcClock() const { return utc_clock_; }
  QLabel* LocalClock() const { return local_clock_; }
  QMenu* Menu(const QString& object_name) const;
  bool EditMode() const { return edit_mode_; }
  bool TiledHorizontally() const { return tiled_horizontally_; }
  PartWindow* WindowOf(const scenario::OpenScenario* scenario, bool generator) const;
  PartWindow* ActivePartWindow() const;
  execution::RunState RunStateNow() const;
  // The engine of a scenario that has been in exec mode (null before).
  ScenarioRun* RunOf(const scenario::OpenScenario* scenario) const;
  // A run command as the menus, keys and toolbar give it.
  void RunCommand(int id);
  bool LocalTime() const { return local_time_; }
  void SetLocalTime(bool local);

  // Commands (menus, toolbar, keys and tests).
  void NewScenario();
  void OpenScenario();
  bool OpenPath(const std::string& path, scenario::OpenFrom from = scenario::OpenFrom::Direct);
  void SaveScenario();
  void SaveScenarioAs();
  void CloseScenario();
  void CloseAllScenarios();
  bool EnterExecMode();
  bool EnterEditMode();
  void TileVertical();
  void TileHorizontal();
  void ShowAbout();
  // Edit menu, toolbar, accelerators and popup: one of the Edit commands on the active part.
  void EditCommand(int id);
  // The state the Edit commands are enabled by.
  editor::EditContext EditContextNow() const;
  // Trace Saving Options for `scenario` (null: the active window's).
  void TraceOptions(scenario::OpenScenario* scenario = nullptr);
  // A Trace command (Clear, Save, options) on the scenario of `window`.
  void TraceCommand(int id, PartWindow* window);
  // Whether a Trace command is available for `window`: by the menu bar's rule (`popup`
  // false: either list, both parts finished) or by its results popup's (that list only).
  bool TraceEnabled(int id, const PartWindow* window, bool popup) const;
  // The Trace menu a right-click on the window's results shows; null when it shows none.
  std::unique_ptr<QMenu> MakeTracePopup(PartWindow* window);
  void TimeReferenceOptions();
  // Message 1035: the scenario named on the command line.
  void LaunchRequest(const std::string& path);
  // Refreshes a part window's title with a tag code (title tags of execution/run_state.h).
  void RefreshTitle(PartWindow* window, int code);
  // Recomputes every command's enabling and check mark.
  void UpdateCommands();
  // Re-applies the exec-mode arrangement.
  void PlaceRunningWindows();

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

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* AddAction(QMenu* menu, int id, const char* object_name, const QString& text, const QString& tip = {});
  // One menu item: its number, object name, text as the menu shows it (the accelerator
  // after a tab) and, where there is one, the status-bar prompt; id 0 is a separator.
  struct MenuItem {
    int id;
    const char* name;
    const char* text;
    const char* prompt;
  };
  QMenu* AddMenu(const char* name, const char* title);
  void AddItems(QMenu* menu, std::initializer_list<MenuItem> items);
  // Connects a command's action to what it does.
  template <typename Handler>
  void On(int id, Handler handler);
  void CreateMenus();
  void CreateFileMenu();
  void CreateViewMenu();
  void CreateEditMenu();
  void CreateCommandMenu();
  void CreateTraceMenu();
  void CreatePacketronMenu();
  void CreateWindowMenu();
  void CreateAboutMenu();
  void CreateBars();
  void CreateTree();
  void RebuildRecentMenu();
  void UpdateClocks();
  void UpdateMenuSet();
  void UpdateTree(scenario::OpenScenario& scenario);
  void SubWindowActivated(QMdiSubWindow* window);
  void PartCloseRequested(PartWindow* window);
  void TreeItemClicked(QTreeWidgetItem* item);
  void SetStatusWithScenario(bool with);
  void ToggleToolbar(bool shown);
  void ToggleScenarioList(bool shown);
  void HandleRunEvent(const RunQtEvent& event);
  // Shows (part >= 0) or takes away the status-bar message of a reply awaited too long.
  void ReplyAwaitedShown(int part, const QString& text = {});
  void PacketronCommand(PacketronWatch::Request request);
  void DefaultPlacement(PartWindow* window, int offset);
  // Mirrors a line edit in the window: rows, selection, modified marks; opens the dialog
  // the edit asks for.
  void ShowEdit(PartWindow* window, const editor::EditOutcome& outcome, const editor::Selection& before);
  void OpenEditDialog(PartWindow* window, const editor::DialogRequest& request, const editor::Selection& before);
  void EditPopup(PartWindow* window, int row, const QPoint& at);
  void EditDoubleClick(PartWindow* window, int caret_row);
  void ShiftDateTime(PartWindow* window);
  void ExportText(PartWindow* window);
  void SaveTrace(PartWindow* window, execution::SaveChoice choice);

  scenario::ScenarioSet set_;
  scenario::RecentFiles recent_;
  QHash<int, QAction*> actions_;
  QMdiArea* mdi_ = nullptr;
  QDockWidget* tree_bar_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  QToolBar* mode_bar_ = nullptr;
  QLabel* utc_clock_ = nullptr;
  QLabel* local_clock_ = nullptr;
  QLabel* message_pane_ = nullptr;
  QLabel* mode_pane_ = nullptr;
  QMenu* recent_menu_ = nullptr;
  QTimer clock_timer_;
  QTimer update_timer_;
  std::unique_ptr<PacketronWatch> watch_;
  // Joins the workers of closed scenarios when the application gives no reaper of its own;
  // declared before the runs so that it goes after them.
  execution::Reaper own_reaper_;
  RunSetup run_setup_;
  std::map<uint64_t, std::unique_ptr<ScenarioRun>> runs_;

  bool edit_mode_ = true;
  bool tree_shown_ = true;
  bool tiled_horizontally_ = false;
  bool local_time_ = true;
  bool closing_ = false;
  bool handling_command_ = false;
  // The command being handled starts a run (Run, Go, Step by step): Stop stays offered, as
  // the checks before a run may wait for a Packetron that does not answer.
  bool handling_start_ = false;
  // The part whose call to Packetron has waited for its reply and said so in the status bar
  // (-1: none); the message goes with the part's next entry or the end of the run.
  int reply_awaited_part_ = -1;
  bool run_shown_active_ = false;  // between the running scenario's RunStarted and RunEnded
  scenario::OpenScenario* running_ = nullptr;
  QRect saved_placement_[2];
  int last_tag_[2] = {execution::TAG_NONE, execution::TAG_NONE};
};

}  // namespace orc::ui
