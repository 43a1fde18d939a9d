#pragma once
#include <string_view>

namespace orc::platform {

// Stand-in for the system debugger output. Silent unless ORCHELON_DEBUG_OUTPUT names
// "stderr" or a file path (appended to). Each call writes its text with one write(2),
// so lines from different threads or processes do not interleave inside a call.
void DebugOutput(std::string_view text);

// Re-reads ORCHELON_DEBUG_OUTPUT (tests change it at run time).
void ResetDebugOutput();

}  // namespace orc::platform
