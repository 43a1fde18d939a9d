#pragma once
// The window-handle exchange with Packetron and the window commands that act through the
// handle it returns (Close and Bring to the Top).

#include <atomic>
#include <cstdint>
#include <functional>

#include "link/packetron_link.h"

namespace orc::link {

// Register exchange (registerFlag 1). `nothing_runs` tells whether the run state is idle
// and no run is requested: then, and only then, the exchange binds before its call and
// unbinds after it (asked again after the call), so it never releases a run's binding.
// Returns true when Packetron answered; its window handle is then stored in `window` (the
// session's, link/packetron_session.h). With `limit_ms` > 0 the call waits at most that long.
bool RegisterWindowExchange(PacketronLink& link, int32_t client_window,
                            const std::function<bool()>& nothing_runs, std::atomic<int64_t>& window,
                            int limit_ms = 0);

// Unregister exchange at exit (registerFlag 0): binds first, unbinds afterwards when `idle`;
// a failed call abandons the exchange and always releases the binding it made. With
// `limit_ms` > 0 the call waits at most that long for Packetron.
void UnregisterWindowExchange(PacketronLink& link, int32_t client_window,
                              const std::function<bool()>& idle, int limit_ms = 0);

// Restore if minimised, bring to the top and post the close request to the window `handle`;
// nothing while the handle is 0. False when there is no handle or the window could not be
// reached; never waits for Packetron, as posting a window message never does.
bool ClosePacketron(int64_t handle);
// Restore if minimised and bring to the top; nothing while the handle is 0.
bool BringPacketronToTop(int64_t handle);

}  // namespace orc::link
