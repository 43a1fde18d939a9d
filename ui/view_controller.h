#pragma once
// View and time: the View menu (toolbar and mode bar, status bar, Scenario list), the two
// clocks of the mode bar, and the working time reference the lists, traces and engines
// follow.

#include <QTimer>

#include "ui/command_registry.h"

namespace orc::ui {

class ViewController : public Controller {
 public:
  explicit ViewController(MainFrame& frame);
  void UpdateEnabling() override;
  // Once the mode bar holds the clocks.
  void StartClocks();
  bool LocalTime() const { return local_time_; }
  void SetLocalTime(bool local);
  void TimeReferenceOptions();
  // Exec mode hides the Scenario list; edit mode shows it again if it was shown.
  void HideListForExec();
  void RestoreList();

 private:
  void UpdateClocks();
  void ShowBars(bool shown);
  void ShowList(bool shown);

  QTimer clock_timer_;
  bool local_time_ = true;
  bool list_shown_ = true;
};

}  // namespace orc::ui
