/*
 * Creates the two part windows of a scenario, keeps their titles current, arranges them and
 * switches between edit and exec mode. edit_mode_ steers most of it: the tiling commands, the
 * enabling and the reaction to a resize depend on it. EnterExecMode saves the geometry of both
 * windows in saved_placement_, and EnterEditMode puts it back. In between, PlaceRunningWindows
 * lays the pair out again after a resize, a move by the user or a tiling command, often from a
 * zero timer, so it checks the mode and the windows itself.
 */
#include "ui/window_controller.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "diag/debug_trace.h"
#include "ui/command_ids.h"
#include "ui/document_controller.h"
#include "ui/edit_controller.h"
#include "ui/icons.h"
#include "ui/main_frame.h"
#include "ui/part_window.h"
#include "ui/results_view.h"
#include "ui/run_controller.h"
#include "ui/scenario_list.h"
#include "ui/scenario_view.h"
#include "ui/trace_controller.h"
#include "ui/view_controller.h"

namespace orc::ui {

WindowController::WindowController(MainFrame& frame) : Controller(frame) {
  CreateMenus();
  // The filter sits on the viewport because its size is the area PlaceRunningWindows divides.
  frame_.Mdi()->viewport()->installEventFilter(this);
  connect(frame_.Mdi(), &QMdiArea::subWindowActivated, this, &WindowController::SubWindowActivated);
}

void WindowController::CreateMenus() {
  QMenu* window = commands_.AddMenu("menuWindow", "&Window");
  commands_.AddItems(window, {{ID_WINDOW_CASCADE, "actionCascade", "&Cascade", nullptr},
                              {ID_WINDOW_TILE_VERT, "actionTileVertical", "&Tile Vertical", nullptr},
                              {ID_WINDOW_TILE_HORZ, "actionTileHorizontal", "&Tile Horizontal", nullptr},
                              {ID_WINDOW_ARRANGE, "actionArrangeIcons", "&Arrange Icons", nullptr}});
  commands_.On(ID_WINDOW_CASCADE, this, [this] { frame_.Mdi()->cascadeSubWindows(); });
  commands_.On(ID_WINDOW_TILE_VERT, this, [this] { TileVertical(); });
  commands_.On(ID_WINDOW_TILE_HORZ, this, [this] { TileHorizontal(); });
  commands_.On(ID_WINDOW_ARRANGE, this, [this] { frame_.Mdi()->tileSubWindows(); });
  QMenu* about = commands_.AddMenu("menuAbout", "&About");
  commands_.AddItems(about, {{ID_APP_ABOUT, "actionAbout", "&About Automation Tool...", nullptr}});
  commands_.On(ID_APP_ABOUT, this, [this] { ShowAbout(); });
  // The mode bar's two buttons.
  commands_.Add(nullptr, ID_EDIT_MODE, "actionEditMode", "Edit Mode");
  commands_.Add(nullptr, ID_EXEC_MODE, "actionExecMode", "Exec Mode");
  commands_.On(ID_EDIT_MODE, this, [this] { EnterEditMode(); });
  commands_.On(ID_EXEC_MODE, this, [this] { EnterExecMode(); });
}

void WindowController::UpdateEnabling() {
  const bool idle = frame_.Runs().RunStateNow() == execution::RS_IDLE;
  const bool active = frame_.Set().Active() != nullptr;
  // In exec mode only the two tilings.
  commands_.Enable(ID_WINDOW_CASCADE, idle && edit_mode_);
  commands_.Enable(ID_WINDOW_ARRANGE, idle && edit_mode_);
  commands_.Enable(ID_WINDOW_TILE_VERT, true);
  commands_.Enable(ID_WINDOW_TILE_HORZ, true);
  // Edit Mode and Exec Mode need opposite values of edit_mode_, so they are never enabled
  // together, and outside RS_IDLE neither is.
  commands_.Enable(ID_EDIT_MODE, idle && !edit_mode_ && active);
  commands_.Enable(ID_EXEC_MODE, idle && edit_mode_ && active);
}

// ---- Part windows ----------------------------------------------------------------------

PartWindow* WindowController::NewPartWindow(scenario::OpenScenario& scenario, bool generator) {
  auto* window = new PartWindow(&scenario, generator);
  window->setWindowIcon(AppIcon());
  // The MDI area becomes the parent and owner of the window until RemoveScenario takes it out
  // again.
  frame_.Mdi()->addSubWindow(window);
  // SetLocalTime reaches only the windows open at that moment, so a new one fetches the current
  // reference itself.
  const bool local = frame_.View().LocalTime();
  window->Lines()->Model()->SetTimeReference(local ? scenario::TimeReference::Local : scenario::TimeReference::Utc);
  window->Results()->Model()->SetLocalTime(local);
  connect(window, &PartWindow::CloseRequested, &frame_.Documents(), &DocumentController::PartCloseRequested);
  // In edit mode PlaceRunningWindows returns at once, so a window moved there stays where the user
  // put it.
  connect(window, &PartWindow::MovedByUser, this, [this] {
    // Put back once the user lets go.
    QTimer::singleShot(0, this, [this] { PlaceRunningWindows(); });
  });
  connect(window, &PartWindow::EditPopup, &frame_.Editing(), &EditController::EditPopup);
  connect(window, &PartWindow::EditDoubleClick, &frame_.Editing(), &EditController::EditDoubleClick);
  // The Edit commands follow the selection.
  connect(window->Lines()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { frame_.UpdateCommands(); });
  connect(window, &PartWindow::TracePopup, this, [this](PartWindow* w, const QPoint& at) {
    // exec() blocks until the menu closes; the unique_ptr lives as long as the if statement and
    // then deletes the menu.
    if (std::unique_ptr<QMenu> popup = frame_.Traces().MakeTracePopup(w)) popup->exec(at);
  });
  connect(window, &PartWindow::Activated, this, [this](PartWindow* w) {
    QMdiArea* mdi = frame_.Mdi();
    // Skips a window that is active already, and one that RemoveScenario has taken out of the area
    // but deleteLater has not destroyed yet.
    if (mdi->activeSubWindow() != w && mdi->subWindowList().contains(w)) mdi->setActiveSubWindow(w);
    // The Edit commands need the scenario pane: the focus may only have moved between panes.
    frame_.UpdateCommands();
  });
  return window;
}

void WindowController::AddScenario(scenario::OpenScenario& scenario) {
  PartWindow* generator = NewPartWindow(scenario, true);
  PartWindow* answering = NewPartWindow(scenario, false);
  // Each window must know its brother before exec mode, since PlaceRunningWindows gets the second
  // window through Brother().
  generator->SetBrother(answering);
  answering->SetBrother(generator);
  DefaultPlacement(generator, 0);
  // The offset of 80 lets the answering window stick out to the right of and below the generator.
  DefaultPlacement(answering, 80);
  scenario.windows = generator;
  frame_.List().Add(scenario, generator, answering);

  // The hint before showing: a changed row of a shown list lays out all its rows again.
  generator->Lines()->SetEditHint();
  answering->Lines()->SetEditHint();
  // The generator is shown last and then activated, so it ends up in front and its scenario
  // becomes the active one.
  answering->show();
  generator->show();
  frame_.Mdi()->setActiveSubWindow(generator);
  // RefreshTitle also updates the scenario list, so the scenario has to be added there first.
  RefreshTitle(generator, execution::TAG_NONE);
  RefreshTitle(answering, execution::TAG_NONE);
}

void WindowController::RemoveScenario(scenario::OpenScenario& scenario) {
  for (bool gen : {false, true}) {
    if (PartWindow* window = frame_.WindowOf(&scenario, gen)) {
      window->Detach();
      frame_.Mdi()->removeSubWindow(window);
      // removeSubWindow only gives up the window without deleting it. deleteLater waits for the
      // event loop, so a handler called from one of the window's own signals can still return.
      window->deleteLater();
    }
  }
  scenario.windows = nullptr;
  // The window that comes to the front takes the marking for its scenario.
  QTimer::singleShot(0, this, [this] { SubWindowActivated(frame_.Mdi()->activeSubWindow()); });
}

void WindowController::DefaultPlacement(PartWindow* window, int offset) {
  const QSize area = frame_.Mdi()->viewport()->size();
  // Two thirds of the viewport, but at least 420 by 260: a 900 by 600 area gives 600 by 400, and a
  // 600 by 300 area gives 420 by 260.
  const int w = std::max(420, area.width() * 2 / 3);
  const int h = std::max(260, area.height() * 2 / 3);
  window->setGeometry(offset, offset, w, h);
}

void WindowController::SubWindowActivated(QMdiSubWindow* window) {
  scenario::ScenarioSet& set = frame_.Set();
  // The cast also turns away a null pointer, which Qt sends when no subwindow is active any more.
  if (auto* part = qobject_cast<PartWindow*>(window)) {
    // A window can outlive its scenario's place in the set, so the scenario is activated only
    // while the set still holds it.
    if (set.IndexOf(part->Scenario()) >= 0) set.Activate(part->Scenario());
  }
  frame_.UpdateCommands();
}

void WindowController::RefreshTitle(PartWindow* window, int code) {
  const int kind = window->IsGenerator() ? 0 : 1;
  // TAG_LAST repeats the code last used for this kind of part. The resolved code is stored below,
  // so last_tag_ never holds TAG_LAST itself.
  if (code == execution::TAG_LAST) code = last_tag_[kind];
  // As the events handled so far tell it: a title event of a run is composed with the run
  // still active even when the run has ended since.
  const RunController& runs = frame_.Runs();
  const bool run_active = runs.ShownActive(window->Scenario());
  const bool finished =
      run_active && runs.Finished(window->Scenario(),
                                  window->IsGenerator() ? execution::PartId::Generator : execution::PartId::Answering);
  const std::string title =
      ComposeTitle(scenario::ScenarioSet::BaseTitle(*window->Scenario(), window->IsGenerator()), window->Modified(),
                   code, finished, run_active, window->windowTitle().toStdString());
  window->setWindowTitle(QString::fromStdString(title));
  last_tag_[kind] = code;
  frame_.List().Update(frame_.Set(), *window->Scenario());
}

// ---- Modes and layouts ---------------------------------------------------------------

bool WindowController::EnterExecMode() {
  scenario::OpenScenario* active = frame_.Set().Active();
  // The conditions are checked before anything is changed, so a false return leaves the mode, the
  // list and the windows as they were.
  if (!edit_mode_ || active == nullptr || frame_.Runs().RunStateNow() != execution::RS_IDLE) return false;
  PartWindow* generator = frame_.WindowOf(active, true);
  PartWindow* answering = frame_.WindowOf(active, false);
  if (generator == nullptr || answering == nullptr) return false;
  // An active answering window stays active; in any other case the generator is activated.
  // PlaceRunningWindows gives the active one the left or upper place.
  if (frame_.ActivePartWindow() != answering) frame_.Mdi()->setActiveSubWindow(generator);

  frame_.View().HideListForExec();
  int i = 0;
  for (PartWindow* window : {generator, answering}) {
    // A maximised or minimised window has to be normal before geometry() is read, or that state's
    // rectangle would be saved as its edit placement.
    if (window->isMaximized() || window->isMinimized()) window->showNormal();
    // Index 0 is the generator and 1 the answering part, the order in which EnterEditMode reads
    // them.
    saved_placement_[i++] = window->geometry();
    // Leaves a title bar without the minimise, maximise and close buttons.
    window->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window->show();
    window->SplitPercent(50);
    window->Lines()->SetHint(kEndLineHint);
    window->Lines()->SetMarker(0, true);
  }
  // PlaceRunningWindows does nothing in edit mode or without a running scenario, so Enter() and
  // the change of edit_mode_ must come before it.
  frame_.Runs().Enter(*active, generator, answering);
  edit_mode_ = false;
  // Each entry into exec mode starts side by side, whatever tiling the last one ended with.
  tiled_horizontally_ = false;
  frame_.ModePane()->setText(kExecModeText);
  PlaceRunningWindows();
  frame_.UpdateCommands();
  return true;
}

bool WindowController::EnterEditMode() {
  RunController& runs = frame_.Runs();
  if (edit_mode_ || runs.RunStateNow() != execution::RS_IDLE) return false;
  frame_.View().RestoreList();
  // Fetched before Leave(), since the windows to restore are looked up by it afterwards.
  scenario::OpenScenario* scenario = runs.Running();
  // From here on a placement still queued on a zero timer returns without effect and cannot move
  // the restored windows.
  edit_mode_ = true;
  runs.Leave();
  if (scenario != nullptr) {
    int i = 0;
    for (bool gen : {true, false}) {
      PartWindow* window = frame_.WindowOf(scenario, gen);
      if (window == nullptr) continue;
      window->LeaveRunningPlacement();
      window->setWindowFlags(Qt::SubWindow);
      window->show();
      window->setGeometry(saved_placement_[i++]);
      window->SplitPercent(70);
      window->Lines()->ClearMarker();
      window->Lines()->SetEditHint();
      RefreshTitle(window, execution::TAG_NONE);
    }
  }
  frame_.ModePane()->setText(kEditModeText);
  frame_.UpdateCommands();
  return true;
}

void WindowController::PlaceRunningWindows() {
  scenario::OpenScenario* running = frame_.Runs().Running();
  if (edit_mode_ || running == nullptr) return;
  PartWindow* generator = frame_.WindowOf(running, true);
  PartWindow* answering = frame_.WindowOf(running, false);
  if (generator == nullptr || answering == nullptr) return;
  // The active window comes first; if neither of the two is active, the generator does.
  PartWindow* first = frame_.ActivePartWindow() == answering ? answering : generator;
  PartWindow* second = first->Brother();
  const QSize area = frame_.Mdi()->viewport()->size();
  // This also keeps the clamp below valid: at a width of 40 its upper bound is 40 / 2 = 20, equal
  // to the lower one, and std::clamp needs a lower bound no greater than the upper.
  if (area.width() < 40 || area.height() < 40) {
    diag::Trace(diag::TRACE_MAJOR, "Can't place Active window for running mode");
    return;
  }
  // Over the windows of the other scenarios.
  second->raise();
  // Raised last, so the first window lies above its brother.
  first->raise();
  if (tiled_horizontally_) {
    const int h = area.height() / 2;
    first->SetRunningPlacement(QRect(0, 0, area.width(), h));
    // The second window takes what is left over: a height of 601 gives 300 and 301, with no gap at
    // the bottom.
    second->SetRunningPlacement(QRect(0, h, area.width(), area.height() - h));
  } else {
    // Half the main window's width less 13 pixels each, as the tool has always placed them
    // (within the client area when the window is very narrow).
    const int w = std::clamp(frame_.width() / 2 - kRunningWidthMargin, 20, area.width() / 2);
    // A main window 1200 wide gives 600 - 13 = 587 for each; a client area only 1000 wide limits
    // that to 500.
    first->SetRunningPlacement(QRect(0, 0, w, area.height()));
    second->SetRunningPlacement(QRect(w, 0, w, area.height()));
  }
}

void WindowController::TileVertical() {
  if (!edit_mode_) {
    // The flag is kept, so later resizes and moves bring back the same arrangement.
    tiled_horizontally_ = false;
    PlaceRunningWindows();
    return;
  }
  Tile(false);
}

void WindowController::TileHorizontal() {
  if (!edit_mode_) {
    tiled_horizontally_ = true;
    PlaceRunningWindows();
    return;
  }
  Tile(true);
}

void WindowController::Tile(bool horizontally) {
  QList<QMdiSubWindow*> shown;
  // subWindowList() defaults to creation order, so the tiles follow the order in which the windows
  // were added, whichever is in front.
  for (QMdiSubWindow* w : frame_.Mdi()->subWindowList()) {
    if (w->isVisible() && !w->isMinimized()) shown.append(w);
  }
  // Without this return the division by count below would be by zero.
  if (shown.isEmpty()) return;
  const QSize area = frame_.Mdi()->viewport()->size();
  const int count = static_cast<int>(shown.size());
  const int total = horizontally ? area.height() : area.width();
  const int step = total / count;
  for (int i = 0; i < count; ++i) {
    // The last window also takes the remainder: 1000 pixels for three windows give 333, 333 and
    // 334.
    const int size = i + 1 == count ? total - i * step : step;
    // Ends a maximised state, so that the tile's geometry is set on a normal window.
    shown[i]->showNormal();
    if (horizontally) {
      shown[i]->setGeometry(0, i * step, area.width(), size);
    } else {
      shown[i]->setGeometry(i * step, 0, size, area.height());
    }
  }
}

bool WindowController::eventFilter(QObject* watched, QEvent* event) {
  // The client area changed size (main window resized, a bar shown or hidden).
  if (watched == frame_.Mdi()->viewport() && event->type() == QEvent::Resize && !edit_mode_) {
    // The filter sees the event before the viewport handles it, so the placement is queued until
    // the resize is done.
    QTimer::singleShot(0, this, [this] { PlaceRunningWindows(); });
  }
  // The event is passed on, so the MDI area still gets its own resize.
  return Controller::eventFilter(watched, event);
}

void WindowController::ShowAbout() {
  // The dialog lives on the stack and owns its widgets and layouts, so they go with it once exec()
  // returns.
  QDialog about(&frame_);
  about.setObjectName("aboutBox");
  about.setWindowTitle(kAboutCaption);
  auto* layout = new QVBoxLayout(&about);
  auto* row = new QHBoxLayout();
  auto* icon = new QLabel(&about);
  icon->setObjectName("aboutIcon");
  icon->setPixmap(AppIcon().pixmap(32, 32));
  auto* text = new QLabel(QString("Automation Tool for \"Packetron\" Version %1").arg(QApplication::applicationVersion()),
                          &about);
  text->setObjectName("aboutText");
  row->addWidget(icon);
  row->addSpacing(12);
  row->addWidget(text, 1);
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &about);
  buttons->setObjectName("aboutButtons");
  connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
  layout->addWidget(buttons);
  about.exec();
}

}  // namespace orc::ui
