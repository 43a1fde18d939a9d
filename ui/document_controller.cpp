/*
 * Runs the File menu, launch requests and the closing of the application, and serves as the host
 * of the scenario set. A command goes to set_, and the host methods further down supply its
 * questions, file dialogs and messages and carry its changes to the windows, the list and the
 * recovery keeper. Commands end with UpdateCommands(), so that the menus follow the new state. The
 * run state and the edit mode decide what is allowed, both for the menu and for closing a part
 * window.
 */
#include "ui/document_controller.h"

#include <QAction>
#include <QFileDialog>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include "diag/app_flags.h"
#include "diag/debug_trace.h"
#include "ui/command_ids.h"
#include "ui/main_frame.h"
#include "ui/options/file_chooser.h"
#include "ui/part_window.h"
#include "ui/recovery_keeper.h"
#include "ui/run_controller.h"
#include "ui/save_dialog.h"
#include "ui/scenario_list.h"
#include "ui/window_controller.h"

namespace orc::ui {

namespace {

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error:
      return QMessageBox::Critical;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Question:
      return QMessageBox::Question;
  }
  // Reached only by a value outside the enumeration.
  return QMessageBox::NoIcon;
}

}  // namespace

DocumentController::DocumentController(MainFrame& frame) : Controller(frame), set_(*this, &files_) {
  // Loaded before the menu is created, because CreateMenu() fills the recent files from it.
  recent_.Load();
  CreateMenu();
}

DocumentController::~DocumentController() = default;

void DocumentController::KeepRecovery(const std::string& folder) {
  // Until this call recovery_ is null, which Removing() and Changed() test for. It is set before
  // the offer, so changes reported while the questions are open already reach it.
  recovery_ = std::make_unique<RecoveryKeeper>(set_, folder, nullptr);
  if (!app::bSilent.load()) {
    recovery_->OfferRecovered(&frame_);
    // The keys go back to the window once the questions are gone.
    frame_.activateWindow();
  }
  frame_.UpdateCommands();
}

void DocumentController::CreateMenu() {
  QMenu* file = commands_.AddMenu("menuFile", "&File");
  commands_.AddItems(file, {{ID_FILE_NEW, "actionNew", "&New\tCtrl+N", "Create a new scenario"},
                            {ID_FILE_OPEN, "actionOpen", "&Open\tCtrl+O", "Open an existing scenario"},
                            {ID_FILE_SAVE, "actionSave", "Save\tCtrl+S", "Save the scenario"},
                            {ID_FILE_SAVE_AS, "actionSaveAs", "Save As ...", "Save the scenario under a new name"},
                            {ID_FILE_CLOSE, "actionClose", "&Close", "Close the scenario"},
                            {ID_FILE_CLOSE_ALL, "actionCloseAll", "Close All ...", "Close every scenario"},
                            {0, nullptr, nullptr, nullptr}});
  recent_menu_ = file->addMenu("Recent Scenarios");
  recent_menu_->setObjectName("menuRecent");
  recent_menu_->menuAction()->setObjectName("menuRecentTitle");
  file->addSeparator();
  commands_.AddItems(file, {{ID_APP_EXIT, "actionExit", "E&xit", "Quit the application"}});
  // Needs recent_menu_, so it must come after the submenu is created.
  RebuildRecentMenu();
  commands_.On(ID_FILE_NEW, this, [this] { NewScenario(); });
  commands_.On(ID_FILE_OPEN, this, [this] { OpenScenario(); });
  commands_.On(ID_FILE_SAVE, this, [this] { SaveScenario(); });
  commands_.On(ID_FILE_SAVE_AS, this, [this] { SaveScenarioAs(); });
  commands_.On(ID_FILE_CLOSE, this, [this] { CloseScenario(); });
  commands_.On(ID_FILE_CLOSE_ALL, this, [this] { CloseAllScenarios(); });
  commands_.On(ID_APP_EXIT, this, [this] { frame_.close(); });
}

