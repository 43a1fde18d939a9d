/*
 * Reads settings text into a sorted map of full key names and hands the values out as text or as
 * range-checked whole numbers. Loading checks and reads the file, then passes its text to the
 * parser, which stops at the first malformed line. Lines before that one are already stored by
 * then, so a configuration that failed to load should not be used. Numbers are not checked while
 * parsing, only when a caller asks for one.
 */
#include "simulator/config.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace sim {
namespace {

std::string Trim(const std::string& s) {
  // The carriage return is trimmed as well, so a file with CRLF line ends gives the same keys and
  // values.
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool ValidKey(const std::string& key) {
  if (key.empty()) return false;
  for (char c : key) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// A whole number in decimal, or in hexadecimal after "0x"; a leading zero is no octal
// prefix ("010" is ten). False when the text is anything else or leaves int64_t.
bool ParseWhole(const std::string& text, int64_t* out) {
  const char* p = text.c_str();
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  // strtoull would also take blanks and a second sign here.
  bool digit = base == 16 ? std::isxdigit(static_cast<unsigned char>(*p)) != 0
                          : (*p >= '0' && *p <= '9');
  if (!digit) return false;
  // strtoull reports overflow through errno and does not clear it on success, so a stale value
  // would reject a good number.
  errno = 0;
  char* end = nullptr;
  unsigned long long magnitude = std::strtoull(p, &end, base);
  if (*end != '\0' || errno != 0) return false;
  constexpr unsigned long long kMaxPositive = static_cast<unsigned long long>(INT64_MAX);
  // The negative side reaches one further: 9223372036854775808 passes only with a minus sign. It
  // then has its own branch below, because int64_t cannot hold it before negation.
  if (magnitude > kMaxPositive + (negative ? 1 : 0)) return false;
  if (!negative) {
    *out = static_cast<int64_t>(magnitude);
  } else if (magnitude == kMaxPositive + 1) {
    *out = INT64_MIN;
  } else {
    *out = -static_cast<int64_t>(magnitude);
  }
  return true;
}

}  // namespace

bool Config::Load(const std::string& path, std::string* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    *error = "cannot read configuration file " + path + ": " + std::strerror(errno);
    return false;
  }
  // Opening a folder for reading can succeed on some systems, so it is ruled out by type before
  // the open.
  if (S_ISDIR(st.st_mode)) {
    *error = "configuration file " + path + " is a folder, not a file";
    return false;
  }
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read configuration file " + path + ": " + std::strerror(errno);
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  // An empty file sets the fail bit of the string stream, not the bad bit of the input, so it is
  // accepted as having no settings.
  if (in.bad()) {
    *error = "cannot read configuration file " + path;
    return false;
  }
  return Parse(text.str(), path, error);
}

bool Config::Parse(const std::string& text, const std::string& origin, std::string* error) {
  std::istringstream in(text);
  std::string raw;
  std::string section;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    std::string line = raw;
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    line = Trim(line);
    if (line.empty()) continue;
    std::string where = origin + ":" + std::to_string(number) + ": ";
    if (line.front() == '[') {
      // A lone "[" already fails the first test, which keeps size() - 2 from wrapping around; "[]"
      // fails as an empty name.
      if (line.back() != ']' || !ValidKey(Trim(line.substr(1, line.size() - 2)))) {
        *error = where + "malformed section line \"" + line + "\"";
        return false;
      }
      section = Trim(line.substr(1, line.size() - 2));
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      *error = where + "expected \"key = value\", found \"" + line + "\"";
      return false;
    }
    std::string key = Trim(line.substr(0, eq));
    if (!ValidKey(key)) {
      *error = where + "invalid key \"" + key + "\"";
      return false;
    }
    // Under [pipe], "state = 4" is stored as pipe.state with the text "4". Only the first "="
    // splits, so a value may contain more of them, and a repeated key replaces the earlier value.
    values_[section.empty() ? key : section + "." + key] = Trim(line.substr(eq + 1));
  }
  return true;
}

std::optional<std::string> Config::Get(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool Config::GetInt(const std::string& key, int64_t fallback, int64_t min, int64_t max,
                    int64_t* out, std::string* error) const {
  auto value = Get(key);
  // Only a missing key takes the fallback, which is not checked against the range. A key with an
  // empty value is present and fails below, leaving the output untouched.
  if (!value) {
    *out = fallback;
    return true;
  }
  int64_t v = 0;
  if (!ParseWhole(*value, &v) || v < min || v > max) {
    *error = "setting " + key + " = \"" + *value + "\": expected a whole number from " +
             std::to_string(min) + " to " + std::to_string(max);
    return false;
  }
  *out = v;
  return true;
}

std::vector<std::string> Config::KeysWithPrefix(const std::string& prefix) const {
  std::vector<std::string> keys;
  for (const auto& [key, value] : values_) {
    // The map sorts as text, so pipe.status.10 comes before pipe.status.2.
    if (key.compare(0, prefix.size(), prefix) == 0) keys.push_back(key);
  }
  return keys;
}

}  // namespace sim
