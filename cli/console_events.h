#pragma once
// The events of a run as orchelon-cli's console takes them. The console has no use for the
// markers, titles and Wait ticks: they are dropped as they come. A trace entry waits as its
// run, part, line and code only and is read from the part's trace when it is taken: a run
// that traces faster than the console shows costs a few bytes per waiting entry instead of
// a whole event (which, in a tight loop, held hundreds of bytes for every entry of the run).
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "execution/run_events.h"
#include "execution/trace.h"

namespace orc::cli {

// An event as the console takes it: a trace entry's text and time come with it.
struct ConsoleEvent : execution::RunEvent {
  execution::TraceLine entry{};  // TraceAdded only
};

class ConsoleEvents : public execution::RunEventSink {
 public:
  // The parts' traces the entries are read from; set before the run starts. A part's n-th
  // entry event is its trace's n-th entry since the last TraceCleared.
  void Follow(const execution::TraceList* generator, const execution::TraceList* answering);  // the consumer's thread

  void Emit(execution::RunEvent event) override;

  // The events that arrived, in order, waiting at most `ms` for the first; at most `limit`.
  // Trace entries alone do not end the wait at once (they come in batches). One consumer
  // thread only.
  std::vector<ConsoleEvent> Take(int ms, size_t limit = 4096);

 private:
  struct Item {
    uint64_t run = 0;
    int32_t line = -1;
    int8_t part = 0;
    int8_t code = 0;
    bool entry = false;  // a trace entry; else the next of others_
  };
  static constexpr size_t kWakeAt = 1024;  // waiting entries that wake the consumer
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> items_;                 // guarded by mutex_
  std::deque<execution::RunEvent> others_;  // guarded by mutex_
  std::array<const execution::TraceList*, execution::kPartCount> traces_{};
  // Each part's next entry: the consumer's own (Take is called from one thread only).
  std::array<size_t, execution::kPartCount> next_{};
};

}  // namespace orc::cli