// Opening, creating and closing need an idle run state and edit mode. Saving needs only an active
// scenario.
void DocumentController::UpdateEnabling() {
  const bool idle = frame_.Runs().RunStateNow() == execution::RS_IDLE;
  const bool edit_mode = frame_.Windows().EditMode();
  const bool active = set_.Active() != nullptr;
  // In exec mode only Save and Save As.
  commands_.Enable(ID_FILE_NEW, idle && edit_mode);
  commands_.Enable(ID_FILE_OPEN, idle && edit_mode);
  commands_.Enable(ID_FILE_CLOSE, idle && edit_mode && active);
  commands_.Enable(ID_FILE_SAVE, active);
  commands_.Enable(ID_FILE_SAVE_AS, active);
  commands_.Enable(ID_FILE_CLOSE_ALL, idle && edit_mode && set_.Count() >= 2);
  // Exit does not look at the run state, since QueryClose() asks about a run and stops it. In exec
  // mode it is offered only when no scenario is open.
  commands_.Enable(ID_APP_EXIT, edit_mode || set_.Empty());
  recent_menu_->setEnabled(edit_mode && idle);
  for (QAction* recent : recent_menu_->actions()) {
    // The "(empty)" entry is skipped, otherwise it would become clickable here.
    if (recent->objectName() != "actionRecentEmpty") recent->setEnabled(edit_mode && idle);
  }
}

void DocumentController::RebuildRecentMenu() {
  recent_menu_->clear();
  int n = 1;
  for (const std::string& path : recent_.Paths()) {
    QAction* action = recent_menu_->addAction(QString("&%1 %2").arg(n).arg(QString::fromStdString(path)));
    action->setObjectName(QString("actionRecent%1").arg(n));
    // The path is captured by copy, because the list of recent files can change while the menu
    // entry exists.
    connect(action, &QAction::triggered, this, [this, path] { OpenPath(path); });
    ++n;
  }
  // The counter starts at 1 and grows with each path, so 1 at this point means there were none.
  if (n == 1) {
    QAction* none = recent_menu_->addAction("(empty)");
    none->setObjectName("actionRecentEmpty");
    none->setEnabled(false);
  }
}

// ---- Scenario commands -------------------------------------------------------------

void DocumentController::NewScenario() {
  set_.NewScenario();
  frame_.UpdateCommands();
}

void DocumentController::OpenScenario() {
  set_.OpenScenarioDialog();
  frame_.UpdateCommands();
}

bool DocumentController::OpenPath(const std::string& path, scenario::OpenFrom from) {
  const bool opened = set_.OpenScenarioFile(path, from) != nullptr;
  frame_.UpdateCommands();
  return opened;
}

void DocumentController::SaveScenario() {
  scenario::OpenScenario* target = WindowScenario();
  // No part window is active and the set has no active scenario: there is nothing to save.
  if (target == nullptr) return;
  set_.SaveScenario(target);
  frame_.UpdateCommands();
}

void DocumentController::SaveScenarioAs() {
  scenario::OpenScenario* target = WindowScenario();
  if (target == nullptr) return;
  set_.SaveScenarioAs(target);
  frame_.UpdateCommands();
}

void DocumentController::CloseScenario() {
  if (scenario::OpenScenario* target = WindowScenario()) set_.CloseScenario(target);
  frame_.UpdateCommands();
}

void DocumentController::CloseAllScenarios() {
  set_.CloseAllScenarios();
  frame_.UpdateCommands();
}

void DocumentController::PartCloseRequested(PartWindow* window) {
  // The same condition as for the Close command. A request from the window itself does not pass
  // through the menu's enabling, so it is tested again here.
  if (!frame_.Windows().EditMode() || frame_.Runs().RunStateNow() != execution::RS_IDLE) return;
  set_.CloseScenario(window->Scenario());
  frame_.UpdateCommands();
}

void DocumentController::LaunchRequest(const std::string& path) {
  diag::Trace(diag::TRACE_COMMAND, "Launch requested");
  bool opened = false;
  // Starting implies opening, so either flag opens the file. The run begins only if the file could
  // be opened.
  if (app::bOpenScenario.load() || app::bStartScenario.load()) {
    opened = OpenPath(path, scenario::OpenFrom::DialogOrCommandLine);
  }
  if (app::bStartScenario.load() && opened) {
    // Exec mode is entered before the run command is given. Silent mode ends only on this path;
    // after a failed open it stays as it was.
    frame_.Windows().EnterExecMode();
    frame_.Runs().RunCommand(ID_CMD_RUN);
    app::bSilent = false;
  }
}

