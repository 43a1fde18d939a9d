#include "execution/reaper.h"

#include <chrono>

namespace orc::execution {

Reaper::~Reaper() {
  std::list<Held> held;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held.swap(held_);
  }
  for (Held& h : held) {
    if (h.thread.joinable()) h.thread.join();
  }
}

void Reaper::Adopt(std::thread thread, std::shared_ptr<const std::atomic<bool>> done) {
  JoinEnded();
  std::lock_guard<std::mutex> lock(mutex_);
  held_.push_back(Held{std::move(thread), std::move(done)});
}

size_t Reaper::JoinEnded() {
  std::list<Held> ended;
  size_t running = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = held_.begin(); it != held_.end();) {
      if (it->done->load()) {
        ended.splice(ended.end(), held_, it++);
      } else {
        ++running;
        ++it;
      }
    }
  }
  // Joined outside the lock: each has already set its flag, so the joins are short.
  for (Held& h : ended) {
    if (h.thread.joinable()) h.thread.join();
  }
  return running;
}

bool Reaper::JoinWithin(int64_t ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Only on the way out: the threads tell no one when they end, so they are looked at.
  while (JoinEnded() != 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace orc::execution
