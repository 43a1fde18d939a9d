#pragma once
#include <optional>
#include <string>

class QWidget;

namespace orc::ui {

// A save dialog (asking before overwriting) with a filter "description|pattern||", its
// default extension and a proposed name; nullopt on Cancel. Tests answer it by its name.
std::optional<std::string> AskSaveFile(QWidget* parent, const char* object_name, const char* title, const char* filter,
                                       const char* extension, const std::string& proposed);

}  // namespace orc::ui
