/*
 * Builds the names, times and escaped text of a JUnit report as plain strings, with no state
 * between calls. Suite names and class stems both start from ScenarioBaseName, so a change there
 * renames both. The properties block escapes its own text values, while the naming functions
 * return raw text that the caller must escape.
 */
#include "report/junit_text.h"

namespace orc::report {

const char* JunitPartName(int part) { return part == 0 ? "IP Generator Part" : "IP Answering Part"; }

std::string ScenarioBaseName(const std::string& path) {
  // Without a slash, npos + 1 wraps to 0 and the whole path is kept.
  std::string name = path.substr(path.find_last_of('/') + 1);
  // Only the last extension goes, and a leading dot does not count as one: "a.b.txt" becomes
  // "a.b", ".night" stays.
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? "scenario" : name;
}

std::string ScenarioStem(const std::string& path) {
  std::string name = ScenarioBaseName(path);
  for (char& c : name)
    if (c == '.') c = '_';
  return name;
}

std::string SuiteName(const std::string& scenario_path, int part) {
  return ScenarioBaseName(scenario_path) + ": " + JunitPartName(part);
}

std::string TrimmedLabel(const char* label) {
  std::string out = label != nullptr ? label : "";
  while (!out.empty() && (out.back() == ':' || out.back() == ' ')) out.pop_back();
  return out;
}

std::string CaseName(int64_t line, const std::string& label, int32_t code, int32_t run) {
  // The label is used as given, so a trailing colon must be trimmed beforehand; the code shows
  // only when the label is empty.
  std::string name = "line " + std::to_string(line) + ": " + (label.empty() ? "code " + std::to_string(code) : label);
  if (run > 1) name += " [" + std::to_string(run) + "]";
  return name;
}

std::string JunitSeconds(int64_t ms) {
  std::string out;
  if (ms < 0) {
    // The sign is written separately because the division drops it below one second: -250 gives
    // "-0.250".
    out += '-';
    ms = -ms;
  }
  out += std::to_string(ms / 1000);
  out += '.';
  const int64_t rest = ms % 1000;
  // Pads the remainder to three digits, so 1007 ms gives "1.007" and not "1.7".
  if (rest < 100) out += '0';
  if (rest < 10) out += '0';
  out += std::to_string(rest);
  return out;
}

// Appends to `out` without clearing it.
void XmlEscape(const char* text, size_t size, std::string& out, bool latin1) {
  for (size_t i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') break;  // no XML 1.0 character
        // U+FFFE and U+FFFF, which a JSON text can hold, are no XML 1.0 characters either.
        if (!latin1 && c == 0xEF && i + 2 < size && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
          // With the loop's own ++i this skips all three bytes of the sequence.
          i += 2;
          break;
        }
        if (c >= 0x80 && latin1) {
          // A Latin-1 byte equals its code point, so two UTF-8 bytes always suffice: E9 becomes C3
          // A9.
          out += static_cast<char>(0xC0 | (c >> 6));
          out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
          out += static_cast<char>(c);
        }
    }
  }
}

std::string XmlEscape(const std::string& text, bool latin1) {
  std::string out;
  XmlEscape(text.data(), text.size(), out, latin1);
  return out;
}

// The caller must write the closing tag itself, as JunitProperties does.
std::string JunitPropertiesOpen(const std::string& scenario_path, const std::string& station, int32_t port,
                                const std::string& version, bool latin1) {
  return "    <properties>\n      <property name=\"scenario\" value=\"" + XmlEscape(scenario_path, latin1) +
         "\"/>\n      <property name=\"station\" value=\"" + XmlEscape(station, latin1) +
         "\"/>\n      <property name=\"port\" value=\"" + std::to_string(port) +
         "\"/>\n      <property name=\"version\" value=\"" + XmlEscape(version, latin1) + "\"/>\n";
}

std::string JunitProperties(const std::string& scenario_path, const std::string& station, int32_t port,
                            const std::string& version, bool latin1) {
  return JunitPropertiesOpen(scenario_path, station, port, version, latin1) + "    </properties>\n";
}

}  // namespace orc::report
