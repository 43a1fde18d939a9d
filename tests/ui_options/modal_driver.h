#pragma once
// Drives modal dialogs and message boxes from a polling timer: each step is offered the
// active modal widget until it accepts it. Clicks are queued so that a nested modal loop
// (a message box raised by OK) never starts inside the timer's own call. A dialog still up
// after the deadline is closed, so a broken test fails instead of hanging.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

namespace orc::ui::test {

class ModalDriver {
 public:
  // A step returns true once it has done its work on the widget it was offered.
  using Step = std::function<bool(QWidget* modal)>;

  explicit ModalDriver(std::vector<Step> steps) : steps_(std::move(steps)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    clock_.start();
    timer_.start();
  }
  bool AllDone() const { return next_ == steps_.size(); }
  size_t StepsDone() const { return next_; }
  bool TimedOut() const { return timedOut_; }

  // Clicks a button once control is back in the event loop.
  static void ClickLater(QAbstractButton* button) {
    QTimer::singleShot(0, button, [button] { button->click(); });
  }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (clock_.elapsed() > 10000) {
      timedOut_ = true;
      if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
      return;
    }
    if (modal == nullptr || next_ >= steps_.size()) return;
    // Keys and focus need the window active, as it is for the user.
    if (QApplication::activeWindow() != modal) {
      modal->activateWindow();
      return;
    }
    if (steps_[next_](modal)) ++next_;
  }

  std::vector<Step> steps_;
  size_t next_ = 0;
  bool timedOut_ = false;
  QElapsedTimer clock_;
  QTimer timer_;
};

// A step that reads the message box up, then closes it.
struct SeenBox {
  std::string caption;
  std::string text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

inline ModalDriver::Step ReadBox(SeenBox& seen) {
  return [&seen](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) return false;
    seen.caption = box->windowTitle().toStdString();
    seen.text = box->text().toStdString();
    seen.icon = box->icon();
    ModalDriver::ClickLater(box->button(QMessageBox::Ok));
    return true;
  };
}

}  // namespace orc::ui::test
