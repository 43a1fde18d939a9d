#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace orc::diag {

// Debug trace categories.
enum TraceCategory : int32_t {
  TRACE_MAJOR = 1,     // errors and major events
  TRACE_COMMAND = 2,   // command-line parsing, task list
  TRACE_WORKER = 16,   // workers, RPC memory, binding
  TRACE_ALWAYS = static_cast<int32_t>(0x80000000u),  // top bit: always written, with time prefix
};

// Mask bits with a meaning of their own.
constexpr uint32_t TRACE_MASK_FILE = 0x80;
constexpr uint32_t TRACE_MASK_TIME = 0x100;
constexpr uint32_t TRACE_MASK_DEFAULT = 0x101;

// Writes one debug line (printf format) when the category passes the mask. Callable from
// any thread; the line is formatted in the caller's buffer and emitted with one write.
void Trace(int32_t category, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Current mask and its setter (the settings loader sets it).
uint32_t TraceMask();
void SetTraceMask(uint32_t mask);

// Opens (creating, appending) the trace file and writes the session header line. Returns
// false when the file cannot be opened; the trace then goes to the debugger output only.
bool OpenTraceFile(const std::string& path);
void CloseTraceFile();
bool TraceFileOpen();

// Reports one error event of the source "Orc_Packetron" whose only string is the text;
// failures are traced (category 1), never returned.
void ReportEventLog(std::string_view text);

}  // namespace orc::diag
