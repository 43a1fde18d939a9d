#pragma once
// Text put into an HTML page, for its content and its attribute values alike.
#include <string>

namespace orc::report {

// Markup characters as references; what an HTML parser must not meet (control characters,
// noncharacters, bytes that are not UTF-8) as U+FFFD, so that any text gives a page that
// parses without an error.
std::string HtmlEscape(const std::string& text);

}  // namespace orc::report
