#include "cli/terminal_text.h"

#include <cstdio>

namespace orc::cli {
namespace {

void Hex(std::string& out, unsigned value, const char* format) {
  char buf[8];
  std::snprintf(buf, sizeof buf, format, value);
  out += buf;
}

}  // namespace

std::string EscapeForTerminal(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\r\n";
      ++i;
    } else if (c == '\t' || (c >= 0x20 && c < 0x7f)) {
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) {
      // A single byte: a C0 control, DEL, or a C1 control of a single-byte code page.
      Hex(out, c, "\\x%02x");
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) < 0xa0) {
      // A C1 control written in UTF-8 (U+0080 to U+009F).
      Hex(out, static_cast<unsigned char>(text[i + 1]), "\\u%04x");
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace orc::cli
