#pragma once
// The one way tests make a scratch folder: a fresh one under the system's temporary folder
// ($TMPDIR or /tmp), private to the caller (mkdtemp, mode 0700). Every test case runs as a
// process of its own and several run at once, so names are never derived from the process
// or the case alone.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace orc::test {

// "<prefix>-XXXXXX" made unique; an empty path when it could not be made (assert on it).
inline std::filesystem::path MakeTempFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace orc::test
