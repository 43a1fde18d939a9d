/*
 * Sends error events as syslog messages over a Unix domain socket. Register must come first: it
 * stores the tag and opens the unconnected datagram socket that ReportError sends through. The
 * socket path is looked up for each event, so a restarted daemon or a changed environment variable
 * is picked up without registering again. A daemon that listens on a stream socket gets a separate
 * connection per event instead.
 */
#include "platform/event_log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace orc::platform {
namespace {

// The facility sits above the three severity bits: 8 | 3 gives 11, sent as "<11>".
constexpr int kFacilityUser = 1 << 3;
constexpr int kSeverityError = 3;
// Well inside what every local syslog daemon takes in one message.
constexpr size_t kMaxMessage = 8192;

const char* SocketPath() {
  const char* path = std::getenv("ORCHELON_EVENT_LOG");
  return (path != nullptr && *path != '\0') ? path : "/dev/log";
}

// RFC 3164 header: "<PRI>Mmm dd hh:mm:ss SOURCE[PID]: ". Month names are fixed, not the locale's.
std::string Header(const char* source) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t now = std::time(nullptr);
  struct tm tmNow {};
  localtime_r(&now, &tmNow);
  char buf[160];
  std::snprintf(buf, sizeof buf, "<%d>%s %2d %02d:%02d:%02d %s[%d]: ", kFacilityUser | kSeverityError,
                kMonths[tmNow.tm_mon % 12], tmNow.tm_mday, tmNow.tm_hour, tmNow.tm_min, tmNow.tm_sec, source,
                static_cast<int>(::getpid()));
  return buf;
}

// Control characters become "#ooo" (octal), as syslog daemons show them.
void AppendEscaped(std::string& out, std::string_view text) {
  for (char ch : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and count as control
    // characters below. A newline (10) becomes "#012".
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "#%03o", c);
      out += buf;
    } else {
      out.push_back(ch);
    }
  }
}

bool FillAddress(sockaddr_un& addr, const char* path) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const size_t len = std::strlen(path);
  // An equal length is refused too, as the NUL must also fit.
  if (len >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path, len + 1);
  return true;
}

// Daemons that listen on a stream socket take one message per connection, NUL-terminated.
int SendOverStream(const sockaddr_un& addr, const std::string& message) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  int err = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    err = errno;
  } else {
    const std::string framed = message + '\0';
    size_t done = 0;
    while (done < framed.size()) {
      // A stream may take part of the message, so each round sends on from `done`.
      const ssize_t n = ::send(fd, framed.data() + done, framed.size() - done, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      done += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  return err;
}

}  // namespace

int EventSource::Register(std::string_view source) {
  Deregister();
  // Longer names are cut to 63 bytes, leaving room for the NUL.
  const size_t len = source.size() < sizeof szSource_ - 1 ? source.size() : sizeof szSource_ - 1;
  std::memcpy(szSource_, source.data(), len);
  szSource_[len] = '\0';
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  return fd_ < 0 ? errno : 0;
}

int EventSource::ReportError(std::string_view text) {
  if (fd_ < 0) return EBADF;
  sockaddr_un addr{};
  if (!FillAddress(addr, SocketPath())) return ENAMETOOLONG;
  std::string message = Header(szSource_);
  AppendEscaped(message, text);
  // Cut after escaping, because one control byte grows to four.
  if (message.size() > kMaxMessage) message.resize(kMaxMessage);
  while (true) {
    const ssize_t n = ::sendto(fd_, message.data(), message.size(), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    if (n >= 0) return 0;
    if (errno == EINTR) continue;
    // The path names a socket of another type, so the same message goes out over a stream.
    if (errno == EPROTOTYPE) return SendOverStream(addr, message);
    return errno;
  }
}

void EventSource::Deregister() {
  if (fd_ >= 0) ::close(fd_);
  // With -1 a repeated call, such as the destructor's, closes nothing, and ReportError returns
  // EBADF.
  fd_ = -1;
}

}  // namespace orc::platform
