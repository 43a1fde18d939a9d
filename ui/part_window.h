#pragma once
// A part window: the scenario view over the results view in one MDI subwindow, its title
// with the modified mark and the run's status tag.

#include <QMdiSubWindow>
#include <QRect>
#include <string>

#include "execution/trace.h"
#include "scenario/scenario_set.h"

class QSplitter;

namespace orc::ui {

class ScenarioView;
class ResultsView;
class FindBar;

// Status tag codes of a title (execution/run_state.h numbers them).
const char* TagText(int code);

// A title composed from its pieces: the base title, " *" while modified, then the tag of
// `code`. A finished part shows " [Finished]" for codes 0, 2, 5 and 6 while a run is
// active, no tag otherwise; code 3 shows " [Finished]" only while a run is active and
// leaves `current` unchanged otherwise.
std::string ComposeTitle(const std::string& base, bool modified, int code, bool finished, bool run_active,
                         const std::string& current);

class PartWindow : public QMdiSubWindow {
  Q_OBJECT
 public:
  PartWindow(scenario::OpenScenario* scenario, bool generator, QWidget* parent = nullptr);

  scenario::OpenScenario* Scenario() const { return scenario_; }
  bool IsGenerator() const { return generator_; }
  PartWindow* Brother() const { return brother_; }
  void SetBrother(PartWindow* brother) { brother_ = brother; }
  ScenarioView* Lines() const { return lines_; }
  ResultsView* Results() const { return results_; }
  QSplitter* Splitter() const { return splitter_; }
  // Under both views, hidden until Find opens it.
  FindBar* Finder() const { return find_; }
  scenario::ScenarioPart& Part() const;
  bool Modified() const;
  // The results view is the active pane (the Edit commands need the scenario view).
  bool ResultsActive() const { return results_active_; }
  // The trace shown by the results view, until a run's engine hands in its own.
  execution::TraceList& OwnTrace() { return trace_; }

  // The share of the height given to the scenario view (70 in edit mode, 50 in exec mode).
  void SplitPercent(int percent);
  // The scenario is being freed: the views let go of its lines.
  void Detach();

  // Exec mode: the program places the window; a move by the user is put back.
  void SetRunningPlacement(const QRect& rect);
  void LeaveRunningPlacement();
  bool HasRunningPlacement() const { return running_placed_; }
  QRect RunningPlacement() const { return running_rect_; }

 signals:
  void Activated(PartWindow* window);
  void CloseRequested(PartWindow* window);
  void MovedByUser(PartWindow* window);
  void EditPopup(PartWindow* window, int row, const QPoint& global);
  void EditDoubleClick(PartWindow* window, int caret_row);
  void TracePopup(PartWindow* window, const QPoint& global);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  scenario::OpenScenario* scenario_;
  bool generator_;
  PartWindow* brother_ = nullptr;
  QSplitter* splitter_;
  ScenarioView* lines_;
  ResultsView* results_;
  FindBar* find_;
  execution::TraceList trace_;
  int split_percent_ = 70;
  bool results_active_ = false;
  bool running_placed_ = false;
  bool placing_ = false;
  QRect running_rect_;
};

}  // namespace orc::ui
