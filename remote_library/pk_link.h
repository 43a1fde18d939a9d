#pragma once
// The library's process-wide link with Packetron: the pipe exchange, command and user
// mode, the error state and the trace writer. One instance per process; calls are
// expected from one thread at a time, as the public header says.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pk {

// Pipe message codes and their fixed sizes (header included).
enum MessageCode : int32_t {
  MSG_GET_STATE = 1,
  MSG_SWITCH_MODE = 2,
  MSG_LOAD_CONTEXT = 3,
  MSG_SAVE_CONTEXT = 4,
  MSG_GET_SND = 5,
  MSG_GET_RCV = 6,
  MSG_SET_SND = 7,
  MSG_SET_RCV = 8,
  MSG_START_CNX = 9,
  MSG_STOP_CNX = 10,
  MSG_CNX_STATE = 11,
  MSG_SET_CAPTURE = 12,
  MSG_START_CAPTURE = 13,
  MSG_STOP_CAPTURE = 14,
  MSG_SET_STAT = 15,
  MSG_START_STAT = 16,
  MSG_STOP_STAT = 17,
};

constexpr size_t kMaxSize = 3272;     // MAX_SIZE, the largest message
constexpr size_t kExternalCap = 3272;  // sExternalCap, the capture message
constexpr size_t kHeaderSize = 8;      // eMsg, Ret

// Error codes the library keeps in its error state (any other value is Packetron's status).
enum ErrorCode : int32_t {
  ERR_NOT_CONNECTED = 2,
  ERR_INVALID = 6,
  ERR_OPEN = 8,
  ERR_EXCHANGE = 9,
  ERR_OTHER_HOLDER = 10,
  ERR_MARKER = 11,
};

// One request buffer, zero-filled, so bytes the library does not set go out as zero.
struct Message {
  uint8_t bytes[kMaxSize] = {};
  void PutI32(size_t offset, int32_t value) { std::memcpy(bytes + offset, &value, 4); }
  int32_t Ret() const {
    int32_t v;
    std::memcpy(&v, bytes + 4, 4);
    return v;
  }
};

void Trace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

bool Connected();             // pipe and request semaphore both open
bool Fail(int32_t code);      // sets the error state; returns false
void ClearError();            // bError = 0, code unchanged
bool SendToPipe(Message& message, size_t size);

}  // namespace pk
