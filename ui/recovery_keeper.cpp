#include "ui/recovery_keeper.h"

#include <unistd.h>

#include <QMessageBox>
#include <cstdio>
#include <ctime>

#include "diag/debug_trace.h"
#include "platform/system_text.h"
#include "scenario/messages.h"

namespace orc::ui {

namespace {

std::string LocalTimeText(int64_t seconds) {
  std::tm tm{};
  if (!platform::LocalTime(static_cast<std::time_t>(seconds), &tm)) return "an unknown time";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

std::string RestoreQuestion(const editor::RecoveredScenario& recovered) {
  const std::string when = LocalTimeText(recovered.written);
  if (!recovered.has_file)
    return "Unsaved changes of the new scenario \"" + recovered.name + "\" were recovered, as they stood at " + when +
           ".\n\nDo you want to restore them?";
  return "Unsaved changes of the scenario \"" + scenario::ShownFileName(recovered.name) +
         "\" were recovered, as they stood at " + when + ".\n\nFile: " + recovered.name +
         "\n\nDo you want to restore them?";
}

}  // namespace

RecoveryKeeper::RecoveryKeeper(scenario::ScenarioSet& set, const std::string& folder, QObject* parent)
    : QObject(parent), set_(set), writer_(folder) {
  // A crashed session's pid may come back; its start time with it hardly.
  session_ = std::to_string(static_cast<long long>(std::time(nullptr))) + "-" + std::to_string(::getpid());
  quiet_.setSingleShot(true);
  quiet_.setInterval(kQuietMs);
  period_.setInterval(kPeriodMs);
  connect(&quiet_, &QTimer::timeout, this, [this] { WriteWaiting(); });
  connect(&period_, &QTimer::timeout, this, [this] { WriteWaiting(); });
  period_.start();
}

// What waits is written before the writer finishes: a window dropped without its questions
// (an ended program) leaves its changes to the next start.
RecoveryKeeper::~RecoveryKeeper() { WriteWaiting(); }

std::string RecoveryKeeper::FileOf(uint64_t id) { return session_ + "-" + std::to_string(id) + ".recovery"; }

void RecoveryKeeper::Changed(const scenario::OpenScenario& scenario) {
  if (scenario.Modified()) {
    kept_[scenario.id] = true;
    quiet_.start();  // again: a second after the last edit
    return;
  }
  // Saved (or back where the file is): nothing to recover.
  if (kept_.erase(scenario.id) != 0) writer_.Remove(FileOf(scenario.id));
}

void RecoveryKeeper::Forget(const scenario::OpenScenario& scenario) {
  if (kept_.erase(scenario.id) != 0) writer_.Remove(FileOf(scenario.id));
}

void RecoveryKeeper::WriteWaiting() {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  for (auto& [id, waiting] : kept_) {
    if (!waiting) continue;
    const scenario::OpenScenario* scenario = set_.Find(id);
    if (scenario == nullptr || !scenario->Modified()) continue;
    writer_.Write(FileOf(id), editor::RecoveryBytes(scenario->data, now));
    waiting = false;
  }
}

void RecoveryKeeper::WriteNowAndWait() {
  WriteWaiting();
  writer_.Flush();
}

void RecoveryKeeper::OfferRecovered(QWidget* parent) {
  // Read before anything of this session is written, so none of its own files is offered.
  std::vector<editor::RecoveredScenario> found = editor::FindRecovered(writer_.Folder());
  diag::Trace(diag::TRACE_MAJOR, "%zu recovered scenarios in %s", found.size(), writer_.Folder().c_str());
  for (editor::RecoveredScenario& recovered : found) {
    QMessageBox box(QMessageBox::Question, kAppCaption, QString::fromStdString(RestoreQuestion(recovered)),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName("restoreBox");
    box.setAccessibleName("Restore unsaved changes");
    box.setDefaultButton(QMessageBox::Yes);
    diag::Trace(diag::TRACE_MAJOR, "Offering recovered scenario %s from %s", recovered.name.c_str(),
                recovered.file.c_str());
    const std::string old_file = recovered.file.substr(recovered.file.find_last_of('/') + 1);
    if (box.exec() != QMessageBox::Yes) {
      writer_.Remove(old_file);
      continue;
    }
    scenario::Scenario data = std::move(recovered.data);
    if (!data.bGeneratorModified && !data.bAnsweringModified) data.bGeneratorModified = true;
    const scenario::OpenScenario* restored = set_.RestoreScenario(std::move(data), recovered.name, recovered.has_file);
    // No room: the file stays for a later start.
    if (restored == nullptr) continue;
    diag::Trace(diag::TRACE_MAJOR, "Scenario %s restored from %s", recovered.name.c_str(), recovered.file.c_str());
    // Its own file first, so that a crash now loses nothing.
    kept_[restored->id] = true;
    WriteWaiting();
    writer_.Remove(old_file);
  }
}

}  // namespace orc::ui
