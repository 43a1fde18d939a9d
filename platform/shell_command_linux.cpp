/*
 * Starts a shell command without waiting for it and lets the caller poll for its end. The process
 * id from StartShellCommand() goes to ChildEnded() until that returns true; the status must be
 * kept then, because the child is reaped.
 */
#include "platform/shell_command.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace orc::platform {

int32_t StartShellCommand(const std::string& command, int* error) {
  char sh[] = "/bin/sh";
  char dash_c[] = "-c";
  std::string text = command;
  char* argv[] = {sh, dash_c, text.data(), nullptr};

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // Ignored signals and the blocked mask survive exec, so both are reset for the child.
  for (int s : {SIGTERM, SIGINT, SIGPIPE, SIGHUP, SIGCHLD, SIGQUIT}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, sh, nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  // posix_spawn() returns the error number itself instead of setting errno.
  if (rc != 0) {
    if (error) *error = rc;
    return -1;
  }
  return pid;
}

bool ChildEnded(int32_t pid, int* exit_status) {
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  // Asking again about a reaped child ends here, with status 1.
  if (r < 0) {
    *exit_status = 1;
    return true;
  }
  // A child killed by SIGKILL (9) reports 137.
  if (WIFEXITED(status)) {
    *exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    *exit_status = 128 + WTERMSIG(status);
  } else {
    return false;  // stopped or continued: still running
  }
  return true;
}

}  // namespace orc::platform
