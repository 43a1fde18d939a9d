// Platform mapping of the link objects:
// - The named pipe "\\.\pipe\PacketronPipe" is the SOCK_SEQPACKET Unix socket
//   "pipe.PacketronPipe" in the private runtime folder (platform/local_pipe.h); message
//   boundaries are kept, so a short or an oversized reply is seen as such.
// - ConnectNamedPipe, FlushFileBuffers and DisconnectNamedPipe are server-end operations;
//   on the client end they do nothing useful on Windows either. The client socket is
//   connected once when the pipe is opened and stays connected, so they have no
//   counterpart here. ERROR_PIPE_CONNECTED maps to EISCONN, which this client end never
//   meets, so it never stops an exchange.
// - ERROR_NO_DATA ("the pipe is being closed") maps to EPIPE: the read reports it when
//   Packetron has closed its end. ERROR_MORE_DATA (a reply longer than the request) maps
//   to EMSGSIZE and fails the read.
// - The request semaphore "PacketronExternalName" is a counting semaphore shared through
//   the runtime folder (platform/named_semaphore.h), the same layout for 32-bit clients
//   and a 64-bit Packetron.
// - The marker "PACKETRON_DLL_SEMAPHORE" is a named marker (platform/named_marker.h): it
//   exists while its holder keeps it and vanishes when the holder dies, so a crashed client
//   no longer locks every other client out of command mode. A marker has no count, so
//   draining it is empty.
// - A Windows handle is not shared with a child process unless asked for; a forked child
//   here inherits copies of the link's descriptors, which still reach the parent's peer
//   and the parent's marker. The child's unload therefore sends nothing and leaves the
//   marker to the parent (see OnUnload).
// - A Windows named semaphore lives on while any handle to it is open, so a kept
//   hSemExternal stays Packetron's own across a restart of Packetron. Here a restarted
//   Packetron creates a new file and a kept mapping would point at the old one: whenever
//   the pipe is opened afresh the request semaphore is opened afresh too.
// - The debugger output is platform/debug_output.h (ORCHELON_DEBUG_OUTPUT).
// - "Platform error" values in trace lines are errno values.
#include "remote_library/pk_link.h"

#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include "platform/debug_output.h"
#include "platform/local_pipe.h"
#include "platform/named_marker.h"
#include "platform/named_semaphore.h"
#include "remote_library/include/packetron.h"
#include "remote_library/pk_checks.h"

