#pragma once
#include <cstdint>
#include <string>

namespace orc::platform {

// A user's command line run as a child process: "/bin/sh -c <command>" with the caller's
// environment and current folder (running the user's own command line is the point, so
// the shell is wanted here). Returns the process id, or -1 with *error (an errno value).
int32_t StartShellCommand(const std::string& command, int* error);

// Whether the child has ended, without waiting. When it has, *exit_status is its exit
// status, or 128 + the signal number when a signal ended it, and the child is reaped.
// A child that cannot be waited for (gone) counts as ended with status 1.
bool ChildEnded(int32_t pid, int* exit_status);

}  // namespace orc::platform
