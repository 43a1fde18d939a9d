#pragma once
// The OK and Cancel buttons of an options dialog, named for tests and screen readers.

#include <QDialogButtonBox>
#include <QPushButton>

namespace orc::ui {

inline QDialogButtonBox* OkCancelButtons(QWidget* parent) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent);
  buttons->setObjectName("buttons");
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setObjectName("ok");
  ok->setAccessibleName("OK");
  QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
  cancel->setObjectName("cancel");
  cancel->setAccessibleName("Cancel");
  return buttons;
}

}  // namespace orc::ui
