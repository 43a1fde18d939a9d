#include "link/window_exchange.h"

#include "link/packetron_window.h"
#include "platform/local_pipe.h"
#include "diag/debug_trace.h"

namespace orc::link {

using diag::Trace;
using diag::TRACE_MAJOR;

bool RegisterWindowExchange(PacketronLink& link, int32_t client_window,
                            const std::function<bool()>& nothing_runs, std::atomic<int64_t>& window, int limit_ms) {
  bool made_binding = false;
  if (nothing_runs()) {
    if (!link.Bind()) {
      Trace(TRACE_MAJOR, "Can't bind Packetron RPC Server");
      return false;
    }
    made_binding = true;
  }
  int32_t server_window = 0;
  const RpcStatus s = limit_ms > 0 ? link.Bounded(limit_ms)->ExchangeWindowHandles(client_window, 1, server_window)
                                   : link.ExchangeWindowHandles(client_window, 1, server_window);
  if (s != kRpcOk) {
    // Abandoned; only a binding this exchange made is released.
    if (made_binding && nothing_runs()) link.Unbind();
    return false;
  }
  // Handles are 32-bit values that the receiver widens with their sign.
  window.store(static_cast<int64_t>(server_window));
  if (made_binding && nothing_runs()) link.Unbind();
  return true;
}

void UnregisterWindowExchange(PacketronLink& link, int32_t client_window,
                              const std::function<bool()>& idle, int limit_ms) {
  if (!link.Bind()) {
    Trace(TRACE_MAJOR, "Can't bind Packetron RPC Server");
    return;
  }
  int32_t ignored = 0;
  const RpcStatus s = limit_ms > 0 ? link.Bounded(limit_ms)->ExchangeWindowHandles(client_window, 0, ignored)
                                   : link.ExchangeWindowHandles(client_window, 0, ignored);
  if (s != kRpcOk) {
    // Abandoned: the binding is this exchange's own (binding replaced any other), so it goes
    // whatever the run state says.
    link.Unbind();
    return;
  }
  if (idle()) link.Unbind();
}

namespace {

// Posting never waits: a Packetron that is hung or reads nothing fails the request instead
// of holding the caller, which is the user-interface thread.
bool PostToWindow(int64_t handle, std::initializer_list<WindowRequest> requests) {
  int error = 0;
  int fd = platform::PipeOpenNoWait(WindowPipeName(handle), &error);
  if (fd < 0) return false;
  bool ok = true;
  for (WindowRequest request : requests) {
    WindowMessage message{request, static_cast<int32_t>(handle)};
    if (platform::PipeWrite(fd, &message, sizeof message, &error) != sizeof message) {
      ok = false;
      break;
    }
  }
  platform::PipeClose(fd, &error);
  return ok;
}

}  // namespace

bool ClosePacketron(int64_t handle) {
  if (handle == 0) return false;
  return PostToWindow(handle, {WINDOW_RESTORE, WINDOW_TO_TOP, WINDOW_CLOSE});
}

bool BringPacketronToTop(int64_t handle) {
  if (handle == 0) return false;
  return PostToWindow(handle, {WINDOW_RESTORE, WINDOW_TO_TOP});
}

}  // namespace orc::link