namespace pk {
namespace {

using orc::platform::NamedMarker;
using orc::platform::NamedSemaphore;

constexpr const char* kPipeName = "PacketronPipe";
constexpr const char* kRequestSemaphore = "PacketronExternalName";
constexpr const char* kMarkerName = "PACKETRON_DLL_SEMAPHORE";
constexpr uint32_t kTraceMask = 0x103;
constexpr int kDrainLimit = 1 << 20;  // a busy peer cannot keep a drain going for ever

// Process-wide state. Raw pointers on purpose: the unload handler runs around static
// destructors, so nothing here may have one.
int g_pipe = -1;                           // hGPipe; -1 = not open
NamedSemaphore* g_sem_external = nullptr;  // hSemExternal; null = not open
NamedMarker* g_marker = nullptr;           // hGSem; null = none
bool g_error = false;                      // bError
int32_t g_error_code = 0;
pid_t g_link_pid = 0;                      // the process that opened the pipe

void ClosePipe() {
  int err = 0;
  if (g_pipe >= 0 && !orc::platform::PipeClose(g_pipe, &err)) {
    Trace(1, "PKDLL : CloseHandle(hGPipe) failed cause %d", err);
  }
  g_pipe = -1;
}

void CloseRequestSemaphore() {
  delete g_sem_external;
  g_sem_external = nullptr;
}

bool OpenPipe(int* err) {
  g_pipe = orc::platform::PipeOpen(kPipeName, err);
  if (g_pipe < 0) return false;
  g_link_pid = ::getpid();
  // A semaphore kept from an earlier link may belong to a Packetron that has since ended.
  CloseRequestSemaphore();
  return true;
}

bool OpenRequestSemaphore(int* err) {
  g_sem_external = NamedSemaphore::Open(kRequestSemaphore, err).release();
  return g_sem_external != nullptr;
}

void DrainRequestSemaphore() {
  for (int i = 0; i < kDrainLimit && g_sem_external->TryWait(); ++i) {
  }
}

bool SendModeSwitch(uint8_t mode, int32_t* status) {
  Message m;
  m.PutI32(0, MSG_SWITCH_MODE);
  m.bytes[8] = mode;
  bool ok = SendToPipe(m, 12);
  *status = m.Ret();
  return ok;
}

// The link after a reply that never came, or once Packetron has gone: pipe, request
// semaphore and marker all go, without a switch back (nobody answers) and without draining
// (counts this process released belong to requests Packetron has yet to read, or to a
// semaphore of a Packetron that ended).
void DropLink() {
  ClosePipe();
  CloseRequestSemaphore();
  if (g_marker != nullptr) {
    delete g_marker;
    g_marker = nullptr;
  }
}

// Errors of the pipe that say its server end is closed: Packetron has ended.
bool PeerGone(int err) { return err == EPIPE || err == ECONNRESET || err == ENOTCONN || err == ECONNREFUSED; }

// How long an exchange waits for Packetron's reply: PACKETRON_REPLY_TIMEOUT_MS, read at
// every exchange so a caller can change it between calls; 0 waits without limit.
int ReplyTimeoutMs() {
  const char* text = std::getenv("PACKETRON_REPLY_TIMEOUT_MS");
  if (text == nullptr || *text == '\0') return PK_REPLY_TIMEOUT_MS_DEFAULT;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < 0 || v > INT32_MAX) return PK_REPLY_TIMEOUT_MS_DEFAULT;
  return static_cast<int>(v);
}

// Waits for the reply (or Packetron hanging up) within the reply time-out. False with
// *err = ETIMEDOUT when nothing came, or the poll's own error.
bool WaitForReply(int* err) {
  const int limit = ReplyTimeoutMs();
  if (limit == 0) return true;
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (spent >= limit) {
      *err = ETIMEDOUT;
      return false;
    }
    int rc = orc::platform::PipeWaitReadable(g_pipe, static_cast<int>(limit - spent), err);
    if (rc == 1) return true;
    if (rc < 0 && *err != EINTR) return false;
  }
}

bool SwitchToUserMode() {
  bool result = false;
  if (g_pipe >= 0) {
    int32_t status = 0;
    if (!SendModeSwitch(0, &status)) {
      Fail(ERR_EXCHANGE);
    } else if (status == 0) {
      result = true;
      ClearError();
    } else {
      Fail(status);
    }
    ClosePipe();
    if (g_sem_external != nullptr) {
      DrainRequestSemaphore();
      CloseRequestSemaphore();
    }
  }
  if (g_marker != nullptr) {
    delete g_marker;
    g_marker = nullptr;
  }
  Trace(1, "PKDLL : Switch to user mode ret %d", result ? 1 : 0);
  return result;
}

bool SwitchToCmdMode() {
  int err = 0;
  if (g_pipe < 0 && !OpenPipe(&err)) {
    Trace(1, "PKDLL : SwitchToCmdMode(CreateFile) failed err %d", err);
    return Fail(ERR_OPEN);
  }
  if (g_sem_external == nullptr && !OpenRequestSemaphore(&err)) {
    Trace(1, "PKDLL : SwitchToCmdMode(OpenSemaphore) failed err %d", err);
    ClosePipe();
    return Fail(ERR_OPEN);
  }
  int32_t status = 0;
  bool ok = SendModeSwitch(1, &status);
  if (ok && status == 0) {
    ClearError();
  } else {
    if (ok) {
      Trace(1, "PKDLL : SendToPipe failed err %d", status);
      Fail(status);
    } else {
      Fail(ERR_EXCHANGE);
    }
    ClosePipe();
    return false;
  }
  g_marker = NamedMarker::Create(kMarkerName, &err).release();
  if (g_marker == nullptr) {
    // Another client took the marker since SetState looked: give Packetron back. A switch
    // back that fails keeps its own reason, which matters more than the marker.
    if (SwitchToUserMode()) Fail(ERR_MARKER);
    return false;
  }
  return true;
}

}  // namespace

