#pragma once
#include <QIcon>

namespace orc::ui {

// The toolbar button of a command number.
QIcon ToolIcon(int id);
// The program's icon (main window, About box).
QIcon AppIcon();

}  // namespace orc::ui
