#include "platform/system_text.h"

#include <cstring>

namespace orc::platform {

std::string ErrorText(int error) {
  char buf[256];
  // The GNU call returns the text, in `buf` or in a constant of its own.
  const char* text = strerror_r(error, buf, sizeof buf);
  return text != nullptr ? text : "Unknown error " + std::to_string(error);
}

bool LocalTime(std::time_t t, std::tm* out) { return localtime_r(&t, out) != nullptr; }

}  // namespace orc::platform
