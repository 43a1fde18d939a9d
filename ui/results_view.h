#pragma once
// The lower pane of a part window: the part's execution trace with its time stamps, errors
// in red and warnings in orange, under the "Execution Trace" title and the activity bar.

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

#include "execution/trace.h"

class QLabel;
class QProgressBar;

namespace orc::ui {

// Rows are the entries of a trace list, read in place; appends made by a runner reach the
// view when Sync() runs, in one batch.
class ResultsModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { StampRole = Qt::UserRole + 1, TextRole, FlagsRole };
  explicit ResultsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  void SetSource(const execution::TraceList* source);
  // Brings the rows up to the list; returns whether rows were added.
  bool Sync();
  void SetLocalTime(bool local);
  bool LocalTime() const { return local_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QString Stamp(const execution::TraceLine& entry) const;

 private:
  const execution::TraceList* source_ = nullptr;
  int shown_ = 0;
  bool local_ = true;
};

class ResultsDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit ResultsDelegate(QListView* view) : QStyledItemDelegate(view), view_(view) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void ResetExtent() { extent_ = 0; }

 private:
  QListView* view_;
  mutable int extent_ = 0;
};

class ResultsView : public QWidget {
  Q_OBJECT
 public:
  explicit ResultsView(bool generator, QWidget* parent = nullptr);

  ResultsModel* Model() const { return model_; }
  QListView* List() const { return list_; }
  QProgressBar* Progress() const { return progress_; }
  // The entries arrived so far are shown; the last one becomes the caret row.
  void Sync();
  // Entries keep arriving: shown together a moment later (at once while animating).
  void SyncSoon();
  void Cleared();
  // The activity animation of a running part.
  void StartAnimation();
  void StopAnimation();
  bool Animating() const { return animation_.isActive(); }

 signals:
  void Activated();
  void PopupRequested(const QPoint& global);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Place();

  ResultsModel* model_;
  ResultsDelegate* delegate_;
  QLabel* title_;
  QProgressBar* progress_;
  QListView* list_;
  QTimer animation_;
  QTimer sync_timer_;
};

}  // namespace orc::ui
