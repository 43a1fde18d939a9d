#pragma once
// Texts of the system that must be safe on any thread: the text of an error number and the
// local time of a calendar time (the C library's own calls share one static buffer).
#include <ctime>
#include <string>

namespace orc::platform {

// The system's text for an errno value ("No such file or directory"), or the tool's own for
// the refusals of files.h.
std::string ErrorText(int error);

// The local broken-down time of `t`; false when it cannot be converted.
bool LocalTime(std::time_t t, std::tm* out);

}  // namespace orc::platform
