#pragma once
#include <string>

namespace orc::platform {

// The private per-user folder (mode 0700) that holds the stand-ins for named pipes,
// semaphores and single-instance objects. ORCHELON_RUNTIME_DIR moves it (tests, demo);
// otherwise $XDG_RUNTIME_DIR/orchelon, else /tmp/orchelon-<uid>.
// Created on first use; returns an empty string when the folder cannot be made private
// (wrong owner or mode that cannot be fixed), so callers fail instead of trusting it.
std::string RuntimeDir();

// RuntimeDir() + "/" + name, or an empty string when RuntimeDir() fails.
std::string RuntimePath(const std::string& name);

// The file of a named object (pipe, semaphore, marker) in the runtime folder: `prefix`
// followed by the name. Names are 1 to 64 characters of [A-Za-z0-9_.-], not starting with a
// dot, so that no name can reach outside the folder. Empty for an invalid name or when
// RuntimeDir() fails.
std::string RuntimeObjectPath(const std::string& prefix, const std::string& name);

}  // namespace orc::platform
