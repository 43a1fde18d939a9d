/*
 * Ends running processes by name, Packetron first and then the other copies of the calling tool.
 * Named markers steer the path: one adds an extra Packetron search, the other decides whether the
 * tool's own processes are looked for at all. The outcome is reported only through the trace, as
 * the caller gets no result.
 */
#include "shell/stop_request.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "link/packetron_process.h"
#include "platform/named_marker.h"
#include "platform/processes.h"
#include "diag/debug_trace.h"
#include "shell/startup.h"

namespace orc::shell {

using diag::Trace;
using diag::TRACE_MAJOR;

namespace {

void KillPacketronByPrefix(const char* prefix) {
  std::vector<int32_t> ids = link::FindProcesses(prefix);
  if (ids.empty()) Trace(TRACE_MAJOR, "Process Packetron not found");
  for (int32_t pid : ids) {
    link::KillProcess(pid);
    Trace(TRACE_MAJOR, "Process Packetron killed");
  }
}

// The tool's processes by `prefix`, and by this program's own file name, which is how the
// tool is named here. Returns false when fewer than two were found (this one among them).
bool KillOtherInstances(const char* prefix, bool with_own_name) {
  std::vector<int32_t> ids = link::FindProcesses(prefix);
  if (with_own_name) {
    const std::string own = platform::OwnExecutablePath();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken as the
    // name.
    const std::string name = own.substr(own.rfind('/') + 1);
    for (int32_t pid : link::FindProcessesNamed(name))
      if (std::find(ids.begin(), ids.end(), pid) == ids.end()) ids.push_back(pid);
  }
  if (ids.size() < 2) {
    Trace(TRACE_MAJOR, "Process  Automation for Packetron not found");
    return false;
  }
  const int32_t self = static_cast<int32_t>(::getpid());
  for (int32_t pid : ids) {
    // Killing itself here would end the request before the remaining processes and the second
    // prefix are handled.
    if (pid == self) continue;
    link::KillProcess(pid);
    Trace(TRACE_MAJOR, "Process Automation for Packetron killed");
  }
  return true;
}

}  // namespace

void RunStopRequest() {
  Trace(TRACE_MAJOR, "Is other instance already launch ?");
  if (platform::NamedMarker::Exists(kPacketronInstanceName)) {
    KillPacketronByPrefix("Packetron");
  } else {
    Trace(TRACE_MAJOR, "Stop without running instance of Packetron");
  }
  // These two searches run with or without the marker, so a Packetron that has none is still
  // looked for.
  KillPacketronByPrefix("Packetron");
  KillPacketronByPrefix("Packet~1");
  if (!platform::NamedMarker::Exists(kInstanceName)) {
    Trace(TRACE_MAJOR, "Stop without running instance of Automation for Packetron");
    return;
  }
  // The second prefix is tried only after this pass found two or more processes.
  if (!KillOtherInstances("Orc_Packetron", true)) return;
  KillOtherInstances("Orc_PA~1", false);
}

}  // namespace orc::shell
