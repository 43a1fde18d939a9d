/*
 * Turns off pasting, dropping, dragging and the context menu, and leaves all other input to
 * QLineEdit.
 */
#include "ui/dialogs/validated_line_edit.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace orc::ui {

ValidatedLineEdit::ValidatedLineEdit(QWidget* parent) : QLineEdit(parent) {
  setContextMenuPolicy(Qt::NoContextMenu);
  setAcceptDrops(false);
  setDragEnabled(false);
}

void ValidatedLineEdit::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste) ||
      (event->key() == Qt::Key_Insert && event->modifiers() == Qt::ShiftModifier)) {
    // Accepted without effect, because an ignored key would travel on to the parent widget.
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

// The middle button pastes the selection on X11.
void ValidatedLineEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    event->accept();
    return;
  }
  QLineEdit::mousePressEvent(event);
}

void ValidatedLineEdit::mouseReleaseEvent(QMouseEvent* event) {
  // QLineEdit pastes the selection on release, so stopping the press alone would not be enough.
  if (event->button() == Qt::MiddleButton) {
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

}  // namespace orc::ui
