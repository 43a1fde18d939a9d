/*
 * Shows a user message as a modal Qt message box, with object and accessible names set on the box
 * and its button.
 */
#include "ui/dialogs/message_box_sink.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace orc::ui {

namespace {

QMessageBox::Icon IconOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Question: return QMessageBox::Question;
  }
  // Reached only for a value outside the four enumerators.
  return QMessageBox::Warning;
}

}  // namespace

void MessageBoxSink::Show(const UserMessage& message) {
  // The QPointer is null once the parent widget is destroyed; the box then opens without a parent.
  QMessageBox box(IconOf(message.icon), QString::fromUtf8(kAppCaption),
                  QString::fromUtf8(message.text), QMessageBox::Ok, parent_.data());
  box.setObjectName("messageBox");
  box.setAccessibleName(QString::fromUtf8(kAppCaption));
  // Plain text keeps characters such as "<" from being read as markup.
  box.setTextFormat(Qt::PlainText);
  if (QAbstractButton* ok = box.button(QMessageBox::Ok)) {
    ok->setObjectName("messageBoxOk");
    ok->setAccessibleName("OK");
  }
  box.exec();
}

}  // namespace orc::ui
