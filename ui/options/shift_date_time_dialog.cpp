/*
 * Lets the user pick a new date and time for a scenario part and moves its date-and-time Waits
 * accordingly. RunShiftDateTimeDialog marks the first Wait, opens the model on the part and shows
 * the dialog only if that succeeds. The dialog copies its two edits into the model on accept, runs
 * the shift and keeps the result, from which the caller's return value is taken. Markers are
 * optional, so each use checks for null.
 */
#include "ui/options/shift_date_time_dialog.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace orc::ui {

namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

}  // namespace

// The model is held by reference and the markers by plain pointer, so both must outlive the
// dialog.
ShiftDateTimeDialog::ShiftDateTimeDialog(editor::CShiftDateTime& model, ShiftMarkers* markers, QWidget* parent)
    : QDialog(parent), model_(model), markers_(markers) {
  setObjectName("shiftDateTimeDialog");
  setWindowTitle(Q(editor::kShiftTitle));

  auto* explanation = new QLabel(Q(editor::kShiftExplanation), this);
  explanation->setObjectName("explanation");
  explanation->setWordWrap(true);
  auto* firstLabel = new QLabel(Q(editor::kShiftFirstLabel), this);
  firstLabel->setObjectName("firstLabel");
  // Read as it is shown: the value changes with the part, so it keeps no fixed name.
  auto* firstValue = new QLabel(QString::fromStdString(model_.FirstText()), this);
  firstValue->setObjectName("firstValue");
  firstValue->setAccessibleDescription(Q(editor::kShiftFirstLabel));
  firstValue->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QFont bold = firstValue->font();
  bold.setBold(true);
  firstValue->setFont(bold);

  auto* group = new QGroupBox(Q(editor::kShiftGroup), this);
  group->setObjectName("changeGroup");
  date_ = new QDateEdit(QDate(model_.date.year, model_.date.month, model_.date.day), group);
  date_->setObjectName("date");
  date_->setAccessibleName("Date");
  date_->setDisplayFormat("MM/dd/yyyy");
  date_->setCalendarPopup(true);
  // The edit raises an earlier date to this limit, so a model date in 1899 would appear as
  // 01/01/1900, and accept would write that back.
  date_->setMinimumDate(QDate(1900, 1, 1));
  time_ = new QTimeEdit(QTime(model_.time.hour, model_.time.minute, model_.time.second), group);
  time_->setObjectName("time");
  time_->setAccessibleName("Time");
  time_->setDisplayFormat(Q(editor::kShiftTimeFormat));
  auto* form = new QFormLayout(group);
  form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  form->addRow(Q(editor::kShiftDateLabel), date_);
  form->addRow(Q(editor::kShiftTimeLabel), time_);

  auto* buttons = new QDialogButtonBox(this);
  buttons->setObjectName("buttons");
  QPushButton* shift = buttons->addButton(Q(editor::kShiftButton), QDialogButtonBox::AcceptRole);
  shift->setObjectName("shift");
  shift->setAccessibleName(Q(editor::kShiftButton));
  shift->setDefault(true);
  QPushButton* cancel = buttons->addButton(Q(editor::kShiftCancelButton), QDialogButtonBox::RejectRole);
  cancel->setObjectName("cancel");
  cancel->setAccessibleName(Q(editor::kShiftCancelButton));
  connect(buttons, &QDialogButtonBox::accepted, this, &ShiftDateTimeDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ShiftDateTimeDialog::reject);

  auto* firstRow = new QHBoxLayout;
  firstRow->addWidget(firstLabel);
  firstRow->addWidget(firstValue);
  firstRow->addStretch(1);
  auto* top = new QVBoxLayout(this);
  top->addWidget(explanation);
  top->addSpacing(4);
  top->addLayout(firstRow);
  top->addWidget(group);
  top->addWidget(buttons);
  setMinimumWidth(440);

  setTabOrder(date_, time_);
  setTabOrder(time_, shift);
  setTabOrder(shift, cancel);
  date_->setFocus();
}

// The edits are read only here, so the model keeps its opening date and time until the user
// confirms. The result is stored before the base call ends exec, because the caller reads it right
// afterwards.
void ShiftDateTimeDialog::accept() {
  const QDate d = date_->date();
  const QTime t = time_->time();
  model_.date.Set(d.year(), d.month(), d.day());
  model_.time.Set(t.hour(), t.minute(), t.second());
  result_ = model_.Shift();
  if (markers_ != nullptr) {
    // The marker is moved through the shifted lines in the order of the result; it is cleared
    // later by RunShiftDateTimeDialog.
    for (int32_t line : result_.shifted) markers_->MarkLine(line);
  }
  QDialog::accept();
}

// Escape and the window's close button also end up here, so the model is cancelled on those ways
// out too.
void ShiftDateTimeDialog::reject() {
  model_.Cancel();
  QDialog::reject();
}

bool RunShiftDateTimeDialog(QWidget* parent, scenario::Scenario& scenario, bool generator, MessageSink& sink,
                            ShiftMarkers* markers, const editor::Clock& clock) {
  // The first Wait is marked before it is checked, so that an error about it points at it.
  const int32_t first = editor::FirstDateTimeWait(generator ? scenario.generator : scenario.answering);
  // A negative index means there is no such Wait: nothing is marked, and the same test below skips
  // the clearing.
  if (markers != nullptr && first >= 0) markers->MarkLine(first);
  editor::CShiftDateTime model(clock);
  const bool usable = model.Open(scenario, generator, &sink);
  bool shifted = false;
  if (usable) {
    ShiftDateTimeDialog dialog(model, markers, parent);
    dialog.exec();
    // Taken from the shift's status and not from exec, since the dialog also closes as accepted
    // when Shift reports another status.
    shifted = dialog.Result().status == editor::ShiftStatus::Shifted;
  }
  // Outside the block above, so the marker also goes away when the model could not be opened.
  if (markers != nullptr && first >= 0) markers->ClearMarker();
  return shifted;
}

}  // namespace orc::ui
