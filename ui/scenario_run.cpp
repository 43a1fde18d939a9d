/*
 * Builds the engine of one scenario and carries its events to the window thread through Qt's event
 * queue. For the two frequent kinds a flag per part is set when Emit posts an event and cleared by
 * Taken; other kinds are posted every time.
 */
#include "ui/scenario_run.h"

#include <QCoreApplication>

namespace orc::ui {

QEvent::Type RunQtEvent::Kind() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

std::atomic<bool>* QueuedRunEvents::Pending(const execution::RunEvent& event) {
  switch (event.kind) {
    case execution::RunEventKind::TraceAdded:
      return &trace_pending_[execution::Index(event.part)];
    case execution::RunEventKind::LineMarked:
      return &marker_pending_[execution::Index(event.part)];
    default:
      return nullptr;
  }
}

void QueuedRunEvents::Emit(execution::RunEvent event) {
  // exchange tests and sets in one step, so of two threads emitting at once only one posts.
  if (std::atomic<bool>* pending = Pending(event); pending != nullptr && pending->exchange(true)) return;
  // Thread-safe; events posted to one object arrive in order.
  QCoreApplication::postEvent(target_, new RunQtEvent(scenario_id_, std::move(event)));
}

void QueuedRunEvents::Taken(const execution::RunEvent& event) {
  // Belongs before the read of the engine's trace or marker: an entry added between a read and a
  // later clearing would post no event.
  if (std::atomic<bool>* pending = Pending(event)) pending->store(false);
}

ScenarioRun::ScenarioRun(QObject* target, uint64_t scenario_id, const RunSetup& setup, bool local_time)
    : id_(scenario_id), events_(std::make_unique<QueuedRunEvents>(target, scenario_id)) {
  execution::EngineOptions options;
  options.session = setup.session;
  options.reaper = setup.reaper;
  options.events = events_.get();
  options.local_time = local_time;
  options.port = setup.port;
  options.ensure_packetron = setup.ensure_packetron;
  engine_ = std::make_unique<execution::Engine>(options);
}

ScenarioRun::~ScenarioRun() {
  // No event follows once it returns; a worker still busy is joined by the reaper.
  engine_->Shutdown(0);
  engine_.reset();
}

}  // namespace orc::ui
