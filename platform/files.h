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

// Numbers of the tool's own, above every errno value, for the names an output file is not
// written through; ErrorText tells each of them.
inline constexpr int kForeignLinkRefused = 0x10001;     // another user's link in a shared sticky folder
inline constexpr int kDanglingLinkRefused = 0x10002;    // a link to a file that does not exist
inline constexpr int kUnwritableLinkTarget = 0x10003;   // a link to a file the user may not write

// Where writing the output file `path` leads. A save replaces the file a symbolic link names
// by a rename, which the kernel's own link protection does not watch, so the tool applies
// that protection itself to every link of the name: a link in a folder that everyone may
// write and that has the sticky bit (such as /tmp) is followed only when it belongs to the
// user or to the folder's owner; a link to nothing is not followed (the file would appear
// where the link's owner chose); and the file a link names must let the user write it by
// its own permission bits (owner, group or others), privileges not counting, so that a link
// never obtains what writing the file by its name would not. Returns 0 with the file to
// write in *target (the name itself when nothing is there yet), or the refusal's number:
// one of the above or an errno.
int OutputTarget(const std::string& path, std::string* target);

// Where a name leads: the resolved path when it names an existing file through symbolic
// links, else the name itself.
std::string ResolvedPath(const std::string& path);

// The folder part of a path: "." without a slash, "/" for a file of the root.
std::string FolderOf(const std::string& path);

// Replaces the file at `path` by `bytes` so that a reader, or a crash, sees the old file or
// the new one and never a part of either: a temporary file in the same folder, created with
// its mode, written, flushed, renamed over the target, then the folder flushed so that the
// rename lasts too. A symbolic link is followed, as far as OutputTarget allows, and stays a
// link to the new file. An existing file keeps its permission bits; a new one gets
// `new_mode` less the umask. The temporary name has a fixed length, so any name the folder accepts can be replaced.
// Returns 0, or the errno of the failing step (the target is then untouched).
int ReplaceFile(const std::string& path, std::string_view bytes, mode_t new_mode);

}  // namespace orc::platform
