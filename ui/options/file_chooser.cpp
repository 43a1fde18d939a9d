#include "ui/options/file_chooser.h"

#include <QFileDialog>
#include <QStringList>

namespace orc::ui {

QString QtFileFilter(const char* filter) {
  const QStringList parts = QString::fromUtf8(filter).split('|', Qt::SkipEmptyParts);
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    const QString& pattern = parts[i + 1];
    // The dialog reads the patterns from the parentheses of each entry.
    filters << (description.contains('(') ? description : description + " (" + pattern + ")");
  }
  return filters.join(";;");
}

QString ChooseSaveFile(QWidget* parent, const editor::FileChooserSetup& setup, const QString& start) {
  QFileDialog dialog(parent, QString::fromUtf8(setup.title), start, QtFileFilter(setup.filter));
  dialog.setObjectName("fileChooser");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  QString ext = QString::fromUtf8(setup.defaultExt);
  if (ext.startsWith('.')) ext.remove(0, 1);
  dialog.setDefaultSuffix(ext);
  // Asking to overwrite belongs to the save itself, not to choosing the name beforehand.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!start.isEmpty()) dialog.selectFile(start);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

}  // namespace orc::ui
