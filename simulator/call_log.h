#pragma once
// The simulator's call log: one JSON object per line for every request any server gets,
//   {"time":"2026-12-15T03:04:05.678Z","channel":"pipe","code":7,"size":1492,"request":"0700..."}
// (request: the bytes received, in hexadecimal). Each line is written with one write(2)
// before the reply goes out, so a client that has its reply finds the line in the file.
// Safe to use from several server threads.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace sim {

class CallLog {
 public:
  CallLog() = default;
  ~CallLog();
  CallLog(const CallLog&) = delete;
  CallLog& operator=(const CallLog&) = delete;

  // Appends to `path`; without a call to Open the log is off.
  bool Open(const std::string& path, std::string* error);
  void Record(const char* channel, int64_t code, const void* request, size_t size);
  // A free-form event (e.g. a dropped client) as {"time":..,"channel":..,"event":".."}.
  void Event(const char* channel, const std::string& text);

 private:
  void WriteLine(const std::string& line);
  std::mutex mutex_;
  int fd_ = -1;
};

}  // namespace sim
