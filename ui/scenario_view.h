#pragma once
// The upper pane of a part window: a list view over the part's lines, drawn piece by piece
// by a delegate (label, parameters, comment), with the executing-line marker.

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include "scenario/command_text.h"
#include "scenario/scenario.h"

namespace orc::ui {

// Rows are the part's entries, the end-of-list line included; the model reads the part in
// place and holds nothing per row.
class ScenarioLinesModel : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit ScenarioLinesModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  // The part shown (null: nothing, once the scenario is being freed).
  void SetPart(scenario::ScenarioPart* part);
  scenario::ScenarioPart* Part() const { return part_; }
  // The part's lines changed beyond a single row.
  void Reload();
  void RowChanged(int row);

  void SetTimeReference(scenario::TimeReference ref);
  scenario::TimeReference TimeReference() const { return ref_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  const scenario::CommandLine* Line(int row) const;
  bool IsEndOfList(int row) const { return part_ != nullptr && row == static_cast<int>(part_->Size()) - 1; }

 private:
  scenario::ScenarioPart* part_ = nullptr;
  scenario::TimeReference ref_ = scenario::TimeReference::Local;
};

class ScenarioView;

class ScenarioLineDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit ScenarioLineDelegate(ScenarioView* view);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The widest row drawn so far (the list's horizontal extent).
  int Extent() const { return extent_; }
  void ResetExtent();
  static int RowHeight(const QFontMetrics& metrics);

 private:
  ScenarioView* view_;
  mutable int extent_ = 0;
};

class ScenarioView : public QListView {
  Q_OBJECT
 public:
  explicit ScenarioView(bool generator, QWidget* parent = nullptr);

  ScenarioLinesModel* Model() const { return model_; }
  bool IsGenerator() const { return generator_; }

  // The executing-line marker (-1: none); the marked row becomes the caret row.
  void SetMarker(int row, bool ok);
  void ClearMarker();
  int MarkerRow() const { return marker_row_; }
  bool MarkerOk() const { return marker_ok_; }
  // The end-of-list line's hint text.
  void SetHint(const char* text);
  // The hint that edit mode shows for the part's content.
  void SetEditHint();
  // Wait display of a running Wait on `row` (null: none).
  void SetWaitProgress(int row, const scenario::WaitProgress* progress);
  const scenario::WaitProgress* WaitProgressFor(int row) const;
  // A run is on: the end-of-list row is not dropped from the selection.
  void SetRunning(bool running) { running_ = running; }

 signals:
  void Activated();
  // Right click: the row under the cursor is selected as the popup rules want it.
  void PopupRequested(const QPoint& global);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  bool generator_;
  ScenarioLinesModel* model_;
  ScenarioLineDelegate* delegate_;
  int marker_row_ = -1;
  bool marker_ok_ = true;
  bool running_ = false;
  int wait_row_ = -1;
  scenario::WaitProgress wait_{};
};

}  // namespace orc::ui
