#include "platform/files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace orc::platform {
namespace {

// Creates a new temporary file in `dir` with `mode` (less the umask): ".orc-save." and six
// random characters. Returns the descriptor (and its name), or -1 with errno set.
int CreateTemporary(const std::string& dir, mode_t mode, std::string& name) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6] = {};
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
      // No entropy yet (early boot): the process and a counter still make the name unique.
      static std::atomic<uint32_t> counter{0};
      uint64_t v = (static_cast<uint64_t>(::getpid()) << 20) ^ counter.fetch_add(1) ^ static_cast<uint64_t>(attempt);
      for (unsigned char& c : random) {
        c = static_cast<unsigned char>(v);
        v = (v >> 8) * 31 + 7;
      }
    }
    name = dir + "/.orc-save.";
    for (unsigned char c : random) name += kChars[c % (sizeof kChars - 1)];
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The user may write the file by its permission bits alone, as the class it falls in
// (owner, group, others); root's override of them does not count.
bool BitsLetUserWrite(const struct stat& st) {
  if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) != 0;
  bool member = st.st_gid == ::getegid();
  if (!member) {
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(n > 0 ? static_cast<size_t>(n) : 0);
    const int got = n > 0 ? ::getgroups(n, groups.data()) : 0;
    for (int i = 0; i < got && !member; ++i) member = groups[static_cast<size_t>(i)] == st.st_gid;
  }
  return (st.st_mode & (member ? S_IWGRP : S_IWOTH)) != 0;
}

std::string ReadLink(const std::string& name) {
  std::string out(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(name.c_str(), out.data(), out.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < out.size()) {
      out.resize(static_cast<size_t>(n));
      return out;
    }
    out.resize(out.size() * 2);
  }
}

}  // namespace

int OutputTarget(const std::string& path, std::string* target) {
  std::string name = path;
  bool through_link = false;
  for (int hops = 0;; ++hops) {
    struct stat ls {};
    if (::lstat(name.c_str(), &ls) != 0) {
      if (errno != ENOENT) return errno;
      if (!through_link) break;  // a new file
      // A link the kernel resolves without a path of its own (/proc/self/fd/1 to a pipe)
      // still leads somewhere; any other link to nothing is refused.
      struct stat st {};
      if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? kDanglingLinkRefused : errno;
      name = path;
      break;
    }
    if (!S_ISLNK(ls.st_mode)) break;
    if (hops >= 40) return ELOOP;
    const std::string folder = FolderOf(name);
    struct stat fs {};
    if (::stat(folder.c_str(), &fs) != 0) return errno;
    const bool shared_sticky = (fs.st_mode & S_ISVTX) != 0 && (fs.st_mode & S_IWOTH) != 0;
    if (shared_sticky && ls.st_uid != ::geteuid() && ls.st_uid != fs.st_uid) return kForeignLinkRefused;
    const std::string to = ReadLink(name);
    if (to.empty()) return errno != 0 ? errno : EINVAL;
    name = to[0] == '/' ? to : folder + "/" + to;
    through_link = true;
  }
  if (through_link) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode) && !BitsLetUserWrite(st)) return kUnwritableLinkTarget;
    *target = name == path ? path : ResolvedPath(name);
  } else {
    *target = name;
  }
  return 0;
}

std::string ResolvedPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string out(real);
  std::free(real);
  return out;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int ReplaceFile(const std::string& path, std::string_view bytes, mode_t new_mode) {
  std::string target;
  if (const int refused = OutputTarget(path, &target); refused != 0) return refused;
  const std::string dir = FolderOf(target);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  const mode_t mode = exists ? (st.st_mode & 07777) : new_mode;

  std::string tmp;
  const int fd = CreateTemporary(dir, mode & 0777, tmp);
  if (fd < 0) return errno;
  int err = WriteAll(fd, bytes);
  // The umask may have taken bits of an existing file's mode: it keeps them all.
  if (err == 0 && exists && ::fchmod(fd, mode) != 0) err = errno;
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return err;
  }
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);  // the new file is complete either way; this makes the rename itself last
    ::close(dfd);
  }
  return 0;
}

}  // namespace orc::platform