// Returns whether the application may close. Once closing is agreed, further calls return true
// without asking again. A No leaves everything as it was, including a run in progress.
bool DocumentController::QueryClose() {
  RunController& runs = frame_.Runs();
  if (runs.Closing()) return true;
  const bool running = runs.RunStateNow() != execution::RS_IDLE;
  QMessageBox box(QMessageBox::Information, orc::kAppCaption, running ? kCloseWhileRunningText : kCloseToolText,
                  QMessageBox::Yes | QMessageBox::No, &frame_);
  box.setObjectName(running ? "closeWhileRunningBox" : "closeToolBox");
  if (box.exec() != QMessageBox::Yes) return false;
  // A run is stopped first; its last events are kept off the windows while the scenarios
  // close, and its engine ends with its scenario, never waiting on a worker in a call.
  if (running) runs.StopForExit();
  if (!set_.CloseAllScenarios()) {
    // Not all scenarios were closed, so the application stays. The flag is cleared and the next
    // attempt asks again; a run stopped above is not started again here.
    runs.SetClosing(false);
    frame_.UpdateCommands();
    return false;
  }
  runs.SetClosing(true);
  // Stored only when the application really closes, and after the scenarios, so paths that
  // RecentFile() adds meanwhile are included.
  recent_.Store();
  return true;
}

// ---- DocumentHost --------------------------------------------------------------------

void DocumentController::Show(const UserMessage& message) {
  QMessageBox box(BoxIcon(message.icon), orc::kAppCaption, QString::fromStdString(message.text), QMessageBox::Ok,
                  &frame_);
  box.setObjectName("messageBox");
  box.exec();
}

std::optional<std::string> DocumentController::AskOpenPath() {
  QFileDialog dialog(&frame_, "Open");
  dialog.setObjectName("openDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QtFileFilter(scenario::kAnyFormFilter));
  // Cancelling and an empty selection both give no path.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> DocumentController::AskSavePath(const std::string& proposed) {
  return AskSaveFile(&frame_, "saveDialog", "Save As", scenario::kAnyFormFilter, scenario::kDefaultExtension, proposed);
}

scenario::Answer DocumentController::Ask(const std::string& question) {
  QMessageBox box(QMessageBox::Information, kAppCaption, QString::fromStdString(question),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, &frame_);
  box.setObjectName("questionBox");
  switch (box.exec()) {
    case QMessageBox::Yes:
      return scenario::Answer::Yes;
    case QMessageBox::No:
      return scenario::Answer::No;
    // Escape and the close button of the box count as Cancel.
    default:
      return scenario::Answer::Cancel;
  }
}

// The active part window decides which scenario a command is for; the set's active scenario is
// used only when there is no such window.
scenario::OpenScenario* DocumentController::WindowScenario() {
  if (PartWindow* window = frame_.ActivePartWindow()) return window->Scenario();
  return set_.Active();
}

void DocumentController::Added(scenario::OpenScenario& scenario) {
  frame_.Windows().AddScenario(scenario);
  frame_.ShowScenarioSet(true);
}

void DocumentController::Removing(scenario::OpenScenario& scenario) {
  // Each holder drops the scenario while the reference is still valid, so none is left pointing at
  // it.
  if (recovery_) recovery_->Forget(scenario);
  frame_.List().Remove(scenario);
  frame_.Windows().RemoveScenario(scenario);
  // Ends its engine: no event of it follows.
  frame_.Runs().Forget(scenario);
  frame_.Checks().Forget(scenario);
  // The scenario is still counted here, so 1 means that it is the last. The frame is switched from
  // the event loop, when the set has let it go, and the test for Empty() covers a scenario opened
  // in between.
  if (set_.Count() == 1) {
    // The last one goes: back to the frame without scenario.
    QTimer::singleShot(0, this, [this] {
      if (!set_.Empty()) return;
      frame_.ShowScenarioSet(false);
      frame_.UpdateCommands();
    });
  }
}

void DocumentController::Changed(scenario::OpenScenario& scenario) {
  if (recovery_) recovery_->Changed(scenario);
  // A scenario can have one window for each value of `gen`; one that does not exist is skipped.
  for (bool gen : {true, false}) {
    if (PartWindow* window = frame_.WindowOf(&scenario, gen)) frame_.Windows().RefreshTitle(window, execution::TAG_LAST);
  }
  frame_.List().Update(set_, scenario);
}

void DocumentController::ActiveChanged(scenario::OpenScenario* previous, scenario::OpenScenario* now) {
  // Both entries are refreshed, as the old one loses its active state and the new one gains it.
  // Either may be null, when nothing was or is active.
  if (previous != nullptr) frame_.List().Update(set_, *previous);
  if (now != nullptr) frame_.List().Update(set_, *now);
}

void DocumentController::RecentFile(const std::string& path) {
  recent_.Add(path);
  // The entries carry their position in the list, so the whole menu is built again instead of
  // adding one line.
  RebuildRecentMenu();
}

}  // namespace orc::ui
