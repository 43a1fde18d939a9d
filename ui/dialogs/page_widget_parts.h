#pragma once
// What the page widget's layout half and its value half share: the binding of one field
// and the grid an input goes into.

#include <QBoxLayout>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QRadioButton>
#include <QString>

#include <string>
#include <vector>

#include "ui/dialogs/page_widget.h"

namespace orc::ui {

namespace page_parts {

// Grid columns of a container: caption, then inputs and units; the last one takes the slack.
constexpr int kColumns = 5;

inline QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// What a screen reader says for an input: its caption without the trailing colon.
inline QString Spoken(const std::string& text) {
  QString s = Q(text).trimmed();
  while (s.endsWith(':')) s.chop(1);
  return s.trimmed();
}

}  // namespace page_parts

struct PageWidget::Bound {
  std::string id;
  editor::FieldKind kind = editor::FieldKind::Label;
  QWidget* input = nullptr;  // the control, or the frame of a radio group
  QLabel* caption = nullptr;
  QLabel* unit = nullptr;
  std::vector<QRadioButton*> radios;
  QButtonGroup* buttons = nullptr;
  QPalette normal;
  const editor::FileChooserSetup* chooser = nullptr;
  std::string target;
  bool scrollEndOnLeave = false;
  std::vector<std::string> items;
};

// A group box (or the page itself) with its grid and where the next input goes.
struct PageWidget::Container {
  QWidget* widget = nullptr;
  QGridLayout* grid = nullptr;
  int row = -1;                       // current row
  int column = page_parts::kColumns;  // next free column of the current row; kColumns: row closed
  bool glue = false;                  // a captioned input may follow on the current row
  enum class Last { None, Group, Connections, Buttons, Other } last = Last::None;
  QGroupBox* lastGroup = nullptr;
  int lastGroupRow = -1;
  QGridLayout* boxes = nullptr;  // the connection boxes being filled
  int boxCount = 0;
  QBoxLayout* buttons = nullptr;  // the row (or column) of plain buttons being filled

  int NewRow() {
    ++row;
    column = 0;
    glue = false;
    return row;
  }
};

}  // namespace orc::ui
