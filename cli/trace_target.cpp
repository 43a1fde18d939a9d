#include "cli/trace_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orc::cli {
namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A new hidden file beside the target; -1 with errno.
int NewSibling(const std::string& target, std::vector<char>* name) {
  const std::string tmpl = FolderOf(target) + "/.orc-trace.XXXXXX";
  name->assign(tmpl.begin(), tmpl.end());
  name->push_back('\0');
  return ::mkstemp(name->data());
}

bool Fail(std::string* problem, int err) {
  *problem = std::strerror(err);
  return false;
}

}  // namespace

bool TraceTarget::Check(const std::string& path, std::string* problem) {
  path_ = target_ = path;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail(problem, EISDIR);
    if (!S_ISREG(st.st_mode)) {
      *problem = "not a regular file";
      return false;
    }
    if ((st.st_mode & 0222) == 0) {
      *problem = "the file is read-only";
      return false;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Fail(problem, errno);
    ::close(fd);
    if (char* real = ::realpath(path.c_str(), nullptr); real != nullptr) {
      target_ = real;
      std::free(real);
    }
    mode_ = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return Fail(problem, errno);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_ = 0666 & ~mask;
  }
  // The folder must take a new file with room for at least a block of text: a missing
  // folder or a full disk is found now, not after the run.
  std::vector<char> probe;
  const int fd = NewSibling(target_, &probe);
  if (fd < 0) return Fail(problem, errno);
  const int err = ::posix_fallocate(fd, 0, 4096);
  ::close(fd);
  ::unlink(probe.data());
  if (err != 0 && err != EOPNOTSUPP && err != EINVAL) return Fail(problem, err);
  return true;
}

bool TraceTarget::Write(const std::string& text, std::string* problem) const {
  std::vector<char> tmp;
  const int fd = NewSibling(target_, &tmp);
  if (fd < 0) return Fail(problem, errno);
  int err = 0;
  for (size_t done = 0; err == 0 && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno != EINTR) err = errno;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  if (err == 0 && ::fchmod(fd, mode_) != 0) err = errno;
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.data(), target_.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.data());
    return Fail(problem, err);
  }
  return true;
}

}  // namespace orc::cli
