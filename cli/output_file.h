#pragma once
// The files orchelon-cli run writes, opened in one place so that every rule on where the
// program may write applies to all of them: the check before a run, the files that grow
// while it lasts, and the step that puts a finished file in place.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "scenario/scenario.h"

namespace orc::cli {

// Whether `path` can receive an output file: an existing file must be a regular file that
// is not read-only and can be opened for writing; its folder must exist, take a new file
// and have room for one. Nothing is created or changed. False with the reason (the
// system's words) in *problem. *target (may be null): where the name leads.
bool CheckOutputFile(const std::string& path, std::string* problem, std::string* target = nullptr);

// Creates or empties `path` for writing from the start (and reading back); -1 with errno.
int OpenOutputFile(const std::string& path);

// A nameless scratch file in `folder` (gone with the process however it ends); -1 with errno.
int OpenScratchFile(const std::string& folder);

// A new hidden file beside `target`, its name in *name; -1 with errno.
int OpenSiblingFile(const std::string& target, std::string* name);

// Appends the whole of `from` (read from its start) to `to`. 0 or errno.
int AppendFileTo(int from, int to);

// Flushes and closes `fd`, the file called `written`, and renames it to `target`: an
// existing target keeps its permission bits (`new_mode` less the umask for a new one), a
// reader sees the old file or the new one. On failure `written` is removed. 0 or errno.
int PutInPlace(int fd, const std::string& written, const std::string& target, mode_t new_mode);

// Writes every byte of `bytes` to `fd`. 0 or errno.
int WriteBytes(int fd, std::string_view bytes);

// The files a command-line run writes, checked before the run starts.
struct OutputFile {
  std::string what;  // "trace file", "JUnit report", "automatic trace file"
  std::string path;
};

// Every file a run of `settings`' scenario writes with these options (empty names left out).
std::vector<OutputFile> RunOutputFiles(const std::string& trace_path, const std::string& junit_path,
                                       const scenario::TraceSettings& settings);

// The first of `files` whose name leads through a link the tool does not follow, or whose
// folder is missing or may not be written, with the reason in *problem; nullptr when every
// one may be written.
const OutputFile* RefusedOutput(const std::vector<OutputFile>& files, std::string* problem);

}  // namespace orc::cli
