#pragma once
// Configuration of packetron-sim: a text file of "key = value" lines.
//
//   # a comment (also after a value: "state = 4  # busy")
//   [pipe]                 a section: the keys below it are named "pipe.<key>"
//   state = 0              Packetron's state, the status of every state query (message 1)
//   status.7 = 3           status of every reply to message 7 (default 1; 0 for message 2)
//   short_reply.13 = 4     reply to message 13 with only its first 4 bytes (a faulty server)
//
// Numbers are decimal ("010" is ten) or hexadecimal after "0x".
// Keys outside any section keep their own name. Each part of the simulator reads the keys
// of its own section and reports those it does not know, so a typing error is not ignored.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class Config {
 public:
  // Reads `path`; false with a message naming the file and line on a malformed line.
  bool Load(const std::string& path, std::string* error);
  // Parses text directly (the same rules; `origin` names it in messages).
  bool Parse(const std::string& text, const std::string& origin, std::string* error);

  std::optional<std::string> Get(const std::string& key) const;
  // The integer value of `key`, `fallback` when absent; false with a message when the value
  // is not a whole number within [min, max].
  bool GetInt(const std::string& key, int64_t fallback, int64_t min, int64_t max, int64_t* out,
              std::string* error) const;
  // Every key that begins with `prefix` (e.g. "pipe."), in order.
  std::vector<std::string> KeysWithPrefix(const std::string& prefix) const;
  void Set(const std::string& key, const std::string& value) { values_[key] = value; }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace sim
