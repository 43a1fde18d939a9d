#include "ui/options/message_box_sink.h"

#include <QApplication>
#include <QMessageBox>

namespace orc::ui {

namespace {

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Question:
      return QMessageBox::Question;
    default:
      return QMessageBox::Critical;
  }
}

}  // namespace

void MessageBoxSink::Show(const UserMessage& message) {
  // Over the dialog that raised the message when one is up, so that it stays modal to it.
  QWidget* parent = QApplication::activeModalWidget();
  if (parent == nullptr) parent = parent_.data();
  QMessageBox box(BoxIcon(message.icon), QString::fromUtf8(kAppCaption), QString::fromStdString(message.text),
                  QMessageBox::Ok, parent);
  box.setObjectName("messageBox");
  box.setAccessibleDescription(QString::fromUtf8(kAppCaption));
  box.exec();
}

}  // namespace orc::ui
