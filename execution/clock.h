#pragma once
// Time as the engine sees it: a millisecond tick since system start (Waits, polling limit),
// the wall clock in UTC or local time (trace entries, absolute Waits) and sleeping. Real runs
// use SystemClock; tests hand in a clock whose sleeps only move its own time forward.

#include <cstdint>

namespace orc::execution {

// A calendar date and time, field for field as the trace keeps it (16-bit each).
#pragma pack(push, 1)
struct SystemTime {
  uint16_t wYear = 0;
  uint16_t wMonth = 0;
  uint16_t wDayOfWeek = 0;
  uint16_t wDay = 0;
  uint16_t wHour = 0;
  uint16_t wMinute = 0;
  uint16_t wSecond = 0;
  uint16_t wMilliseconds = 0;
};
#pragma pack(pop)
static_assert(sizeof(SystemTime) == 16);

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since system start (monotonic).
  virtual int64_t TickMs() = 0;
  // The current date and time in UTC.
  virtual SystemTime UtcNow() = 0;
  // A UTC date and time in the local time zone.
  virtual SystemTime ToLocal(const SystemTime& utc) = 0;
  virtual void SleepMs(int64_t ms) = 0;

  SystemTime Now(bool local) { return local ? ToLocal(UtcNow()) : UtcNow(); }
};

// The monotonic clock, the system's wall clock and time zone, real sleeps. It holds nothing:
// whoever needs one owns one.
class SystemClock : public Clock {
 public:
  int64_t TickMs() override;
  SystemTime UtcNow() override;
  SystemTime ToLocal(const SystemTime& utc) override;
  void SleepMs(int64_t ms) override;
};

// Calendar arithmetic without time zones (proleptic Gregorian): seconds since
// 1900-01-01 00:00:00 of a date and time; dates before 1900 count as 0.
int64_t CalendarSeconds(int year, int month, int day, int hour, int minute, int second);
int64_t CalendarSeconds(const SystemTime& t);
// The reverse, with the day of the week filled in (0 = Sunday).
SystemTime FromCalendarSeconds(int64_t seconds, uint16_t milliseconds = 0);

}  // namespace orc::execution
