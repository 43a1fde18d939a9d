#include "execution/clock.h"

#include <ctime>
#include <thread>
#include <chrono>

namespace orc::execution {

namespace {

// Days from 1970-01-01 to a civil date (Howard Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

const int64_t kDays1900 = DaysFromCivil(1900, 1, 1);

SystemTime FromTm(const std::tm& tm, uint16_t ms) {
  SystemTime t;
  t.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
  t.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
  t.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  t.wDay = static_cast<uint16_t>(tm.tm_mday);
  t.wHour = static_cast<uint16_t>(tm.tm_hour);
  t.wMinute = static_cast<uint16_t>(tm.tm_min);
  t.wSecond = static_cast<uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  t.wMilliseconds = ms;
  return t;
}

}  // namespace

int64_t CalendarSeconds(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1900) return 0;
  const int64_t days = DaysFromCivil(year, month, day) - kDays1900;
  return ((days * 24 + hour) * 60 + minute) * 60 + second;
}

int64_t CalendarSeconds(const SystemTime& t) {
  return CalendarSeconds(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

SystemTime FromCalendarSeconds(int64_t seconds, uint16_t milliseconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) { rest += 86400; --days; }
  // Civil date from days since 1970 (inverse of DaysFromCivil).
  int64_t z = days + kDays1900 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp + (mp < 10 ? 3 : -9);
  const int64_t y = yoe + era * 400 + (m <= 2);
  SystemTime t;
  t.wYear = static_cast<uint16_t>(y);
  t.wMonth = static_cast<uint16_t>(m);
  t.wDay = static_cast<uint16_t>(d);
  const int64_t unix_days = days + kDays1900;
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
  std::tm tm{};
  gmtime_r(&ts.tv_sec, &tm);
  return FromTm(tm, static_cast<uint16_t>(ts.tv_nsec / 1000000));
}

SystemTime SystemClock::ToLocal(const SystemTime& utc) {
  std::tm in{};
  in.tm_year = utc.wYear - 1900;
  in.tm_mon = utc.wMonth - 1;
  in.tm_mday = utc.wDay;
  in.tm_hour = utc.wHour;
  in.tm_min = utc.wMinute;
  in.tm_sec = utc.wSecond;
  const time_t when = timegm(&in);
  std::tm out{};
  if (localtime_r(&when, &out) == nullptr) return utc;
  return FromTm(out, utc.wMilliseconds);
}

void SystemClock::SleepMs(int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Clock& RealClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace orc::execution
