/*
 * Shows a part's growing trace as a list, with a title and an activity bar above it. A runner
 * appends to the trace on its own; the model tells the list of new rows only when Sync runs, so
 * shown_ is the row count the list knows and may lag behind the source. Sync is driven by the
 * animation's ticks while a part runs and otherwise by a short one-shot timer. The delegate paints
 * stamp and text itself and learns the row width from what it has painted.
 */
#include "ui/results_view.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>

#include "execution/clock.h"

namespace orc::ui {

namespace {
// Space above the list for the title and the activity bar.
constexpr int kHeaderHeight = 24;
const QColor kTitleColour(128, 64, 64);
const QColor kWarningColour(255, 128, 64);
const QColor kErrorColour(255, 0, 0);
}  // namespace

void ResultsModel::SetSource(const execution::TraceList* source) {
  beginResetModel();
  source_ = source;
  shown_ = source_ != nullptr ? static_cast<int>(source_->Size()) : 0;
  endResetModel();
}

// With 10 rows shown and 13 in the source, rows 10 to 12 are inserted. A source shrunk to 4 resets
// the model and still returns true, so that the caret moves to the new last row; one shrunk to 0
// returns false.
bool ResultsModel::Sync() {
  const int size = source_ != nullptr ? static_cast<int>(source_->Size()) : 0;
  if (size == shown_) return false;
  if (size < shown_) {
    // Cleared (and perhaps refilled) since the last look.
    beginResetModel();
    shown_ = size;
    endResetModel();
    return size > 0;
  }
  beginInsertRows(QModelIndex(), shown_, size - 1);
  shown_ = size;
  endInsertRows();
  return true;
}

void ResultsModel::SetLocalTime(bool local) {
  if (local == local_) return;
  local_ = local;
  // With no rows there is no last index to name, so nothing is emitted.
  if (shown_ > 0) emit dataChanged(index(0), index(shown_ - 1));
}

int ResultsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

QString ResultsModel::Stamp(const execution::TraceLine& entry) const {
  // The conversion is made at each read, so switching the time reference leaves the stored entries
  // as they are.
  const execution::SystemTime t = local_ ? execution::SystemClock().ToLocal(entry.time) : entry.time;
  return QString::fromStdString(execution::FormatTraceTime(t)) + (local_ ? " (LOC)" : " (UTC)");
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
  if (source_ == nullptr || index.row() < 0 || index.row() >= shown_) return {};
  const size_t row = static_cast<size_t>(index.row());
  if (row >= source_->Size()) return {};  // cleared by a runner since the last Sync
  const execution::TraceLine entry = source_->At(row);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return Stamp(entry) + " " + QString::fromLocal8Bit(entry.text);
    case StampRole:
      return Stamp(entry);
    case TextRole:
      return QString::fromLocal8Bit(entry.text);
    case FlagsRole:
      // Bit 1 is error and bit 2 warning; an entry with both gives 3, and paint tests the error
      // bit first, so it is drawn red.
      return (entry.error != 0 ? 1 : 0) | (entry.warning != 0 ? 2 : 0);
    default:
      return {};
  }
}

QSize ResultsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // The width is that of the widest row painted so far, at least 1. The list uses uniform item
  // sizes, so this one hint stands for all rows and sets the horizontal scroll range.
  return QSize(std::max(extent_, 1), option.fontMetrics.height() + 2);
}

void ResultsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QRect row = option.rect;
  painter->save();
  // Only Find selects a row here (the list takes no selection from the user).
  const bool found = (option.state & QStyle::State_Selected) != 0;
  painter->fillRect(row, option.palette.brush(found ? QPalette::Highlight : QPalette::Base));
  const int flags = index.data(ResultsModel::FlagsRole).toInt();
  painter->setPen(found ? option.palette.color(QPalette::HighlightedText)
                        : (flags & 1) != 0 ? kErrorColour : (flags & 2) != 0 ? kWarningColour : QColor(Qt::black));
  const QString stamp = index.data(ResultsModel::StampRole).toString();
  const QString text = index.data(ResultsModel::TextRole).toString();
  const QFontMetrics& fm = option.fontMetrics;
  const int stamp_box = fm.horizontalAdvance(stamp) + 15;
  const int text_box = fm.horizontalAdvance(text) + 4;
  const int align = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
  painter->drawText(QRect(row.left(), row.top(), stamp_box, row.height()), align, stamp);
  painter->drawText(QRect(row.left() + stamp_box, row.top(), text_box, row.height()), align, text);
  painter->restore();
  // For a stamp 150 wide, a text 200 wide and a frame of 1, this is 165 + 204 + 3 = 372.
  const int drawn = stamp_box + text_box + 3 * view_->frameWidth();
  // The extent only grows here, so repainting the same rows announces nothing new and painting
  // cannot set off relayouts without end. The first row's index is enough because its hint serves
  // every row.
  if (drawn > extent_) {
    extent_ = drawn;
    emit const_cast<ResultsDelegate*>(this)->sizeHintChanged(index.model()->index(0, 0));
  }
}

