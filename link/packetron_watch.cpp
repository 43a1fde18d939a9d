/*
 * Runs one worker that carries out the pending request, polls for installation and running, and
 * then sleeps until asked again or half a second passes. Ask writes a single slot, so a newer
 * request replaces one not yet taken.
 */
#include "link/packetron_watch.h"

#include <chrono>
#include <utility>

#include "link/packetron_process.h"
#include "link/window_exchange.h"

namespace orc::link {

// thread_ is the last member, so what Loop uses exists before it starts.
PacketronWatch::PacketronWatch(std::function<int64_t()> window, std::function<void()> changed)
    : window_(std::move(window)), changed_(std::move(changed)), thread_([this] { Loop(); }) {}

PacketronWatch::~PacketronWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void PacketronWatch::Ask(Request request) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    request_ = request;
  }
  wake_.notify_all();
}

void PacketronWatch::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    const Request request = request_;
    request_ = NONE;
    // Slow work runs unlocked, so Ask does not wait for it and changed_ may itself call Ask.
    lock.unlock();
    bool changed = false;
    switch (request) {
      case OPEN:
        if (LocatePacketron(true, false) == 0) {
          not_installed_ = true;
          changed = true;
        }
        break;
      case CLOSE:
        ClosePacketron(window_());
        break;
      case TO_TOP:
        BringPacketronToTop(window_());
        break;
      case NONE:
        break;
    }
    const bool installed = LocatePacketron(false, true) == 1;
    const bool running = installed && PacketronRunning();
    // exchange stands left of || so the new answer is stored even when changed is already true.
    changed = installed_.exchange(installed) != installed || changed;
    changed = running_.exchange(running) != running || changed;
    if (changed && changed_) changed_();
    lock.lock();
    wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stop_ || request_ != NONE; });
  }
}

}  // namespace orc::link
