#include "cli/trace_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/system_text.h"

namespace orc::cli {
namespace {

// A new hidden file beside the target; -1 with errno.
int NewSibling(const std::string& target, std::vector<char>* name) {
  const std::string tmpl = platform::FolderOf(target) + "/.orc-trace.XXXXXX";
  name->assign(tmpl.begin(), tmpl.end());
  name->push_back('\0');
  return ::mkstemp(name->data());
}

bool Fail(std::string* problem, int err) {
  *problem = platform::ErrorText(err);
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
    target_ = platform::ResolvedPath(path);
  } else if (errno != ENOENT) {
    return Fail(problem, errno);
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
  // An existing file keeps its permission bits, a new one is made as any new file.
  if (const int err = platform::ReplaceFile(target_, text, 0666); err != 0) return Fail(problem, err);
  return true;
}

}  // namespace orc::cli
