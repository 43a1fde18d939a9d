/*
 * Stacks a scenario view, a results view and a find bar in one MDI subwindow for either the
 * generator or the answering part of a scenario. The views' signals are passed on with this window
 * as the sender's identity, and the last view activated is remembered. The views' models point
 * into the scenario and into the window's own trace, so Detach must run before the scenario is
 * freed. During a run, the window reports when its geometry leaves the place the program gave it.
 */
#include "ui/part_window.h"

#include <QCloseEvent>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "execution/run_state.h"
#include "ui/find_bar.h"
#include "ui/results_view.h"
#include "ui/scenario_view.h"

namespace orc::ui {

// Each tag starts with a space so it can be appended directly to a title; an unknown code adds
// nothing.
const char* TagText(int code) {
  switch (code) {
    case execution::TAG_RUNNING:
      return " [Running]";
    case execution::TAG_WAITING:
      return " [Waiting for end of Packetron initialisation]";
    case execution::TAG_PAUSE:
      return " [Pause]";
    case execution::TAG_FINISHED:
      return " [Finished]";
    case execution::TAG_BREAK:
      return " [Break]";
    case execution::TAG_STEP_MODE:
      return " [Running Step by Step Mode]";
    case execution::TAG_PRESS_F11:
      return " [Press key F11 to go to next step]";
    default:
      return "";
  }
}

// For a finished part, " [Finished]" takes the place of the running, pause and step tags. With
// base "A", modified and TAG_RUNNING, the title is "A * [Finished]" while a run is active and "A
// *" after it. Waiting, break and F11 keep their own tags even when the part is finished.
std::string ComposeTitle(const std::string& base, bool modified, int code, bool finished, bool run_active,
                         const std::string& current) {
  if (code == execution::TAG_FINISHED && !run_active) return current;
  std::string title = base;
  if (modified) title += " *";
  const bool finishable = code == execution::TAG_RUNNING || code == execution::TAG_PAUSE ||
                          code == execution::TAG_NONE || code == execution::TAG_STEP_MODE;
  if (finished && finishable) {
    if (run_active) title += TagText(execution::TAG_FINISHED);
    return title;
  }
  title += TagText(code);
  return title;
}

PartWindow::PartWindow(scenario::OpenScenario* scenario, bool generator, QWidget* parent)
    : QMdiSubWindow(parent),
      scenario_(scenario),
      generator_(generator),
      splitter_(new QSplitter(Qt::Vertical)),
      lines_(new ScenarioView(generator)),
      results_(new ResultsView(generator)),
      find_(new FindBar(generator)) {
  setObjectName(generator ? "generatorPartWindow" : "answeringPartWindow");
  setAttribute(Qt::WA_DeleteOnClose, false);
  splitter_->setObjectName(generator ? "generatorSplitter" : "answeringSplitter");
  splitter_->setChildrenCollapsible(false);
  splitter_->addWidget(lines_);
  splitter_->addWidget(results_);
  auto* body = new QWidget;
  body->setObjectName(generator ? "generatorPartBody" : "answeringPartBody");
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(splitter_, 1);
  column->addWidget(find_);
  setWidget(body);
  lines_->Model()->SetPart(&Part());
  results_->Model()->SetSource(&trace_);
  connect(lines_, &ScenarioView::Activated, this, [this] {
    results_active_ = false;
    emit Activated(this);
  });
  connect(results_, &ResultsView::Activated, this, [this] {
    results_active_ = true;
    emit Activated(this);
  });
  connect(lines_, &ScenarioView::PopupRequested, this,
          [this](int row, const QPoint& at) { emit EditPopup(this, row, at); });
  connect(lines_, &ScenarioView::DoubleClicked, this, [this](int caret) { emit EditDoubleClick(this, caret); });
  connect(results_, &ResultsView::PopupRequested, this, [this](const QPoint& at) { emit TracePopup(this, at); });
  // Comes after both views are in the splitter, since setSizes acts on the widgets it already
  // holds.
  SplitPercent(70);
}

scenario::ScenarioPart& PartWindow::Part() const {
  return generator_ ? scenario_->data.generator : scenario_->data.answering;
}

bool PartWindow::Modified() const {
  return generator_ ? scenario_->data.bGeneratorModified : scenario_->data.bAnsweringModified;
}

// The lower view takes the rounding remainder: 70 percent of 333 gives 233 and 100. The floor of
// 100 keeps the two sizes usable as proportions while the splitter has little or no height. A
// handle dragged by the user is not recorded, so the next resize restores the stored share.
void PartWindow::SplitPercent(int percent) {
  split_percent_ = percent;
  const int total = std::max(splitter_->height(), 100);
  splitter_->setSizes({total * percent / 100, total - total * percent / 100});
}

void PartWindow::Detach() {
  lines_->Model()->SetPart(nullptr);
  results_->StopAnimation();
  results_->Model()->SetSource(nullptr);
}

void PartWindow::SetRunningPlacement(const QRect& rect) {
  running_placed_ = true;
  running_rect_ = rect;
  // setGeometry can deliver move and resize events before it returns; the flag keeps them from
  // being reported as the user's.
  placing_ = true;
  setGeometry(rect);
  placing_ = false;
}

void PartWindow::LeaveRunningPlacement() { running_placed_ = false; }

void PartWindow::closeEvent(QCloseEvent* event) {
  // The scenario decides (its save question may cancel); it frees both windows itself.
  event->ignore();
  emit CloseRequested(this);
}

void PartWindow::moveEvent(QMoveEvent* event) {
  QMdiSubWindow::moveEvent(event);
  if (running_placed_ && !placing_ && geometry() != running_rect_) emit MovedByUser(this);
}

void PartWindow::resizeEvent(QResizeEvent* event) {
  QMdiSubWindow::resizeEvent(event);
  // Keep the split share as the window changes size.
  SplitPercent(split_percent_);
  if (running_placed_ && !placing_ && geometry() != running_rect_) emit MovedByUser(this);
}

}  // namespace orc::ui
