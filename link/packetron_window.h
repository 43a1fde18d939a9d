#pragma once
// Packetron's main window as the tool sees it on Linux. The register window-handle exchange
// hands out a 32-bit handle; the window behind it is the local pipe "PacketronWindow.<handle>"
// (platform/local_pipe.h) served by Packetron, which takes one fixed 8-byte request per
// message: the request number then the handle, both int32 little-endian. The numbers are
// those of the window messages they stand for. Nothing is answered, as with a posted message.

#include <cstdint>
#include <cstring>
#include <string>

namespace orc::link {

enum WindowRequest : int32_t {
  WINDOW_CLOSE = 0x0010,     // close request (WM_CLOSE): Packetron ends
  WINDOW_RESTORE = 0xF120,   // restore the window if minimised (SC_RESTORE)
  WINDOW_TO_TOP = 0x0006,    // bring the window to the top (activation)
};

#pragma pack(push, 1)
struct WindowMessage {
  int32_t nRequest;
  int32_t nHandle;
};
#pragma pack(pop)
static_assert(sizeof(WindowMessage) == 8);
static_assert(offsetof(WindowMessage, nHandle) == 4);

inline std::string WindowPipeName(int64_t handle) {
  return "PacketronWindow." + std::to_string(static_cast<uint32_t>(handle));
}

}  // namespace orc::link
