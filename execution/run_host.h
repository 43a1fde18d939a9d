#pragma once
// The one way the engine reaches the windows. The window layer implements it with
// synchronous calls into its user-interface thread (lines, trace entries, Wait display) and
// queued ones (notifications); the headless runner implements it on the console.
//
// Calls marked "worker" come from part runners and the polling worker; a synchronous one
// must be finished when it returns. The others come from the user-interface thread.
//
// Closing: destroying the Engine joins its workers. Once it has begun, the runners make no
// further synchronous call, but one may already be under way when the window starts to
// close. The user-interface thread must therefore never destroy the Engine (or otherwise
// wait for its workers) from inside a window call it serves for a worker, and must go on
// serving (or promptly refusing) the synchronous calls until the destructor returns;
// otherwise a runner waiting for its call and the thread waiting for the runner block
// each other for good.

#include <cstdint>

#include "execution/run_state.h"
#include "execution/trace.h"
#include "scenario/messages.h"

namespace orc::execution {

class RunHost {
 public:
  virtual ~RunHost() = default;

  // worker or UI, synchronous: the executing-line marker of a part's scenario list.
  virtual void MarkLine(PartId part, int32_t line, bool ok) = 0;
  // worker, synchronous: an entry was appended to the part's trace (the engine's TraceList);
  // `line` is the command line's index, -1 for a notice.
  virtual void TraceAdded(PartId part, const TraceLine& entry, int32_t line, int32_t code) = 0;
  // worker, synchronous: a Wait's display changed (see the part's PartFlags).
  virtual void WaitProgress(PartId part, int32_t line) = 0;
  // worker, asynchronous: the handler runs later on the UI thread and calls
  // Engine::HandleNotification(part, message).
  virtual void Post(PartId part, Notification message) = 0;
  // UI thread (and the polling worker for its time-out message): a message box captioned
  // with the tool's title. The engine leaves out the messages silent runs do not show.
  virtual void ShowMessage(const UserMessage& message) = 0;
  // UI thread: refresh a part window's title with a status tag code.
  virtual void RefreshTitle(PartId part, TitleTag tag) = 0;
  // UI thread: a part's trace was emptied (start of a run, Clear commands).
  virtual void TraceCleared(PartId /*part*/) {}
  // UI thread: activate the scenario's window.
  virtual void ActivateScenario() {}
  // UI thread, and a runner at its end (worker, synchronous): start or stop a results
  // view's refresh timer (the progress display); a stopped view also resets its progress.
  virtual void ResultsRefresh(PartId /*part*/, bool /*on*/) {}
  // UI thread: start (period in ms) or stop (0) the periodic trace saving timer, whose
  // ticks call Engine::PeriodicSave.
  virtual void PeriodicSaveTimer(int64_t /*period_ms*/) {}
};

}  // namespace orc::execution
