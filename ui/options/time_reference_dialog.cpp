/*
 * Lets the user choose between UTC and local time as the working reference. The dialog owns its
 * model: opening it supplies the initial choice, the radio buttons keep it current, and the dialog
 * ends by either committing or cancelling it.
 */
#include "ui/options/time_reference_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/options/dialog_buttons.h"

namespace orc::ui {

TimeReferenceDialog::TimeReferenceDialog(MessageSink& sink, QWidget* parent) : QDialog(parent), sink_(sink) {
  // Must come first, as the radio buttons and the initial focus are set from the model's state.
  model_.Open();
  setObjectName("timeReferenceDialog");
  setWindowTitle(QString::fromUtf8(editor::kTimeReferenceTitle));

  auto* group = new QGroupBox(QString::fromUtf8(editor::kTimeReferenceGroup), this);
  group->setObjectName("referenceGroup");
  group->setStyleSheet("QGroupBox::title { color: navy; }");
  utc_ = new QRadioButton(QString::fromUtf8(editor::kWorkUtcText), group);
  utc_->setObjectName("utc");
  utc_->setAccessibleName(QString::fromUtf8(editor::kWorkUtcText));
  local_ = new QRadioButton(QString::fromUtf8(editor::kWorkLocalText), group);
  local_->setObjectName("local");
  local_->setAccessibleName(QString::fromUtf8(editor::kWorkLocalText));
  auto* radios = new QButtonGroup(this);
  radios->addButton(utc_);
  radios->addButton(local_);
  utc_->setChecked(model_.utcRadio.checked);
  local_->setChecked(model_.localRadio.checked);
  // One connection covers both buttons: they exclude each other, so choosing UTC switches this one
  // off and calls SelectLocal(false). It is made after the initial checks, which therefore do not
  // call back into the model.
  connect(local_, &QRadioButton::toggled, this, [this](bool on) { model_.SelectLocal(on); });
  auto* inner = new QVBoxLayout(group);
  inner->addWidget(utc_);
  inner->addWidget(local_);

  QDialogButtonBox* buttons = OkCancelButtons(this);
  connect(buttons, &QDialogButtonBox::accepted, this, &TimeReferenceDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TimeReferenceDialog::reject);

  auto* top = new QVBoxLayout(this);
  top->addWidget(group);
  top->addWidget(buttons);
  setMinimumWidth(380);
  (model_.localRadio.checked ? local_ : utc_)->setFocus();
}

void TimeReferenceDialog::accept() {
  // Takes the choice from the button once more, so that Commit works on what is shown.
  model_.SelectLocal(local_->isChecked());
  model_.Commit(&sink_);
  QDialog::accept();
}

void TimeReferenceDialog::reject() {
  model_.Cancel();
  QDialog::reject();
}

bool RunTimeReferenceDialog(QWidget* parent, MessageSink& sink) {
  TimeReferenceDialog dialog(sink, parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace orc::ui
