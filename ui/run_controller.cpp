#include "ui/run_controller.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QShortcut>
#include <QStatusBar>

#include <algorithm>

#include "diag/app_flags.h"
#include "execution/engine.h"
#include "ui/command_ids.h"
#include "ui/check_controller.h"
#include "ui/document_controller.h"
#include "ui/main_frame.h"
#include "ui/part_window.h"
#include "ui/results_view.h"
#include "ui/scenario_view.h"
#include "ui/view_controller.h"
#include "ui/window_controller.h"

namespace orc::ui {

namespace {

execution::PartId PartOf(const PartWindow* window) {
  return window != nullptr && !window->IsGenerator() ? execution::PartId::Answering : execution::PartId::Generator;
}

}  // namespace

RunController::RunController(MainFrame& frame, RunSetup setup) : Controller(frame), setup_(std::move(setup)) {
  if (setup_.reaper == nullptr) setup_.reaper = &own_reaper_;
  CreateMenu();
}

// Each engine ends with its ScenarioRun without waiting: a worker still busy goes to the reaper.
RunController::~RunController() = default;

void RunController::CreateMenu() {
  QMenu* command = commands_.AddMenu("menuCommand", "&Command");
  commands_.AddItems(command, {{ID_CMD_REWIND, "actionRewind", "Rewind\tF7", nullptr},
                               {ID_CMD_RUN, "actionRun", "Run\tF5", nullptr},
                               {ID_CMD_STEP, "actionStep", "Step by step\tF11", nullptr},
                               {ID_CMD_GO, "actionGo", "Go\tF5", nullptr},
                               {ID_CMD_PAUSE, "actionPause", "Pause\tF4", nullptr},
                               {ID_CMD_STOP, "actionStop", "Stop\tF3", nullptr}});
  for (int id : {ID_CMD_REWIND, ID_CMD_RUN, ID_CMD_STEP, ID_CMD_GO, ID_CMD_PAUSE, ID_CMD_STOP}) {
    commands_.On(id, this, [this, id] { UserCommand(id); });
  }
  // F5 serves Run and Go through one shortcut: the actions show the key but do not own it.
  for (int id : {ID_CMD_RUN, ID_CMD_GO}) {
    QAction* action = commands_.Action(id);
    action->setText(action->text() + "\tF5");
    action->setShortcut(QKeySequence());
  }
  auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), &frame_);
  f5->setObjectName("shortcutRunGo");
  // Run, or Go in a step-by-step run; whether it is available the engine decides.
  connect(f5, &QShortcut::activated, this,
          [this] { UserCommand(RunStateNow() == execution::RS_STEP ? ID_CMD_GO : ID_CMD_RUN); });
}

void RunController::UserCommand(int id) {
  // A run the user starts from the top of a scenario with errors asks first; one started
  // by the program itself (-START:) does not.
  ScenarioRun* run = frame_.Windows().EditMode() ? nullptr : RunOf(running_);
  const bool starts = id == ID_CMD_RUN || id == ID_CMD_GO || id == ID_CMD_STEP;
  if (run != nullptr && starts && !handling_command_ && RunStateNow() == execution::RS_IDLE &&
      run->Engine().Enabled(static_cast<execution::RunCommand>(id), PartOf(frame_.ActivePartWindow())) &&
      !frame_.Checks().RunAnyway(*running_))
    return;
  RunCommand(id);
}

void RunController::UpdateEnabling() {
  // Exec mode, the running scenario's engine, and not while one is handled.
  ScenarioRun* run = frame_.Windows().EditMode() ? nullptr : RunOf(running_);
  const execution::PartId active = PartOf(frame_.ActivePartWindow());
  for (int id : {ID_CMD_REWIND, ID_CMD_RUN, ID_CMD_STEP, ID_CMD_GO, ID_CMD_PAUSE}) {
    commands_.Enable(id, run != nullptr && !handling_command_ &&
                             run->Engine().Enabled(static_cast<execution::RunCommand>(id), active));
  }
  // Stop is offered whenever a run is not idle, also while another command is handled, and
  // while a start is under way: a Packetron that stopped answering never takes it away.
  commands_.Enable(ID_CMD_STOP, run != nullptr && ((handling_command_ && handling_start_) ||
                                                   run->Engine().Enabled(execution::CMD_STOP, active)));
}

