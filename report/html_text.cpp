/*
 * Turns arbitrary bytes into text for an HTML page in one pass. HtmlEscape has Decode read the
 * sequence at its position and Allowed judge the code point, then copies the original bytes or
 * writes a reference or a substitute.
 */
#include "report/html_text.h"

#include <cstdint>

namespace orc::report {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

// The length of the UTF-8 sequence at `i` and its code point; 0 when it is none.
size_t Decode(const std::string& s, size_t i, uint32_t* cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  size_t n = 0;
  uint32_t v = 0, min = 0;
  if (c < 0x80) return *cp = c, 1;
  if ((c & 0xE0) == 0xC0) n = 2, v = c & 0x1F, min = 0x80;
  else if ((c & 0xF0) == 0xE0) n = 3, v = c & 0x0F, min = 0x800;
  else if ((c & 0xF8) == 0xF0) n = 4, v = c & 0x07, min = 0x10000;
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b(i + k) & 0x3F);
  }
  // Refuses overlong forms too: C0 80 has valid bit patterns but gives v = 0, below min 0x80.
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return n;
}

bool Allowed(uint32_t cp) {
  if (cp < 0x20) return cp == '\t' || cp == '\n';
  if (cp >= 0x7F && cp <= 0x9F) return false;
  if (cp >= 0xFDD0 && cp <= 0xFDEF) return false;
  // The mask ignores the plane, so the last two code points of each are caught: 0x1FFFE & 0xFFFE
  // is 0xFFFE.
  if ((cp & 0xFFFE) == 0xFFFE) return false;
  return true;
}

}  // namespace

std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    const size_t n = Decode(text, i, &cp);
    if (n == 0) {
      out += kReplacement;
      // Steps one byte only, so a valid character after a broken lead byte survives: E2 41 gives
      // U+FFFD, then "A".
      ++i;
      continue;
    }
    if (!Allowed(cp)) {
      out += cp == '\r' ? " " : kReplacement;
    } else {
      switch (cp) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.append(text, i, n);
      }
    }
    i += n;
  }
  return out;
}

}  // namespace orc::report
