#include "platform/processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/local_pipe.h"

// Under the address or thread sanitizer the heap is theirs: glibc's calls see none of it.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORC_SANITIZED_ALLOCATOR 1
#endif
#endif
#if !defined(ORC_SANITIZED_ALLOCATOR) && (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
#define ORC_SANITIZED_ALLOCATOR 1
#endif
#ifndef ORC_SANITIZED_ALLOCATOR
#define ORC_SANITIZED_ALLOCATOR 0
#endif
#if ORC_SANITIZED_ALLOCATOR
// The sanitizer runtime's own count (its header is not always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

extern char** environ;

namespace orc::platform {
namespace {

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text;
  char buf[512];
  in.read(buf, sizeof buf);
  text.assign(buf, static_cast<size_t>(in.gcount()));
  return text;
}

// Running, sleeping, stopped...: anything but a process that has ended.
// A running user process: not ended, and not a kernel thread (which a Windows process list
// would not hold, and which would otherwise fill the list's limited entries before the
// newest processes, those with the highest ids, were reached).
bool IsLive(const std::string& pid_dir) {
  std::string stat = ReadSmallFile(pid_dir + "/stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  char state = stat[close + 2];
  if (state == 'Z' || state == 'X' || state == 'x') return false;
  // Fields after the name: state ppid pgrp session tty_nr tpgid flags.
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long flags = 0;
  for (int i = 0; i < 7 && fields >> field; ++i) {
    if (i == 6) flags = std::strtoul(field.c_str(), nullptr, 10);
  }
  constexpr unsigned long kKernelThread = 0x00200000;  // PF_KTHREAD
  return (flags & kKernelThread) == 0;
}

std::string ExeName(const std::string& pid_dir) {
  char target[4096];
  ssize_t n = ::readlink((pid_dir + "/exe").c_str(), target, sizeof target - 1);
  if (n > 0) {
    std::string path(target, static_cast<size_t>(n));
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
      path.resize(path.size() - deleted.size());
    return BaseName(path);
  }
  // Another user's process: the program it was started as, else the kernel's short name.
  std::string cmdline = ReadSmallFile(pid_dir + "/cmdline");
  std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
  if (!argv0.empty()) return BaseName(argv0);
  std::string comm = ReadSmallFile(pid_dir + "/comm");
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

std::mutex g_started_mutex;
std::vector<pid_t> g_started;  // guarded by g_started_mutex

}  // namespace

bool ListProcesses(size_t limit, std::vector<ProcessEntry>& out, int* error) {
  out.clear();
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) {
    *error = errno;
    return false;
  }
  std::vector<int32_t> ids;
  while (dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (*e->d_name == '\0' || *end != '\0' || pid <= 0 || pid > INT32_MAX) continue;
    ids.push_back(static_cast<int32_t>(pid));
  }
  ::closedir(dir);
  std::sort(ids.begin(), ids.end());
  for (int32_t pid : ids) {
    if (out.size() >= limit) break;
    const std::string pid_dir = "/proc/" + std::to_string(pid);
    if (!IsLive(pid_dir)) continue;  // gone meanwhile, or ended and not yet reaped
    std::string name = ExeName(pid_dir);
    if (name.size() > 259) name.resize(259);
    out.push_back({pid, name});
  }
  return true;
}

int TerminateProcessById(int32_t pid) {
  if (pid <= 0) return ESRCH;
  return ::kill(pid, SIGKILL) == 0 ? 0 : errno;
}

int32_t StartDetached(const std::string& path, const std::vector<std::string>& args, int* error) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGTERM, SIGINT, SIGPIPE, SIGHUP, SIGCHLD}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // A session of its own: the started program is not the caller's child in spirit, so a
  // Ctrl-C or hang-up on the caller's terminal must not reach it.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    *error = rc;
    return -1;
  }
  std::lock_guard<std::mutex> lock(g_started_mutex);
  g_started.push_back(pid);
  return pid;
}

void ReapStarted() {
  std::lock_guard<std::mutex> lock(g_started_mutex);
  g_started.erase(std::remove_if(g_started.begin(), g_started.end(),
                                 [](pid_t pid) {
                                   int status = 0;
                                   pid_t r = ::waitpid(pid, &status, WNOHANG);
                                   return r == pid || (r < 0 && errno == ECHILD);
                                 }),
                  g_started.end());
}

std::string OwnExecutablePath() {
  char target[4096];
  ssize_t n = ::readlink("/proc/self/exe", target, sizeof target - 1);
  if (n <= 0) return {};
  return std::string(target, static_cast<size_t>(n));
}

SystemVersion GetSystemVersion() {
  SystemVersion v;
  v.nPlatform = 2;  // the platform id of the NT family, whose numbering the traces keep
  utsname u{};
  if (::uname(&u) != 0) return v;
  v.szText = u.release;
  std::sscanf(u.release, "%d.%d", &v.nMajor, &v.nMinor);
  return v;
}

int ProbeLocalPipe(const std::string& name) {
  std::string path = PipePath(name);
  sockaddr_un addr{};
  if (path.empty() || path.size() >= sizeof addr.sun_path) return 0;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return 0;
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  int err = rc == 0 ? 0 : errno;
  ::close(fd);
  if (rc == 0) return 1;
  // A server whose queue of waiting clients is full is there but busy.
  return err == EAGAIN || err == EINPROGRESS ? 1 : 0;
}

void ReleaseFreeMemory() {
#if defined(__GLIBC__) && !ORC_SANITIZED_ALLOCATOR
  ::malloc_trim(0);
#endif
}

size_t HeapInUseBytes() {
#if ORC_SANITIZED_ALLOCATOR
  return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
#else
  return 0;
#endif
}

}  // namespace orc::platform
