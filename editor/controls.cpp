/*
 * Checks values before they enter the date and IP address fields. Set and SetParts leave the field
 * unchanged on bad input, while SetDotted blanks it, so a failed parse cannot leave an old address
 * behind.
 */
#include "editor/controls.h"

#include <cstdio>

namespace orc::editor {

bool IsValidDate(int year, int month, int day) {
  if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int last = kDays[month - 1];
  // Century years are leap only when divisible by 400: 2000 is, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && leap) last = 29;
  return day <= last;
}

bool DateField::Set(int y, int m, int d) {
  if (!IsValidDate(y, m, d)) return false;
  year = y;
  month = m;
  day = d;
  return true;
}

bool IpAddressField::IsBlank() const {
  for (int p : parts) {
    if (p >= 0) return false;
  }
  return true;
}

bool IpAddressField::SetParts(int a, int b, int c, int d) {
  const std::array<int, 4> next{a, b, c, d};
  // All four numbers are checked before any is stored; -1 is accepted as blank.
  for (int p : next) {
    if (p < -1 || p > 255) return false;
  }
  parts = next;
  return true;
}

std::string IpAddressField::Dotted() const {
  char buf[48];  // room for four ints as the compiler counts them
  std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", parts[0] < 0 ? 0 : parts[0],
                parts[1] < 0 ? 0 : parts[1], parts[2] < 0 ? 0 : parts[2],
                parts[3] < 0 ? 0 : parts[3]);
  return buf;
}

bool IpAddressField::SetDotted(std::string_view text) {
  std::array<int, 4> next{};
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != '.') {
        Clear();
        return false;
      }
      ++pos;
    }
    int value = 0;
    size_t digits = 0;
    // Taking up to four digits lets "1234" be refused below as too long, and keeps value at 9999
    // or less, so it cannot overflow.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
      value = value * 10 + (text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) {
      Clear();
      return false;
    }
    next[static_cast<size_t>(i)] = value;
  }
  // Text left over after the fourth number, as in "1.2.3.4.5", makes the address invalid.
  if (pos != text.size()) {
    Clear();
    return false;
  }
  parts = next;
  return true;
}

}  // namespace orc::editor
