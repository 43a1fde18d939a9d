/*
 * Searches the rows of one item view for the text in the field and moves the selection to the row
 * found. Typing, the case box, the buttons and the Enter keys all end in Find, which differs only
 * by its start row and direction. No position is stored: each search starts from the view's
 * current row, so a click in the view moves the starting point too. The view is held by a guarded
 * pointer and may vanish while the bar exists, hence the null tests.
 */
#include "ui/find_bar.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

#include "ui/scenario_view.h"

namespace orc::ui {

FindBar::FindBar(bool generator, QWidget* parent)
    : QWidget(parent),
      field_(new QLineEdit(this)),
      previous_(new QToolButton(this)),
      next_(new QToolButton(this)),
      match_case_(new QCheckBox("Match case", this)),
      status_(new QLabel(this)),
      close_(new QToolButton(this)) {
  setObjectName(generator ? "generatorFindBar" : "answeringFindBar");
  setAccessibleName("Find bar");
  auto* label = new QLabel("Find:", this);
  label->setBuddy(field_);
  field_->setObjectName("findText");
  field_->setAccessibleName("Find");
  field_->setClearButtonEnabled(true);
  // The filter sees Enter and Escape before the line edit does.
  field_->installEventFilter(this);
  previous_->setObjectName("findPrevious");
  previous_->setText("Previous");
  previous_->setAccessibleName("Find previous");
  previous_->setToolTip("Previous match (Shift+Enter)");
  next_->setObjectName("findNext");
  next_->setText("Next");
  next_->setAccessibleName("Find next");
  next_->setToolTip("Next match (Enter)");
  match_case_->setObjectName("findMatchCase");
  match_case_->setAccessibleName("Match case");
  // Its text changes: read as it is shown (no accessible name).
  status_->setObjectName("findStatus");
  status_->setAccessibleDescription("Find result");
  close_->setObjectName("findClose");
  close_->setAccessibleName("Close the find bar");
  close_->setToolTip("Close (Escape)");
  close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  close_->setAutoRaise(true);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 4, 2);
  row->addWidget(label);
  field_->setMinimumWidth(220);
  row->addWidget(field_, 2);
  row->addWidget(previous_);
  row->addWidget(next_);
  row->addWidget(match_case_);
  row->addWidget(status_, 1);
  row->addWidget(close_);

  // Incremental: the caret row is kept while it still holds the longer text.
  connect(field_, &QLineEdit::textEdited, this, [this] { Find(CaretRow() < 0 ? 0 : CaretRow(), 1); });
  // Searches from the caret row itself, so a row that still matches stays selected; without a
  // caret row the search begins at row 0.
  connect(match_case_, &QCheckBox::toggled, this, [this] { Find(CaretRow() < 0 ? 0 : CaretRow(), 1); });
  connect(next_, &QToolButton::clicked, this, [this] { Next(); });
  connect(previous_, &QToolButton::clicked, this, [this] { Previous(); });
  connect(close_, &QToolButton::clicked, this, [this] { Close(); });
  hide();
}

void FindBar::Open(QAbstractItemView* view) {
  target_ = view;
  show();
  field_->setFocus(Qt::ShortcutFocusReason);
  field_->selectAll();
}

void FindBar::Close() {
  hide();
  status_->clear();
  if (target_ != nullptr) target_->setFocus(Qt::ShortcutFocusReason);
}

// Without a caret row CaretRow gives -1, so the search starts at row 0.
bool FindBar::Next() { return Find(CaretRow() + 1, 1); }

// Without a caret row the search starts at the last row. From row 0 it passes -1, which Find takes
// as going round.
bool FindBar::Previous() {
  const int caret = CaretRow();
  const int rows = target_ != nullptr && target_->model() != nullptr ? target_->model()->rowCount() : 0;
  return Find(caret < 0 ? rows - 1 : caret - 1, -1);
}

int FindBar::CaretRow() const {
  if (target_ == nullptr || !target_->currentIndex().isValid()) return -1;
  return target_->currentIndex().row();
}

bool FindBar::Searchable(int row) const {
  // The end-of-list line of a part holds no command: it is never a match.
  if (auto* lines = qobject_cast<ScenarioView*>(target_.data())) return !lines->Model()->IsEndOfList(row);
  return true;
}

// `from` may lie one step outside the rows. With 5 rows and the caret on row 4, Next passes 5: the
// search starts at row 0 and a match is reported as wrapped. An empty field or a missing view
// clears the status and finds nothing.
bool FindBar::Find(int from, int step) {
  status_->clear();
  const QString text = field_->text();
  if (target_ == nullptr || target_->model() == nullptr || text.isEmpty()) return false;
  const QAbstractItemModel* model = target_->model();
  const int rows = model->rowCount();
  if (rows == 0) {
    status_->setText("Not found");
    return false;
  }
  const Qt::CaseSensitivity cs = match_case_->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
  // Next from the last row, or Previous from the first, goes round at once.
  const bool round = from < 0 || from >= rows;
  if (from < 0) from = rows - 1;
  if (from >= rows) from = 0;
  // Visits each row at most once, the start row included, so a sole match on the caret row is
  // found again after a full round. Adding `rows` keeps the remainder from going negative: from
  // row 0 of 5 backwards, (0 - 1 + 5) % 5 gives 4.
  for (int n = 0, row = from; n < rows; ++n, row = (row + step + rows) % rows) {
    if (!Searchable(row) || !model->index(row, 0).data(Qt::DisplayRole).toString().contains(text, cs)) continue;
    // Gone past the last row (or before the first) and round to the other end.
    const bool wrapped = round || (n > 0 && (step > 0 ? row < from : row > from));
    if (wrapped) status_->setText(step > 0 ? "Passed the end, continued from the top" : "Passed the top, continued from the end");
    Select(row);
    return true;
  }
  status_->setText("Not found");
  return false;
}

void FindBar::Select(int row) {
  const QModelIndex at = target_->model()->index(row, 0);
  // A scenario view is selected through its own SelectRows; other views go through the selection
  // model, which also moves the current row that the next search starts from.
  if (auto* lines = qobject_cast<ScenarioView*>(target_.data())) {
    lines->SelectRows({row});
  } else {
    target_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
  }
  target_->scrollTo(at);
}

// Returning true swallows the key, so it reaches neither the line edit nor a parent of the bar.
bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (key->modifiers() & Qt::ShiftModifier) {
        Previous();
      } else {
        Next();
      }
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      Close();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Catches Escape when the focus is on a button or the check box, which the filter on the field
// does not cover.
void FindBar::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    Close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace orc::ui
