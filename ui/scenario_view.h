#pragma once
// The upper pane of a part window: a list view over the part's lines, drawn piece by piece
// by a delegate (label, parameters, comment), with the executing-line marker.

#include <QAbstractListModel>
#include <QFont>
#include <QHash>
#include <QListView>
#include <QTextLayout>
#include <QStyledItemDelegate>

#include <memory>

#include "editor/part_editing.h"
#include "scenario/command_text.h"
#include "scenario/scenario.h"
#include "ui/options/shift_date_time_dialog.h"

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
  bool Breakpoint(int row) const;
  // The part already holds a line edit's result: its row changes are told to the views in
  // order, so selection, caret and scroll position follow the rows that moved.
  void ApplyChanges(const std::vector<editor::RowChange>& changes);

  void SetTimeReference(scenario::TimeReference ref);
  scenario::TimeReference TimeReference() const { return ref_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // The list asks for every row's index at each layout: no detour through the virtual counts.
  QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;

  const scenario::CommandLine* Line(int row) const;
  bool IsEndOfList(int row) const { return part_ != nullptr && row == static_cast<int>(part_->Size()) - 1; }

 private:
  scenario::ScenarioPart* part_ = nullptr;
  scenario::TimeReference ref_ = scenario::TimeReference::Local;
  int replay_rows_ = -1;  // the row count the views know of while changes are replayed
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
  // After a paint: tells the view once when the rows drawn widened the extent.
  void PublishExtent();
  static int RowHeight(const QFontMetrics& metrics);

 private:
  // A piece's text shaped once: labels and many values repeat from row to row, and a page
  // of rows holds a few hundred pieces. Pieces right of the visible part of the list are
  // only measured (the extent needs their width) until they come into view.
  struct PieceText {
    QString line;  // the text on one line
    int width = 0;
    qreal height = 0;
    std::shared_ptr<QTextLayout> layout;
  };
  PieceText& Measured(const QString& text, const QFont& font, const QFontMetrics& metrics) const;
  static void Lay(PieceText& piece, const QFont& font);

  ScenarioView* view_;
  mutable int extent_ = 0;
  mutable bool extent_grew_ = false;
  mutable QFont laid_font_;
  mutable QHash<QString, PieceText> laid_;
};

class ScenarioView : public QListView, public ShiftMarkers {
  Q_OBJECT
 public:
  explicit ScenarioView(bool generator, QWidget* parent = nullptr);

  ScenarioLinesModel* Model() const { return model_; }
  bool IsGenerator() const { return generator_; }

  // The executing-line marker (-1: none); the marked row becomes the caret row.
  void SetMarker(int row, bool ok);
  // The same for a run's marker, which moves faster than a screen shows: the caret row and
  // the scrolling follow once the events queued meanwhile have been handled.
  void SetMarkerSoon(int row, bool ok);
  void ClearMarker() override;
  // ShiftMarkers: the failed marker on the line being shifted.
  void MarkLine(int32_t line) override { SetMarker(line, false); }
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

  // Sets or takes away the breakpoint of `row`; false for a row that cannot hold one (a
  // comment, the end-of-list line). Drawn in the margin and told to accessibility tools.
  bool ToggleBreakpoint(int row);
  // A row may hold a breakpoint: a command line other than a comment.
  bool CanBreakAt(int row) const;

  // The selected rows in the line editing model's form.
  editor::Selection SelectedRows() const;
  // Selects exactly `rows` (the end-of-list row too when the model asks for it).
  void SelectRows(const editor::Selection& rows);
  // Mirrors what a line edit changed: the rows, the horizontal extent and the selection.
  void ShowEdit(const editor::EditOutcome& outcome);

 signals:
  void Activated();
  // Right click on `row` (-1: below the rows); the line editing model decides the selection.
  void PopupRequested(int row, const QPoint& global);
  // Left double click, with the caret row.
  void DoubleClicked(int caret_row);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // `at` (viewport) lies in the marker margin of a row that may hold a breakpoint.
  bool InBreakpointMargin(const QPoint& at) const;
  // Redraws a row whose look changed but not its text (the marker).
  void RepaintRow(int row);
  void MoveMarker(int row, bool ok);
  // Makes the marked row the caret row and scrolls it into view.
  void FollowMarker();

  bool generator_;
  ScenarioLinesModel* model_;
  ScenarioLineDelegate* delegate_;
  int marker_row_ = -1;
  bool marker_ok_ = true;
  bool running_ = false;
  bool keep_end_ = false;  // the end-of-list row stays selected while set
  bool follow_pending_ = false;
  int wait_row_ = -1;
  scenario::WaitProgress wait_{};
};

}  // namespace orc::ui
