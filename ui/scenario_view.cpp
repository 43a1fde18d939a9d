#include "ui/scenario_view.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace orc::ui {

namespace {

QColor ColourOf(const scenario::Rgb& c) { return QColor(c.r, c.g, c.b); }

QColor PieceColour(scenario::PieceClass cls) {
  switch (cls) {
    case scenario::PieceClass::Label:
      return ColourOf(scenario::kLabelColour);
    case scenario::PieceClass::Value:
      return ColourOf(scenario::kValueColour);
    case scenario::PieceClass::Comment:
      return ColourOf(scenario::kCommentColour);
  }
  return Qt::black;
}

}  // namespace

void ScenarioLinesModel::SetPart(scenario::ScenarioPart* part) {
  beginResetModel();
  part_ = part;
  endResetModel();
}

void ScenarioLinesModel::Reload() {
  beginResetModel();
  endResetModel();
}

void ScenarioLinesModel::RowChanged(int row) {
  if (row < 0 || row >= rowCount()) return;
  const QModelIndex i = index(row);
  emit dataChanged(i, i);
}

void ScenarioLinesModel::ApplyChanges(const std::vector<editor::RowChange>& changes) {
  if (part_ == nullptr || changes.empty()) return;
  using Kind = editor::RowChange::Kind;
  // Count back from the part as it is now to the rows the views still know of.
  int rows = static_cast<int>(part_->Size());
  for (const editor::RowChange& c : changes) {
    if (c.kind == Kind::Inserted) rows -= c.count;
    if (c.kind == Kind::Removed) rows += c.count;
  }
  replay_rows_ = rows;
  bool sound = rows >= 0;
  for (const editor::RowChange& c : changes) {
    if (!sound) break;
    const int last = c.first + c.count - 1;
    switch (c.kind) {
      case Kind::Inserted:
        sound = c.count > 0 && c.first >= 0 && c.first <= replay_rows_;
        if (!sound) break;
        beginInsertRows({}, c.first, last);
        replay_rows_ += c.count;
        endInsertRows();
        break;
      case Kind::Removed:
        sound = c.count > 0 && c.first >= 0 && last < replay_rows_;
        if (!sound) break;
        beginRemoveRows({}, c.first, last);
        replay_rows_ -= c.count;
        endRemoveRows();
        break;
      case Kind::Changed:
        sound = c.count > 0 && c.first >= 0 && last < replay_rows_;
        if (sound) emit dataChanged(index(c.first), index(last));
        break;
    }
  }
  sound = sound && replay_rows_ == static_cast<int>(part_->Size());
  replay_rows_ = -1;
  // Changes that do not add up to the part's rows: the views start over from the part.
  if (!sound) Reload();
}

void ScenarioLinesModel::SetTimeReference(scenario::TimeReference ref) {
  if (ref == ref_) return;
  ref_ = ref;
  if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));
}

int ScenarioLinesModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || part_ == nullptr) return 0;
  return replay_rows_ >= 0 ? replay_rows_ : static_cast<int>(part_->Size());
}

QModelIndex ScenarioLinesModel::index(int row, int column, const QModelIndex& parent) const {
  // While row changes are replayed the views still know rows the part no longer holds.
  const int rows = replay_rows_ >= 0 ? replay_rows_ : (part_ != nullptr ? static_cast<int>(part_->Size()) : 0);
  if (part_ == nullptr || parent.isValid() || column != 0 || row < 0 || row >= rows) return QModelIndex();
  return createIndex(row, 0);
}

const scenario::CommandLine* ScenarioLinesModel::Line(int row) const {
  if (part_ == nullptr || row < 0 || row >= static_cast<int>(part_->Size())) return nullptr;
  return &part_->At(static_cast<size_t>(row));
}

bool ScenarioLinesModel::Breakpoint(int row) const {
  return part_ != nullptr && row >= 0 && part_->Breakpoint(static_cast<size_t>(row));
}

QVariant ScenarioLinesModel::data(const QModelIndex& index, int role) const {
  const scenario::CommandLine* line = Line(index.row());
  if (line == nullptr) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole) {
    QString text = QString::fromStdString(scenario::LineText(*line, ref_));
    // The red dot is only drawn: a screen reader says it with the row.
    if (role == Qt::AccessibleTextRole && Breakpoint(index.row())) text.prepend("Breakpoint: ");
    return text;
  }
  return {};
}

