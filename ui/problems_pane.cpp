/*
 * Shows the findings of a check as a flat table in a dock, under a line that counts them. Show
 * replaces the scenario id, the summary and the rows together, and Forget clears them when that
 * scenario goes. Activating a row emits LineRequested with the stored id and the finding's part
 * and line, so the pane itself never touches the scenario.
 */
#include "ui/problems_pane.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace orc::ui {

// The reset pair tells attached views to drop their indexes and read the rows again. Pointers
// obtained from At before this call must not be used after it.
void ProblemsModel::SetFindings(std::vector<editor::Finding> findings) {
  beginResetModel();
  findings_ = std::move(findings);
  endResetModel();
}

// Returns null for a row out of range, including the -1 of an invalid index, which data and Open
// rely on.
const editor::Finding* ProblemsModel::At(int row) const {
  return row >= 0 && static_cast<size_t>(row) < findings_.size() ? &findings_[static_cast<size_t>(row)] : nullptr;
}

// A valid parent is a row of the table, and rows have no children; answering 0 keeps the tree view
// flat.
int ProblemsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(findings_.size());
}

int ProblemsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant ProblemsModel::data(const QModelIndex& index, int role) const {
  const editor::Finding* f = At(index.row());
  if (f == nullptr) return {};
  if (role == Qt::DecorationRole && index.column() == kSeverity) {
    return QApplication::style()->standardIcon(f->error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxWarning);
  }
  if (role == Qt::TextAlignmentRole && index.column() == kLine) return int(Qt::AlignRight | Qt::AlignVCenter);
  // Tooltip and accessible text repeat the displayed text, so a long message cut off by its column
  // can still be read in full.
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole) return {};
  switch (index.column()) {
    case kSeverity: return f->error ? QString("Error") : QString("Warning");
    case kPart: return f->generator ? QString("IP Generator Part") : QString("IP Answering Part");
    case kLine: return f->line;
    case kText: return QString::fromStdString(f->text);
    default: return {};
  }
}

QVariant ProblemsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kSeverity: return QString("Severity");
    case kPart: return QString("Part");
    case kLine: return QString("Line");
    case kText: return QString("Text");
    default: return {};
  }
}

// Both counts appear as soon as either is above zero: one error and no warnings gives "1 error, 0
// warnings".
QString CountsText(const std::vector<editor::Finding>& findings) {
  int errors = 0, warnings = 0;
  // The conditional picks the counter itself, not its value, so the increment lands on the chosen
  // variable.
  for (const editor::Finding& f : findings) (f.error ? errors : warnings)++;
  if (errors == 0 && warnings == 0) return "no problems found";
  const auto count = [](int n, const char* word) {
    return QString("%1 %2%3").arg(n).arg(word).arg(n == 1 ? "" : "s");
  };
  return count(errors, "error") + ", " + count(warnings, "warning");
}

ProblemsPane::ProblemsPane(QWidget* parent) : QDockWidget("Problems", parent) {
  // QMainWindow's saveState and restoreState recognise a dock by its object name, so changing it
  // would lose a saved position.
  setObjectName("problemsPane");
  setAccessibleName("Problems");
  auto* body = new QWidget(this);
  body->setObjectName("problemsBody");
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(4, 2, 4, 4);
  layout->setSpacing(2);
  summary_ = new QLabel(body);
  summary_->setObjectName("problemsSummary");
  summary_->setAccessibleDescription("What the last check found");
  model_ = new ProblemsModel(this);
  view_ = new QTreeView(body);
  view_->setObjectName("problemsView");
  view_->setAccessibleName("Problems found");
  view_->setRootIsDecorated(false);
  view_->setUniformRowHeights(true);
  view_->setAllColumnsShowFocus(true);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setModel(model_);
  view_->header()->setStretchLastSection(true);
  view_->setColumnWidth(ProblemsModel::kSeverity, 90);
  view_->setColumnWidth(ProblemsModel::kPart, 130);
  view_->setColumnWidth(ProblemsModel::kLine, 50);
  layout->addWidget(summary_);
  layout->addWidget(view_);
  setWidget(body);
  // A double click, or Enter for those who use the keyboard.
  connect(view_, &QTreeView::activated, this, &ProblemsPane::Open);
}

// The summary is made before the findings are moved into the model, as the vector cannot be
// counted afterwards. raise brings the dock to the front when it is tabbed with others.
void ProblemsPane::Show(uint64_t scenario_id, const QString& name, std::vector<editor::Finding> findings) {
  scenario_id_ = scenario_id;
  summary_->setText(name + ": " + CountsText(findings));
  model_->SetFindings(std::move(findings));
  show();
  raise();
}

// Another scenario's id is ignored, so closing one scenario does not wipe the findings shown for a
// different one.
void ProblemsPane::Forget(uint64_t scenario_id) {
  if (scenario_id != scenario_id_) return;
  scenario_id_ = 0;
  summary_->clear();
  model_->SetFindings({});
}

void ProblemsPane::Open(const QModelIndex& index) {
  if (const editor::Finding* f = model_->At(index.row())) emit LineRequested(scenario_id_, f->generator, f->line);
}

}  // namespace orc::ui
