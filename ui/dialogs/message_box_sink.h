#pragma once
// Messages of the editor models shown as modal message boxes over a window.

#include <QPointer>
#include <QWidget>

#include "scenario/messages.h"

namespace orc::ui {

class MessageBoxSink : public MessageSink {
 public:
  explicit MessageBoxSink(QWidget* parent) : parent_(parent) {}
  // A box captioned kAppCaption with the message's icon; returns when the user closes it.
  void Show(const UserMessage& message) override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace orc::ui
