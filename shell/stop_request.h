#pragma once
#include <string>

namespace orc::shell {

// The "-STOP" request: ends Packetron and the other running instance of the tool, found by
// process name (the tool's also by this program's own executable name), tracing each step.
// Never opens a window.
void RunStopRequest();

}  // namespace orc::shell