ResultsView::ResultsView(bool generator, QWidget* parent)
    : QWidget(parent),
      model_(new ResultsModel(this)),
      title_(new QLabel("Execution Trace", this)),
      progress_(new QProgressBar(this)),
      list_(new QListView(this)) {
  const QString prefix = generator ? "generator" : "answering";
  setObjectName(prefix + "ResultsView");
  title_->setObjectName(prefix + "ResultsTitle");
  QPalette title_palette = title_->palette();
  title_palette.setColor(QPalette::WindowText, kTitleColour);
  title_->setPalette(title_palette);
  title_->setAlignment(Qt::AlignCenter);
  progress_->setObjectName(prefix + "ResultsProgress");
  progress_->setAccessibleName("Run activity");
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setFocusPolicy(Qt::NoFocus);
  list_->setObjectName(prefix + "ResultsList");
  list_->setAccessibleName(generator ? "IP Generator Part execution trace" : "IP Answering Part execution trace");
  list_->setModel(model_);
  delegate_ = new ResultsDelegate(list_);
  list_->setItemDelegate(delegate_);
  // Spares the list from measuring each row of a long trace; it relies on sizeHint not depending
  // on the index.
  list_->setUniformItemSizes(true);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->installEventFilter(this);
  setFocusProxy(list_);
  sync_timer_.setSingleShot(true);
  sync_timer_.setInterval(50);
  connect(&sync_timer_, &QTimer::timeout, this, [this] { Sync(); });
  animation_.setInterval(50);
  connect(&animation_, &QTimer::timeout, this, [this] {
    // The bar measures no real progress: it climbs one step per 50 ms tick and starts over after
    // 100, about five seconds a sweep.
    progress_->setValue(progress_->value() >= 100 ? 0 : progress_->value() + 1);
    Sync();
  });
}

void ResultsView::Sync() {
  // The caret moves, and the list scrolls to it, only when Sync reports rows; otherwise the user's
  // scroll position is left alone.
  if (model_->Sync()) list_->setCurrentIndex(model_->index(model_->rowCount() - 1));
}

void ResultsView::SyncSoon() {
  // The animation's ticks show new entries anyway.
  if (!animation_.isActive() && !sync_timer_.isActive()) sync_timer_.start();
}

void ResultsView::Cleared() {
  // The rows go first, then the width learned from them; the new layout then asks for the hint
  // afresh, or the list would keep scrolling as wide as the longest old line.
  model_->Sync();
  delegate_->ResetExtent();
  list_->doItemsLayout();
}

void ResultsView::StartAnimation() {
  if (!animation_.isActive()) animation_.start();
}

void ResultsView::StopAnimation() {
  animation_.stop();
  progress_->setValue(0);
  // Entries that came after the last tick started no timer, because SyncSoon leaves them to the
  // animation; they are fetched here.
  Sync();
}

void ResultsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Place();
}

bool ResultsView::eventFilter(QObject* watched, QEvent* event) {
  // The focus event is only reported and goes on to the list, while the context menu event ends
  // here, answered by the signal.
  if (watched == list_ && event->type() == QEvent::FocusIn) emit Activated();
  if (watched == list_ && event->type() == QEvent::ContextMenu) {
    emit PopupRequested(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void ResultsView::Place() {
  const int w = width();
  const int title_h = std::min(kHeaderHeight - 6, title_->sizeHint().height());
  const int title_w = title_->sizeHint().width();
  title_->setGeometry((w - title_w) / 2, 1, title_w, title_h);
  const int bar_w = std::min(w, std::max(title_w, 160));
  // With a title 18 high, the most allowed, the bar starts at 19 and is 24 - 18 - 2 = 4 high,
  // which leaves one pixel free above the list at 24. A lower title gives the bar more height.
  progress_->setGeometry((w - bar_w) / 2, title_h + 1, bar_w, kHeaderHeight - title_h - 2);
  list_->setGeometry(0, kHeaderHeight, w, std::max(0, height() - kHeaderHeight));
}

}  // namespace orc::ui
