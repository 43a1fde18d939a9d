/*
 * Keeps a tree in which each open scenario is a root with two part children, and turns a click on
 * a part into the activation of its window. The items carry raw pointers to the scenario and the
 * windows, which the list does not own; the scenario's address is the key by which its root is
 * found again. Add makes items without text, so Update has to follow it.
 */
#include "ui/scenario_list.h"

#include <QHeaderView>
#include <QMdiArea>
#include <QTreeWidget>

#include "ui/part_window.h"

namespace orc::ui {

namespace {

// Tells what the pointer under Qt::UserRole is: a scenario on a root, a PartWindow on a child.
// ItemClicked relies on it for its cast.
constexpr int kPartItemRole = Qt::UserRole + 1;  // 1 Generator, 2 Answering, 0 root

}  // namespace

ScenarioList::ScenarioList(QWidget* parent, QMdiArea& mdi) : QDockWidget("Scenario list", parent), mdi_(mdi) {
  setObjectName("scenarioListBar");
  setAccessibleName("Scenario list");
  // Shown and hidden by the Scenario List command only.
  setFeatures(QDockWidget::DockWidgetMovable);
  tree_ = new QTreeWidget(this);
  tree_->setObjectName("scenarioTree");
  tree_->setAccessibleName("Scenario tree");
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  tree_->setColumnCount(1);
  // Long names scroll sideways rather than being cut.
  tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tree_->header()->setStretchLastSection(false);
  setWidget(tree_);
  setMinimumWidth(200);
  connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { ItemClicked(item); });
  // Activation brings in the keyboard. Where a click also activates, ItemClicked runs twice, and
  // the second call only raises the same window again.
  connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { ItemClicked(item); });
  toggleViewAction()->setVisible(false);
}

void ScenarioList::Add(scenario::OpenScenario& scenario, PartWindow* generator, PartWindow* answering) {
  auto* root = new QTreeWidgetItem(tree_);
  root->setData(0, kPartItemRole, 0);
  for (bool gen : {true, false}) {
    auto* child = new QTreeWidgetItem(root);
    child->setData(0, kPartItemRole, gen ? 1 : 2);
    child->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(gen ? generator : answering)));
  }
  root->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(&scenario)));
  root->setExpanded(true);
}

QTreeWidgetItem* ScenarioList::RootOf(const scenario::OpenScenario& scenario) const {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* root = tree_->topLevelItem(i);
    if (root->data(0, Qt::UserRole).value<void*>() == &scenario) return root;
  }
  return nullptr;
}

// Deleting the item takes it and its children out of the tree; a scenario not listed gives null,
// which delete ignores.
void ScenarioList::Remove(const scenario::OpenScenario& scenario) { delete RootOf(scenario); }

void ScenarioList::Update(const scenario::ScenarioSet& set, scenario::OpenScenario& scenario) {
  QTreeWidgetItem* root = RootOf(scenario);
  if (root == nullptr) return;
  root->setText(0, QString::fromStdString(set.TreeLabel(scenario)));
  QFont font = root->font(0);
  font.setBold(set.Active() == &scenario);
  root->setFont(0, font);
  for (int c = 0; c < root->childCount(); ++c) {
    QTreeWidgetItem* child = root->child(c);
    const bool gen = child->data(0, kPartItemRole).toInt() == 1;
    const bool modified = gen ? scenario.data.bGeneratorModified : scenario.data.bAnsweringModified;
    child->setText(0, QString(gen ? scenario::kGeneratorPartName : scenario::kAnsweringPartName) + (modified ? " *" : ""));
  }
}

void ScenarioList::ItemClicked(QTreeWidgetItem* item) {
  if (item == nullptr || item->data(0, kPartItemRole).toInt() == 0) return;
  auto* window = static_cast<PartWindow*>(item->data(0, Qt::UserRole).value<void*>());
  // The pointer is looked up among the area's windows before it is used, so an item whose window
  // has left the area does nothing.
  if (window == nullptr || mdi_.subWindowList().indexOf(window) < 0) return;
  window->raise();
  mdi_.setActiveSubWindow(window);
}

}  // namespace orc::ui
