#include "platform/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace orc::platform {
namespace {

bool MakePrivateDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

std::string RuntimeDir() {
  std::string dir;
  if (const char* v = std::getenv("ORCHELON_RUNTIME_DIR"); v != nullptr && *v != '\0') {
    dir = v;
  } else if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x != nullptr && *x != '\0') {
    dir = std::string(x) + "/orchelon";
  } else {
    dir = "/tmp/orchelon-" + std::to_string(::geteuid());
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return MakePrivateDir(dir) ? dir : std::string();
}

std::string RuntimePath(const std::string& name) {
  std::string dir = RuntimeDir();
  return dir.empty() ? std::string() : dir + "/" + name;
}

std::string RuntimeObjectPath(const std::string& prefix, const std::string& name) {
  if (name.empty() || name.size() > 64 || name[0] == '.') return std::string();
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '.';
    if (!ok) return std::string();
  }
  return RuntimePath(prefix + name);
}

}  // namespace orc::platform
