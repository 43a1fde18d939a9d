#pragma once
// Shift Date/Time (dialog 177): every Wait on an absolute date and time of one part moves so
// that the first one takes a new value and the later ones keep their distance from it. The
// shift itself and the dialog's state, without windows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/clock.h"
#include "editor/controls.h"
#include "scenario/messages.h"
#include "scenario/scenario.h"

namespace orc::editor {

constexpr int kShiftDialogId = 177;
inline constexpr const char* kShiftTitle = "Automation Tool for \"Packetron\" - Shift Date and Time";
inline constexpr const char* kShiftExplanation =
    "This function modifies the first Date/Time of the current part of the scenario. When a new "
    "Date/Time is specified, the other values are modified automatically and the period between two "
    "values is respected.";
inline constexpr const char* kShiftFirstLabel = "First Date/Time find in this scenario:";
inline constexpr const char* kShiftGroup = "Change this Date/Time value";
inline constexpr const char* kShiftDateLabel = "Date:";
inline constexpr const char* kShiftTimeLabel = "Time: ";
inline constexpr const char* kShiftTimeFormat = "HH:mm:ss";
inline constexpr const char* kShiftButton = "Shift";
inline constexpr const char* kShiftCancelButton = "Cancel";

// A Wait line (either part's code) on an absolute date and time.
bool IsDateTimeWait(const scenario::CommandLine& line);
// Index of the part's first such line, -1 when there is none.
int32_t FirstDateTimeWait(const scenario::ScenarioPart& part);
// The date and time of a date-and-time Wait when its fields are in range (year 1900 or
// later, month 1..12, day 1..31, hour 0..23, minute and second 0..59), as a calendar time:
// a day past its month's end carries into the next month. nullopt otherwise.
std::optional<DateTime> WaitDateTime(const scenario::CommandLine& line);
// "%2.2d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d": month, day, four-digit year, hour, minute, second.
std::string FormatShiftDateTime(const DateTime& t);

enum class ShiftStatus {
  Shifted,
  NoDateTimeWait,    // the part holds none: nothing to shift
  InvalidFirstWait,  // the first one's fields are not a date and time: no line changed
};

struct ShiftResult {
  ShiftStatus status = ShiftStatus::NoDateTimeWait;
  int32_t nFirstLine = -1;
  // Lines written, in order, the first included: each is marked in turn and redrawn.
  std::vector<int32_t> shifted;
  // Later date-and-time Waits whose fields are not a date and time (a damaged file): there
  // is no value to move, so they are left as they are.
  std::vector<int32_t> skipped;
};

// Writes `newFirst` into the part's first date-and-time Wait and moves every later one by
// the same difference, on calendar values to the second, without time zones; the other Wait
// kinds and all other lines stay as they are.
ShiftResult ShiftDateTimeWaits(scenario::ScenarioPart& part, const DateTime& newFirst);

// The message of a first Wait that cannot be shifted.
UserMessage InvalidFirstWaitMessage(int32_t line, const scenario::CommandLine& wait);

// CShiftDateTime: the dialog on the active part window's part.
class CShiftDateTime {
 public:
  enum class State { Closed, Shown, Shifted, Cancelled };

  explicit CShiftDateTime(const Clock& clock = DefaultClock()) : clock_(clock) {}

  // Opening: both pickers on the current local date and time, the first date-and-time Wait
  // found and marked (MarkedLine, the failed marker). False when the dialog cannot be used:
  // no such Wait (nothing shown), or its fields are not a date and time (the error is
  // reported through the sink); the view then clears the marker.
  bool Open(scenario::Scenario& scenario, bool generator, MessageSink* sink);
  // The Shift button: the pickers' value into the first Wait, every later one moved, the
  // part marked modified. Closes the dialog.
  ShiftResult Shift();
  void Cancel();

  State GetState() const { return state_; }
  // The row of the first date-and-time Wait, marked while the dialog is open; -1 for none.
  int32_t MarkedLine() const { return firstLine_; }
  // The value found at opening and its text after kShiftFirstLabel.
  const DateTime& FirstValue() const { return first_; }
  const std::string& FirstText() const { return firstText_; }

  DateField date;  // "Date:"
  TimeField time;  // "Time: ", kShiftTimeFormat

 private:
  const Clock& clock_;
  scenario::Scenario* scenario_ = nullptr;
  bool generator_ = true;
  int32_t firstLine_ = -1;
  DateTime first_{};
  std::string firstText_;
  State state_ = State::Closed;
};

}  // namespace orc::editor
