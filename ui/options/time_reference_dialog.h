#pragma once
// Time Reference Options (dialog 178) as a Qt dialog over CEditionOptions.

#include <QDialog>

#include "editor/time_reference_options.h"

class QRadioButton;

namespace orc::ui {

class TimeReferenceDialog : public QDialog {
  Q_OBJECT

 public:
  TimeReferenceDialog(MessageSink& sink, QWidget* parent = nullptr);

  void accept() override;
  void reject() override;

 private:
  MessageSink& sink_;
  editor::CEditionOptions model_;
  QRadioButton* utc_;
  QRadioButton* local_;
};

// True when OK set (and stored) the working reference: the caller then redraws both part
// windows of every open scenario.
bool RunTimeReferenceDialog(QWidget* parent, MessageSink& sink);

}  // namespace orc::ui
