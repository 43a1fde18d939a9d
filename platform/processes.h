#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orc::platform {

// Processes of the system as the tool needs them: listed with id and executable file name,
// ended, and started without a shell.

struct ProcessEntry {
  int32_t nProcessId = 0;
  std::string szExeName;  // file name of the executable, without its folder
};

// Up to `limit` live user processes from /proc (ended ones waiting to be reaped and kernel
// threads are left out).
// The name is that of the executable file, else of the program the process was started as.
// False with *error (an errno value) when the list cannot be read.
bool ListProcesses(size_t limit, std::vector<ProcessEntry>& out, int* error);

// Ends a process at once, as a forced termination does. 0, or the errno value (EPERM: not
// allowed to act on it; ESRCH: gone).
int TerminateProcessById(int32_t pid);

// Starts `path` with `args` as its own separate arguments: never through a shell, with the
// caller's environment and current folder and default signal handling, in a session of its
// own (away from the caller's terminal and its Ctrl-C); does not wait for it. Returns the
// process id, or -1 with *error. Ended children are reaped by ReapStarted.
int32_t StartDetached(const std::string& path, const std::vector<std::string>& args, int* error);
// Collects the exit status of children started by StartDetached that have ended.
void ReapStarted();

// Absolute path of this process's executable ("" when unknown).
std::string OwnExecutablePath();

// The kernel's version, standing in for the system version numbers.
struct SystemVersion {
  int nPlatform = 0;
  int nMajor = 0;
  int nMinor = 0;
  std::string szText;  // the kernel release text
};
SystemVersion GetSystemVersion();

// Whether a local pipe (platform/local_pipe.h) has a server: 1 when a connection is taken or
// the server is too busy to take one now, 0 when nobody serves the name. Never waits.
int ProbeLocalPipe(const std::string& name);

// Hands the heap's free pages back to the system (after a large release, such as a long
// trace cleared): the allocator otherwise keeps them for the process. Nothing when the
// allocator cannot.
void ReleaseFreeMemory();

// Bytes of the process's heap in use now (what the allocator has handed out and not had
// back), for the cost of what a run keeps; 0 when the allocator cannot tell.
size_t HeapInUseBytes();

}  // namespace orc::platform
