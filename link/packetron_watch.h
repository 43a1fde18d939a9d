#pragma once
// Whether Packetron is installed and running, asked on a worker of its own every half
// second, and the Packetron menu's window requests carried out there: locating the
// process and talking to its window may take long, and the window thread never waits.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace orc::link {

class PacketronWatch {
 public:
  enum Request { NONE, OPEN, CLOSE, TO_TOP };
  // `window`: Packetron's main window handle as the register exchange gave it.
  // `changed`: called on the worker when the answers changed or an Open found nothing
  // installed; the caller takes the answers to its own thread.
  PacketronWatch(std::function<int64_t()> window, std::function<void()> changed);
  // Joins the worker: a request under way finishes first.
  ~PacketronWatch();
  PacketronWatch(const PacketronWatch&) = delete;
  PacketronWatch& operator=(const PacketronWatch&) = delete;

  bool Installed() const { return installed_.load(); }
  bool Running() const { return running_.load(); }
  void Ask(Request request);
  // An Open found nothing installed (taken once).
  bool TakeNotInstalled() { return not_installed_.exchange(false); }

 private:
  void Loop();
  const std::function<int64_t()> window_;
  const std::function<void()> changed_;
  std::atomic<bool> installed_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> not_installed_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  Request request_ = NONE;  // guarded by mutex_
  bool stop_ = false;       // guarded by mutex_
  std::thread thread_;
};

}  // namespace orc::link
