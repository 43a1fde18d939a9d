/*
 * Converts between calendar fields and seconds counted from 1900, and reads the system's clocks.
 * UTC time goes from the realtime clock through FromCalendarSeconds, while local time goes through
 * the C library, which knows the zone rules, and then FromTm. Both paths fill the same SystemTime,
 * and kDays1900 links the 1900 count to Unix days.
 */
#include "execution/clock.h"

#include <ctime>
#include <thread>
#include <chrono>

#include "scenario/calendar.h"

namespace orc::execution {

namespace {

using scenario::DaysFromCivil;

const int64_t kDays1900 = DaysFromCivil(1900, 1, 1);

SystemTime FromTm(const std::tm& tm, uint16_t ms) {
  SystemTime t;
  t.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
  t.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
  t.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  t.wDay = static_cast<uint16_t>(tm.tm_mday);
  t.wHour = static_cast<uint16_t>(tm.tm_hour);
  t.wMinute = static_cast<uint16_t>(tm.tm_min);
  // A tm may carry second 60 for a leap second; it is held at 59.
  t.wSecond = static_cast<uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  t.wMilliseconds = ms;
  return t;
}

}  // namespace

int64_t CalendarSeconds(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1900) return 0;
  const int64_t days = DaysFromCivil(year, month, day) - kDays1900;
  // 1900-01-02 01:00:00 gives (1 * 24 + 1) * 3600 = 90000.
  return ((days * 24 + hour) * 60 + minute) * 60 + second;
}

int64_t CalendarSeconds(const SystemTime& t) {
  return CalendarSeconds(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

SystemTime FromCalendarSeconds(int64_t seconds, uint16_t milliseconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Division truncates toward zero, so a negative count borrows a day: -1 becomes day -1 with rest
  // 86399, which is 1899-12-31 23:59:59.
  if (rest < 0) { rest += 86400; --days; }
  const scenario::CivilDate date = scenario::CivilFromDays(days + kDays1900);
  SystemTime t;
  t.wYear = static_cast<uint16_t>(date.year);
  t.wMonth = static_cast<uint16_t>(date.month);
  t.wDay = static_cast<uint16_t>(date.day);
  const int64_t unix_days = days + kDays1900;
  // The remainder lies in -6..6; adding 11 (4 for Thursday plus 7) keeps it positive. 1900-01-01
  // is day -25567: -3 + 11 = 8, giving 1, Monday.
  t.wDayOfWeek = static_cast<uint16_t>(((unix_days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  t.wHour = static_cast<uint16_t>(rest / 3600);
  t.wMinute = static_cast<uint16_t>(rest / 60 % 60);
  t.wSecond = static_cast<uint16_t>(rest % 60);
  t.wMilliseconds = milliseconds;
  return t;
}

int64_t SystemClock::TickMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

SystemTime SystemClock::UtcNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Taken for every trace entry: the calendar arithmetic, not gmtime_r and its time-zone lock.
  return FromCalendarSeconds(static_cast<int64_t>(ts.tv_sec) - kDays1900 * 86400,
                             static_cast<uint16_t>(ts.tv_nsec / 1000000));
}

SystemTime SystemClock::ToLocal(const SystemTime& utc) {
  std::tm in{};
  in.tm_year = utc.wYear - 1900;
  in.tm_mon = utc.wMonth - 1;
  in.tm_mday = utc.wDay;
  in.tm_hour = utc.wHour;
  in.tm_min = utc.wMinute;
  in.tm_sec = utc.wSecond;
  // timegm reads the fields as UTC, whatever the process's time zone; the weekday passed in is not
  // used.
  const time_t when = timegm(&in);
  std::tm out{};
  if (localtime_r(&when, &out) == nullptr) return utc;
  return FromTm(out, utc.wMilliseconds);
}

void SystemClock::SleepMs(int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace orc::execution