ScenarioLineDelegate::ScenarioLineDelegate(ScenarioView* view) : QStyledItemDelegate(view), view_(view) {}

int ScenarioLineDelegate::RowHeight(const QFontMetrics& metrics) {
  // The marker triangle needs 16 pixels.
  return std::max(16, metrics.height() + 2);
}

void ScenarioLineDelegate::ResetExtent() {
  extent_ = 0;
  extent_grew_ = false;
  if (view_->Model()->rowCount() > 0) emit sizeHintChanged(view_->Model()->index(0));
}

void ScenarioLineDelegate::PublishExtent() {
  // Every change of the size hint lays out all rows again: once per paint is enough.
  if (!extent_grew_) return;
  extent_grew_ = false;
  if (view_->Model()->rowCount() > 0) emit sizeHintChanged(view_->Model()->index(0));
}

ScenarioLineDelegate::PieceText& ScenarioLineDelegate::Measured(const QString& text, const QFont& font,
                                                                 const QFontMetrics& metrics) const {
  constexpr qsizetype kKeptTexts = 1024;  // a few pages of rows
  if (font != laid_font_ || laid_.size() >= kKeptTexts) {
    laid_.clear();
    laid_font_ = font;
  }
  auto found = laid_.find(text);
  if (found != laid_.end()) return *found;
  PieceText piece;
  piece.line = text;
  piece.line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
  piece.width = metrics.horizontalAdvance(piece.line);
  return *laid_.insert(text, std::move(piece));
}

void ScenarioLineDelegate::Lay(PieceText& piece, const QFont& font) {
  if (piece.layout != nullptr) return;
  piece.layout = std::make_shared<QTextLayout>(piece.line, font);
  piece.layout->setCacheEnabled(true);
  piece.layout->beginLayout();
  QTextLine line = piece.layout->createLine();
  line.setLineWidth(0x01000000);
  piece.layout->endLayout();
  piece.height = line.height();
}

QSize ScenarioLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // Uniform rows: the first row's hint stands for every row, its width for the extent.
  return QSize(std::max(extent_, 1), RowHeight(option.fontMetrics));
}

void ScenarioLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const ScenarioLinesModel* model = view_->Model();
  const scenario::CommandLine* line = model->Line(index.row());
  if (line == nullptr) return;
  painter->save();
  const QRect row = option.rect;
  const bool marked = view_->MarkerRow() >= 0;
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  bool white = false;
  // Other rows keep the list's background, which the view has filled already.
  if (!marked) {
    if (selected) {
      painter->fillRect(row, option.palette.brush(QPalette::Active, QPalette::Highlight));
      white = true;
    }
  } else {
    if (index.row() == view_->MarkerRow()) {
      const QRect band(row.left() + scenario::kLeftMarginPixels, row.top(),
                       std::max(0, row.width() - scenario::kLeftMarginPixels), row.height());
      painter->fillRect(band, view_->MarkerOk() ? option.palette.brush(QPalette::Active, QPalette::Highlight)
                                                : QBrush(QColor(255, 0, 0)));
      white = true;
    }
  }

  const std::vector<scenario::Piece> pieces =
      scenario::DrawnPieces(*line, model->TimeReference(), view_->WaitProgressFor(index.row()));
  int x = row.left() + scenario::kLeftMarginPixels + scenario::kIndentPixels * std::max(0, line->nIndent);
  const int visible_right = view_->viewport()->width();
  bool first = true;
  for (const scenario::Piece& piece : pieces) {
    // Each piece starts a small gap after the end of the previous one.
    if (!first) x += scenario::kPieceGapPixels;
    first = false;
    PieceText& laid = Measured(QString::fromStdString(piece.text), option.font, option.fontMetrics);
    if (x < visible_right) {
      Lay(laid, option.font);
      painter->setPen(white ? QColor(Qt::white) : PieceColour(piece.cls));
      // Vertically centred on the row.
      laid.layout->draw(painter, QPointF(x, row.top() + (row.height() - laid.height) / 2));
    }
    x += laid.width;
  }

  if (model->Breakpoint(index.row())) {
    // Beside the marker's place, so that a line holding at its breakpoint shows both; it
    // stays in the margin as the marker does when the list scrolls sideways.
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(QColor(128, 0, 0), 1));
    painter->setBrush(QColor(220, 0, 0));
    const int d = std::min(12, row.height() - 4);
    painter->drawEllipse(QRectF(16, row.top() + (row.height() - d) / 2.0, d, d));
    painter->setRenderHint(QPainter::Antialiasing, false);
  }

  if (index.row() == view_->MarkerRow()) {
    const QColor colour = view_->MarkerOk() ? ColourOf(scenario::kCommentColour) : QColor(255, 0, 0);
    QPainterPath triangle;
    const int top = row.top();
    triangle.moveTo(3, top + 3);
    triangle.lineTo(9, top + 8);
    triangle.lineTo(3, top + 13);
    triangle.closeSubpath();
    painter->setPen(colour);
    painter->setBrush(colour);
    painter->drawPath(triangle);
  }
  painter->restore();

  // The list scrolls sideways as far as the widest row drawn so far.
  const int drawn = x - row.left() + 3 * view_->frameWidth();
  if (drawn > extent_) {
    extent_ = drawn;
    extent_grew_ = true;
  }
}

