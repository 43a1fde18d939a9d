/*
 * Reads the machine's time through std::tm and turns it into DateTime. When a conversion fails,
 * both Now methods give a default DateTime, 1970-01-01 00:00:00, while NormaliseLocal hands its
 * input back.
 */
#include "editor/clock.h"

#include <ctime>

#include "platform/system_text.h"

namespace orc::editor {

namespace {

DateTime FromTm(const std::tm& tm) {
  // std::tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 become January
  // 2024.
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}

}  // namespace

// The reentrant conversions: any thread may ask for the time.
DateTime SystemClock::LocalNow() const {
  std::tm tm{};
  return platform::LocalTime(std::time(nullptr), &tm) ? FromTm(tm) : DateTime{};
}

DateTime SystemClock::UtcNow() const {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  return gmtime_r(&now, &tm) != nullptr ? FromTm(tm) : DateTime{};
}

DateTime SystemClock::NormaliseLocal(const DateTime& local) const {
  std::tm tm{};
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  // A negative value makes mktime work out daylight saving itself.
  tm.tm_isdst = -1;
  if (std::mktime(&tm) == static_cast<std::time_t>(-1)) return local;
  return FromTm(tm);
}

const Clock& DefaultClock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace orc::editor
