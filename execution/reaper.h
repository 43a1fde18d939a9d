#pragma once
// Threads whose owner is gone but whose work is not: a scenario closed while its engine's
// worker still finishes a save or a call to Packetron hands that worker here instead of
// waiting for it on the closing thread. The application owns the reaper, declared after
// everything such a worker may still touch (the Packetron session), so that its end, which
// joins every thread it holds, comes first.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace orc::execution {

class Reaper {
 public:
  Reaper() = default;
  ~Reaper();  // joins every thread handed over
  Reaper(const Reaper&) = delete;
  Reaper& operator=(const Reaper&) = delete;

  // Takes a thread that sets *done as its last step. Threads handed over earlier that have
  // ended are joined on the way.
  void Adopt(std::thread thread, std::shared_ptr<const std::atomic<bool>> done);
  // Joins the threads that have ended; how many are still running.
  size_t JoinEnded();
  // Joins every thread that ends within `ms`; true when none is left. A program that must
  // end without waiting longer (one of its workers inside a call to a Packetron that
  // stopped answering) ends its process then, as the command line does, rather than let
  // the reaper's end wait for the call's own limit.
  bool JoinWithin(int64_t ms);

 private:
  struct Held {
    std::thread thread;
    std::shared_ptr<const std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::list<Held> held_;  // guarded by mutex_
};

}  // namespace orc::execution
