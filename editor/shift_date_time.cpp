/*
 * Moves the absolute date-and-time Waits of one scenario part by a common difference.
 * CShiftDateTime::Open finds the first such Wait and keeps its value for display; Shift hands the
 * picked time to ShiftDateTimeWaits, which does the arithmetic in plain seconds and writes the
 * fields back. Shift works only between a successful Open and the first Shift or Cancel, and it
 * uses the scenario pointer that Open kept, so the scenario must live that long.
 */
#include "editor/shift_date_time.h"

#include <cstdio>

#include "scenario/calendar.h"

namespace orc::editor {

using namespace scenario;

namespace {

int64_t Seconds(const DateTime& t) {
  return ((DaysFromCivil(t.year, t.month, t.day) * 24 + t.hour) * 60 + t.minute) * 60 + t.second;
}

// Inverse of Seconds; both count from the same day zero, and no time zone enters.
DateTime FromSeconds(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Division rounds toward zero, so times before day zero need a borrow: -1 gives days 0 and rest
  // -1, which become day -1 and 86399, that is 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const CivilDate d = CivilFromDays(days);
  return DateTime{static_cast<int>(d.year), static_cast<int>(d.month), static_cast<int>(d.day),
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60)};
}

void Write(CommandLine& line, const DateTime& t) {
  // Starts from the stored block so that the Wait kind and other fields stay.
  WaitParams w = line.Get<WaitParams>();
  w.nMonth = t.month;
  w.nDay = t.day;
  w.nYear = t.year;
  w.nHour = t.hour;
  w.nMinute = t.minute;
  w.nSecond = t.second;
  line.Set(w);
}

}  // namespace

bool IsDateTimeWait(const CommandLine& line) {
  return (line.nCommand == G_WAIT || line.nCommand == A_WAIT) && line.Get<WaitParams>().nWaitKind == WAIT_DATE_TIME;
}

int32_t FirstDateTimeWait(const ScenarioPart& part) {
  for (size_t i = 0; i < part.LineCount(); ++i) {
    if (IsDateTimeWait(part.At(i))) return static_cast<int32_t>(i);
  }
  return -1;
}

std::optional<DateTime> WaitDateTime(const CommandLine& line) {
  if (!IsDateTimeWait(line)) return std::nullopt;
  const WaitParams w = line.Get<WaitParams>();
  // Years are held to four digits, as every date of the tool is.
  if (w.nYear < 1900 || w.nYear > 9999 || w.nMonth < 1 || w.nMonth > 12 || w.nDay < 1 || w.nDay > 31 ||
      w.nHour < 0 || w.nHour > 23 || w.nMinute < 0 || w.nMinute > 59 || w.nSecond < 0 || w.nSecond > 59) {
    return std::nullopt;
  }
  // The trip through seconds gives the calendar form: 04/31 comes back as 05/01.
  return FromSeconds(Seconds(DateTime{w.nYear, w.nMonth, w.nDay, w.nHour, w.nMinute, w.nSecond}));
}

std::string FormatShiftDateTime(const DateTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%2.2d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d", t.month, t.day, t.year, t.hour, t.minute,
                t.second);
  return text;
}

UserMessage InvalidFirstWaitMessage(int32_t line, const CommandLine& wait) {
  const WaitParams w = wait.Get<WaitParams>();
  char text[256];
  std::snprintf(text, sizeof text,
                "The first Date/Time of the current part of the scenario (line %d: %d/%d/%d %d:%d:%d) is not a "
                "valid date and time. No Wait has been modified.",
                line + 1, w.nMonth, w.nDay, w.nYear, w.nHour, w.nMinute, w.nSecond);
  return UserMessage{0, text, MessageIcon::Error};
}

ShiftResult ShiftDateTimeWaits(ScenarioPart& part, const DateTime& newFirst) {
  ShiftResult result;
  result.nFirstLine = FirstDateTimeWait(part);
  if (result.nFirstLine < 0) return result;
  const auto firstIndex = static_cast<size_t>(result.nFirstLine);
  const std::optional<DateTime> first = WaitDateTime(part.At(firstIndex));
  if (!first) {
    result.status = ShiftStatus::InvalidFirstWait;
    return result;
  }
  // Taken before the first Wait is overwritten. From 10:00:00 to 12:00:00 the delta is 7200, so a
  // later Wait at 10:05:00 becomes 12:05:00; an earlier new time gives a negative delta.
  const int64_t delta = Seconds(newFirst) - Seconds(*first);
  Write(part.At(firstIndex), FromSeconds(Seconds(newFirst)));
  result.shifted.push_back(result.nFirstLine);
  for (size_t i = firstIndex + 1; i < part.LineCount(); ++i) {
    CommandLine& line = part.At(i);
    if (!IsDateTimeWait(line)) continue;
    const std::optional<DateTime> value = WaitDateTime(line);
    if (!value) {
      result.skipped.push_back(static_cast<int32_t>(i));
      continue;
    }
    Write(line, FromSeconds(Seconds(*value) + delta));
    result.shifted.push_back(static_cast<int32_t>(i));
  }
  result.status = ShiftStatus::Shifted;
  return result;
}

bool CShiftDateTime::Open(Scenario& scenario, bool generator, MessageSink* sink) {
  scenario_ = &scenario;
  generator_ = generator;
  // Closed until the first Wait proves usable, so Shift does nothing after an Open that returned
  // false.
  state_ = State::Closed;
  const DateTime now = clock_.LocalNow();
  date.Set(now.year, now.month, now.day);
  time.Set(now.hour, now.minute, now.second);
  const ScenarioPart& part = generator ? scenario.generator : scenario.answering;
  firstLine_ = FirstDateTimeWait(part);
  firstText_.clear();
  if (firstLine_ < 0) return false;
  const CommandLine& line = part.At(static_cast<size_t>(firstLine_));
  const std::optional<DateTime> value = WaitDateTime(line);
  if (!value) {
    Report(sink, InvalidFirstWaitMessage(firstLine_, line));
    return false;
  }
  first_ = *value;
  firstText_ = FormatShiftDateTime(first_);
  state_ = State::Shown;
  return true;
}

ShiftResult CShiftDateTime::Shift() {
  if (state_ != State::Shown || scenario_ == nullptr) return ShiftResult{};
  ScenarioPart& part = generator_ ? scenario_->generator : scenario_->answering;
  const DateTime picked{date.year, date.month, date.day, time.hour, time.minute, time.second};
  // The first Wait is looked up again in here rather than taken from firstLine_, so the part is
  // shifted as it stands now.
  ShiftResult result = ShiftDateTimeWaits(part, picked);
  if (result.status == ShiftStatus::Shifted) {
    (generator_ ? scenario_->bGeneratorModified : scenario_->bAnsweringModified) = true;
  }
  // Set whatever the result, so a second press returns an empty ShiftResult and cannot move the
  // Waits twice.
  state_ = State::Shifted;
  return result;
}

void CShiftDateTime::Cancel() {
  if (state_ == State::Shown) state_ = State::Cancelled;
}

}  // namespace orc::editor
