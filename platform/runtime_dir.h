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

}  // namespace orc::platform
