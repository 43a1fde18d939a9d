/*
 * Runs one modal Qt save dialog and returns the chosen path, or nothing when it is cancelled or no
 * file is selected.
 */
#include "ui/save_dialog.h"

#include <QFileDialog>

#include "ui/options/file_chooser.h"

namespace orc::ui {

std::optional<std::string> AskSaveFile(QWidget* parent, const char* object_name, const char* title, const char* filter,
                                       const char* extension, const std::string& proposed) {
  QFileDialog dialog(parent, title);
  dialog.setObjectName(object_name);
  // The platform's own dialog would not be a Qt widget that can be found by the object name.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QtFileFilter(filter));
  dialog.setDefaultSuffix(extension);
  if (!proposed.empty()) dialog.selectFile(QString::fromStdString(proposed));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

}  // namespace orc::ui
