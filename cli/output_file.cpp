#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/system_text.h"

namespace orc::cli {
namespace {

bool Fail(std::string* problem, int err) {
  *problem = platform::ErrorText(err);
  return false;
}

void SyncFolder(const std::string& folder) {
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);  // the renamed file is complete either way; this makes the rename last
    ::close(dfd);
  }
}

// Read, not set and set back: another thread may be creating a file meanwhile.
mode_t ProcessUmask() {
  FILE* f = std::fopen("/proc/self/status", "re");
  if (f == nullptr) return 022;
  char line[256];
  mode_t mask = 022;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "Umask:", 6) == 0) {
      mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
      break;
    }
  }
  std::fclose(f);
  return mask;
}

}  // namespace

bool CheckOutputFile(const std::string& path, std::string* problem, std::string* target) {
  // Where the name leads, as far as the tool follows links: a planted link is refused here,
  // before anything is opened, and every later step works on the file it names.
  std::string resolved;
  if (const int refused = platform::OutputTarget(path, &resolved); refused != 0) return Fail(problem, refused);
  struct stat st {};
  if (::stat(resolved.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail(problem, EISDIR);
    if (!S_ISREG(st.st_mode)) {
      *problem = "not a regular file";
      return false;
    }
    if ((st.st_mode & 0222) == 0) {
      *problem = "the file is read-only";
      return false;
    }
    const int fd = ::open(resolved.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return Fail(problem, errno);
    ::close(fd);
  } else if (errno != ENOENT) {
    return Fail(problem, errno);
  }
  // The folder must take a new file with room for at least a block of text: a missing
  // folder or a full disk is found now, not after the run.
  std::string probe;
  const int fd = OpenSiblingFile(resolved, &probe);
  if (fd < 0) return Fail(problem, errno);
  const int err = ::posix_fallocate(fd, 0, 4096);
  ::close(fd);
  ::unlink(probe.c_str());
  if (err != 0 && err != EOPNOTSUPP && err != EINVAL) return Fail(problem, err);
  if (target != nullptr) *target = resolved;
  return true;
}

int OpenOutputFile(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
}

int OpenScratchFile(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name;
  fd = OpenSiblingFile(folder + "/scratch", &name);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

int OpenSiblingFile(const std::string& target, std::string* name) {
  const std::string tmpl = platform::FolderOf(target) + "/.orc-output.XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd >= 0) name->assign(buf.data());
  return fd;
}

int AppendFileTo(int from, int to) {
  if (::lseek(from, 0, SEEK_SET) < 0) return errno;
  std::vector<char> buf(1 << 20);
  for (;;) {
    const ssize_t n = ::read(from, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (const int err = platform::WriteAll(to, buf.data(), static_cast<size_t>(n)); err != 0) return err;
  }
}

int PutInPlace(int fd, const std::string& written, const std::string& target, mode_t new_mode) {
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  const mode_t mode = exists ? (st.st_mode & 07777) : (new_mode & ~ProcessUmask() & 0777);
  int err = ::fchmod(fd, mode) != 0 ? errno : 0;
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(written.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(written.c_str());
    return err;
  }
  SyncFolder(platform::FolderOf(target));
  return 0;
}

int WriteBytes(int fd, std::string_view bytes) { return platform::WriteAll(fd, bytes); }

std::vector<OutputFile> RunOutputFiles(const std::string& trace_path, const std::string& junit_path,
                                       const scenario::TraceSettings& settings) {
  std::vector<OutputFile> files;
  auto add = [&files](const char* what, const std::string& path) {
    if (!path.empty()) files.push_back({what, path});
  };
  add("trace file", trace_path);
  add("JUnit report", junit_path);
  if (settings.bAutoSave) {
    if (settings.bOneFile) {
      add("automatic trace file", settings.szTraceFile);
    } else {
      add("automatic trace file", settings.szGeneratorTraceFile);
      add("automatic trace file", settings.szAnsweringTraceFile);
    }
  }
  return files;
}

const OutputFile* RefusedOutput(const std::vector<OutputFile>& files, std::string* problem) {
  for (const OutputFile& f : files) {
    std::string target;
    int refused = platform::OutputTarget(f.path, &target);
    // A folder that is missing or closed to the user would only show at the end of the run.
    if (refused == 0) {
      const std::string folder = platform::FolderOf(target);
      struct stat st {};
      if (::stat(folder.c_str(), &st) != 0) {
        refused = errno;
      } else if (!S_ISDIR(st.st_mode)) {
        refused = ENOTDIR;
      } else if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        refused = errno;
      }
    }
    if (refused != 0) {
      *problem = platform::ErrorText(refused);
      return &f;
    }
  }
  return nullptr;
}


}  // namespace orc::cli