ScenarioView::ScenarioView(bool generator, QWidget* parent)
    : QListView(parent), generator_(generator), model_(new ScenarioLinesModel(this)), delegate_(new ScenarioLineDelegate(this)) {
  setObjectName(generator ? "generatorScenarioView" : "answeringScenarioView");
  setAccessibleName(generator ? "IP Generator Part lines" : "IP Answering Part lines");
  setModel(model_);
  setItemDelegate(delegate_);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTextElideMode(Qt::ElideNone);
  setWordWrap(false);
}

void ScenarioView::SetMarker(int row, bool ok) {
  MoveMarker(row, ok);
  FollowMarker();
}

void ScenarioView::SetMarkerSoon(int row, bool ok) {
  MoveMarker(row, ok);
  // Scrolling the list one row per line would copy the picture thousands of times a second.
  if (follow_pending_) return;
  follow_pending_ = true;
  QTimer::singleShot(0, this, [this] {
    follow_pending_ = false;
    FollowMarker();
  });
}

void ScenarioView::MoveMarker(int row, bool ok) {
  const int old = marker_row_;
  marker_row_ = row;
  marker_ok_ = ok;
  if ((old < 0) != (row < 0)) {
    viewport()->update();
  } else {
    RepaintRow(old);
    RepaintRow(row);
  }
}

void ScenarioView::FollowMarker() {
  if (marker_row_ < 0 || marker_row_ >= model_->rowCount()) return;
  const QModelIndex i = model_->index(marker_row_);
  selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
  scrollTo(i);
}

void ScenarioView::RepaintRow(int row) {
  // Not a data change: the list would lay out every row again.
  if (row >= 0 && row < model_->rowCount()) viewport()->update(visualRect(model_->index(row)));
}

void ScenarioView::paintEvent(QPaintEvent* event) {
  QListView::paintEvent(event);
  delegate_->PublishExtent();
}

void ScenarioView::ClearMarker() {
  marker_row_ = -1;
  clearSelection();
  viewport()->update();
}

void ScenarioView::SetHint(const char* text) {
  scenario::ScenarioPart* part = model_->Part();
  if (part == nullptr) return;
  scenario::CommandLine& end = part->At(part->Size() - 1);
  std::snprintf(end.szComment, sizeof end.szComment, "%s", text);
  model_->RowChanged(static_cast<int>(part->Size()) - 1);
}

void ScenarioView::SetEditHint() {
  scenario::ScenarioPart* part = model_->Part();
  if (part == nullptr) return;
  SetHint(part->LineCount() == 0 ? scenario::kPromptEmptyPart : scenario::kPromptPartWithLines);
}

void ScenarioView::SetWaitProgress(int row, const scenario::WaitProgress* progress) {
  const int old = wait_row_;
  wait_row_ = progress != nullptr ? row : -1;
  if (progress != nullptr) wait_ = *progress;
  model_->RowChanged(old);
  model_->RowChanged(wait_row_);
}

const scenario::WaitProgress* ScenarioView::WaitProgressFor(int row) const {
  return row >= 0 && row == wait_row_ ? &wait_ : nullptr;
}

void ScenarioView::focusInEvent(QFocusEvent* event) {
  QListView::focusInEvent(event);
  emit Activated();
}

