#pragma once
// Text for a terminal: bytes of a file must not drive the user's terminal.
#include <string>

namespace orc::cli {

// `text` with its control characters shown as visible escapes ("\x1b", "\x07", "\u009b"):
// C0 controls other than tab and the CR LF line ends, DEL, and the C1 controls, whether
// written as single bytes or as UTF-8. Every other byte is kept.
std::string EscapeForTerminal(const std::string& text);

}  // namespace orc::cli
