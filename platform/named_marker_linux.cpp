#include "platform/named_marker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/runtime_dir.h"

namespace orc::platform {
namespace {

std::string MarkerPath(const std::string& name) {
  return RuntimeObjectPath("marker.", name);
}

struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  lock.l_pid = 0;  // required for open-file-description locks
  return lock;
}

}  // namespace

std::unique_ptr<NamedMarker> NamedMarker::Create(const std::string& name, int* error) {
  std::string path = MarkerPath(name);
  if (path.empty()) {
    *error = EINVAL;
    return nullptr;
  }
  // A releaser unlinks the file while still holding it; a lock won on such an unlinked
  // file is worthless, so retry until the locked file is the one the name points at.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      *error = errno;
      return nullptr;
    }
    struct flock lock = WholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
      int e = errno;
      ::close(fd);
      *error = (e == EAGAIN || e == EACCES) ? EEXIST : e;
      return nullptr;
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
        held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
      return std::unique_ptr<NamedMarker>(new NamedMarker(fd, path));
    }
    ::close(fd);
  }
  *error = EAGAIN;
  return nullptr;
}

bool NamedMarker::Exists(const std::string& name) {
  std::string path = MarkerPath(name);
  if (path.empty()) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct flock lock = WholeFile(F_WRLCK);
  bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

NamedMarker::~NamedMarker() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
}

void NamedMarker::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace orc::platform
