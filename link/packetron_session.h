#pragma once
// The application's one session with Packetron: the link with its binding, Packetron's main
// window handle (from the register exchange) and the monitor worker that keeps it fresh.
// The application owns it and hands it to whatever talks to Packetron; its rule is one run
// at a time: the engine that claims the run keeps the binding until it releases the run, and
// only that engine's end of run unbinds.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "link/packetron_link.h"

namespace orc::link {

class MonitorWorker;

class PacketronSession {
 public:
  explicit PacketronSession(PacketronLink& link);
  ~PacketronSession();  // stops the monitor worker
  PacketronSession(const PacketronSession&) = delete;
  PacketronSession& operator=(const PacketronSession&) = delete;

  PacketronLink& Link() { return link_; }

  // Packetron's main window handle: 0 until a register exchange answered.
  int64_t Window() const { return window_.load(); }
  void SetWindow(int64_t handle) { window_.store(handle); }

  // One run at a time. True when the run was free or is already `owner`'s.
  bool ClaimRun(const void* owner);
  // Ends `owner`'s run: releases the binding and the claim. Nothing when another owner (or
  // nobody) holds the run, so one scenario's Stop never unbinds another's run.
  void ReleaseRun(const void* owner);
  // Gives up `owner`'s claim and leaves the binding as it is (a run that did not start).
  void LeaveRun(const void* owner);
  // Whether a run holds the session (the exchanges may then not bind or unbind).
  bool RunClaimed() const;
  bool HeldBy(const void* owner) const;

  // The register exchange of the monitor worker and of start-up: binds and unbinds around
  // it only while no run holds the session; stores the handle Packetron gives. With
  // `limit_ms` > 0 the call waits at most that long for Packetron.
  bool Register(int32_t client_window, int limit_ms = 0);
  // The unregister exchange at exit, bounded by `limit_ms` (a stopped Packetron must not hold
  // the exit).
  void Unregister(int32_t client_window, int limit_ms);

  // The monitor worker: every `period_ms` while Packetron runs, the register exchange.
  void StartMonitor(std::function<int32_t()> client_window, int period_ms = 500);
  void StopMonitor();
  uint64_t MonitorRounds() const;

 private:
  PacketronLink& link_;
  std::atomic<int64_t> window_{0};
  mutable std::mutex mutex_;
  const void* run_owner_ = nullptr;  // guarded by mutex_
  std::unique_ptr<MonitorWorker> monitor_;
};

}  // namespace orc::link
