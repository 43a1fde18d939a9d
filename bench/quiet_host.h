#pragma once
// The engine's consumer in the benchmarks: it shows nothing, so that the cost measured is the
// engine's own, and wakes the main thread when the generator part has ended.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "execution/run_events.h"

namespace orc::bench {

struct QuietHost : execution::RunEventSink {
  void Emit(execution::RunEvent e) override {
    using execution::RunEventKind;
    if (e.kind == RunEventKind::Message) std::fprintf(stderr, "%s\n", e.message.text.c_str());
    if (e.kind == RunEventKind::CommandDone && e.command == execution::CMD_RUN &&
        e.result != execution::StartResult::Started)
      std::fprintf(stderr, "the run did not start\n");
    if (e.part != execution::PartId::Generator ||
        (e.kind != RunEventKind::PartEnded && e.kind != RunEventKind::PartFailed))
      return;
    {
      std::lock_guard<std::mutex> lock(mutex);
      finished = true;
    }
    wake.notify_all();
  }
  bool WaitFinished(int seconds) {
    std::unique_lock<std::mutex> lock(mutex);
    return wake.wait_for(lock, std::chrono::seconds(seconds), [&] { return finished; });
  }
  std::mutex mutex;
  std::condition_variable wake;
  bool finished = false;
};

}  // namespace orc::bench
