#pragma once
// Command dispatch: what one command line of a running part does, either a request to
// Packetron or an action of the tool itself (Repeat, End Repeat, Wait, Stop Scenario,
// Launch External Application).

#include <cstdint>
#include <optional>

#include "execution/clock.h"
#include "scenario/command_line.h"

namespace orc::execution {

// Local outcome of one line, returned to the runner.
enum class Outcome {
  Handled,              // done by the tool, or sent to Packetron and answered
  StopScenario,
  WaitAborted,
  TimePast,             // a Wait's target time lies in the past
  EndRepeatNoLoop,
  WaitSkipped,          // a Wait met in step-by-step mode
  ExternalFailed,       // exit status kept for the message
  LinkFailed,           // the request raised an RPC failure (status kept)
};

// Texts of the runner's own results.
inline constexpr const char* kTextSuccess = "Command successful";
inline constexpr const char* kTextStarting = "-- Starting scenario execution";
inline constexpr const char* kTextStopScenario = "Scenario stopped by user command line (state: finished)";
inline constexpr const char* kTextWaitAborted = "Wait aborted";
inline constexpr const char* kTextTimePast = "Specified time is older than currrent time";
inline constexpr const char* kTextExternalNoStart = "The external application doesn't start.";
inline constexpr const char* kTextExternalFailed = "The external application failed. Return code: %d";
inline constexpr const char* kTextNoRepeat = "No \"Repeat x Time(s)\" line corresponding to this \"End Repeat\" ";
inline constexpr const char* kTextStepSkipped = "Command not executed for the step by step mode.";
inline constexpr const char* kTextGeneratorStopped = "-- The scenario for the IP Generator Part is stopped";
inline constexpr const char* kTextAnsweringStopped = "-- The scenario for the IP Answering Part is stopped";
inline constexpr const char* kTextKeepAliveFailed = "RPC connection with Packetron failed. Can't send a command";
// A Wait whose fields no editor produces (out-of-range date or time, unknown kind).
inline constexpr const char* kTextBadWait = "Wait not executed: its date or time is out of range";

// Length of a Wait in milliseconds, or nullopt when the target lies in the past (kinds 28
// and 30). `now` is the current calendar time in seconds (CalendarSeconds). A Wait with
// out-of-range fields or an unknown kind gives -1.
std::optional<int64_t> WaitLengthMs(const scenario::WaitParams& p, int64_t now);

// Whether a Wait's fields can be executed.
bool WaitParamsValid(const scenario::WaitParams& p);

}  // namespace orc::execution
