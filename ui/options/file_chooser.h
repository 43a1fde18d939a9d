#pragma once
// The file chooser behind a dialog's "Browse" button. Replaceable so that tests and other
// windows can answer without a real file dialog.

#include <QString>
#include <QWidget>
#include <functional>

#include "editor/controls.h"

namespace orc::ui {

// Returns the chosen path, empty when the user cancelled.
using FileChooser = std::function<QString(QWidget* parent, const editor::FileChooserSetup& setup, const QString& start)>;

// The filter "description|pattern|...||" as the file dialog takes it.
QString QtFileFilter(const char* filter);
// A save-file dialog with the setup's title, filter and default extension.
QString ChooseSaveFile(QWidget* parent, const editor::FileChooserSetup& setup, const QString& start);

}  // namespace orc::ui
