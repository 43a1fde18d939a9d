/*
 * Gathers the output files of a command-line run and tests their destinations. RefusedOutput takes
 * the list RunOutputFiles builds and stops at the first entry that fails, without opening or
 * creating a file.
 */
#include "cli/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/system_text.h"

namespace orc::cli {

std::vector<OutputFile> RunOutputFiles(const std::string& trace_path, const std::string& junit_path,
                                       const scenario::TraceSettings& settings) {
  std::vector<OutputFile> files;
  auto add = [&files](const char* what, const std::string& path) {
    if (!path.empty()) files.push_back({what, path});
  };
  add("trace file", trace_path);
  add("JUnit report", junit_path);
  if (settings.bAutoSave) {
    // One shared trace file or one per part: with both report paths given, the list has three
    // entries or up to four.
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
    // Zero means the name was resolved; any other value is an error number and skips the folder
    // checks.
    int refused = platform::OutputTarget(f.path, &target);
    // A folder that is missing or closed to the user would only show at the end of the run.
    if (refused == 0) {
      const std::string folder = platform::FolderOf(target);
      struct stat st {};
      if (::stat(folder.c_str(), &st) != 0) {
        refused = errno;
      } else if (!S_ISDIR(st.st_mode)) {
        // stat succeeded here, so errno holds no reason and one is set by hand.
        refused = ENOTDIR;
      } else if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        refused = errno;
      }
    }
    if (refused != 0) {
      *problem = platform::ErrorText(refused);
      // Points into the caller's vector, so it is valid only while that vector lives unchanged.
      return &f;
    }
  }
  return nullptr;
}

}  // namespace orc::cli
