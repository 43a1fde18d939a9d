#pragma once
// The current date and time as the pages see it, and the calendar that normalises a local
// date and time. Injected so that the Wait page's defaults can be fixed in tests.

namespace orc::editor {

struct DateTime {
  int year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;

  bool operator==(const DateTime&) const = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime LocalNow() const = 0;
  virtual DateTime UtcNow() const = 0;
  // A local date and time normalised as a calendar time, daylight saving decided by the
  // calendar (a time inside a spring-forward gap moves on by the shift).
  virtual DateTime NormaliseLocal(const DateTime& local) const = 0;
};

// The machine's clock and time zone. Called from the user-interface thread only.
class SystemClock : public Clock {
 public:
  DateTime LocalNow() const override;
  DateTime UtcNow() const override;
  DateTime NormaliseLocal(const DateTime& local) const override;
};

// A clock that stands still; its calendar has no daylight saving.
class FixedClock : public Clock {
 public:
  FixedClock(DateTime local, DateTime utc) : local_(local), utc_(utc) {}
  DateTime LocalNow() const override { return local_; }
  DateTime UtcNow() const override { return utc_; }
  DateTime NormaliseLocal(const DateTime& local) const override { return local; }

 private:
  DateTime local_;
  DateTime utc_;
};

const Clock& DefaultClock();

}  // namespace orc::editor
