#pragma once
// Shift Date/Time (dialog 177) as a Qt dialog over CShiftDateTime.

#include <QDialog>
#include <cstdint>

#include "editor/shift_date_time.h"

class QDateEdit;
class QTimeEdit;

namespace orc::ui {

// The scenario view's failed marker (red band and triangle) on the part being shifted.
class ShiftMarkers {
 public:
  virtual ~ShiftMarkers() = default;
  // Marks the line and redraws it.
  virtual void MarkLine(int32_t line) = 0;
  // Removes the marker and redraws the view.
  virtual void ClearMarker() = 0;
};

class ShiftDateTimeDialog : public QDialog {
  Q_OBJECT

 public:
  // `model` is open on the part.
  ShiftDateTimeDialog(editor::CShiftDateTime& model, ShiftMarkers* markers, QWidget* parent = nullptr);

  const editor::ShiftResult& Result() const { return result_; }

  void accept() override;
  void reject() override;

 private:
  editor::CShiftDateTime& model_;
  ShiftMarkers* markers_;
  QDateEdit* date_;
  QTimeEdit* time_;
  editor::ShiftResult result_;
};

// Opens the dialog on one part of the scenario. Nothing is shown when the part holds no
// date-and-time Wait; an unshiftable first Wait is reported through the sink. True when
// Shift moved the Waits (the part is then marked modified); the marker is cleared in every
// case.
bool RunShiftDateTimeDialog(QWidget* parent, scenario::Scenario& scenario, bool generator, MessageSink& sink,
                            ShiftMarkers* markers = nullptr, const editor::Clock& clock = editor::DefaultClock());

}  // namespace orc::ui
