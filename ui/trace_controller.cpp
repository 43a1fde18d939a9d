/*
 * Runs the Trace menu and the popup of a part window's results list: clearing traces, saving them
 * to a file and setting the saving options. Menu and popup entries both end in TraceCommand, which
 * hands clearing and the final save to the run controller and the options to a dialog.
 * TraceEnabled holds the rules for the list commands in both places, but is told which one is
 * asking, since the popup judges whole-scenario commands by its own part alone. No trace state is
 * kept here; run state and rows are asked for anew each time.
 */
#include "ui/trace_controller.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include "editor/trace_options.h"
#include "execution/trace.h"
#include "ui/command_ids.h"
#include "ui/document_controller.h"
#include "ui/main_frame.h"
#include "ui/options/trace_options_dialog.h"
#include "ui/part_window.h"
#include "ui/results_view.h"
#include "ui/run_controller.h"
#include "ui/save_dialog.h"

namespace orc::ui {

namespace {

// The whole-scenario commands have no case of their own and reach Both through the default, as
// would any other id.
execution::SaveChoice ChoiceOf(int id) {
  switch (id) {
    case ID_TRACE_CLEAR_GENERATOR:
    case ID_TRACE_SAVE_GENERATOR:
      return execution::SaveChoice::Generator;
    case ID_TRACE_CLEAR_ANSWERING:
    case ID_TRACE_SAVE_ANSWERING:
      return execution::SaveChoice::Answering;
    default:
      return execution::SaveChoice::Both;
  }
}

execution::PartId OwnPart(const PartWindow* window) {
  return window->IsGenerator() ? execution::PartId::Generator : execution::PartId::Answering;
}

// ID_TRACE_OPTIONS is left out because it can work without a part window, so it is connected and
// enabled separately.
constexpr int kListCommands[] = {ID_TRACE_CLEAR, ID_TRACE_CLEAR_GENERATOR, ID_TRACE_CLEAR_ANSWERING,
                                 ID_TRACE_SAVE,  ID_TRACE_SAVE_GENERATOR,  ID_TRACE_SAVE_ANSWERING};

}  // namespace

// Object names of the items must begin with the six letters "action", which MakeTracePopup cuts
// off to name its copies.
TraceController::TraceController(MainFrame& frame) : Controller(frame) {
  QMenu* trace = commands_.AddMenu("menuTrace", "&Trace");
  commands_.AddItems(trace, {{ID_TRACE_CLEAR, "actionClearTrace", "Clear Scenario Trace", nullptr},
                             {ID_TRACE_CLEAR_GENERATOR, "actionClearGeneratorTrace", "Clear IP Generator Part Trace", nullptr},
                             {ID_TRACE_CLEAR_ANSWERING, "actionClearAnsweringTrace", "Clear IP Answering Part Trace", nullptr},
                             {0, nullptr, nullptr, nullptr},
                             {ID_TRACE_SAVE, "actionSaveTrace", "Save Scenario Trace", nullptr},
                             {ID_TRACE_SAVE_GENERATOR, "actionSaveGeneratorTrace", "Save IP Generator Part Trace", nullptr},
                             {ID_TRACE_SAVE_ANSWERING, "actionSaveAnsweringTrace", "Save IP Answering Part Trace", nullptr},
                             {0, nullptr, nullptr, nullptr},
                             {ID_TRACE_OPTIONS, "actionTraceOptions", "Trace Saving Options ...", nullptr}});
  // The active part window is looked up when the command fires, not when it is connected.
  for (int id : kListCommands) commands_.On(id, this, [this, id] { TraceCommand(id, frame_.ActivePartWindow()); });
  commands_.On(ID_TRACE_OPTIONS, this, [this] { TraceCommand(ID_TRACE_OPTIONS, frame_.ActivePartWindow()); });
}

void TraceController::UpdateEnabling() {
  const bool idle = frame_.Runs().RunStateNow() == execution::RS_IDLE;
  commands_.Enable(ID_TRACE_OPTIONS, idle && frame_.Set().Active() != nullptr);
  const PartWindow* window = frame_.ActivePartWindow();
  for (int id : kListCommands) commands_.Enable(id, TraceEnabled(id, window, false));
}

// A null scenario falls back to the one the document controller gives for the current window; if
// that is null too, nothing happens.
void TraceController::TraceOptions(scenario::OpenScenario* scenario) {
  if (scenario == nullptr) scenario = frame_.Documents().WindowScenario();
  if (scenario == nullptr) return;
  // A successful OK marks both parts modified.
  if (RunTraceOptionsDialog(&frame_, scenario->data, frame_.Documents())) frame_.Documents().Changed(*scenario);
  // Runs after a cancelled dialog as well.
  frame_.UpdateCommands();
}

bool TraceController::TraceEnabled(int id, const PartWindow* window, bool popup) const {
  if (window == nullptr) return false;
  const RunController& runs = frame_.Runs();
  const bool idle = runs.RunStateNow() == execution::RS_IDLE;
  if (id == ID_TRACE_OPTIONS) return idle;
  const scenario::OpenScenario* scenario = window->Scenario();
  if (runs.RunOf(scenario) == nullptr) return false;  // never in exec mode: no trace yet
  using execution::PartId;
  // While the scenario runs, a part's list may be used once that part has finished.
  const auto usable = [&](PartId part) { return idle || runs.Finished(scenario, part); };
  const auto rows = [&](PartId part) { return runs.HasTrace(scenario, part); };
  const PartId own = OwnPart(window);
  switch (ChoiceOf(id)) {
    case execution::SaveChoice::Both:
      if (popup) return rows(own) && usable(own);
      // One part with rows is enough, but both must be finished: with rows in the Generator and
      // the Answering part still running, the command stays disabled.
      return (rows(PartId::Generator) || rows(PartId::Answering)) && usable(PartId::Generator) &&
             usable(PartId::Answering);
    case execution::SaveChoice::Generator:
      // A single part's command works only from that part's own window, so `own` is the Generator
      // here.
      return window->IsGenerator() && rows(own) && usable(own);
    case execution::SaveChoice::Answering:
      return !window->IsGenerator() && rows(own) && usable(own);
  }
  return false;
}

std::unique_ptr<QMenu> TraceController::MakeTracePopup(PartWindow* window) {
  // Nothing for an empty list, nor while the scenario runs and this part goes on.
  if (window == nullptr || window->Results()->Model()->rowCount() == 0) return nullptr;
  const RunController& runs = frame_.Runs();
  if (runs.RunStateNow() != execution::RS_IDLE && !runs.Finished(window->Scenario(), OwnPart(window))) return nullptr;
  // The caller owns the menu although the frame is its parent; deleting it first also removes it
  // from the frame's children.
  auto menu = std::make_unique<QMenu>(&frame_);
  menu->setObjectName("tracePopup");
  menu->setAccessibleName("Trace");
  for (QAction* item : commands_.Menu("menuTrace")->actions()) {
    if (item->isSeparator()) {
      menu->addSeparator();
      continue;
    }
    // Relies on each menu action carrying its command id as data.
    const int id = item->data().toInt();
    QAction* copy = menu->addAction(item->text());
    // "actionClearTrace" becomes "popupClearTrace".
    copy->setObjectName(QString("popup") + item->objectName().mid(6));
    copy->setEnabled(TraceEnabled(id, window, true));
    // The window may be destroyed while the menu exists; the guarded pointer then turns null and
    // the entry does nothing.
    QPointer<PartWindow> target(window);
    connect(copy, &QAction::triggered, this, [this, id, target] {
      if (target != nullptr) TraceCommand(id, target);
    });
  }
  return menu;
}

// Options come first because they accept a null window; the other commands need a window whose
// scenario has a run.
void TraceController::TraceCommand(int id, PartWindow* window) {
  if (id == ID_TRACE_OPTIONS) {
    TraceOptions(window != nullptr ? window->Scenario() : nullptr);
    return;
  }
  if (window == nullptr || frame_.Runs().RunOf(window->Scenario()) == nullptr) return;
  if (id == ID_TRACE_CLEAR || id == ID_TRACE_CLEAR_GENERATOR || id == ID_TRACE_CLEAR_ANSWERING) {
    frame_.Runs().ClearTrace(window->Scenario(), ChoiceOf(id));
  } else {
    SaveTrace(window, id);
  }
}

void TraceController::SaveTrace(PartWindow* window, int id) {
  const execution::SaveChoice choice = ChoiceOf(id);
  const scenario::OpenScenario* scenario = window->Scenario();
  // An empty result means no file is configured, and the user is asked; cancelling saves nothing.
  std::string path = execution::ConfiguredResultsFile(scenario->data.trace, choice);
  if (path.empty()) {
    // The dialog is titled as the command is.
    const QString title = commands_.Action(id)->text();
    const std::optional<std::string> chosen =
        AskSaveFile(&frame_, "traceSaveDialog", title.toUtf8().constData(), editor::kTraceResultsFilter, "txt",
                    execution::ProposedResultsName(scenario->data.name, choice));
    if (!chosen) return;
    path = *chosen;
  }
  frame_.Runs().SaveTrace(scenario, choice, path);
}

}  // namespace orc::ui
