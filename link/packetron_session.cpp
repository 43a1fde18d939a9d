/*
 * Lets one owner at a time hold a shared link for its run. The owner pointer is an identity to
 * compare and is not dereferenced here. The exchanges and the monitor worker receive a predicate
 * that reads the claim anew whenever they ask, so the answer follows claims made while an exchange
 * is under way.
 */
#include "link/packetron_session.h"

#include "link/packetron_process.h"
#include "link/window_exchange.h"

namespace orc::link {

PacketronSession::PacketronSession(PacketronLink& link) : link_(link) {}

PacketronSession::~PacketronSession() { StopMonitor(); }

bool PacketronSession::ClaimRun(const void* owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Repeated claims by one owner succeed but are not counted, so a single release ends them all.
  if (run_owner_ != nullptr && run_owner_ != owner) return false;
  run_owner_ = owner;
  return true;
}

void PacketronSession::ReleaseRun(const void* owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (run_owner_ != owner) return;
  // Under the lock: an exchange of the monitor asks RunClaimed() and must not bind between
  // this unbind and the release.
  link_.Unbind();
  run_owner_ = nullptr;
}

void PacketronSession::LeaveRun(const void* owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (run_owner_ == owner) run_owner_ = nullptr;
}

bool PacketronSession::RunClaimed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return run_owner_ != nullptr;
}

bool PacketronSession::HeldBy(const void* owner) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return run_owner_ == owner;
}

bool PacketronSession::Register(int32_t client_window, int limit_ms) {
  // The predicate takes mutex_, which is not recursive: calling this with the lock held would
  // deadlock.
  return RegisterWindowExchange(link_, client_window, [this] { return !RunClaimed(); }, window_, limit_ms);
}

void PacketronSession::Unregister(int32_t client_window, int limit_ms) {
  UnregisterWindowExchange(link_, client_window, [this] { return !RunClaimed(); }, limit_ms);
}

void PacketronSession::StartMonitor(std::function<int32_t()> client_window, int period_ms) {
  if (monitor_) return;
  monitor_ = std::make_unique<MonitorWorker>(link_, std::move(client_window), [this] { return !RunClaimed(); },
                                             window_, period_ms);
  monitor_->Start();
}

void PacketronSession::StopMonitor() {
  // The worker object stays, so MonitorRounds can still ask it afterwards.
  if (monitor_) monitor_->Stop();
}

uint64_t PacketronSession::MonitorRounds() const { return monitor_ ? monitor_->Rounds() : 0; }

}  // namespace orc::link
