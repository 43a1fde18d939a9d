#pragma once
// The Scenario list: a bar beside the part windows with one entry per open scenario and a
// child per part; clicking a part brings its window to the front.

#include <QDockWidget>

#include "scenario/scenario_set.h"

class QMdiArea;
class QTreeWidget;
class QTreeWidgetItem;

namespace orc::ui {

class PartWindow;

class ScenarioList : public QDockWidget {
 public:
  ScenarioList(QWidget* parent, QMdiArea& mdi);
  QTreeWidget* Tree() const { return tree_; }
  void Add(scenario::OpenScenario& scenario, PartWindow* generator, PartWindow* answering);
  void Remove(const scenario::OpenScenario& scenario);
  // The entry's label, bold when `scenario` is the active one, and the parts' modified marks.
  void Update(const scenario::ScenarioSet& set, scenario::OpenScenario& scenario);

 private:
  QTreeWidgetItem* RootOf(const scenario::OpenScenario& scenario) const;
  void ItemClicked(QTreeWidgetItem* item);

  QMdiArea& mdi_;
  QTreeWidget* tree_ = nullptr;
};

}  // namespace orc::ui
