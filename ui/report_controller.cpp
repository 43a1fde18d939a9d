/*
 * Exports the last run of the active scenario as an HTML file without holding up the window. The
 * trace and the facts around it are copied on the GUI thread, a worker writes the file from that
 * copy, and the result returns to Done through the event loop. busy_ is set and cleared on the GUI
 * thread alone, so it needs no lock; while it is set, the command is disabled and a second export
 * is refused.
 */
#include "ui/report_controller.h"

#include <QAction>
#include <QMenu>
#include <QStatusBar>

#include <unistd.h>

#include <filesystem>

#include "execution/engine.h"
#include "scenario/messages.h"
#include "ui/command_ids.h"
#include "ui/document_controller.h"
#include "ui/main_frame.h"
#include "ui/part_window.h"
#include "ui/run_controller.h"
#include "ui/run_report_export.h"
#include "ui/save_dialog.h"
#include "ui/trace_controller.h"

namespace orc::ui {

ReportController::ReportController(MainFrame& frame) : Controller(frame) {
  // At the end of the scenario commands, before the recent list: no item before it moves.
  QMenu* file = commands_.Menu("menuFile");
  QAction* recent = file->findChild<QMenu*>("menuRecent")->menuAction();
  const QList<QAction*> items = file->actions();
  const qsizetype at = items.indexOf(recent);
  // A separator right above the recent list stays with it: with the separator at 7 and the list at
  // 8, the new item goes in before 7. Without one it goes directly before the list.
  QAction* before = at > 0 && items[at - 1]->isSeparator() ? items[at - 1] : recent;
  QAction* action = commands_.Add(nullptr, ID_FILE_EXPORT_REPORT, "actionExportRunReport", kExportReportText,
                                  "Write the HTML report of the scenario's last run");
  file->insertAction(before, action);
  commands_.On(ID_FILE_EXPORT_REPORT, this, [this] { ExportRunReport(); });
}

ReportController::~ReportController() {
  // Destroying a std::thread that is still joinable ends the program, and the worker needs this
  // object to post its result.
  if (worker_.joinable()) worker_.join();
}

void ReportController::UpdateEnabling() {
  commands_.Enable(ID_FILE_EXPORT_REPORT,
                   !busy_ && frame_.Traces().TraceEnabled(ID_TRACE_SAVE, frame_.ActivePartWindow(), false));
}

void ReportController::ExportRunReport() {
  const PartWindow* window = frame_.ActivePartWindow();
  if (window == nullptr || busy_) return;
  // "call.scn" is offered as "call_Report", an empty name as "scenario_Report".
  const std::string name = std::filesystem::path(window->Scenario()->data.name).stem().string();
  const std::optional<std::string> chosen = AskSaveFile(&frame_, "reportSaveDialog", "Export Run Report", kReportFilter,
                                                        "html", (name.empty() ? "scenario" : name) + "_Report");
  if (chosen) ExportTo(*chosen);
}

// True says only that the export has begun; whether the file was written is known in Done.
bool ReportController::ExportTo(const std::string& path) {
  PartWindow* window = frame_.ActivePartWindow();
  if (window == nullptr || busy_ || !frame_.Traces().TraceEnabled(ID_TRACE_SAVE, window, false)) return false;
  ScenarioRun* run = frame_.Runs().RunOf(window->Scenario());
  if (run == nullptr) return false;
  // A copy of the trace: the scenario may close, and its engine go, while the report is written.
  auto finished = std::make_shared<FinishedRun>();
  finished->scenario = window->Scenario()->label;
  char host[256] = {};
  // The last byte is kept out of the call and stays zero, so even a name cut short is terminated.
  finished->station = ::gethostname(host, sizeof host - 1) == 0 ? host : "";
  finished->port = frame_.Runs().Port();
  for (const execution::PartId part : {execution::PartId::Generator, execution::PartId::Answering}) {
    FinishedRun::Part& p = finished->parts[static_cast<size_t>(execution::Index(part))];
    run->Engine().Trace(part).SnapshotWithOrigins(&p.entries, &p.origins);
    p.finished = run->Engine().Finished(part);
    p.failed = run->Engine().PartFailed(part);
  }
  if (worker_.joinable()) worker_.join();  // ended already: its answer has come
  busy_ = true;
  frame_.UpdateCommands();
  worker_ = std::thread([this, finished, path] {
    std::string problem;
    const bool ok = WriteRunReport(*finished, path, &problem);
    QMetaObject::invokeMethod(
        this, [this, path = QString::fromStdString(path), ok, problem = QString::fromStdString(problem)] {
          Done(path, ok, problem);
        },
        Qt::QueuedConnection);
  });
  return true;
}

void ReportController::Done(const QString& path, bool ok, const QString& problem) {
  // Cleared before UpdateCommands, since UpdateEnabling reads it to offer the command again.
  busy_ = false;
  if (ok) {
    frame_.statusBar()->showMessage("The run report is written to " + path + ".", 10000);
  } else {
    const std::string text = "Cannot write the run report " + path.toStdString() + ": " + problem.toStdString();
    frame_.Documents().Show(UserMessage{0, text, MessageIcon::Error});
  }
  frame_.UpdateCommands();
}

}  // namespace orc::ui