void RunController::RunCommand(int id) {
  // Whether the command is available is decided by the engine when its turn comes; one that
  // is not is answered Ignored.
  ScenarioRun* run = frame_.Windows().EditMode() ? nullptr : RunOf(running_);
  if (run == nullptr) return;
  handling_command_ = true;
  handling_start_ = id == ID_CMD_RUN || id == ID_CMD_GO || id == ID_CMD_STEP;
  // The outcome comes back as a CommandDone event; nothing waits here.
  (void)run->Engine().Command(static_cast<execution::RunCommand>(id), PartOf(frame_.ActivePartWindow()));
  frame_.UpdateCommands();
}

void RunController::RunTo(execution::PartId part, int32_t line) {
  ScenarioRun* run = frame_.Windows().EditMode() ? nullptr : RunOf(running_);
  if (run == nullptr) return;
  handling_command_ = true;
  handling_start_ = true;
  (void)run->Engine().RunTo(part, line);
  frame_.UpdateCommands();
}

execution::RunState RunController::RunStateNow() const {
  const ScenarioRun* run = RunOf(running_);
  return run != nullptr ? run->Engine().Flags().State() : execution::RS_IDLE;
}

ScenarioRun* RunController::RunOf(const scenario::OpenScenario* scenario) const {
  if (scenario == nullptr) return nullptr;
  const auto it = runs_.find(scenario->id);
  return it != runs_.end() ? it->second.get() : nullptr;
}

void RunController::Enter(scenario::OpenScenario& scenario, PartWindow* generator, PartWindow* answering) {
  if (setup_.session != nullptr && RunOf(&scenario) == nullptr) {
    auto run = std::make_unique<ScenarioRun>(this, scenario.id, setup_, frame_.View().LocalTime());
    run->Engine().SetScenario(&scenario.data);
    generator->Results()->Model()->SetSource(&run->Engine().Trace(execution::PartId::Generator));
    answering->Results()->Model()->SetSource(&run->Engine().Trace(execution::PartId::Answering));
    runs_[scenario.id] = std::move(run);
  } else if (ScenarioRun* run = RunOf(&scenario)) {
    // The lines may have changed in edit mode; the name too.
    run->Engine().SetScenario(&scenario.data);
  }
  running_ = &scenario;
}

void RunController::Forget(const scenario::OpenScenario& scenario) {
  if (running_ == &scenario) running_ = nullptr;
  runs_.erase(scenario.id);
}

void RunController::SetLocalTime(bool local) {
  // Waits to come and the trace files saved from now on follow the new reference too.
  for (auto& [id, run] : runs_) run->Engine().SetLocalTime(local);
}

bool RunController::ShownActive(const scenario::OpenScenario* scenario) const {
  return run_shown_active_ && scenario == running_;
}

bool RunController::Finished(const scenario::OpenScenario* scenario, execution::PartId part) const {
  const ScenarioRun* run = RunOf(scenario);
  return run != nullptr && run->Engine().Finished(part);
}

bool RunController::HasTrace(const scenario::OpenScenario* scenario, execution::PartId part) const {
  const ScenarioRun* run = RunOf(scenario);
  return run != nullptr && !run->Engine().Trace(part).Empty();
}

void RunController::ClearTrace(const scenario::OpenScenario* scenario, execution::SaveChoice choice) {
  // The views empty themselves on the TraceCleared events.
  if (ScenarioRun* run = RunOf(scenario)) (void)run->Engine().ClearTrace(choice);
}

void RunController::SaveTrace(const scenario::OpenScenario* scenario, execution::SaveChoice choice,
                              const std::string& path) {
  // A failure comes back as a TraceSaved event and is told in the status bar.
  if (ScenarioRun* run = RunOf(scenario)) (void)run->Engine().SaveTrace(choice, path);
}

void RunController::StopForExit() {
  closing_ = true;
  if (ScenarioRun* run = RunOf(running_)) (void)run->Engine().Stop();
}

bool RunController::event(QEvent* event) {
  if (event->type() == RunQtEvent::Kind()) {
    HandleRunEvent(*static_cast<RunQtEvent*>(event));
    return true;
  }
  return Controller::event(event);
}

