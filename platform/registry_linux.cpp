/*
 * Reads and edits registry hives kept as ".reg" text. A hive is split into lines, and the sections
 * and values that can be read are recorded with the line numbers they occupy, so an edit touches
 * just those lines and the rest is written back as it was. Opening a key reads the file without a
 * lock and copies the key's values into the key object. Creating a key or setting a value goes
 * through one shared routine that locks the folder, reads the file afresh, lets a callback change
 * the lines, replaces the file and parses the result again. The key's snapshot is then taken from
 * that new text.
 */
#include "platform/registry.h"
#include "platform/system_text.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/files.h"
#include "platform/text.h"

namespace orc::platform {
namespace {

constexpr const char* kHeader5 = "Windows Registry Editor Version 5.00";
constexpr const char* kHeader4 = "REGEDIT4";
// Far beyond any settings hive; a bigger file is not taken for one.
constexpr size_t kMaxHiveBytes = 16u << 20;
// The largest size_t, which cannot be an index into the blocks.
constexpr size_t kNoBlock = static_cast<size_t>(-1);

struct StatusEntry {
  RegStatus status;
  const char* text;
};

constexpr StatusEntry kStatusTexts[] = {
    {RegStatus::REG_STATUS_OK, "The operation completed successfully."},
    {RegStatus::REG_STATUS_NOT_FOUND, "The registry key or value does not exist."},
    {RegStatus::REG_STATUS_BAD_NAME, "The registry key or value name is invalid."},
    {RegStatus::REG_STATUS_BAD_HIVE, "The registry file is damaged and is left unchanged."},
    {RegStatus::REG_STATUS_IO_ERROR, "The registry file could not be read or written."},
    {RegStatus::REG_STATUS_NOT_OPEN, "The registry key is not open."},
};


// Strips a CR as well, because the lines of a CRLF file keep theirs.
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// A key path as given by a caller: components separated by '\', none empty.
std::optional<std::string> NormalizeKeyPath(std::string_view path) {
  // Refusing a trailing backslash here is also what keeps the look at path[i + 1] below within the
  // text.
  if (path.empty() || path.front() == '\\' || path.back() == '\\') return std::nullopt;
  for (size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    // Brackets delimit a section header and a control character such as a newline would split it,
    // so a key holding one could not be read back from the file.
    if (c < 0x20 || c == 0x7f || c == '[' || c == ']') return std::nullopt;
    if (c == '\\' && path[i + 1] == '\\') return std::nullopt;
  }
  return std::string(path);
}

// An empty name passes: it stands for the key's default value, written as @. Control characters
// are refused because a value must stay on its own line.
bool ValidValueName(std::string_view name) {
  for (char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// The hive file as lines, with what could be read from them.

struct Block {  // one section of the hive's own keys
  std::string keyPath;
  // Starts as the header's line and moves on with each value read. SetValue puts a new value right
  // after it, ahead of blank lines or comments that follow the section.
  size_t lastLine;  // last line that belongs to the section's values (or its header)
};

// The line numbers are inclusive indexes into HiveText::lines, and block is an index into
// HiveText::blocks. They hold only until the lines are edited; after that the text has to be
// parsed again.
struct Entry {  // one value line (with its continuation lines)
  size_t block;
  size_t firstLine;
  size_t lastLine;
  RegValue value;
};

// The same key may have several blocks, since a file can name a section more than once. The
// lookups therefore go through all blocks or entries and compare paths rather than stop at the
// first section.
struct HiveText {
  std::vector<std::string> lines;  // without '\n'; a CR before it stays in the line
  bool bFinalNewline = false;
  bool bCrLf = false;       // the file's own line ending, used for the lines added to it
  bool bEmpty = true;       // no line but blank ones
  bool bWritable = true;    // empty, or starts with a ".reg" header
  std::vector<Block> blocks;
  std::vector<Entry> entries;
};

// Quoted text with the escapes \\ and \". Returns the position after the closing quote.
std::optional<size_t> ParseQuoted(std::string_view s, size_t pos, std::string& out) {
  if (pos >= s.size() || s[pos] != '"') return std::nullopt;
  ++pos;
  out.clear();
  while (pos < s.size()) {
    const char c = s[pos];
    if (c == '"') return pos + 1;
    if (c == '\\') {
      if (pos + 1 >= s.size()) return std::nullopt;
      const char e = s[pos + 1];
      // An escape other than these two makes the whole text unreadable, so its line is skipped and
      // kept instead of being read with a wrong value.
      if (e != '\\' && e != '"') return std::nullopt;
      out.push_back(e);
      pos += 2;
      continue;
    }
    out.push_back(c);
    ++pos;
  }
  return std::nullopt;
}

// "aa,bb,cc" (spaces and line joins already folded away by the caller).
bool ParseHexBytes(std::string_view s, std::vector<uint8_t>& out) {
  out.clear();
  s = TrimLeft(TrimRight(s));
  // An empty list is valid and means a value without data, as in "hex:".
  if (s.empty()) return true;
  while (true) {
    s = TrimLeft(s);
    // Each byte needs exactly two digits, and a comma must be followed by another byte: "01,02"
    // gives two bytes, while "01," fails here with nothing left.
    if (s.size() < 2) return false;
    const int hi = HexDigitValue(s[0]);
    const int lo = HexDigitValue(s[1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    s = TrimLeft(s.substr(2));
    if (s.empty()) return true;
    if (s.front() != ',') return false;
    s.remove_prefix(1);
  }
}

// Reads the data part of a value line ("..." / dword:n / hex:... / hex(t):...).
bool ParseData(std::string_view data, RegValue& value) {
  data = TrimRight(data);
  if (!data.empty() && data.front() == '"') {
    std::string text;
    const auto end = ParseQuoted(data, 0, text);
    // The closing quote has to be the last character; text after it makes the line unreadable.
    if (!end || *end != data.size()) return false;
    value.type = REG_SZ;
    value.data.assign(text.begin(), text.end());
    value.data.push_back(0);
    return true;
  }
  if (StartsWithNoCase(data, "dword:")) {
    const std::string_view digits = data.substr(6);
    // Eight hex digits fill 32 bits, so the sum below cannot overflow. For "000003e9" it ends at
    // 1001, stored as the bytes e9 03 00 00.
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t n = 0;
    for (char c : digits) {
      const int d = HexDigitValue(c);
      if (d < 0) return false;
      n = n * 16 + static_cast<uint32_t>(d);
    }
    value.type = REG_DWORD;
    value.data = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                  static_cast<uint8_t>(n >> 24)};
    return true;
  }
  if (StartsWithNoCase(data, "hex:")) {
    value.type = REG_BINARY;
    return ParseHexBytes(data.substr(4), value.data);
  }
  if (StartsWithNoCase(data, "hex(")) {
    const size_t close = data.find("):");
    // The type's digits start at position 4, so close == 4 means there are none and close > 12
    // means more than eight. In "hex(2):41,00" close is 5 and the type is 2.
    if (close == std::string_view::npos || close == 4 || close > 12) return false;
    uint32_t type = 0;
    for (char c : data.substr(4, close - 4)) {
      const int d = HexDigitValue(c);
      if (d < 0) return false;
      type = type * 16 + static_cast<uint32_t>(d);
    }
    value.type = type;
    return ParseHexBytes(data.substr(close + 2), value.data);
  }
  return false;
}

// The name part of a value line: "name" or @ (the default value). Returns the position
// after the '='.
std::optional<size_t> ParseName(std::string_view line, std::string& name) {
  size_t pos;
  if (!line.empty() && line.front() == '@') {
    name.clear();
    pos = 1;
  } else {
    const auto end = ParseQuoted(line, 0, name);
    // For "RPCPORT"=dword:000003e9 the quoted part ends at position 9, where the '=' stands, and
    // the data starts at 10.
    if (!end) return std::nullopt;
    pos = *end;
  }
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  if (pos >= line.size() || line[pos] != '=') return std::nullopt;
  ++pos;
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  return pos;
}

// A section header of this hive: "[HIVE]" or "[HIVE\path]".
std::optional<std::string> ParseSection(std::string_view line, RegHive hive) {
  line = TrimRight(line);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  const std::string_view inner = line.substr(1, line.size() - 2);
  const std::string_view hiveName = HiveName(hive);
  if (!StartsWithNoCase(inner, hiveName)) return std::nullopt;
  // The hive's root gives an empty path, which differs from no result: the section is ours, though
  // no caller can ask for an empty path.
  if (inner.size() == hiveName.size()) return std::string();
  // Without this test a longer name that merely starts with the hive's name would be taken for
  // this hive.
  if (inner[hiveName.size()] != '\\') return std::nullopt;
  return NormalizeKeyPath(inner.substr(hiveName.size() + 1));
}

bool IsHeader(std::string_view line) {
  // A UTF-8 byte order mark may stand before the header.
  if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  line = TrimRight(line);
  return line == kHeader5 || line == kHeader4;
}

bool IsBlank(std::string_view line) { return TrimLeft(TrimRight(line)).empty(); }

HiveText ParseHive(const std::string& content, RegHive hive) {
  HiveText h;
  size_t start = 0;
  while (start < content.size()) {
    const size_t nl = content.find('\n', start);
    if (nl == std::string::npos) {
      h.lines.emplace_back(content, start);
      break;
    }
    h.lines.emplace_back(content, start, nl - start);
    start = nl + 1;
    // Remembered so that JoinLines can rebuild the text exactly: "a\nb\n" and "a\nb" both give two
    // lines and differ only in this flag.
    if (start == content.size()) h.bFinalNewline = true;
  }
  h.bCrLf = !h.lines.empty() && !h.lines[0].empty() && h.lines[0].back() == '\r';

  for (const std::string& l : h.lines) {
    if (!IsBlank(l)) {
      h.bEmpty = false;
      break;
    }
  }
  h.bWritable = h.bEmpty || IsHeader(h.lines[0]);

  size_t current = kNoBlock;  // the section the following values belong to
  // Skips the first line only when it is the header. In a file without one, that line may already
  // be a section and is read like the others.
  for (size_t i = h.bWritable && !h.bEmpty ? 1 : 0; i < h.lines.size(); ++i) {
    const std::string_view line = TrimLeft(h.lines[i]);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const auto key = ParseSection(line, hive);
      if (key) {
        h.blocks.push_back(Block{*key, i});
        current = h.blocks.size() - 1;
      } else {
        current = kNoBlock;  // another hive's key, a removal, or damage: its values are not ours
      }
      continue;
    }
    if (line.front() != '"' && line.front() != '@') continue;

    RegValue value;
    const auto dataPos = ParseName(line, value.name);
    size_t last = i;
    if (!dataPos) continue;
    std::string data(line.substr(*dataPos));
    if (StartsWithNoCase(data, "hex")) {
      // Hex lists may go on over several lines, each but the last ending with '\'.
      while (!TrimRight(data).empty() && TrimRight(data).back() == '\\' && last + 1 < h.lines.size()) {
        // A line that starts a section or a value is never taken for the rest of a list.
        const std::string_view next = TrimLeft(h.lines[last + 1]);
        if (!next.empty() && (next.front() == '[' || next.front() == '"' || next.front() == '@')) break;
        // Drops the joining backslash and appends the next line, so "hex:01,\" followed by "  02"
        // becomes "hex:01,02".
        data = std::string(TrimRight(data));
        data.pop_back();
        ++last;
        data += TrimLeft(h.lines[last]);
      }
    }
    const bool ok = ParseData(data, value);
    // Values before the first section, or under a section that is not ours, get no entry. Their
    // lines remain in the text but are never offered for editing.
    if (ok && current != kNoBlock) {
      h.entries.push_back(Entry{current, i, last, std::move(value)});
      h.blocks[current].lastLine = last;
    }
    // Continuation lines are passed over even when the data could not be read, so they are not
    // looked at as lines of their own.
    i = last;
  }
  return h;
}

bool KeyExists(const HiveText& h, std::string_view path) {
  for (const Block& b : h.blocks) {
    if (EqualNoCase(b.keyPath, path)) return true;
    // A sub-key's section proves its parents. "SOFTWARE\Quillon\Packetron" makes
    // "SOFTWARE\Quillon" exist, but not "SOFTWARE\Quill", because the character after that prefix
    // is not a backslash.
    if (b.keyPath.size() > path.size() && b.keyPath[path.size()] == '\\' &&
        StartsWithNoCase(b.keyPath, path)) {
      return true;
    }
  }
  return false;
}

// Merges all sections of the key. A repeated name keeps the place and spelling of its first entry
// and takes type and data from the last. The search is linear for each entry, as names compare
// without case.
std::vector<RegValue> ValuesOf(const HiveText& h, std::string_view path) {
  std::vector<RegValue> values;
  for (const Entry& e : h.entries) {
    if (!EqualNoCase(h.blocks[e.block].keyPath, path)) continue;
    bool bFound = false;
    for (RegValue& v : values) {
      if (EqualNoCase(v.name, e.value.name)) {
        v.type = e.value.type;
        v.data = e.value.data;
        bFound = true;
        break;
      }
    }
    if (!bFound) values.push_back(e.value);
  }
  return values;
}

// The counterpart of ParseQuoted: it escapes exactly the two characters that the parser accepts
// after a backslash.
std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Whether text data can be written as "...": one terminating NUL and no control characters.
bool PlainText(std::span<const uint8_t> data) {
  if (data.empty() || data.back() != 0) return false;
  // A NUL before the last byte is refused as well, since the quoted form would be read back with
  // different bytes or not at all.
  for (size_t i = 0; i + 1 < data.size(); ++i) {
    if (data[i] < 0x20 || data[i] == 0x7f) return false;
  }
  return true;
}

// Picks the readable form only where ParseData gives back the same type and bytes; all else
// becomes hex. A REG_SZ holding a newline is written as hex(1):, and a REG_DWORD whose data is not
// four bytes as hex(4):. Long lists are not folded, so a value written here takes a single line.
std::string FormatValueLine(std::string_view name, uint32_t type, std::span<const uint8_t> data) {
  std::string line = name.empty() ? std::string("@") : Escape(name);
  line.push_back('=');
  if (type == REG_SZ && PlainText(data)) {
    line += Escape(std::string_view(reinterpret_cast<const char*>(data.data()), data.size() - 1));
    return line;
  }
  char buf[32];
  if (type == REG_DWORD && data.size() == 4) {
    const uint32_t n = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                       static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    std::snprintf(buf, sizeof buf, "dword:%08x", n);
    line += buf;
    return line;
  }
  if (type == REG_BINARY) {
    line += "hex:";
  } else {
    std::snprintf(buf, sizeof buf, "hex(%x):", type);
    line += buf;
  }
  for (size_t i = 0; i < data.size(); ++i) {
    if (i > 0) line += ',';
    AppendHexByte(line, data[i]);
  }
  return line;
}

// ---------------------------------------------------------------------------------------
// Files.

RegResult Fail(RegStatus status, int err = 0) { return RegResult{status, err}; }

// Reads the whole hive file; a missing file reads as empty.
RegResult ReadFile(const std::string& path, std::string& content, bool& bExists) {
  content.clear();
  bExists = false;
  // Non-blocking so that a FIFO put in the hive's place cannot hang the reader.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // A missing hive is an ordinary state: it parses as an empty one, in which no key exists.
    if (errno == ENOENT) return {};
    return Fail(RegStatus::REG_STATUS_IO_ERROR, errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return Fail(RegStatus::REG_STATUS_IO_ERROR, err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail(RegStatus::REG_STATUS_IO_ERROR, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  if (static_cast<uint64_t>(st.st_size) > kMaxHiveBytes) {
    ::close(fd);
    return Fail(RegStatus::REG_STATUS_BAD_HIVE, EFBIG);
  }
  bExists = true;
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return Fail(RegStatus::REG_STATUS_IO_ERROR, err);
    }
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
    // Checked again while reading, because the file may grow after fstat() gave its size.
    if (content.size() > kMaxHiveBytes) {
      ::close(fd);
      return Fail(RegStatus::REG_STATUS_BAD_HIVE, EFBIG);
    }
  }
  ::close(fd);
  return {};
}

RegResult MakeDirs(const std::string& dir, mode_t mode) {
  if (dir.empty() || dir == "/" || dir == ".") return {};
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? RegResult{} : Fail(RegStatus::REG_STATUS_IO_ERROR, ENOTDIR);
  }
  // Parents come first. The recursion ends at a folder that exists or at one of the plain ends
  // tested above.
  RegResult parent = MakeDirs(FolderOf(dir), mode);
  if (!parent.Ok()) return parent;
  // EEXIST is accepted because another process may create the folder between the stat() and this
  // call.
  if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return Fail(RegStatus::REG_STATUS_IO_ERROR, errno);
  return {};
}

// Holds the exclusive lock on the hive's folder for one read-change-write.
class FolderLock {
 public:
  // The folder is locked and not the hive, because a write puts a new file in the hive's place and
  // a lock on the old file would not hold back a process that opens the new one. The call waits
  // until the lock is free; on failure Error() gives the errno value.
  explicit FolderLock(const std::string& dir) {
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
      err_ = errno;
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      err_ = errno;
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  int Error() const { return fd_ >= 0 ? 0 : err_; }

 private:
  int fd_ = -1;
  int err_ = 0;
};

std::string JoinLines(const HiveText& h) {
  std::string out;
  for (size_t i = 0; i < h.lines.size(); ++i) {
    out += h.lines[i];
    if (i + 1 < h.lines.size() || h.bFinalNewline) out.push_back('\n');
  }
  return out;
}

// Lines are stored without '\n' but with their CR, so each line added to a CRLF file needs one
// here.
std::string WithEol(const HiveText& h, std::string line) {
  if (h.bCrLf) line.push_back('\r');
  return line;
}

// Read-change-write of one hive under the folder lock. `change` edits the lines (and may
// refuse); the result is parsed again into `after`.
template <typename Change>
RegResult EditHive(RegHive hive, bool bCreateFolder, Change change, HiveText& after) {
  const std::string target = ResolvedPath(HivePath(hive));
  const std::string dir = FolderOf(target);
  const mode_t fileMode = hive == RegHive::CURRENT_USER ? 0600 : 0644;
  if (bCreateFolder) {
    RegResult made = MakeDirs(dir, hive == RegHive::CURRENT_USER ? 0700 : 0755);
    if (!made.Ok()) return made;
  }
  FolderLock lock(dir);
  if (lock.Error() != 0) {
    // With no folder there is no hive file, hence no key. This arises for SetValue, which does not
    // create folders.
    return Fail(lock.Error() == ENOENT ? RegStatus::REG_STATUS_NOT_FOUND : RegStatus::REG_STATUS_IO_ERROR,
                lock.Error());
  }
  std::string content;
  bool bExists = false;
  RegResult read = ReadFile(target, content, bExists);
  if (!read.Ok()) return read;
  // Parsed under the lock from what was just read: the values held by a RegKey may be older than
  // the file.
  HiveText h = ParseHive(content, hive);
  bool bChanged = false;
  RegResult changed = change(h, bChanged);
  if (!changed.Ok()) return changed;
  // A callback that leaves bChanged false causes no write, so creating a key that already exists
  // leaves the file untouched.
  if (bChanged) {
    if (!h.bWritable) return Fail(RegStatus::REG_STATUS_BAD_HIVE);
    // A file that ended without a newline gets one with its first change, so the last line is
    // complete.
    h.bFinalNewline = true;
    const std::string text = JoinLines(h);
    if (const int err = ReplaceFile(target, text, fileMode); err != 0) return Fail(RegStatus::REG_STATUS_IO_ERROR, err);
    // The edit has made the line numbers in h stale, so the result is read anew from the text that
    // was written.
    after = ParseHive(text, hive);
  } else {
    after = std::move(h);
  }
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------------------

const char* RegStatusText(RegStatus status) {
  for (const StatusEntry& e : kStatusTexts) {
    if (e.status == status) return e.text;
  }
  return "Unknown registry error.";
}

std::string RegResult::Text() const {
  std::string text = RegStatusText(status);
  if (nSysError != 0) {
    text += " (";
    text += ErrorText(nSysError);
    text += ")";
  }
  return text;
}

uint32_t RegValue::FirstDword() const {
  uint32_t n = 0;
  // Bytes e9 03 00 00 give 1001, and a single byte 05 gives 5. Bytes past the fourth are ignored.
  for (size_t i = 0; i < 4 && i < data.size(); ++i) n |= static_cast<uint32_t>(data[i]) << (8 * i);
  return n;
}

std::string RegValue::Text() const {
  size_t len = 0;
  while (len < data.size() && data[len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(data.data()), len);
}

bool RegValue::Empty() const {
  if (data.empty()) return true;
  return (type == REG_SZ || type == REG_EXPAND_SZ) && data[0] == 0;
}

const char* HiveName(RegHive hive) {
  return hive == RegHive::CURRENT_USER ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

std::string HivePath(RegHive hive) {
  const std::string file = std::string(HiveName(hive)) + ".reg";
  const char* root = std::getenv("ORCHELON_REGISTRY_ROOT");
  // Applies to both hives and comes before everything else; an empty variable counts as unset.
  if (root != nullptr && *root != '\0') return std::string(root) + "/" + file;
  if (hive == RegHive::LOCAL_MACHINE) return "/etc/orchelon/" + file;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative path is ignored, as it would make the hive depend on the current folder.
  if (config != nullptr && config[0] == '/') return std::string(config) + "/orchelon/" + file;
  const char* home = std::getenv("HOME");
  std::string homeDir = home != nullptr && *home != '\0' ? home : "";
  // HOME may be unset, for example in a service; the user database then supplies the folder.
  if (homeDir.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) homeDir = pw->pw_dir;
  }
  return homeDir + "/.config/orchelon/" + file;
}

RegResult RegKey::Open(RegHive hive, std::string_view path, RegKey& key) {
  // Reset first, so a failed call leaves a closed key and not the one the object held before.
  key = RegKey();
  const auto norm = NormalizeKeyPath(path);
  if (!norm) return Fail(RegStatus::REG_STATUS_BAD_NAME);
  std::string content;
  bool bExists = false;
  // No lock is needed for reading: a write renames a complete file into place, so an open
  // descriptor sees one version throughout.
  RegResult read = ReadFile(HivePath(hive), content, bExists);
  if (!read.Ok()) return read;
  const HiveText h = ParseHive(content, hive);
  if (!KeyExists(h, *norm)) return Fail(RegStatus::REG_STATUS_NOT_FOUND);
  key.hive_ = hive;
  key.path_ = *norm;
  key.values_ = ValuesOf(h, *norm);
  key.bOpen_ = true;
  return {};
}

RegResult RegKey::Create(RegHive hive, std::string_view path, RegKey& key) {
  key = RegKey();
  const auto norm = NormalizeKeyPath(path);
  if (!norm) return Fail(RegStatus::REG_STATUS_BAD_NAME);
  HiveText after;
  RegResult result = EditHive(
      hive, true,
      [&](HiveText& h, bool& bChanged) -> RegResult {
        // Tested before writability, so a key in a file that may not be written can still be
        // opened through Create.
        if (KeyExists(h, *norm)) return {};
        if (!h.bWritable) return Fail(RegStatus::REG_STATUS_BAD_HIVE);
        // Replaces any blank lines by the header alone. From here on lines is not empty, which the
        // call of back() below relies on.
        if (h.bEmpty) h.lines = {WithEol(h, kHeader5)};
        if (!IsBlank(h.lines.back())) h.lines.push_back(WithEol(h, ""));
        h.lines.push_back(WithEol(h, "[" + std::string(HiveName(hive)) + "\\" + *norm + "]"));
        bChanged = true;
        return {};
      },
      after);
  if (!result.Ok()) return result;
  key.hive_ = hive;
  key.path_ = *norm;
  key.values_ = ValuesOf(after, *norm);
  key.bOpen_ = true;
  return {};
}

// The pointer leads into the key's own snapshot; a successful SetValue, or opening another key
// into this object, makes it invalid.
const RegValue* RegKey::Find(std::string_view name) const {
  for (const RegValue& v : values_) {
    if (EqualNoCase(v.name, name)) return &v;
  }
  return nullptr;
}

RegResult RegKey::SetValue(std::string_view name, uint32_t type, std::span<const uint8_t> data) {
  if (!bOpen_) return Fail(RegStatus::REG_STATUS_NOT_OPEN);
  if (!ValidValueName(name)) return Fail(RegStatus::REG_STATUS_BAD_NAME);
  HiveText after;
  RegResult result = EditHive(
      hive_, false,
      [&](HiveText& h, bool& bChanged) -> RegResult {
        size_t lastBlock = kNoBlock;
        for (size_t b = 0; b < h.blocks.size(); ++b) {
          // Keeps the last match: when the file names the section several times, a new value goes
          // into the final one.
          if (EqualNoCase(h.blocks[b].keyPath, path_)) lastBlock = b;
        }
        if (lastBlock == kNoBlock) {
          // Only sub-keys of it may be left, or nothing: it was removed since it was opened.
          if (!KeyExists(h, path_)) return Fail(RegStatus::REG_STATUS_NOT_FOUND);
        }
        if (!h.bWritable) return Fail(RegStatus::REG_STATUS_BAD_HIVE);

        // The value's own lines: the first place it appears is rewritten, later ones dropped.
        std::vector<const Entry*> own;
        // The pointers stay valid because the callback changes the lines and leaves the entries
        // alone until it returns.
        for (const Entry& e : h.entries) {
          if (EqualNoCase(h.blocks[e.block].keyPath, path_) && EqualNoCase(e.value.name, name)) own.push_back(&e);
        }
        std::vector<std::string> lines;
        lines.reserve(h.lines.size() + 3);
        // A value that is already there keeps the spelling of its name.
        const std::string added =
            WithEol(h, FormatValueLine(own.empty() ? name : std::string_view(own[0]->value.name), type, data));
        for (size_t i = 0; i < h.lines.size(); ++i) {
          bool bSkip = false;
          for (size_t k = 0; k < own.size(); ++k) {
            if (i >= own[k]->firstLine && i <= own[k]->lastLine) {
              if (k == 0 && i == own[k]->firstLine) lines.push_back(added);
              bSkip = true;
            }
          }
          if (!bSkip) lines.push_back(h.lines[i]);
          if (own.empty() && lastBlock != kNoBlock && i == h.blocks[lastBlock].lastLine) lines.push_back(added);
        }
        if (own.empty() && lastBlock == kNoBlock) {
          // The key exists only through its sub-keys: give it a section of its own.
          if (!lines.empty() && !IsBlank(lines.back())) lines.push_back(WithEol(h, ""));
          lines.push_back(WithEol(h, "[" + std::string(HiveName(hive_)) + "\\" + path_ + "]"));
          lines.push_back(added);
        }
        h.lines = std::move(lines);
        bChanged = true;
        return {};
      },
      after);
  if (!result.Ok()) return result;
  // The whole snapshot is renewed, so changes other processes made to this key show up too. On
  // failure the old values stay.
  values_ = ValuesOf(after, path_);
  return {};
}

RegResult RegKey::SetDword(std::string_view name, uint32_t value) {
  // Little-endian whatever the host's byte order, matching FirstDword: 1001 becomes e9 03 00 00
  // and is written as dword:000003e9.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return SetValue(name, REG_DWORD, bytes);
}

RegResult RegKey::SetString(std::string_view name, std::string_view text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  // The stored data includes the terminating NUL, without which PlainText would refuse the quoted
  // form.
  bytes.push_back(0);
  return SetValue(name, REG_SZ, bytes);
}

}  // namespace orc::platform
