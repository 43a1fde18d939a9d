#pragma once
// Writing files: every byte of a buffer, and the replacement of a whole file in one step.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace orc::platform {

// Writes every byte, going on after short writes and interrupted calls. 0, or the errno of
// the failing write.
int WriteAll(int fd, const void* data, size_t size);
inline int WriteAll(int fd, std::string_view bytes) { return WriteAll(fd, bytes.data(), bytes.size()); }

// Where a name leads: the resolved path when it names an existing file through symbolic
// links, else the name itself.
std::string ResolvedPath(const std::string& path);

// The folder part of a path: "." without a slash, "/" for a file of the root.
std::string FolderOf(const std::string& path);

// Replaces the file at `path` by `bytes` so that a reader, or a crash, sees the old file or
// the new one and never a part of either: a temporary file in the same folder, created with
// its mode, written, flushed, renamed over the target, then the folder flushed so that the
// rename lasts too. A symbolic link is followed and stays a link to the new file. An
// existing file keeps its permission bits; a new one gets `new_mode` less the umask. The
// temporary name has a fixed length, so any name the folder accepts can be replaced.
// Returns 0, or the errno of the failing step (the target is then untouched).
int ReplaceFile(const std::string& path, std::string_view bytes, mode_t new_mode);

}  // namespace orc::platform