bool ScenarioView::CanBreakAt(int row) const {
  const scenario::CommandLine* line = model_->Line(row);
  if (line == nullptr || model_->IsEndOfList(row)) return false;
  return line->nCommand != scenario::G_COMMENT && line->nCommand != scenario::A_COMMENT;
}

bool ScenarioView::ToggleBreakpoint(int row) {
  scenario::ScenarioPart* part = model_->Part();
  if (part == nullptr || !CanBreakAt(row)) return false;
  const bool on = !part->Breakpoint(static_cast<size_t>(row));
  part->SetBreakpoint(static_cast<size_t>(row), on);
  RepaintRow(row);
  // The row's accessible text changed ("Breakpoint: " before the line).
  QAccessibleEvent changed(this, QAccessible::NameChanged);
  changed.setChild(row);
  QAccessible::updateAccessibility(&changed);
  return true;
}

bool ScenarioView::InBreakpointMargin(const QPoint& at) const {
  return at.x() < scenario::kLeftMarginPixels && CanBreakAt(indexAt(at).row());
}

void ScenarioView::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier && InBreakpointMargin(at)) {
    // A click in the marker margin of a command line sets or takes away its breakpoint and
    // leaves the selection as it is.
    setFocus(Qt::MouseFocusReason);
    ToggleBreakpoint(indexAt(at).row());
    event->accept();
    return;
  }
  if (event->button() != Qt::RightButton) {
    QListView::mousePressEvent(event);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  const QModelIndex under = indexAt(event->position().toPoint());
  emit PopupRequested(under.isValid() ? under.row() : -1, event->globalPosition().toPoint());
}

void ScenarioView::contextMenuEvent(QContextMenuEvent* event) {
  // The right button is handled when it goes down; the menu key and Shift+F10 open the same
  // popup on the caret row, or on the end-of-list row when there is no caret.
  if (event->reason() == QContextMenuEvent::Mouse) return;
  int row = currentIndex().isValid() ? currentIndex().row() : model_->rowCount() - 1;
  if (row < 0) return;
  const QModelIndex at = model_->index(row);
  scrollTo(at);
  const QRect rect = visualRect(at);
  emit PopupRequested(row, viewport()->mapToGlobal(QPoint(rect.left() + scenario::kLeftMarginPixels, rect.bottom())));
  event->accept();
}

void ScenarioView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second click of a double click in the margin toggles nothing more and opens nothing.
  if (event->button() == Qt::LeftButton && InBreakpointMargin(event->position().toPoint())) {
    event->accept();
    return;
  }
  QListView::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) emit DoubleClicked(currentIndex().isValid() ? currentIndex().row() : -1);
}

editor::Selection ScenarioView::SelectedRows() const {
  editor::Selection rows;
  for (const QModelIndex& i : selectionModel()->selectedIndexes()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void ScenarioView::SelectRows(const editor::Selection& rows) {
  keep_end_ = true;
  // One range per run of rows: a selection of thousands of lines stays a handful of ranges.
  QItemSelection selection;
  const int count = model_->rowCount();
  for (size_t i = 0; i < rows.size();) {
    size_t j = i + 1;
    while (j < rows.size() && rows[j] == rows[j - 1] + 1) ++j;
    const int first = std::max(0, rows[i]);
    const int last = std::min(count - 1, rows[j - 1]);
    if (first <= last) selection.select(model_->index(first), model_->index(last));
    i = j;
  }
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  if (!rows.empty() && rows.front() < model_->rowCount()) {
    const QModelIndex first = model_->index(rows.front());
    selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    scrollTo(first);
  }
  keep_end_ = false;
}

void ScenarioView::ShowEdit(const editor::EditOutcome& outcome) {
  model_->ApplyChanges(outcome.changes);
  if (outcome.bResetExtent) delegate_->ResetExtent();
  SelectRows(outcome.selection);
}

void ScenarioView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QListView::selectionChanged(selected, deselected);
  // The end-of-list row is selected alone only when it is the only row.
  const scenario::ScenarioPart* part = model_->Part();
  if (running_ || keep_end_ || part == nullptr || part->LineCount() == 0) return;
  const QModelIndex end = model_->index(static_cast<int>(part->Size()) - 1);
  if (selected.contains(end)) selectionModel()->select(end, QItemSelectionModel::Deselect);
}

}  // namespace orc::ui
