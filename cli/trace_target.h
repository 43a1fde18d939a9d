#pragma once
// The file of `orchelon-cli run --trace`: checked before the run starts, written at its end
// without ever leaving an empty or half-written file behind.
#include <string>

namespace orc::cli {

class TraceTarget {
 public:
  // Checks that `path` can receive the trace: an existing file must be a regular file that
  // is not read-only (as convert refuses read-only targets) and that can be opened for
  // writing; its folder must exist, take a new file and have room for one. Nothing is
  // created or changed. False with the reason (the system's words) in *problem.
  bool Check(const std::string& path, std::string* problem);

  // Writes `text` to a new file in the same folder and renames it over the target, so a
  // failed write leaves the target as it was and no new file. False with *problem.
  bool Write(const std::string& text, std::string* problem) const;

 private:
  std::string path_;    // the name given
  std::string target_;  // where it leads (an existing symbolic link is followed)
};

}  // namespace orc::cli
