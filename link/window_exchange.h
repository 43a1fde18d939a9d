#pragma once
// The window-handle exchange with Packetron and the window commands that act through the
// handle it returns (Close and Bring to the Top).

#include <atomic>
#include <cstdint>
#include <functional>

#include "link/packetron_link.h"

namespace orc::link {

// Packetron's main window handle: 0 until a register exchange sets it. Written by the
// exchange (user-interface thread or monitor worker), read by the window commands.
std::atomic<int64_t>& PacketronWindowHandle();

// Register exchange (registerFlag 1). `nothing_runs` tells whether the run state is idle
// and no run is requested: then, and only then, the exchange binds before its call and
// unbinds after it (asked again after the call), so it never releases a run's binding.
// Returns true when Packetron answered; its window handle is then stored.
bool RegisterWindowExchange(PacketronLink& link, int32_t client_window,
                            const std::function<bool()>& nothing_runs);

// Unregister exchange at exit (registerFlag 0): binds first, unbinds afterwards when `idle`;
// a failed call abandons the exchange and always releases the binding it made.
void UnregisterWindowExchange(PacketronLink& link, int32_t client_window,
                              const std::function<bool()>& idle);

// Restore if minimised, bring to the top and post the close request; nothing while the
// handle is 0. False when there is no handle or the window could not be reached; never
// waits for Packetron, as posting a window message never does.
bool ClosePacketron();
// Restore if minimised and bring to the top; nothing while the handle is 0.
bool BringPacketronToTop();

}  // namespace orc::link
