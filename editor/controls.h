#pragma once
// Plain state of the controls of the editor's dialog and pages. The window layer mirrors
// these values on its widgets and writes the user's input back; no rule lives here beyond
// what a control itself does (typing limits, list selection bounds).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orc::editor {

// The dialog's OK button and the count of validated fields that are out of range. Each page
// owns one; it is reset every time the page is created (shown), as the dialog does.
class OkState {
 public:
  void Reset() {
    outOfRange_ = 0;
    enabled_ = true;
  }
  void FieldOutOfRange() {
    ++outOfRange_;
    enabled_ = false;
  }
  void FieldBackInRange() {
    if (outOfRange_ > 0) --outOfRange_;
    if (outOfRange_ == 0) enabled_ = true;
  }
  // Direct control, used by the Select Columns page.
  void SetEnabled(bool on) { enabled_ = on; }

  bool Enabled() const { return enabled_; }
  int OutOfRangeCount() const { return outOfRange_; }

 private:
  int outOfRange_ = 0;
  bool enabled_ = true;
};

// Colour of a group title drawn in colour.
struct GroupRgb {
  int r, g, b;
  bool operator==(const GroupRgb&) const = default;
};

struct Label {
  std::string text;
  bool enabled = true;
  bool visible = true;
};

struct CheckBox {
  bool checked = false;
  bool enabled = true;
  bool visible = true;
};

// A one-line text field. maxChars 0 means no typing limit. Typed text is held to the limit
// as the control holds it; text put in by the program (a loaded line, a chosen file) is not.
struct TextField {
  std::string text;
  size_t maxChars = 0;
  bool enabled = true;
  bool visible = true;

  void Type(std::string_view typed) {
    text.assign(typed.substr(0, maxChars == 0 ? typed.size() : maxChars));
  }
  bool Empty() const { return text.empty(); }
};

// A drop-down list (or a set of radio buttons): items and the selected index, -1 for none.
struct ChoiceList {
  std::vector<std::string> items;
  int selected = -1;
  bool enabled = true;
  bool visible = true;

  bool Select(int index) {
    if (index < -1 || index >= static_cast<int>(items.size())) return false;
    selected = index;
    return true;
  }
  std::string SelectedText() const {
    return selected >= 0 && selected < static_cast<int>(items.size()) ? items[selected] : "";
  }
};

// "HH:mm:ss" time field: always a valid time of day.
struct TimeField {
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool enabled = true;

  bool Set(int h, int m, int s) {
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return false;
    hour = h;
    minute = m;
    second = s;
    return true;
  }
  int Seconds() const { return hour * 3600 + minute * 60 + second; }
  bool IsZero() const { return hour == 0 && minute == 0 && second == 0; }
};

// Date field: always a valid calendar date.
struct DateField {
  int year = 1970;
  int month = 1;
  int day = 1;
  bool enabled = true;

  bool Set(int y, int m, int d);
};

// IP address field: four numbers 0..255, each possibly blank (-1).
struct IpAddressField {
  std::array<int, 4> parts{-1, -1, -1, -1};
  bool enabled = true;

  bool IsBlank() const;
  void Clear() { parts = {-1, -1, -1, -1}; }
  // Typed numbers; false (field unchanged) when a number is outside 0..255.
  bool SetParts(int a, int b, int c, int d);
  // Dotted text, blank numbers counting as 0.
  std::string Dotted() const;
  // Fills the field from dotted text; false (field left blank) when it is not a dotted
  // IPv4 address.
  bool SetDotted(std::string_view text);
};

// What a page's "Browse" button asks of the file chooser; a chosen path replaces the
// field's text (the page's BrowseResult).
struct FileChooserSetup {
  const char* title;
  const char* filter;      // "description|pattern|...||"
  const char* defaultExt;
  bool folderMustExist;
};

bool IsValidDate(int year, int month, int day);

}  // namespace orc::editor
