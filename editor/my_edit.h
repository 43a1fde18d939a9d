#pragma once
// CMyEdit: the validated numeric field of the parameter pages.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/controls.h"
#include "scenario/param_fields.h"

namespace orc::editor {

struct MyEditConfig {
  bool digitsOnly = true;
  bool hexOnly = false;       // no range check of its own; left empty it becomes "00"
  int64_t minimum = 0;
  int64_t maximum = 0;
  bool emptyAllowed = false;
  bool markInvalid = true;
  size_t maxChars = 0;        // 0: no limit
};

// A decimal field taking what the block description allows for `field`: its limits, typed to
// as many digits as its highest value has.
constexpr MyEditConfig DecimalConfig(const scenario::ParamField& field, bool emptyAllowed) {
  return {true, false, scenario::EntryLow(field), scenario::EntryHigh(field), emptyAllowed, true,
          scenario::EntryDigits(field)};
}
// A hexadecimal field: its page checks the value; typed to the hexadecimal digits of the highest.
constexpr MyEditConfig HexConfig(const scenario::ParamField& field, bool emptyAllowed) {
  return {false, true, 0, 0, emptyAllowed, true, scenario::EntryDigits(field, 16)};
}

// Leading decimal integer of a text; text that does not start with a digit counts as 0.
// Saturates far beyond every range of the pages instead of overflowing.
int64_t LeadingInt(std::string_view text);

// Clamps a checked value into an int32 record field.
int32_t ToInt32(int64_t value);

class CMyEdit {
 public:
  // Sets the field up as the page creates it: configuration, text, no red mark, not counted.
  void Create(const MyEditConfig& config, OkState* ok, std::string_view text = {});

  // The user edits the field: `proposed` is the whole text after the keystroke (typed
  // character, backspace, replaced selection). Refused, with the field unchanged, when an
  // added character is not accepted or adding makes the text longer than the field allows;
  // removing characters is always accepted. A change clears
  // the red mark; the count and the OK button wait for the next range check.
  bool Edit(std::string_view proposed);
  bool TypeChar(char c) { return Edit(text_ + c); }
  bool TypeText(std::string_view typed);  // character by character, as typed
  bool Backspace();
  // Pasting and the context menu are not offered.
  bool Paste(std::string_view) { return false; }

  // Text put in by the program (a loaded line): no filter, no limit, no check.
  void SetText(std::string_view text) { text_.assign(text); }

  // The field loses the focus: digits-only fields run the range check, an empty
  // hexadecimal field is filled with "00".
  void KillFocus();
  // Enter in the field: as KillFocus; true when the value is in range (the focus then
  // moves to the page).
  bool PressEnter();

  const std::string& Text() const { return text_; }
  bool Empty() const { return text_.empty(); }
  int64_t Value() const { return LeadingInt(text_); }
  bool IsRed() const { return red_; }
  // Whether the current text passes the range (independent of the last check).
  bool InRange() const;
  const MyEditConfig& Config() const { return config_; }

  bool enabled = true;
  bool visible = true;

 private:
  bool Accepts(char c) const;
  void RangeCheck();

  MyEditConfig config_;
  OkState* ok_ = nullptr;
  std::string text_;
  bool red_ = false;
  bool counted_ = false;
};

}  // namespace orc::editor