// Whether the debugger output stand-in writes anywhere; read once, as the stand-in does,
// so that a silent library does not format lines nobody reads.
bool TraceOutputOn() {
  static const bool on = [] {
    const char* target = std::getenv("ORCHELON_DEBUG_OUTPUT");
    return target != nullptr && *target != '\0';
  }();
  return on;
}

void Trace(int level, const char* format, ...) {
  if ((static_cast<uint32_t>(level) & kTraceMask) == 0 && level >= 0) return;
  if (!TraceOutputOn()) return;
  char line[260];
  int used = 0;
  if ((kTraceMask & 0x100) != 0 || level < 0) {
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    time_t seconds = tv.tv_sec;
    tm local{};
    ::localtime_r(&seconds, &local);
    used = std::snprintf(line, sizeof(line), "%2.2d:%2.2d:%2.2d-%3.3d:", local.tm_hour, local.tm_min,
                         local.tm_sec, static_cast<int>(tv.tv_usec / 1000));
    if (used < 0) used = 0;
  }
  va_list args;
  va_start(args, format);
  std::vsnprintf(line + used, sizeof(line) - static_cast<size_t>(used), format, args);
  va_end(args);
  // The line and its end in one output, so lines of concurrent processes stay whole.
  char out[sizeof(line) + 1];
  size_t n = std::strlen(line);
  std::memcpy(out, line, n);
  out[n] = '\n';
  orc::platform::DebugOutput(std::string_view(out, n + 1));
}

bool Connected() { return g_pipe >= 0 && g_sem_external != nullptr; }

bool Fail(int32_t code) {
  g_error = true;
  g_error_code = code;
  return false;
}

void ClearError() { g_error = false; }

bool SendToPipe(Message& message, size_t size) {
  if (g_pipe < 0) return false;
  int err = 0;
  Trace(1, "PKDLL : SendToPipe Writting %d bytes", static_cast<int>(size));
  long written = orc::platform::PipeWrite(g_pipe, message.bytes, size, &err);
  if (written != static_cast<long>(size)) {
    Trace(1, "PKDLL : Written error %d/%d err %d", static_cast<int>(size),
          written < 0 ? 0 : static_cast<int>(written), err);
    // Packetron has gone (its end of the pipe is closed): the link goes with it, as after a
    // reply time-out, so that the next call reaches a restarted Packetron and command mode
    // can be taken from it.
    if (written < 0 && PeerGone(err)) DropLink();
    return false;
  }
  int last_error = 0;
  if (g_sem_external == nullptr) {
    last_error = EBADF;
    Trace(1, "PKDLL : ReleaseSemaphore failed cause %d", last_error);
  } else if (!g_sem_external->Release(&last_error)) {
    Trace(1, "PKDLL : ReleaseSemaphore failed cause %d", last_error);
  }
  Trace(2, "PKDLL : Written %d/%d err %d", static_cast<int>(size), static_cast<int>(written),
        last_error);
  if (!WaitForReply(&err)) {
    Trace(1, "PKDLL : SendToPipe() ReadFile error %d/%d err %d", static_cast<int>(size), 0, err);
    // The request is still pending at Packetron: a late reply would be read as the answer
    // to the next request. The link goes, so that the next GetState or SetState(1) opens a
    // fresh one; command mode goes with it (the marker would otherwise lock this process
    // out of taking it again).
    DropLink();
    return false;
  }
  long got = orc::platform::PipeRead(g_pipe, message.bytes, size, &err);
  if (got < 0 || err == EMSGSIZE) {
    Trace(1, "PKDLL : SendToPipe() ReadFile error %d/%d err %d", static_cast<int>(size),
          got < 0 ? 0 : static_cast<int>(got), err);
    if (got < 0 && PeerGone(err)) DropLink();
    return false;
  }
  if (got == static_cast<long>(size) && err != EPIPE) {
    Trace(1, "PKDLL : SendToPipe() ReadFile OK (%d/%d) Ret is %d", static_cast<int>(size),
          static_cast<int>(got), message.Ret());
    return true;
  }
  Trace(1, "PKDLL : SendToPipe() ReadFile error %d/%d bRet %d err %d", static_cast<int>(size),
        static_cast<int>(got), 1, err);
  if (got == 0 && err == EPIPE) DropLink();  // Packetron hung up instead of answering
  return false;
}

}  // namespace pk

