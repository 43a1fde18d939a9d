#pragma once
// Keeps a recovery file for every open scenario with unsaved changes: written a quiet second
// after an edit and every 30 seconds while changes wait, removed once the scenario is saved
// or closed; and, at start, offers to restore what a crashed session left.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <map>
#include <string>

#include "editor/recovery.h"
#include "scenario/scenario_set.h"

class QWidget;

namespace orc::ui {

class RecoveryKeeper : public QObject {
 public:
  static constexpr int kQuietMs = 1000;
  static constexpr int kPeriodMs = 30000;

  // Recovery files go to `folder` (editor::RecoveryFolder() for the program).
  RecoveryKeeper(scenario::ScenarioSet& set, const std::string& folder, QObject* parent);
  ~RecoveryKeeper() override;

  // A scenario's lines or flags changed (its modified flags say whether changes wait).
  void Changed(const scenario::OpenScenario& scenario);
  // The scenario is closing: what was kept of it goes.
  void Forget(const scenario::OpenScenario& scenario);
  // Asks about each recovered scenario; those taken are opened as modified. Each file goes
  // once its scenario is restored (its own file written first) or declined.
  void OfferRecovered(QWidget* parent);

  // Writes what waits now, and waits for the writer: tests only.
  void WriteNowAndWait();
  const std::string& Folder() const { return writer_.Folder(); }

 private:
  void WriteWaiting();
  std::string FileOf(uint64_t id);

  scenario::ScenarioSet& set_;
  editor::RecoveryWriter writer_;
  // Per scenario id: whether changes wait that its file does not hold yet.
  std::map<uint64_t, bool> kept_;
  std::string session_;  // what makes this process's file names its own
  QTimer quiet_;
  QTimer period_;
};

}  // namespace orc::ui
