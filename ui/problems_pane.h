#pragma once
// The Problems pane: what `orchelon-cli check` finds in a scenario, one row per finding
// (severity, part, line, text), docked below the part windows. A double click asks for the
// finding's line to be selected in its part window.

#include <QAbstractTableModel>
#include <QDockWidget>
#include <cstdint>
#include <vector>

#include "editor/scenario_check.h"

class QLabel;
class QTreeView;

namespace orc::ui {

class ProblemsModel : public QAbstractTableModel {
 public:
  enum Column { kSeverity, kPart, kLine, kText, kColumns };
  using QAbstractTableModel::QAbstractTableModel;

  void SetFindings(std::vector<editor::Finding> findings);
  const std::vector<editor::Finding>& Findings() const { return findings_; }
  const editor::Finding* At(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<editor::Finding> findings_;
};

class ProblemsPane : public QDockWidget {
  Q_OBJECT
 public:
  explicit ProblemsPane(QWidget* parent);

  // The findings of the scenario `scenario_id` named `name`, shown and counted in the summary.
  void Show(uint64_t scenario_id, const QString& name, std::vector<editor::Finding> findings);
  // The scenario closed: its findings go.
  void Forget(uint64_t scenario_id);
  uint64_t ScenarioId() const { return scenario_id_; }
  ProblemsModel* Model() const { return model_; }
  QTreeView* View() const { return view_; }
  QLabel* Summary() const { return summary_; }

 signals:
  // A finding was opened (double click or Enter): select its line.
  void LineRequested(uint64_t scenario_id, bool generator, int line);

 private:
  void Open(const QModelIndex& index);

  uint64_t scenario_id_ = 0;
  ProblemsModel* model_;
  QTreeView* view_;
  QLabel* summary_;
};

// "2 errors, 1 warning" / "no problems found".
QString CountsText(const std::vector<editor::Finding>& findings);

}  // namespace orc::ui
