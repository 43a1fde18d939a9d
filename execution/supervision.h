#pragma once
// The checks made before a run and the workers that watch the link: the polling worker
// that waits for a Packetron still starting, and the keep-alive worker of a run.

#include <atomic>
#include <cstdint>
#include <string>

#include "execution/clock.h"
#include "execution/run_events.h"
#include "execution/run_state.h"
#include "link/packetron_link.h"

namespace orc::execution {

// Outcome of the preconditions: 2 incompatible version, 3 not ready yet, otherwise the
// value of GetServerState.
inline constexpr int32_t kOutcomeIncompatible = 2;
inline constexpr int32_t kOutcomeNotReady = 3;

// Bind, version 608, server state, then the register window-handle exchange (its failures
// ignored; the handle it returns is stored in *packetron_window when given). Each call waits
// at most `limit_ms` for Packetron (0: the link's own time-outs).
int32_t RunPreconditions(link::PacketronLink& link, int32_t client_window, int32_t* packetron_window,
                         int limit_ms = 0);

// The refusal message for an outcome, or an empty text when the run may start (0 and every
// unlisted value) or must wait (3).
std::string RefusalText(int32_t outcome, bool step_mode);

// Polling worker: every 200 ms until Packetron's state is 0, the run state leaves the
// waiting states or the patience (5 minutes unless chosen) has passed; then notifies
// 1084/1044 (ready) or 1054 and shows the time-out message (also when silent). `port` is
// shown in that message. While it waits it tells so every second (WaitingForPacketron, with
// the port and the patience left); each poll waits at most for what is left of it.
struct PollingContext {
  link::PacketronLink* link = nullptr;
  RunReports* reports = nullptr;
  Clock* clock = nullptr;
  RunFlags* flags = nullptr;
  PartId part = PartId::Generator;  // the part frame the command was issued from
  bool step = false;                // the wait of a Step by step command
  int32_t port = 0;
  int64_t patience_ms = kPollLimitMs;
  // The poller's own generation and the engine's current one: a poller whose wait was
  // stopped (or replaced by a newer wait) ends quietly. Its notifications carry its
  // generation, so the engine can tell a stale one.
  const std::atomic<uint64_t>* current_generation = nullptr;
  uint64_t generation = 0;
};
void PollingWorker(const PollingContext& context);

inline constexpr const char* kPollingTimeoutText = "Can't dialog with the local Packetron on port %s. Return error code : %d";

// Keep-alive worker: KeepAlive every second while `still_running` says so; the first RPC
// failure ends it quietly.
void KeepAliveWorker(link::PacketronLink& link, Clock& clock, const std::atomic<bool>& running,
                     const std::atomic<uint64_t>& current_run, uint64_t run);

// The data-link failure of SetAutomationState at the start of a run: the debug line and
// the message text.
std::string DataLinkMessage(link::RpcStatus status, const SystemTime& local);

// What a run says once a part's call has waited kReplyStallMs for Packetron's reply: the
// part, the line (numbered from 1) and its command, how long it has waited and how long it
// will wait at most (`remaining_ms` < 0: until Packetron answers or the run is stopped).
std::string ReplyAwaitedText(PartId part, int32_t line, int32_t command, int64_t elapsed_ms, int64_t remaining_ms);

}  // namespace orc::execution
