#pragma once
#include <string_view>

namespace orc::platform {

// Stand-in for the system event log: events go to the local syslog socket (/dev/log, or the
// socket named by ORCHELON_EVENT_LOG: tests, demo) as user-facility messages tagged with the
// source name and the process id, like openlog(source, LOG_PID, LOG_USER) would tag them.
// Unlike syslog(3), every failure is reported back to the caller as an errno value.
class EventSource {
 public:
  EventSource() = default;
  ~EventSource() { Deregister(); }
  EventSource(const EventSource&) = delete;
  EventSource& operator=(const EventSource&) = delete;

  // Prepares the source; returns 0 or the errno value of the failure.
  int Register(std::string_view source);
  // Sends one error event whose only string is `text` (control characters are escaped so a
  // text cannot forge further log lines). Returns 0 or an errno value.
  int ReportError(std::string_view text);
  void Deregister();

 private:
  int fd_ = -1;
  char szSource_[64] = {};
};

}  // namespace orc::platform
