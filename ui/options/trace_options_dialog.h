#pragma once
// Trace Saving Options (dialog 163) as a Qt dialog over CTraceOptions.

#include <QDialog>

#include "editor/trace_options.h"
#include "ui/options/file_chooser.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace orc::ui {

class TraceOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  TraceOptionsDialog(scenario::Scenario& scenario, MessageSink& sink, QWidget* parent = nullptr);

  editor::CTraceOptions& Model() { return model_; }
  // Answers the Browse buttons in place of the file dialog.
  void SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

  void accept() override;
  void reject() override;

 private:
  struct FileRow {
    editor::TraceFile which;
    QLabel* label;
    QLineEdit* edit;
    QPushButton* browse;
  };

  FileRow MakeFileRow(editor::TraceFile which, const char* name, const editor::Label& labelModel);
  void Browse(const FileRow& row);
  void ShowModel();
  void FocusRefused();

  scenario::Scenario& scenario_;
  MessageSink& sink_;
  editor::CTraceOptions model_;
  FileChooser chooser_ = ChooseSaveFile;

  QCheckBox* autoSave_;
  QRadioButton* oneFile_;
  QRadioButton* twoFiles_;
  FileRow trace_;
  FileRow generator_;
  FileRow answering_;
  QLabel* periodLabel_;
  QLineEdit* period_;
};

// Opens the dialog on the scenario's options; true when OK stored them (the scenario is
// then marked modified).
bool RunTraceOptionsDialog(QWidget* parent, scenario::Scenario& scenario, MessageSink& sink);

}  // namespace orc::ui
