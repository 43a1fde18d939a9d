#pragma once
#include <QIcon>

namespace orc::ui {

// The toolbar button of a command number.
QIcon ToolIcon(int id);
// The program's icon (main window, About box).
QIcon AppIcon();
// Makes the application's style hand out the title bar icons of part windows decoded once
// (the style would read them from image files for every window); the look is unchanged.
void ShareTitleBarIcons();

}  // namespace orc::ui
