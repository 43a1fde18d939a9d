/*
 * Turns calls and events into single JSON lines appended to a file. Both kinds build the complete
 * line first and then hand it to one writer, which holds the mutex only for the write. The
 * descriptor is read without that mutex, so opening must be finished before other threads log;
 * while it is negative, nothing is logged.
 */
#include "simulator/call_log.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/files.h"
#include "platform/text.h"

namespace sim {
namespace {

std::string Now() {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  time_t seconds = tv.tv_sec;
  tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[64];
  // tm counts years from 1900 and months from 0. Microseconds are cut, not rounded: 678999 gives
  // 678.
  std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(tv.tv_usec / 1000));
  return text;
}

std::string JsonText(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char esc[8];
      std::snprintf(esc, sizeof(esc), "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

CallLog::~CallLog() {
  if (fd_ >= 0) ::close(fd_);
}

bool CallLog::Open(const std::string& path, std::string* error) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    *error = "cannot open call log " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void CallLog::Record(const char* channel, int64_t code, const void* request, size_t size) {
  if (fd_ < 0) return;
  std::string line = "{\"time\":\"" + Now() + "\",\"channel\":\"" + JsonText(channel) +
                     "\",\"code\":" + std::to_string(code) + ",\"size\":" + std::to_string(size) +
                     ",\"request\":\"";
  // Room for two digits per byte and the three closing characters, which spares the loop repeated
  // reallocation.
  line.reserve(line.size() + size * 2 + 4);
  const auto* bytes = static_cast<const unsigned char*>(request);
  for (size_t i = 0; i < size; ++i) orc::platform::AppendHexByte(line, bytes[i]);
  line += "\"}\n";
  WriteLine(line);
}

void CallLog::Event(const char* channel, const std::string& text) {
  if (fd_ < 0) return;
  WriteLine("{\"time\":\"" + Now() + "\",\"channel\":\"" + JsonText(channel) + "\",\"event\":\"" +
            JsonText(text) + "\"}\n");
}

void CallLog::WriteLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  orc::platform::WriteAll(fd_, line);
}

}  // namespace sim