using namespace pk;

extern "C" {

PK_BOOL SetState(int32_t eAppState) {
  Trace(1, "PKDLL : SetState hPipe x%x eAppState %d", static_cast<unsigned>(g_pipe), eAppState);
  bool result = false;
  if (!ValidAppState(eAppState)) {
    Fail(ERR_INVALID);
  } else if (eAppState == 1) {
    if (NamedMarker::Exists(kMarkerName)) {
      Fail(ERR_NOT_CONNECTED);
    } else {
      result = SwitchToCmdMode();
    }
  } else if (g_pipe < 0) {
    Fail(ERR_NOT_CONNECTED);
  } else {
    result = SwitchToUserMode();
  }
  Trace(1, "PKDLL : SetState ret %d error %d", result ? 1 : 0, g_error_code);
  return result ? 1 : 0;
}

int32_t GetState(void) {
  Trace(1, "PKDLL : GetState hPipe x%x bError %d error %d", static_cast<unsigned>(g_pipe),
        g_error ? 1 : 0, g_error_code);
  int32_t result = 0;
  if (g_error) {
    result = g_error_code;
    g_error = false;
    g_error_code = 0;
  } else {
    bool ask = true;
    int err = 0;
    if (g_pipe < 0) {
      if (NamedMarker::Exists(kMarkerName)) {
        Trace(1, "PKDLL : GetState Unique Semaphore already existing");
        result = ERR_OTHER_HOLDER;
        ask = false;
      } else if (!OpenPipe(&err)) {
        Trace(1, "PKDLL : GetState hPipe can't be created (error %d)", err);
        result = ERR_OPEN;
        ask = false;
      } else if (g_sem_external == nullptr && !OpenRequestSemaphore(&err)) {
        Trace(1, "PKDLL : GetState OpenSemaphore failed err %d", err);
        ClosePipe();
        result = ERR_EXCHANGE;
        ask = false;
      }
    }
    if (ask) {
      Message m;
      m.PutI32(0, MSG_GET_STATE);
      if (Connected() && SendToPipe(m, 8)) {
        result = m.Ret();
      } else {
        Trace(1, "PKDLL : GetState SendToPipe failed ret %d", m.Ret());
        result = ERR_EXCHANGE;
      }
    }
  }
  Trace(1, "PKDLL : GetState return x%x", static_cast<unsigned>(result));
  return result;
}

}  // extern "C"

namespace {

__attribute__((constructor)) void OnLoad() {
  Trace(1, "PKDLL : Version " ORC_VERSION " (%s at %s)", __DATE__, __TIME__);
  Trace(1, "PKDLL : Process attach MAX_SIZE is %d (sExternalCap %d)", static_cast<int>(kMaxSize),
        static_cast<int>(kExternalCap));
}

__attribute__((destructor)) void OnUnload() {
  Trace(1, "PKDLL : Process detach");
  // A forked child ending must not take command mode from the parent whose link it copied.
  bool inherited = g_link_pid != 0 && g_link_pid != ::getpid();
  if (g_pipe >= 0) {
    if (!inherited) {
      int32_t status = 0;
      SendModeSwitch(0, &status);
    }
    ClosePipe();
  }
  if (g_marker != nullptr) {
    if (inherited) g_marker->Abandon();
    delete g_marker;
    g_marker = nullptr;
  }
  CloseRequestSemaphore();
}

}  // namespace
