#include "platform/local_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/runtime_dir.h"

namespace orc::platform {
namespace {

bool FillPath(const std::string& path, sockaddr_un* addr, int* error) {
  if (path.empty()) {
    *error = EINVAL;
    return false;
  }
  if (path.size() >= sizeof(addr->sun_path)) {
    *error = ENAMETOOLONG;
    return false;
  }
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool FillAddress(const std::string& name, sockaddr_un* addr, int* error) {
  return FillPath(PipePath(name), addr, error);
}

}  // namespace

std::string PipePath(const std::string& name) {
  return RuntimeObjectPath("pipe.", name);
}

int PipeListen(const std::string& name, int* error) {
  sockaddr_un addr{};
  if (!FillAddress(name, &addr, error)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  // Only a socket file may be replaced: anything else under that name is not ours.
  struct stat st {};
  if (::lstat(addr.sun_path, &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      *error = EEXIST;
      ::close(fd);
      return -1;
    }
    // Replaced only when nobody answers on it: a live server keeps its name. The probe
    // never waits, so a server with a full queue counts as alive too.
    int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) {
      *error = errno;
      ::close(fd);
      return -1;
    }
    int rc;
    do {
      rc = ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    } while (rc != 0 && errno == EINTR);
    int probe_error = rc == 0 ? 0 : errno;
    ::close(probe);
    if (probe_error != ECONNREFUSED && probe_error != ENOENT) {
      *error = EADDRINUSE;
      ::close(fd);
      return -1;
    }
    ::unlink(addr.sun_path);
  }
  // The socket is bound and listening under a private name first and only then linked
  // under its own: a client never finds the name before it can connect, and link() never
  // replaces, so of two servers starting together exactly one gets the name.
  static std::atomic<unsigned> counter{0};
  sockaddr_un tmp{};
  if (!FillPath(RuntimeObjectPath("pipetmp.", std::to_string(::getpid()) + "." +
                                                  std::to_string(counter.fetch_add(1))),
                &tmp, error)) {
    ::close(fd);
    return -1;
  }
  ::unlink(tmp.sun_path);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&tmp), sizeof(tmp)) != 0 || ::listen(fd, 16) != 0) {
    *error = errno;
    ::unlink(tmp.sun_path);
    ::close(fd);
    return -1;
  }
  if (::link(tmp.sun_path, addr.sun_path) != 0) {
    *error = errno == EEXIST ? EADDRINUSE : errno;
    ::unlink(tmp.sun_path);
    ::close(fd);
    return -1;
  }
  ::unlink(tmp.sun_path);
  int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return fd;
}

int PipeAccept(int listen_fd, int* error) {
  int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) *error = errno;
  return fd;
}

int PipeOpen(const std::string& name, int* error) {
  sockaddr_un addr{};
  if (!FillAddress(name, &addr, error)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    *error = errno;
    ::close(fd);
    return -1;
  }
  return fd;
}

int PipeOpenNoWait(const std::string& name, int* error) {
  sockaddr_un addr{};
  if (!FillAddress(name, &addr, error)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // A local socket connects at once or not at all: a full queue gives EAGAIN, which is a
    // failure here rather than something to wait out.
    *error = errno;
    ::close(fd);
    return -1;
  }
  return fd;
}

long PipeWrite(int fd, const void* data, size_t size, int* error) {
  ssize_t n;
  do {
    n = ::send(fd, data, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    *error = errno;
    return -1;
  }
  *error = 0;
  return static_cast<long>(n);
}

long PipeRead(int fd, void* buffer, size_t size, int* error) {
  ssize_t n;
  do {
    // MSG_TRUNC makes recv report the whole message's length, so an oversized one shows.
    n = ::recv(fd, buffer, size, MSG_TRUNC);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    *error = errno;
    return -1;
  }
  if (n == 0) {
    *error = EPIPE;
    return 0;
  }
  if (static_cast<size_t>(n) > size) {
    *error = EMSGSIZE;
    return static_cast<long>(size);
  }
  *error = 0;
  return static_cast<long>(n);
}

int PipeWaitReadable(int fd, int timeout_ms, int* error) {
  pollfd p{fd, POLLIN, 0};
  int rc = ::poll(&p, 1, timeout_ms);
  if (rc < 0) {
    *error = errno;
    return -1;
  }
  return rc > 0 ? 1 : 0;
}

bool PipeClose(int fd, int* error) {
  if (::close(fd) != 0) {
    *error = errno;
    return false;
  }
  return true;
}

}  // namespace orc::platform
