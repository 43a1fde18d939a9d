#pragma once
#include <string>

namespace orc::platform {

// The private per-user folder (mode 0700) that holds the stand-ins for named pipes,
// semaphores and single-instance objects. ORCHELON_RUNTIME_DIR moves it (tests, demo);
// otherwise $XDG_RUNTIME_DIR/orchelon, else a folder in the user's own home,
// ~/.cache/orchelon-run-<host> (never a shared folder such as /tmp, where another user
// could create the name first).
// Created on first use; returns an empty string when the folder cannot be made private
// (not a folder, a symbolic link, another owner, a mode that cannot be fixed), so callers
// fail instead of trusting it.
std::string RuntimeDir();

// Why RuntimeDir() fails, as one sentence for the user: the folder, what is wrong with it
// and how to put it right. Empty when the folder is usable.
std::string RuntimeDirProblem();

// Text for an error `err` met on a named object: RuntimeDirProblem() when the runtime
// folder is at fault, the system's text for `err` otherwise.
std::string RuntimeErrorText(int err);

// RuntimeDir() + "/" + name, or an empty string when RuntimeDir() fails.
std::string RuntimePath(const std::string& name);

// The file of a named object (pipe, semaphore, marker) in the runtime folder: `prefix`
// followed by the name. Names are 1 to 64 characters of [A-Za-z0-9_.-], not starting with a
// dot, so that no name can reach outside the folder. Empty for an invalid name or when
// RuntimeDir() fails.
std::string RuntimeObjectPath(const std::string& prefix, const std::string& name);

}  // namespace orc::platform
