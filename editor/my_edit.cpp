/*
 * Holds the text of a numeric field, filters what is typed and tells the page when the value
 * leaves or re-enters its range. Typing and backspace go through Edit, which compares the old text
 * with the new; leaving the field or pressing Enter runs the range check, whose changes go to the
 * OkState.
 */
#include "editor/my_edit.h"

#include <cstdio>
#include <limits>

namespace orc::editor {

int64_t LeadingInt(std::string_view text) {
  constexpr int64_t kCeiling = int64_t{1} << 40;  // far above every accepted value
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // Capping after every digit keeps the next multiplication by ten within 64 bits, however long
    // the text is.
    if (value > kCeiling) value = kCeiling;
  }
  return value;
}

int32_t ToInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

void CMyEdit::Create(const MyEditConfig& config, OkState* ok, std::string_view text) {
  config_ = config;
  ok_ = ok;
  text_.assign(text);
  red_ = false;
  counted_ = false;
  enabled = true;
  visible = true;
}

bool CMyEdit::Accepts(char c) const {
  // hexOnly wins over digitsOnly when both are set.
  if (config_.hexOnly) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
  if (config_.digitsOnly) return c >= '0' && c <= '9';
  return true;
}

bool CMyEdit::Edit(std::string_view proposed) {
  if (proposed == text_) return true;
  // The filter and the limit apply to what the keystroke adds: a text the program put in
  // (a loaded line may hold more characters, or others, than can be typed) can always be
  // shortened.
  const std::string_view old = text_;
  size_t prefix = 0;
  while (prefix < old.size() && prefix < proposed.size() && old[prefix] == proposed[prefix]) ++prefix;
  size_t suffix = 0;
  // The suffix stops where the prefix ended, so no character is counted twice: 11 to 111 gives
  // prefix 2, suffix 0 and one added 1, while 1234 to 12934 gives an added 9.
  while (suffix < old.size() - prefix && suffix < proposed.size() - prefix &&
         old[old.size() - 1 - suffix] == proposed[proposed.size() - 1 - suffix]) {
    ++suffix;
  }
  const std::string_view added = proposed.substr(prefix, proposed.size() - prefix - suffix);
  if (!added.empty()) {
    if (config_.maxChars != 0 && proposed.size() > config_.maxChars) return false;
    for (char c : added) {
      if (!Accepts(c)) return false;
    }
  }
  text_.assign(proposed);
  red_ = false;
  return true;
}

bool CMyEdit::TypeText(std::string_view typed) {
  bool all = true;
  // TypeChar stands first, so characters after a refused one are still tried: in a digits-only
  // field 1x2 enters 12 and returns false.
  for (char c : typed) all = TypeChar(c) && all;
  return all;
}

bool CMyEdit::Backspace() {
  if (text_.empty()) return false;
  return Edit(std::string_view(text_).substr(0, text_.size() - 1));
}

bool CMyEdit::InRange() const {
  if (text_.empty() && config_.emptyAllowed) return true;
  const int64_t v = Value();
  return v >= config_.minimum && v <= config_.maximum;
}

void CMyEdit::RangeCheck() {
  if (!InRange()) {
    if (config_.markInvalid) red_ = true;
    // Reports the change and not the state, so a field left twice while wrong is reported once and
    // later taken back once.
    if (!counted_) {
      counted_ = true;
      if (ok_ != nullptr) ok_->FieldOutOfRange();
    }
    return;
  }
  red_ = false;
  if (counted_) {
    counted_ = false;
    if (ok_ != nullptr) ok_->FieldBackInRange();
  }
}

void CMyEdit::KillFocus() {
  if (config_.hexOnly) {
    if (text_.empty()) text_ = "00";
    return;
  }
  if (config_.digitsOnly) RangeCheck();
}

bool CMyEdit::PressEnter() {
  KillFocus();
  return config_.hexOnly || !config_.digitsOnly || InRange();
}

}  // namespace orc::editor
