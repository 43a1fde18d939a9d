#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orc::platform {

// Stand-in for the system registry: one text file per hive in the ".reg" syntax
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\SOFTWARE\Quillon\Packetron\Settings]
//   "RPCPORT"=dword:000003e9
//   "PACKETRONPATH"="C:\\Packetron\\PACKETRON.exe"
//   "Blob"=hex:01,02,ff
//   "Other"=hex(2):41,00
//
// Files: $ORCHELON_REGISTRY_ROOT/<hive>.reg when that variable is set (tests, demo,
// simulator); otherwise the user hive is $XDG_CONFIG_HOME (else ~/.config)/orchelon/
// HKEY_CURRENT_USER.reg and the machine hive /etc/orchelon/HKEY_LOCAL_MACHINE.reg.
//
// Key and value names compare ignoring (ASCII) case. A key exists when a section names it or
// one of its sub-keys. Values enumerate in the order they first appear in the file; a name
// given twice in a key keeps its first place and takes the last data, as an import would.
//
// Damaged files: lines that cannot be read are skipped, and a write edits only the lines of
// the value it changes, so every other line (comments and unreadable lines included) stays
// byte for byte. A file whose first line is not a ".reg" header (another encoding, a binary
// file) is read as far as possible but never written: the write is refused with
// REG_STATUS_BAD_HIVE. A write goes to a temporary file in the same folder renamed over the
// hive, under an exclusive lock on the folder, so readers and other processes see either the
// old or the new file and no concurrent change is lost.

enum class RegHive { CURRENT_USER, LOCAL_MACHINE };

// Value types, numbered as the system numbers them.
constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;

enum class RegStatus {
  REG_STATUS_OK,
  REG_STATUS_NOT_FOUND,    // the key (or value) does not exist
  REG_STATUS_BAD_NAME,     // empty or malformed key path or value name
  REG_STATUS_BAD_HIVE,     // the hive file is not in the ".reg" syntax; it is left untouched
  REG_STATUS_IO_ERROR,     // the hive file or its folder could not be read or written
  REG_STATUS_NOT_OPEN,     // the key object was never opened
};

struct RegResult {
  RegStatus status = RegStatus::REG_STATUS_OK;
  int nSysError = 0;  // errno behind an I/O error, else 0

  bool Ok() const { return status == RegStatus::REG_STATUS_OK; }
  // The status text, followed by the system's reason when there is one.
  std::string Text() const;
};

const char* RegStatusText(RegStatus status);

struct RegValue {
  std::string name;
  uint32_t type = REG_NONE;
  std::vector<uint8_t> data;  // raw bytes; a text value holds its terminating NUL

  // The first four bytes as a little-endian number (missing bytes read as zero).
  uint32_t FirstDword() const;
  // The data as text, up to its first NUL.
  std::string Text() const;
  // No data, or a text whose first byte is the NUL.
  bool Empty() const;
};

// "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
const char* HiveName(RegHive hive);
// Where the hive's file is (see above).
std::string HivePath(RegHive hive);

// An open key: the snapshot of its values taken when it was opened, plus the writers.
class RegKey {
 public:
  // Opens an existing key; fails with REG_STATUS_NOT_FOUND when the key does not exist.
  static RegResult Open(RegHive hive, std::string_view path, RegKey& key);
  // Opens the key, adding it to the hive (and creating the folder and file) when missing.
  static RegResult Create(RegHive hive, std::string_view path, RegKey& key);

  bool IsOpen() const { return bOpen_; }
  const std::vector<RegValue>& Values() const { return values_; }
  // The value named so (any case), or null.
  const RegValue* Find(std::string_view name) const;

  // Sets (adds or replaces) a value. Fails with REG_STATUS_NOT_FOUND when the key was
  // removed from the hive since it was opened: a write never brings a key back.
  RegResult SetValue(std::string_view name, uint32_t type, std::span<const uint8_t> data);
  RegResult SetDword(std::string_view name, uint32_t value);
  RegResult SetString(std::string_view name, std::string_view text);

 private:
  RegHive hive_ = RegHive::CURRENT_USER;
  std::string path_;
  std::vector<RegValue> values_;
  bool bOpen_ = false;
};

}  // namespace orc::platform
