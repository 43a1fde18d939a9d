/*
 * Runs the View menu, the two clocks and the working time reference. The toggles show or hide
 * their bars, and UpdateEnabling copies the bars' real visibility back into the check marks. A new
 * time reference goes through SetLocalTime, which hands it to the settings, the clocks, the run
 * controller and the open part windows. list_shown_ carries the scenario list's visibility from
 * HideListForExec to RestoreList, so those two are called in that order around exec mode.
 */
#include "ui/view_controller.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <ctime>

#include "diag/settings.h"
#include "diag/time_reference.h"
#include "ui/command_ids.h"
#include "ui/document_controller.h"
#include "ui/main_frame.h"
#include "ui/options/time_reference_dialog.h"
#include "ui/part_window.h"
#include "ui/results_view.h"
#include "ui/run_controller.h"
#include "ui/scenario_view.h"
#include "ui/window_controller.h"

namespace orc::ui {

ViewController::ViewController(MainFrame& frame) : Controller(frame) {
  QMenu* view = commands_.AddMenu("menuView", "&View");
  commands_.AddItems(view, {{ID_VIEW_TOOLBAR, "actionToolbar", "&Toolbar", "Show or hide the toolbar"},
                            {ID_VIEW_STATUS_BAR, "actionStatusBar", "&Status Bar", "Show or hide the status bar"},
                            {ID_VIEW_SCENARIO_LIST, "actionScenarioList", "Scenario List", "Show or hide the scenario list"},
                            {ID_VIEW_TIME_REFERENCE, "actionTimeReference", "Time Reference Options ...", nullptr}});
  // The marks are set before the handlers below are connected, so none of them runs during
  // construction.
  for (int id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_VIEW_SCENARIO_LIST}) {
    commands_.Action(id)->setCheckable(true);
    commands_.Action(id)->setChecked(true);
  }
  commands_.On(ID_VIEW_TOOLBAR, this, [this](bool shown) { ShowBars(shown); });
  commands_.On(ID_VIEW_STATUS_BAR, this, [this](bool shown) {
    frame_.statusBar()->setVisible(shown);
    frame_.UpdateCommands();
  });
  commands_.On(ID_VIEW_SCENARIO_LIST, this, [this](bool shown) { ShowList(shown); });
  commands_.On(ID_VIEW_TIME_REFERENCE, this, [this] { TimeReferenceOptions(); });
  // The working time reference as start-up set it.
  local_time_ = settings::UseLocalTime();
}

void ViewController::UpdateEnabling() {
  const bool idle = frame_.Runs().RunStateNow() == execution::RS_IDLE;
  const bool edit_mode = frame_.Windows().EditMode();
  commands_.Enable(ID_VIEW_SCENARIO_LIST, idle && edit_mode);
  // The marks come from the widgets and not from the last click, so a list hidden by
  // HideListForExec shows as unchecked too.
  commands_.Action(ID_VIEW_SCENARIO_LIST)->setChecked(frame_.TreeBar()->isVisible());
  commands_.Action(ID_VIEW_TOOLBAR)->setChecked(frame_.ToolBar()->isVisible());
  commands_.Action(ID_VIEW_STATUS_BAR)->setChecked(frame_.statusBar()->isVisible());
  commands_.Enable(ID_VIEW_TIME_REFERENCE, idle && edit_mode);
}

void ViewController::StartClocks() {
  clock_timer_.setInterval(1000);
  connect(&clock_timer_, &QTimer::timeout, this, &ViewController::UpdateClocks);
  clock_timer_.start();
  // The first timeout comes only after a second, so the labels are filled at once here.
  UpdateClocks();
}

void ViewController::UpdateClocks() {
  // Both clocks are worked out from this one reading, so they cannot show different seconds.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  std::tm local{};
  gmtime_r(&now, &utc);
  localtime_r(&now, &local);
  char text[64];
  // Month, day, year: tm_mon counts from 0 and tm_year from 1900, so tm_mon 2, tm_mday 5 and
  // tm_year 124 print as 03/05/2024.
  std::snprintf(text, sizeof text, "UTC Time: %02d/%02d/%02d %02d:%02d:%02d", utc.tm_mon + 1, utc.tm_mday,
                utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  frame_.UtcClock()->setText(text);
  std::snprintf(text, sizeof text, "Local Time: %02d/%02d/%02d %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  frame_.LocalClock()->setText(text);
  // The clock of the working time reference is the dark one.
  const QColor navy(0, 0, 128);
  const QColor grey(100, 100, 100);
  for (QLabel* clock : {frame_.UtcClock(), frame_.LocalClock()}) {
    QPalette palette = clock->palette();
    // The comparison holds for exactly one clock. With local_time_ true the local clock gives true
    // == true and turns navy, while the UTC clock gives false == true and turns grey; with false
    // they swap.
    palette.setColor(QPalette::WindowText, (clock == frame_.LocalClock()) == local_time_ ? navy : grey);
    clock->setPalette(palette);
  }
}

void ViewController::SetLocalTime(bool local) {
  local_time_ = local;
  settings::SetUseLocalTime(local);
  // Reads local_time_, so it follows the assignment; the colours change without waiting for the
  // next tick.
  UpdateClocks();
  frame_.Runs().SetLocalTime(local);
  // Only windows already open need telling, as NewPartWindow asks LocalTime() for later ones.
  for (QMdiSubWindow* w : frame_.Mdi()->subWindowList()) {
    if (auto* part = qobject_cast<PartWindow*>(w)) {
      part->Lines()->Model()->SetTimeReference(local ? scenario::TimeReference::Local : scenario::TimeReference::Utc);
      part->Results()->Model()->SetLocalTime(local);
    }
  }
}

void ViewController::TimeReferenceOptions() {
  // The dialog sets the working reference; every window follows it.
  if (RunTimeReferenceDialog(&frame_, frame_.Documents())) SetLocalTime(settings::UseLocalTime());
  frame_.UpdateCommands();
}

void ViewController::ShowBars(bool shown) {
  // The toolbar and the mode bar are one band.
  frame_.ToolBar()->setVisible(shown);
  // UpdateEnabling takes the toolbar's check mark from ToolBar() alone, so the three bars have to
  // be switched together.
  frame_.HistoryBar()->setVisible(shown);
  frame_.ModeBar()->setVisible(shown);
  frame_.UpdateCommands();
}

void ViewController::ShowList(bool shown) {
  list_shown_ = shown;
  frame_.TreeBar()->setVisible(shown);
  frame_.UpdateCommands();
}

void ViewController::HideListForExec() {
  // Read before hiding: the other way round would store false, and RestoreList would leave the
  // list hidden.
  list_shown_ = frame_.TreeBar()->isVisible();
  frame_.TreeBar()->hide();
}

void ViewController::RestoreList() {
  if (list_shown_) frame_.TreeBar()->show();
}

}  // namespace orc::ui
