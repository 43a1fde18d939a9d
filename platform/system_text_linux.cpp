#include "platform/system_text.h"

#include <cstring>

#include "platform/files.h"

namespace orc::platform {

std::string ErrorText(int error) {
  switch (error) {
    case kForeignLinkRefused:
      return "it is a symbolic link of another user in a folder that every user may write; it is not followed";
    case kDanglingLinkRefused:
      return "it is a symbolic link to a file that does not exist; it is not followed";
    case kUnwritableLinkTarget:
      return "it is a symbolic link to a file that you may not write; that file is not replaced";
    default:
      break;
  }
  char buf[256];
  // The GNU call returns the text, in `buf` or in a constant of its own.
  const char* text = strerror_r(error, buf, sizeof buf);
  return text != nullptr ? text : "Unknown error " + std::to_string(error);
}

bool LocalTime(std::time_t t, std::tm* out) { return localtime_r(&t, out) != nullptr; }

}  // namespace orc::platform
