/*
 * Writes debug text to a target that is read from the environment on first use and then cached; a
 * reset drops the cache, so the next write resolves the target afresh.
 */
#include "platform/debug_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/files.h"

namespace orc::platform {
namespace {

std::mutex g_mutex;
bool g_resolved = false;
int g_fd = -1;
// True just for a descriptor opened here, so a reset never closes stderr.
bool g_owned = false;

int ResolveLocked() {
  if (g_resolved) return g_fd;
  // Set before the outcome is known: a failed open stays silent until a reset.
  g_resolved = true;
  const char* target = std::getenv("ORCHELON_DEBUG_OUTPUT");
  if (target == nullptr || *target == '\0') {
    g_fd = -1;
  } else if (std::strcmp(target, "stderr") == 0) {
    g_fd = STDERR_FILENO;
  } else {
    g_fd = ::open(target, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    g_owned = g_fd >= 0;
  }
  return g_fd;
}

}  // namespace

void DebugOutput(std::string_view text) {
  int fd;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    fd = ResolveLocked();
  }
  if (fd < 0 || text.empty()) return;
  WriteAll(fd, text);
}

void ResetDebugOutput() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_owned && g_fd >= 0) ::close(g_fd);
  g_fd = -1;
  g_owned = false;
  g_resolved = false;
}

}  // namespace orc::platform