void RunController::HandleRunEvent(const RunQtEvent& queued) {
  using execution::RunEventKind;
  ScenarioRun* run = nullptr;
  if (const auto it = runs_.find(queued.ScenarioId()); it != runs_.end()) run = it->second.get();
  scenario::OpenScenario* scenario = frame_.Set().Find(queued.ScenarioId());
  const execution::RunEvent& e = queued.Event();
  if (run != nullptr) run->Events().Taken(e);
  // Events of a closed scenario or of a run that is over are dropped.
  if (run == nullptr || scenario == nullptr || !run->Filter().Accept(e)) return;
  PartWindow* window = frame_.WindowOf(scenario, e.part == execution::PartId::Generator);
  if (window == nullptr) return;
  if (!ShowInWindow(*run, *window, e) && !ShowInStatus(*run, e)) {
    switch (e.kind) {
      case RunEventKind::Message:
        if (app::bSilent.load()) {
          SilentSink silent(&frame_.Documents());
          Report(&silent, e.message);
        } else {
          Report(&frame_.Documents(), e.message);
        }
        break;
      case RunEventKind::CommandDone:
        handling_command_ = false;
        break;
      case RunEventKind::RunStarted:
      case RunEventKind::RunEnded:
        ShowRunBounds(*scenario, e);
        break;
      default:
        break;
    }
  }
  frame_.UpdateCommands();
}

bool RunController::ShowInWindow(ScenarioRun& run, PartWindow& window, const execution::RunEvent& e) {
  using execution::RunEventKind;
  switch (e.kind) {
    case RunEventKind::LineMarked: {
      // The marker as it is now: the moves that came meanwhile were not posted.
      const execution::PartFlags& now = run.Engine().Part(e.part);
      if (!closing_) window.Lines()->SetMarkerSoon(now.nCurrentLine.load(), now.bCurrentOk.load());
      return true;
    }
    case RunEventKind::TraceAdded:
      window.Results()->SyncSoon();
      if (reply_awaited_part_ == static_cast<int>(e.part)) ReplyAwaitedShown(-1);
      return true;
    case RunEventKind::TraceCleared:
      window.Results()->Cleared();
      return true;
    case RunEventKind::WaitTick: {
      const scenario::WaitProgress progress{static_cast<double>(e.elapsed_ms), static_cast<double>(e.remaining_ms)};
      window.Lines()->SetWaitProgress(e.line, e.on ? &progress : nullptr);
      return true;
    }
    case RunEventKind::Title:
      frame_.Windows().RefreshTitle(&window, e.tag);
      return true;
    case RunEventKind::ResultsRefresh:
      if (e.on) {
        window.Results()->StartAnimation();
      } else {
        window.Results()->StopAnimation();
      }
      return true;
    case RunEventKind::ActivateScenario:
      if (!closing_) frame_.Mdi()->setActiveSubWindow(&window);
      return true;
    case RunEventKind::PartEnded:
    case RunEventKind::PartFailed:
      window.Results()->Sync();
      return true;
    default:
      return false;
  }
}

bool RunController::ShowInStatus(ScenarioRun& run, const execution::RunEvent& e) {
  using execution::RunEventKind;
  QStatusBar* status = frame_.statusBar();
  switch (e.kind) {
    case RunEventKind::WaitingForPacketron:
      status->showMessage(QString("Waiting for Packetron on port %1").arg(e.port));
      return true;
    case RunEventKind::PacketronReady:
    case RunEventKind::PacketronGaveUp:
      status->clearMessage();
      return true;
    case RunEventKind::AutoSaveQuiet:
      if (e.on) {
        status->showMessage("The Trace File is saved again.", 10000);
      } else {
        const int64_t period_s = std::max<int64_t>(1, run.Engine().SavePeriodMs() / 1000);
        status->showMessage(
            QString("%1 Trying again every %2 s.").arg(QString::fromLocal8Bit(e.message.text.c_str())).arg(period_s));
      }
      return true;
    case RunEventKind::ReplyAwaited:
      ReplyAwaitedShown(static_cast<int>(e.part), QString::fromStdString(e.message.text));
      return true;
    case RunEventKind::TraceSaved:
      if (e.code != 0) status->showMessage(QString::fromStdString(e.message.text));
      return true;
    default:
      return false;
  }
}

void RunController::ShowRunBounds(const scenario::OpenScenario& scenario, const execution::RunEvent& e) {
  const bool started = e.kind == execution::RunEventKind::RunStarted;
  for (bool gen : {true, false}) {
    if (PartWindow* w = frame_.WindowOf(&scenario, gen)) {
      w->Lines()->SetRunning(started);
      w->Results()->Sync();
    }
  }
  run_shown_active_ = started;
  if (!started) handling_command_ = false;
  if (reply_awaited_part_ >= 0) ReplyAwaitedShown(-1);
}

void RunController::ReplyAwaitedShown(int part, const QString& text) {
  if (part >= 0) {
    frame_.statusBar()->showMessage(text);
  } else {
    frame_.statusBar()->clearMessage();
  }
  reply_awaited_part_ = part;
}

}  // namespace orc::ui
