/*
 * Picks a per-user folder from the environment or the home folder, makes it private and builds
 * object paths inside it. The public functions end in Check(), which runs ChosenDir() and then
 * MakePrivateDir(). No result is cached, so each call reads the environment and examines the
 * folder again. Failure travels as an empty string, with the reason in a separate problem text.
 */
#include "platform/runtime_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orc::platform {
namespace {

constexpr const char* kFix = "; remove it, or set ORCHELON_RUNTIME_DIR to a private folder of your own";

std::string HomeDir() {
  // A relative HOME is passed over, since the folder would then change with the current directory;
  // the password database is asked instead.
  if (const char* h = std::getenv("HOME"); h != nullptr && *h == '/') return h;
  // sysconf() may give -1 for "no fixed limit", hence the fallback size.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  // getpwuid_r() also returns 0 when the user has no entry, so `found` has to be tested as well.
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return found->pw_dir;
  return std::string();
}

// The folder's path; empty (with *problem) when none can be named.
std::string ChosenDir(std::string* problem) {
  std::string dir;
  if (const char* v = std::getenv("ORCHELON_RUNTIME_DIR"); v != nullptr && *v != '\0') {
    dir = v;
  } else if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x != nullptr && *x != '\0') {
    dir = std::string(x) + "/orchelon";
  } else {
    const std::string home = HomeDir();
    if (home.empty()) {
      *problem = "no runtime folder: XDG_RUNTIME_DIR is not set and the home folder is unknown; set "
                 "ORCHELON_RUNTIME_DIR to a private folder of your own";
      return std::string();
    }
    // The zeroed array and the length of one less keep the name terminated even if gethostname()
    // cuts it short.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') std::snprintf(host, sizeof host, "local");
    // One folder per machine: a home shared between machines must not mix their objects.
    for (char* c = host; *c != '\0'; ++c)
      if (*c == '/') *c = '_';
    // For home "/home/ann/" and host "pc1" the result is "/home/ann/.cache/orchelon-run-pc1".
    std::string cache = home;
    while (cache.size() > 1 && cache.back() == '/') cache.pop_back();
    cache += "/.cache";
    ::mkdir(cache.c_str(), 0700);  // a missing cache folder is made private, as the XDG rules ask
    dir = cache + "/orchelon-run-" + host;
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // Trailing slashes are gone by now: lstat() on "link/" would follow the link and hide it from
  // MakePrivateDir().
  return dir;
}

// Makes `path` a private folder of this user; false with the reason in *problem.
bool MakePrivateDir(const std::string& path, std::string* problem) {
  const std::string named = "runtime folder " + path;
  // EEXIST is no failure here, but whatever already has that name must pass the tests below.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    *problem = named + " cannot be created: " + std::strerror(errno) +
               "; create its parent folder, or set ORCHELON_RUNTIME_DIR to a private folder of your own";
    return false;
  }
  struct stat st {};
  // lstat() describes a link itself, where stat() would describe its target.
  if (::lstat(path.c_str(), &st) != 0) {
    *problem = named + " cannot be examined: " + std::strerror(errno);
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    *problem = named + " is a symbolic link, not a folder of its own" + kFix;
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *problem = named + " is not a folder" + kFix;
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    *problem = named + " belongs to user " + std::to_string(st.st_uid) + ", not to you (user " +
               std::to_string(::geteuid()) + ")" + kFix;
    return false;
  }
  // A folder of mode 0755, say, is tightened to 0700; only a failing chmod() is an error.
  if ((st.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    *problem = named + " has mode " + mode + " and cannot be made private (" + std::strerror(errno) +
               "); give it mode 0700 (chmod 700), or set ORCHELON_RUNTIME_DIR to a private folder of your own";
    return false;
  }
  return true;
}

std::string Check(std::string* problem) {
  std::string dir = ChosenDir(problem);
  if (dir.empty()) return dir;
  return MakePrivateDir(dir, problem) ? dir : std::string();
}

}  // namespace

std::string RuntimeDir() {
  std::string problem;
  return Check(&problem);
}

// The text is written only on failure paths, so it stays empty for a usable folder.
std::string RuntimeDirProblem() {
  std::string problem;
  Check(&problem);
  return problem;
}

// The folder is examined now, not when `err` arose, and its problem takes precedence over `err`.
std::string RuntimeErrorText(int err) {
  std::string problem = RuntimeDirProblem();
  return problem.empty() ? std::string(std::strerror(err)) : problem;
}

std::string RuntimePath(const std::string& name) {
  std::string dir = RuntimeDir();
  return dir.empty() ? std::string() : dir + "/" + name;
}

std::string RuntimeObjectPath(const std::string& prefix, const std::string& name) {
  // Refusing a leading dot rules out "." and ".."; '/' fails the character test below. Only the
  // name is tested, `prefix` is used as given.
  if (name.empty() || name.size() > 64 || name[0] == '.') return std::string();
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '.';
    if (!ok) return std::string();
  }
  return RuntimePath(prefix + name);
}

}  // namespace orc::platform
