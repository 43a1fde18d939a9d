#pragma once
// The engine of one open scenario, created when the scenario first goes to exec mode, and
// the way its events reach the window thread: every event is posted to the main window as
// a queued Qt event that names the scenario, so a worker never waits for the window and an
// event of a scenario that has been closed finds nothing and is dropped. The receiver is
// the window's run controller.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "execution/engine.h"
#include "execution/reaper.h"
#include "execution/run_events.h"

namespace orc::ui {

// A run event on its way to the window thread.
class RunQtEvent : public QEvent {
 public:
  static QEvent::Type Kind();
  RunQtEvent(uint64_t scenario_id, execution::RunEvent event)
      : QEvent(Kind()), scenario_id_(scenario_id), event_(std::move(event)) {}
  uint64_t ScenarioId() const { return scenario_id_; }
  const execution::RunEvent& Event() const { return event_; }

 private:
  uint64_t scenario_id_;
  execution::RunEvent event_;
};

// Hands the engine's events to `target` (the run controller) from whatever thread emits them.
// A run adds entries and moves its markers far faster than a window shows them: while a
// part's TraceAdded or LineMarked is still on its way, later ones of the same kind are
// dropped (the window reads the trace and the marker from the engine when one arrives), so
// the window's queue holds a few events whatever the pace, its memory stays flat, and the
// window thread stays free for input and accessibility queries.
class QueuedRunEvents : public execution::RunEventSink {
 public:
  QueuedRunEvents(QObject* target, uint64_t scenario_id) : target_(target), scenario_id_(scenario_id) {}
  void Emit(execution::RunEvent event) override;
  // The window thread took `event` from its queue: the next one of its kind is posted.
  void Taken(const execution::RunEvent& event);

 private:
  std::atomic<bool>* Pending(const execution::RunEvent& event);

  QObject* target_;
  uint64_t scenario_id_;
  std::array<std::atomic<bool>, execution::kPartCount> trace_pending_{};
  std::array<std::atomic<bool>, execution::kPartCount> marker_pending_{};
};

// What a scenario's runs need from the application.
struct RunSetup {
  link::PacketronSession* session = nullptr;  // null: runs are not available
  // Joins the workers a closed scenario's engine leaves (a save or a call still finishing).
  execution::Reaper* reaper = nullptr;
  int32_t port = 1001;
  // Null: Packetron is started by other means.
  std::function<bool()> ensure_packetron;
};

class ScenarioRun {
 public:
  ScenarioRun(QObject* target, uint64_t scenario_id, const RunSetup& setup, bool local_time);
  // Ends the engine without waiting for its workers: those still busy go to the reaper.
  ~ScenarioRun();

  uint64_t Id() const { return id_; }
  execution::Engine& Engine() { return *engine_; }
  const execution::Engine& Engine() const { return *engine_; }
  execution::RunFilter& Filter() { return filter_; }
  QueuedRunEvents& Events() { return *events_; }

 private:
  uint64_t id_;
  // The sink outlives the engine: once the engine is shut down no worker emits, but one
  // emitting while it shuts down still finds the sink.
  std::unique_ptr<QueuedRunEvents> events_;
  std::unique_ptr<execution::Engine> engine_;
  execution::RunFilter filter_;
};

}  // namespace orc::ui
