#pragma once
// The line edit of a validated field: every edit goes to the page model, which filters it;
// no pasting, dropping or context menu, as the field itself offers none.

#include <QLineEdit>

namespace orc::ui {

class ValidatedLineEdit : public QLineEdit {
 public:
  explicit ValidatedLineEdit(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace orc::ui
