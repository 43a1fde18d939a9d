#pragma once
// Messages of the window layer: a message box over the active window, captioned with the
// application's caption and carrying the message's icon.

#include <QPointer>
#include <QWidget>

#include "scenario/messages.h"

namespace orc::ui {

class MessageBoxSink : public MessageSink {
 public:
  explicit MessageBoxSink(QWidget* parent = nullptr) : parent_(parent) {}
  void Show(const UserMessage& message) override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace orc::ui
