#include "scenario/yaml_form.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <array>
#include <cctype>
#include <cstring>
#include <limits>
#include <istream>
#include <memory>
#include <set>
#include <span>
#include <streambuf>
#include <unordered_set>
#include <vector>

#include "platform/text.h"
#include "scenario/command_text.h"
#include "scenario/commands.h"
#include "scenario/param_fields.h"
#include "scenario/scenario_file.h"  // the trace file names' size

namespace orc::scenario {

namespace {

constexpr int kFormatVersion = 1;
// Where the packages install the schema of this form; the comment naming it is how YAML
// language servers (and editors built on them) find it for completion and checking.
constexpr const char kSchemaReference[] = "/usr/share/orchelon/scenario.schema.json";
constexpr size_t kRecordSize = sizeof(CommandLine);
constexpr size_t kMaxPartLines = kMaxPartEntries - 1;
constexpr size_t kTraceFileChars = kTraceFileNameSize - 1;

// --- what each command's parameters are called -------------------------------------------
//
// The keys, roles and choices of the fields are those of the block descriptions; here each
// becomes how its bytes read in the text, and a block's fields are listed in their place in
// the text. A field at its "not given" value is left out of the text unless it says what
// the line does (a Wait's kind, a Repeat's count).

enum class Kind {
  Int,          // signed little-endian integer of `size` bytes
  Flag,         // integer of `size` bytes read as true (not 0) or false
  Text,         // NUL-terminated text in an array of `size` bytes
  Unterminated, // text that may fill its array of `size` bytes without a NUL
  Connections,  // 16 int32 flags: the list of selected connection numbers
  Statistics,   // int32 flags per statistic of the part's table: the list of names
  Columns,      // 7 int32 statistic indexes, -1 unused: the list of names in slot order
  Choice,       // integer of `size` bytes with a name per known value
};

struct Field {
  const char* name = "";  // the key
  Kind kind = Kind::Int;
  uint16_t offset = 0;
  uint16_t size = 0;
  int32_t absent = 0;  // the value a line holds when the field is not given
  bool always = false; // written even at its absent value
  int64_t min = 0, max = 0;  // of an integer
  size_t maxChars = 0;       // of a text
  std::span<const FieldChoice> choices;
};

constexpr Field FieldOf(const ParamField& p) {
  Field f;
  f.name = p.key;
  f.offset = p.offset;
  f.size = p.width;
  f.absent = p.absent;
  f.choices = p.choices;
  switch (p.role) {
    case FieldRole::Flag: f.kind = Kind::Flag; break;
    case FieldRole::Choice: f.kind = Kind::Choice; break;
    case FieldRole::Statistics: f.kind = Kind::Statistics; break;
    case FieldRole::Columns: f.kind = Kind::Columns; break;
    case FieldRole::Count:
    case FieldRole::Value:
      f.kind = p.kind == FieldKind::Text        ? Kind::Text
               : p.kind == FieldKind::FixedText  ? Kind::Unterminated
               : p.kind == FieldKind::Connections ? Kind::Connections
                                                  : Kind::Int;
      break;
  }
  f.always = p.role == FieldRole::Count || (f.kind != Kind::Int && f.kind != Kind::Flag && f.kind != Kind::Text &&
                                            f.kind != Kind::Unterminated);
  if (f.kind == Kind::Int || f.kind == Kind::Choice) {
    f.min = FieldMin(p);
    f.max = FieldMax(p);
  }
  f.maxChars = FieldMaxChars(p);
  return f;
}

// A block's fields in their place in the text; filler has none.
struct NamedList {
  std::array<Field, 16> at{};
  size_t count = 0;
};

constexpr NamedList NamedListOf(ParamBlock block) {
  NamedList list;
  const std::span<const ParamField> all = FieldsOf(block);
  for (size_t place = 0; place < all.size(); ++place)
    for (const ParamField& p : all)
      if (p.kind != FieldKind::Reserved && p.order == place) list.at[list.count++] = FieldOf(p);
  return list;
}

constexpr bool NamedListsHoldBlocks() {
  for (size_t b = 0; b < kParamBlockCount; ++b)
    if (FieldsOf(static_cast<ParamBlock>(b)).size() > NamedList{}.at.size()) return false;
  return true;
}
static_assert(NamedListsHoldBlocks());

constexpr std::array<NamedList, kParamBlockCount> kNamedLists = [] {
  std::array<NamedList, kParamBlockCount> lists{};
  for (size_t b = 0; b < kParamBlockCount; ++b) lists[b] = NamedListOf(static_cast<ParamBlock>(b));
  return lists;
}();

// The readable fields of a parameter block, by the command table's block of a code.
constexpr std::span<const Field> NamedFields(ParamBlock block) {
  const NamedList& list = kNamedLists[static_cast<size_t>(block)];
  return {list.at.data(), list.count};
}

std::span<const Field> NamedFieldsOf(int32_t code) { return NamedFields(BlockOf(code)); }

// --- keys ---------------------------------------------------------------------------------

// "Set and Start Connection(s)" -> "set_and_start_connections", "Seq. Num. Errors" ->
// "seq_num_errors": lower case, "(s)" kept as "s", every other run of signs one "_".
std::string KeyOfName(std::string_view name) {
  std::string key;
  bool gap = false;
  for (char c : name) {
    if (c == '(' || c == ')') continue;
    const bool alnum = (c >= '0' && c <= '9') || (platform::ToLowerAscii(c) >= 'a' && platform::ToLowerAscii(c) <= 'z');
    if (alnum) {
      if (gap && !key.empty()) key += '_';
      gap = false;
      key += platform::ToLowerAscii(c);
    } else {
      gap = true;
    }
  }
  return key;
}

// Keys by code, from the command table's list texts: a command of both parts (the same list
// text or the same label in both) has one key, taken from its IP Generator Part entry, so the
// Answering list's "Parametes" does not reach the key.
struct KeyTables {
  std::array<std::string, kCommandCount> byCode;
  std::map<std::string, int32_t, std::less<>> generator, answering;

  KeyTables() {
    for (const CommandInfo& c : kCommands) {
      std::string key = KeyOfName(c.listText);
      if (!c.IsGenerator()) {
        for (const CommandInfo& g : kCommands) {
          if (!g.IsGenerator()) continue;
          const bool same_label = c.label != nullptr && g.label != nullptr && std::strcmp(c.label, g.label) == 0;
          if (std::strcmp(c.listText, g.listText) == 0 || same_label) {
            key = byCode[static_cast<size_t>(g.code)];
            break;
          }
        }
      }
      byCode[static_cast<size_t>(c.code)] = key;
      (c.IsGenerator() ? generator : answering).emplace(key, c.code);
    }
  }
};

const KeyTables& Keys() {
  static const KeyTables tables;
  return tables;
}

struct StatTable {
  const char* const* names;
  int count;
};
StatTable StatsOf(bool generator) {
  return generator ? StatTable{kGeneratorStatNames, kGeneratorStatCount}
                   : StatTable{kAnsweringStatNames, kAnsweringStatCount};
}
std::string StatKey(bool generator, int index) { return KeyOfName(StatDisplayName(StatsOf(generator).names[index])); }
int StatIndex(bool generator, std::string_view key) {
  const StatTable t = StatsOf(generator);
  for (int i = 0; i < t.count; ++i)
    if (StatKey(generator, i) == key) return i;
  return -1;
}

const char* PartKey(bool generator) { return generator ? "generator" : "answering"; }
const char* PartTitle(bool generator) { return generator ? "IP Generator Part" : "IP Answering Part"; }

// --- record bytes ---------------------------------------------------------------------------

using Record = std::array<uint8_t, kRecordSize>;

Record ToBytes(const CommandLine& line) {
  Record r;
  std::memcpy(r.data(), &line, kRecordSize);
  return r;
}

int64_t ReadInt(const Record& r, size_t offset, size_t size) {
  uint64_t v = 0;
  for (size_t i = 0; i < size; ++i) v |= static_cast<uint64_t>(r[offset + i]) << (8 * i);
  const uint64_t sign = uint64_t{1} << (8 * size - 1);
  return static_cast<int64_t>((v ^ sign)) - static_cast<int64_t>(sign);
}

void WriteInt(Record& r, size_t offset, size_t size, int64_t value) {
  const uint64_t v = static_cast<uint64_t>(value);
  for (size_t i = 0; i < size; ++i) r[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

int64_t IntMin(size_t size) { return -(int64_t{1} << (8 * size - 1)); }
int64_t IntMax(size_t size) { return (int64_t{1} << (8 * size - 1)) - 1; }

size_t MaxChars(const Field& f) { return f.maxChars; }

// The text a field names: its bytes up to the first NUL, at most the characters it can hold.
std::string TextAt(const Record& r, size_t offset, size_t maxChars) {
  size_t n = 0;
  while (n < maxChars && r[offset + n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(r.data() + offset), n);
}

void PutText(Record& r, size_t offset, size_t size, std::string_view text) {
  std::memset(r.data() + offset, 0, size);
  std::memcpy(r.data() + offset, text.data(), text.size());
}

// Texts are single bytes; bytes above ASCII are Latin-1 characters, so the text form stays UTF-8.
std::string Latin1ToUtf8(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool Utf8ToLatin1(std::string_view s, std::string* out) {
  out->clear();
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      *out += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
      *out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F));
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

// --- the named part of a record ---------------------------------------------------------------

// The record that the named fields of `line` (as the text form shows them) build: the bytes
// where it differs from the line are the line's raw bytes.
Record NamedRecord(const Record& line, bool generator, bool known) {
  Record named{};
  WriteInt(named, 0, 4, ReadInt(line, 0, 4));
  named[offsetof(CommandLine, bGenerator)] = generator ? 1 : 0;
  WriteInt(named, offsetof(CommandLine, nIndent), 4, ReadInt(line, offsetof(CommandLine, nIndent), 4));
  const std::string comment = TextAt(line, offsetof(CommandLine, szComment), kCommentSize - 1);
  PutText(named, offsetof(CommandLine, szComment), kCommentSize, comment);
  if (!known) return named;
  for (const Field& f : NamedFieldsOf(static_cast<int32_t>(ReadInt(line, 0, 4)))) {
    switch (f.kind) {
      case Kind::Int:
      case Kind::Choice:
        WriteInt(named, f.offset, f.size, ReadInt(line, f.offset, f.size));
        break;
      case Kind::Flag:
        WriteInt(named, f.offset, f.size, ReadInt(line, f.offset, f.size) != 0 ? 1 : 0);
        break;
      case Kind::Text:
      case Kind::Unterminated:
        PutText(named, f.offset, f.size, TextAt(line, f.offset, MaxChars(f)));
        break;
      case Kind::Connections:
        for (int n = 0; n < kConnectionCount; ++n)
          WriteInt(named, f.offset + 4u * n, 4, ReadInt(line, f.offset + 4u * n, 4) != 0 ? 1 : 0);
        break;
      case Kind::Statistics:
        for (int j = 0; j < StatsOf(generator).count; ++j)
          WriteInt(named, f.offset + 4u * j, 4, ReadInt(line, f.offset + 4u * j, 4) != 0 ? 1 : 0);
        break;
      case Kind::Columns:
        for (int s = 0; s < kColumnSlots; ++s) WriteInt(named, f.offset + 4u * s, 4, ReadInt(line, f.offset + 4u * s, 4));
        break;
    }
  }
  return named;
}

// The runs [begin, end) of bytes in which two records differ, in order.
std::vector<std::pair<size_t, size_t>> DifferingRuns(const Record& a, const Record& b) {
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t i = 0; i < kRecordSize;) {
    if (a[i] == b[i]) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < kRecordSize && a[end] != b[end]) ++end;
    runs.emplace_back(i, end);
    i = end;
  }
  return runs;
}

bool IsAbsent(const Field& f, const Record& r) {
  if (f.always) return false;
  switch (f.kind) {
    case Kind::Int:
    case Kind::Choice: return ReadInt(r, f.offset, f.size) == f.absent;
    case Kind::Flag: return ReadInt(r, f.offset, f.size) == 0;
    case Kind::Text:
    case Kind::Unterminated: return r[f.offset] == 0;
    default: return false;
  }
}

// --- writing ---------------------------------------------------------------------------------

std::string Hex(const uint8_t* bytes, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) platform::AppendHexByte(out, bytes[i]);
  return out;
}

void EmitText(YAML::Emitter& e, std::string_view bytes) { e << YAML::DoubleQuoted << Latin1ToUtf8(bytes); }

// Lines of the text stay within what YAML linters take by default.
constexpr size_t kLineWidth = 80;
// Where a line's fields start: "  - command: ..." then "    key: value".
constexpr size_t kFieldIndent = 4;

// An entry of a list field: a name, or a number when `name` is empty.
struct ListItem {
  int64_t number;
  std::string name;
};

// On one line ("[1, 2]") while it fits, else one entry a line.
void EmitList(YAML::Emitter& e, const Field& f, const std::vector<ListItem>& items) {
  size_t width = kFieldIndent + std::strlen(f.name) + 4;  // ": []"
  for (const ListItem& item : items) width += (item.name.empty() ? std::to_string(item.number).size() : item.name.size()) + 2;
  e << (width <= kLineWidth || items.empty() ? YAML::Flow : YAML::Block) << YAML::BeginSeq;
  for (const ListItem& item : items) {
    if (item.name.empty()) {
      e << item.number;
    } else {
      e << item.name;
    }
  }
  e << YAML::EndSeq;
}

void EmitField(YAML::Emitter& e, const Field& f, const Record& r, bool generator) {
  e << YAML::Key << f.name << YAML::Value;
  switch (f.kind) {
    case Kind::Int: e << ReadInt(r, f.offset, f.size); break;
    case Kind::Flag: e << (ReadInt(r, f.offset, f.size) != 0); break;
    case Kind::Text:
    case Kind::Unterminated: EmitText(e, TextAt(r, f.offset, MaxChars(f))); break;
    case Kind::Choice: {
      const int64_t v = ReadInt(r, f.offset, f.size);
      const char* name = nullptr;
      for (const FieldChoice& c : f.choices)
        if (c.value == v) name = c.key;
      if (name != nullptr) {
        e << name;
      } else {
        e << v;
      }
      break;
    }
    case Kind::Connections: {
      std::vector<ListItem> items;
      for (int n = 0; n < kConnectionCount; ++n)
        if (ReadInt(r, f.offset + 4u * n, 4) != 0) items.push_back({n + 1, ""});
      EmitList(e, f, items);
      break;
    }
    case Kind::Statistics: {
      std::vector<ListItem> items;
      for (int j = 0; j < StatsOf(generator).count; ++j)
        if (ReadInt(r, f.offset + 4u * j, 4) != 0) items.push_back({0, StatKey(generator, j)});
      EmitList(e, f, items);
      break;
    }
    case Kind::Columns: {
      int used = 0;
      for (int s = 0; s < kColumnSlots; ++s)
        if (ReadInt(r, f.offset + 4u * s, 4) != -1) used = s + 1;
      std::vector<ListItem> items;
      for (int s = 0; s < used; ++s) {
        const int64_t v = ReadInt(r, f.offset + 4u * s, 4);
        if (v >= 0 && v < StatsOf(generator).count) {
          items.push_back({0, StatKey(generator, static_cast<int>(v))});
        } else {
          items.push_back({v, ""});
        }
      }
      EmitList(e, f, items);
      break;
    }
  }
}

void EmitLine(YAML::Emitter& e, const CommandLine& line, bool generator) {
  const Record r = ToBytes(line);
  const bool known = CodeBelongsToPart(line.nCommand, generator);
  const Record named = NamedRecord(r, generator, known);
  e << YAML::BeginMap;
  if (known) {
    e << YAML::Key << "command" << YAML::Value << CommandKey(line.nCommand);
    for (const Field& f : NamedFieldsOf(line.nCommand))
      if (!IsAbsent(f, r)) EmitField(e, f, r, generator);
  } else {
    e << YAML::Key << "code" << YAML::Value << line.nCommand;
  }
  if (line.nIndent != 0) e << YAML::Key << "indent" << YAML::Value << line.nIndent;
  const std::string comment = TextAt(r, offsetof(CommandLine, szComment), kCommentSize - 1);
  if (!comment.empty()) {
    e << YAML::Key << "comment" << YAML::Value;
    EmitText(e, comment);
  }
  bool raw = false;
  for (const auto& [begin, end] : DifferingRuns(named, r)) {
    if (!raw) {
      e << YAML::Key << "raw" << YAML::Value << YAML::BeginMap;
      raw = true;
    }
    e << YAML::Key << begin << YAML::Value << YAML::DoubleQuoted << Hex(r.data() + begin, end - begin);
  }
  if (raw) e << YAML::EndMap;
  e << YAML::EndMap;
}

void EmitPart(YAML::Emitter& e, const ScenarioPart& part) {
  const bool generator = part.IsGenerator();
  e << YAML::Key << PartKey(generator) << YAML::Value;
  if (part.LineCount() == 0) {
    e << YAML::Flow << YAML::BeginSeq << YAML::EndSeq;
    return;
  }
  e << YAML::BeginSeq;
  for (size_t i = 0; i < part.LineCount(); ++i) EmitLine(e, part.At(i), generator);
  e << YAML::EndSeq;
}

// --- reading ---------------------------------------------------------------------------------
//
// The text is read from yaml-cpp's parser events into small values of this reader's own, not
// into yaml-cpp's node tree (about 500 bytes a value), and each command line is read and let
// go as soon as its entry ends. Structure that no scenario has is refused where it shows up,
// before it is held: deeper nesting, longer lists, more values in one entry. So reading costs
// about the text's own size, whatever its shape.

// No scenario nests deeper than 5 (the document, a part, a line, a list in it, a value).
constexpr size_t kMaxDepth = 16;
// Merge keys within merged maps: each level can name every map again.
constexpr size_t kMaxMergeDepth = 4;
// Maps merged into one line, aliases counted each time: far more than any line has fields.
constexpr size_t kMaxMergedMaps = 64;
// The longest list or map of a scenario is a part; a line's `raw` has at most 520 entries.
constexpr size_t kMaxEntries = kMaxPartLines;
// A command line holds at most about 1,100 values (its fields, their lists, `raw`).
constexpr size_t kMaxHeldValues = 20000;
// No text field reaches this even with every character escaped; `raw` holds at most 2,080.
constexpr size_t kMaxScalarBytes = 4096;

// yaml-cpp reports by exceptions; the reader follows it inside this file, and both kinds
// become the one YamlError result at ScenarioFromYaml.
struct Failure {
  YAML::Mark mark;
  std::string message;
};

// One value of the text: a scalar, a list, or a map whose keys and values alternate in `items`.
struct Node {
  enum class Type : uint8_t { Null, Scalar, Sequence, Map };
  Type type = Type::Null;
  YAML::Mark mark;
  std::string scalar;
  std::vector<std::shared_ptr<const Node>> items;  // shared: an alias is its anchor's value
  size_t values = 1;                               // this value and all in it

  bool IsNull() const { return type == Type::Null; }
  bool IsScalar() const { return type == Type::Scalar; }
  bool IsSequence() const { return type == Type::Sequence; }
  bool IsMap() const { return type == Type::Map; }
  const YAML::Mark& Mark() const { return mark; }
  const std::string& Scalar() const { return scalar; }
  size_t size() const { return type == Type::Map ? items.size() / 2 : items.size(); }

  // A list's entries.
  struct ItemRange {
    const Node& n;
    struct It {
      std::vector<std::shared_ptr<const Node>>::const_iterator at;
      const Node& operator*() const { return **at; }
      It& operator++() {
        ++at;
        return *this;
      }
      bool operator!=(const It& o) const { return at != o.at; }
    };
    It begin() const { return {n.items.begin()}; }
    It end() const { return {n.items.end()}; }
  };
  ItemRange Items() const { return {*this}; }

  // A map's entries, key and value.
  struct Entry {
    const Node& first;
    const Node& second;
  };
  struct EntryRange {
    const Node& n;
    struct It {
      std::vector<std::shared_ptr<const Node>>::const_iterator at;
      Entry operator*() const { return {**at, **(at + 1)}; }
      It& operator++() {
        at += 2;
        return *this;
      }
      bool operator!=(const It& o) const { return at != o.at; }
    };
    It begin() const { return {n.items.begin()}; }
    It end() const { return {n.items.begin() + static_cast<std::ptrdiff_t>(n.items.size() / 2 * 2)}; }
  };
  EntryRange Entries() const { return {*this}; }
};
using NodePtr = std::shared_ptr<const Node>;

[[noreturn]] void Fail(const YAML::Mark& at, std::string message) { throw Failure{at, std::move(message)}; }
[[noreturn]] void Fail(const Node& at, std::string message) { Fail(at.Mark(), std::move(message)); }

std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

bool ParseInteger(std::string_view s, int64_t* out) {
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty() || s.size() > 20) return false;
  uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && platform::HexDigitValue(c) >= 0) {
      d = platform::HexDigitValue(c);
    } else {
      return false;
    }
    if (v > (uint64_t{1} << 40)) return false;  // far beyond any field
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  *out = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return true;
}

std::string Scalar(const Node& node, std::string_view what) {
  if (!node.IsScalar()) Fail(node, std::string(what) + " must be a single value");
  return node.Scalar();
}

int64_t IntValue(const Node& node, std::string_view what, int64_t min, int64_t max) {
  const std::string s = Scalar(node, what);
  int64_t v = 0;
  if (!ParseInteger(s, &v)) Fail(node, std::string(what) + " must be a whole number, not " + Quoted(s));
  if (v < min || v > max)
    Fail(node, std::string(what) + " " + s + " is outside " + std::to_string(min) + ".." + std::to_string(max));
  return v;
}

bool BoolValue(const Node& node, std::string_view what) {
  const std::string s = Scalar(node, what);
  for (const char* word : {"true", "yes", "on"})
    if (platform::EqualNoCase(s, word)) return true;
  for (const char* word : {"false", "no", "off"})
    if (platform::EqualNoCase(s, word)) return false;
  Fail(node, std::string(what) + " must be true or false, not " + Quoted(node.Scalar()));
}

std::string TextValue(const Node& node, std::string_view what, size_t maxChars) {
  // An empty value ("comment:") reads as an empty text.
  if (node.IsNull()) return std::string();
  const std::string utf8 = Scalar(node, what);
  std::string text;
  if (!Utf8ToLatin1(utf8, &text)) Fail(node, std::string(what) + " holds a character outside Latin-1");
  if (text.find('\0') != std::string::npos) Fail(node, std::string(what) + " holds a NUL character");
  if (text.size() > maxChars)
    Fail(node, std::string(what) + " is longer than its field: " + std::to_string(text.size()) + " characters, " +
                   std::to_string(maxChars) + " at most");
  return text;
}

// A list of at most `max` entries: more could only repeat what the field holds, and aliases
// must not make one line cost more than its field.
const Node& Sequence(const Node& node, std::string_view what, size_t max) {
  if (!node.IsSequence()) Fail(node, std::string(what) + " must be a list");
  if (node.size() > max)
    Fail(node, std::string(what) + " has " + std::to_string(node.size()) + " entries, " + std::to_string(max) +
                   " at most");
  return node;
}

void ReadField(const Field& f, const Node& node, Record& r, bool generator) {
  const std::string what = f.name;
  switch (f.kind) {
    case Kind::Int:
      WriteInt(r, f.offset, f.size, IntValue(node, what, f.min, f.max));
      break;
    case Kind::Flag:
      WriteInt(r, f.offset, f.size, BoolValue(node, what) ? 1 : 0);
      break;
    case Kind::Text:
    case Kind::Unterminated:
      PutText(r, f.offset, f.size, TextValue(node, what, MaxChars(f)));
      break;
    case Kind::Choice: {
      const std::string s = Scalar(node, what);
      for (const FieldChoice& c : f.choices) {
        if (s == c.key) {
          WriteInt(r, f.offset, f.size, c.value);
          return;
        }
      }
      int64_t v = 0;
      if (!ParseInteger(s, &v)) {
        std::string names;
        for (const FieldChoice& c : f.choices) names += (names.empty() ? "" : ", ") + std::string(c.key);
        Fail(node, "unknown " + what + " " + Quoted(s) + " (one of " + names + ", or a number)");
      }
      WriteInt(r, f.offset, f.size, IntValue(node, what, f.min, f.max));
      break;
    }
    case Kind::Connections:
      for (const Node& item : Sequence(node, what, kConnectionCount).Items()) {
        const int64_t n = IntValue(item, "connection", 1, kConnectionCount);
        WriteInt(r, f.offset + 4u * static_cast<size_t>(n - 1), 4, 1);
      }
      break;
    case Kind::Statistics:
      for (const Node& item : Sequence(node, what, static_cast<size_t>(StatsOf(generator).count)).Items()) {
        const std::string s = Scalar(item, "statistic");
        const int j = StatIndex(generator, s);
        if (j < 0) Fail(item, "unknown statistic " + Quoted(s) + " of the " + PartTitle(generator));
        WriteInt(r, f.offset + 4u * static_cast<size_t>(j), 4, 1);
      }
      break;
    case Kind::Columns: {
      const Node& list = Sequence(node, what, kColumnSlots);
      size_t slot = 0;
      for (const Node& item : list.Items()) {
        const std::string s = Scalar(item, "column");
        int64_t v = StatIndex(generator, s);
        if (v < 0 && !ParseInteger(s, &v))
          Fail(item, "unknown statistic " + Quoted(s) + " of the " + PartTitle(generator));
        if (v < 0 || v >= StatsOf(generator).count) v = IntValue(item, "column", IntMin(4), IntMax(4));
        WriteInt(r, f.offset + 4u * slot++, 4, v);
      }
      break;
    }
  }
}

void PutAbsent(const Field& f, Record& r) {
  switch (f.kind) {
    case Kind::Int:
    case Kind::Choice: WriteInt(r, f.offset, f.size, f.absent); break;
    case Kind::Columns:
      for (int s = 0; s < kColumnSlots; ++s) WriteInt(r, f.offset + 4u * s, 4, -1);
      break;
    default: break;  // zero
  }
}

void ReadRaw(const Node& node, Record& r) {
  if (!node.IsMap()) Fail(node, "raw must map record offsets to hexadecimal bytes");
  // Which offset gave each byte: two entries for one byte would leave one of them unsaid.
  std::array<int16_t, kRecordSize> given_by;
  given_by.fill(-1);
  for (const auto& entry : node.Entries()) {
    const int64_t offset = IntValue(entry.first, "raw offset", 0, kRecordSize - 1);
    const std::string hex = Scalar(entry.second, "raw bytes");
    if (hex.empty() || hex.size() % 2 != 0) Fail(entry.second, "raw bytes must be pairs of hexadecimal digits");
    if (static_cast<size_t>(offset) + hex.size() / 2 > kRecordSize)
      Fail(entry.second, "raw bytes run past the end of the 1040-byte record");
    for (size_t i = 0; i < hex.size(); i += 2) {
      const int high = platform::HexDigitValue(hex[i]), low = platform::HexDigitValue(hex[i + 1]);
      if (high < 0 || low < 0) Fail(entry.second, "raw bytes must be pairs of hexadecimal digits");
      const size_t at = static_cast<size_t>(offset) + i / 2;
      if (given_by[at] >= 0)
        Fail(entry.first, "raw offset " + std::to_string(offset) + " gives byte " + std::to_string(at) +
                              " again (raw offset " + std::to_string(given_by[at]) + " gave it)");
      given_by[at] = static_cast<int16_t>(offset);
      r[at] = static_cast<uint8_t>(high * 16 + low);
    }
  }
}

// The key whose value's entries a map takes over ("<<: *defaults"), YAML's merge key.
constexpr const char kMergeKey[] = "<<";

// The maps a merge key's value gives, in order of precedence: a map, or a list of maps, each
// after the maps its own merge key gives.
void AddMerged(const Node& value, std::vector<const Node*>& maps, size_t depth) {
  if (depth > kMaxMergeDepth) Fail(value, "merge keys '<<' nested more than " + std::to_string(kMaxMergeDepth) + " deep");
  auto add = [&](const Node& map) {
    if (!map.IsMap()) Fail(map, "the merge key '<<' takes a map or a list of maps");
    if (maps.size() >= kMaxMergedMaps)
      Fail(map, "merge keys '<<' of one line name more than " + std::to_string(kMaxMergedMaps) + " maps");
    maps.push_back(&map);
    for (const auto& entry : map.Entries())
      if (entry.first.IsScalar() && entry.first.Scalar() == kMergeKey) AddMerged(entry.second, maps, depth + 1);
  };
  if (value.IsSequence()) {
    for (const Node& item : value.Items()) add(item);
  } else {
    add(value);
  }
}

YamlPosition PositionOf(const YAML::Mark& mark) { return {mark.line + 1, mark.column + 1}; }

// `at`: if given, receives where the line and its fields stand.
CommandLine ReadLine(const Node& node, bool generator, YamlLinePositions* at) {
  if (!node.IsMap()) Fail(node, "a command line must be a map with its command and fields");
  // Entries in text order, so that the first wrong one is the one reported.
  struct Entry {
    std::string key;
    const Node& at;
    const Node& value;
  };
  std::vector<Entry> given;
  const Entry* command = nullptr;
  const Entry* code_entry = nullptr;
  std::set<std::string> seen;
  std::vector<const Node*> merged;
  for (const auto& entry : node.Entries()) {
    const std::string key = Scalar(entry.first, "a key");
    if (!seen.insert(key).second) Fail(entry.first, "field " + Quoted(key) + " given twice");
    if (key == kMergeKey) {
      AddMerged(entry.second, merged, 0);
    } else {
      given.push_back({key, entry.first, entry.second});
    }
  }
  // A merge key gives the entries of its maps that the line does not give itself, an
  // earlier map's before a later one's, as YAML defines it.
  for (const Node* map : merged) {
    for (const auto& entry : map->Entries()) {
      const std::string key = Scalar(entry.first, "a key");
      if (key != kMergeKey && seen.insert(key).second) given.push_back({key, entry.first, entry.second});
    }
  }
  if (at != nullptr) {
    at->entry = PositionOf(node.Mark());
    for (const Entry& e : given) at->fields.emplace_back(e.key, PositionOf(e.at.Mark()));
  }
  for (const Entry& e : given) {
    if (e.key == "command") command = &e;
    if (e.key == "code") code_entry = &e;
  }
  if ((command == nullptr) == (code_entry == nullptr))
    Fail(node, "a command line needs either 'command' (its key) or 'code' (a number), and not both");

  Record r{};
  int32_t code = 0;
  bool known = false;
  if (command != nullptr) {
    const std::string key = Scalar(command->value, "command");
    const auto& own = generator ? Keys().generator : Keys().answering;
    const auto& other = generator ? Keys().answering : Keys().generator;
    if (const auto it = own.find(key); it != own.end()) {
      code = it->second;
      known = true;
    } else if (other.count(key) != 0) {
      Fail(command->value, "command " + Quoted(key) + " belongs to the " + PartTitle(!generator) + ", not to the " +
                                PartTitle(generator));
    } else {
      Fail(command->value, "unknown command " + Quoted(key));
    }
  } else {
    code = static_cast<int32_t>(IntValue(code_entry->value, "code", IntMin(4), IntMax(4)));
    if (code == END_OF_LIST)
      Fail(code_entry->value, "code -1 marks the end of a part's list and cannot be a command line");
    if (CodeBelongsToPart(code, generator))
      Fail(code_entry->value, "code " + std::to_string(code) + " is the command " + Quoted(CommandKey(code)) +
                                   ": give it as 'command: " + CommandKey(code) + "'");
  }
  WriteInt(r, 0, 4, code);
  r[offsetof(CommandLine, bGenerator)] = generator ? 1 : 0;
  const std::span<const Field> fields = known ? NamedFieldsOf(code) : std::span<const Field>{};
  for (const Field& f : fields) PutAbsent(f, r);

  const Node* raw = nullptr;
  for (const Entry& e : given) {
    const std::string& key = e.key;
    const Node& value = e.value;
    if (key == "command" || key == "code") continue;
    if (key == "indent") {
      WriteInt(r, offsetof(CommandLine, nIndent), 4, IntValue(value, "indent", IntMin(4), IntMax(4)));
    } else if (key == "comment") {
      PutText(r, offsetof(CommandLine, szComment), kCommentSize, TextValue(value, "comment", kCommentSize - 1));
    } else if (key == "raw") {
      raw = &value;
    } else {
      const Field* field = nullptr;
      for (const Field& f : fields)
        if (key == f.name) field = &f;
      if (field == nullptr) {
        std::string names;
        for (const Field& f : fields) names += (names.empty() ? "" : ", ") + std::string(f.name);
        Fail(e.at, "unknown field " + Quoted(key) + " for " +
                       (known ? "command " + Quoted(CommandKey(code)) : "a line given by its code") +
                       (names.empty() ? std::string(" (it has no parameters)") : " (fields: " + names + ")"));
      }
      ReadField(*field, value, r, generator);
    }
  }
  if (raw != nullptr) ReadRaw(*raw, r);
  CommandLine line;
  std::memcpy(static_cast<void*>(&line), r.data(), kRecordSize);
  return line;
}

void ReadPart(const Node& node, ScenarioPart& part, std::vector<YamlLinePositions>* positions) {
  if (node.IsNull()) return;
  if (!node.IsSequence()) Fail(node, std::string(PartKey(part.IsGenerator())) + " must be a list of command lines");
  size_t count = 0;
  for (const Node& item : node.Items()) {
    if (++count > kMaxPartLines)
      Fail(item, std::string("the ") + PartTitle(part.IsGenerator()) + " holds more than " +
                     std::to_string(kMaxPartLines) + " command lines");
    YamlLinePositions* at = positions != nullptr ? &positions->emplace_back() : nullptr;
    part.AppendLoaded(ReadLine(item, part.IsGenerator(), at));
  }
  part.FinishLoading();
}

void ReadTrace(const Node& node, TraceSettings& ts) {
  if (node.IsNull()) return;
  if (!node.IsMap()) Fail(node, "trace_saving must be a map");
  const Node* other = nullptr;
  for (const auto& entry : node.Entries()) {
    const std::string key = Scalar(entry.first, "a key");
    const Node& v = entry.second;
    if (key == kMergeKey) Fail(entry.first, "the merge key '<<' is read in command lines only");
    if (key == "auto_save") {
      ts.bAutoSave = BoolValue(v, key);
      continue;
    }
    if (key == "one_file") {
      ts.bOneFile = BoolValue(v, key);
    } else if (key == "save_period_s") {
      ts.nSavePeriod = static_cast<int32_t>(IntValue(v, key, IntMin(4), IntMax(4)));
    } else if (key == "trace_file") {
      ts.szTraceFile = TextValue(v, key, kTraceFileChars);
    } else if (key == "generator_trace_file") {
      ts.szGeneratorTraceFile = TextValue(v, key, kTraceFileChars);
    } else if (key == "answering_trace_file") {
      ts.szAnsweringTraceFile = TextValue(v, key, kTraceFileChars);
    } else {
      Fail(entry.first, "unknown field " + Quoted(key) + " of trace_saving (auto_save, one_file, save_period_s, "
                                                          "trace_file, generator_trace_file, answering_trace_file)");
    }
    other = &entry.first;
  }
  // The scenario file keeps these options only while automatic saving is on: given with it
  // off, they would be lost without a word.
  if (!ts.bAutoSave && other != nullptr)
    Fail(*other, "trace saving options are kept only with auto_save: true");
}

constexpr const char kNotAScenario[] =
    "not a scenario: the text must be a map with the keys orchelon_scenario, trace_saving, generator and answering";

// The text read in place, without a copy.
class TextBuffer : public std::streambuf {
 public:
  explicit TextBuffer(std::string_view text) {
    char* begin = const_cast<char*>(text.data());
    setg(begin, begin, begin + text.size());
  }
};

// Builds the scenario from the parser's events. The top map's values are read as they end;
// a part's list is not held at all: each of its entries is read into a command line when it
// ends and then dropped. Every other value is held until the entry it belongs to ends.
class ScenarioBuilder : public YAML::EventHandler {
 public:
  ScenarioBuilder(Scenario& scenario, YamlPositions* positions) : scenario_(scenario), positions_(positions) {}

  // Whether the document was the map of a scenario (an empty text is not).
  bool Complete() const { return top_done_; }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    auto n = Begin(mark);
    Finish(std::move(n), anchor);
  }
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    if (anchor >= anchors_.size() || anchors_[anchor] == nullptr) Fail(mark, "an alias to an unknown anchor");
    Count(mark);
    Place(anchors_[anchor], mark, 1);  // the anchor's values were counted where it stands
  }
  void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor, const std::string& value) override {
    if (value.size() > kMaxScalarBytes)
      Fail(mark, "a value of " + std::to_string(value.size()) + " bytes, longer than any field (" +
                     std::to_string(kMaxScalarBytes) + " at most)");
    auto n = Begin(mark);
    n->type = Node::Type::Scalar;
    n->scalar = value;
    Finish(std::move(n), anchor);
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    Open(mark, Node::Type::Sequence, anchor);
  }
  void OnSequenceEnd() override { Close(); }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    Open(mark, Node::Type::Map, anchor);
  }
  void OnMapEnd() override { Close(); }

 private:
  enum class Role { Top, Part, Line, Other };
  struct Frame {
    std::shared_ptr<Node> node;
    Role role = Role::Other;
    YAML::anchor_t anchor = 0;
    size_t first_value = 0;                // counted_ when it began
    size_t entries = 0;                    // list entries, or a map's keys and values
    std::unordered_set<std::string> keys;  // a map's keys so far
    std::string key;                       // the top map: the key whose value comes next
    ScenarioPart* part = nullptr;
  };

  // Where the structure starts to be more than any scenario's, refused before it is held.
  void Count(const YAML::Mark& mark) {
    if (stack_.empty()) {
      if (top_done_) Fail(mark, "a second value after the scenario's map");
      return;
    }
    Frame& parent = stack_.back();
    const size_t limit = parent.node != nullptr && parent.node->IsMap() ? 2 * kMaxEntries : kMaxEntries;
    if (parent.role == Role::Part && parent.entries >= kMaxPartLines)
      Fail(mark, std::string("the ") + PartTitle(parent.part->IsGenerator()) + " holds more than " +
                     std::to_string(kMaxPartLines) + " command lines");
    if (parent.entries >= limit)
      Fail(mark, "more than " + std::to_string(kMaxEntries) + " items in one list or map");
    ++parent.entries;
    if (++counted_ - released_ + pinned_ > kMaxHeldValues)
      Fail(mark, "more than " + std::to_string(kMaxHeldValues) + " values in one entry of the scenario");
  }

  std::shared_ptr<Node> Begin(const YAML::Mark& mark) {
    Count(mark);
    auto n = std::make_shared<Node>();
    n->mark = mark;
    return n;
  }

  void Open(const YAML::Mark& mark, Node::Type type, YAML::anchor_t anchor) {
    if (stack_.empty() && type != Node::Type::Map) Fail(mark, kNotAScenario);
    if (stack_.size() >= kMaxDepth) Fail(mark, "nested deeper than " + std::to_string(kMaxDepth) + " levels");
    const size_t first = counted_;
    Frame f;
    f.node = Begin(mark);
    f.node->type = type;
    f.anchor = anchor;
    f.first_value = first;
    if (stack_.empty()) {
      f.role = Role::Top;
    } else if (Frame& parent = stack_.back(); parent.role == Role::Top && type == Node::Type::Sequence &&
                                              (parent.key == "generator" || parent.key == "answering")) {
      // A part's list: its lines are read as they end and not kept (nor may an alias name it).
      f.role = Role::Part;
      f.part = parent.key == "generator" ? &scenario_.generator : &scenario_.answering;
      f.anchor = 0;
    } else if (parent.role == Role::Part) {
      f.role = Role::Line;
    }
    stack_.push_back(std::move(f));
  }

  void Close() {
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    f.node->values = counted_ - f.first_value;
    if (f.role == Role::Top) {
      top_done_ = true;
      return;
    }
    if (f.role == Role::Part) {
      f.part->FinishLoading();
      PassOver(1);  // its lines were let go one by one
      Place(nullptr, f.node->mark, 0);
      return;
    }
    Finish(std::move(f.node), f.anchor);
  }

  void Finish(std::shared_ptr<Node> n, YAML::anchor_t anchor) {
    if (stack_.empty()) Fail(n->mark, kNotAScenario);
    if (anchor != 0) {
      if (anchors_.size() <= anchor) anchors_.resize(anchor + 1);
      anchors_[anchor] = n;
      pinned_ += n->values;
    }
    const size_t values = n->values;
    Place(std::move(n), YAML::Mark(), values);
  }

  // A value that ended goes to the entry it belongs to; `n` is null for a part's list,
  // already read. `values`: what this occurrence of it counted.
  void Place(NodePtr n, const YAML::Mark& mark, size_t values) {
    Frame& parent = stack_.back();
    const bool is_key = parent.node->IsMap() && parent.entries % 2 == 1;
    if (is_key) {
      if (n == nullptr || !n->IsScalar()) Fail(n != nullptr ? n->mark : mark, "a key must be a single value");
      const std::string& key = n->scalar;
      if (parent.role == Role::Top && key == kMergeKey) Fail(*n, "the merge key '<<' is read in command lines only");
      if (parent.role == Role::Top && key != "orchelon_scenario" && key != "trace_saving" && key != "generator" &&
          key != "answering")
        Fail(*n, "unknown key " + Quoted(key) +
                     " (orchelon_scenario, trace_saving, generator and answering are known)");
      if (!parent.keys.insert(key).second) {
        Fail(*n, (parent.role == Role::Top    ? Quoted(key)
                  : parent.role == Role::Line ? "field " + Quoted(key)
                                              : "key " + Quoted(key)) +
                     " given twice");
      }
      if (parent.role == Role::Top) {
        parent.key = key;
        PassOver(values);
        return;
      }
    }
    switch (parent.role) {
      case Role::Top:
        if (n != nullptr) {
          if (parent.key == "orchelon_scenario") {
            IntValue(*n, "orchelon_scenario (the version of this form)", kFormatVersion, kFormatVersion);
          } else if (parent.key == "trace_saving") {
            ReadTrace(*n, scenario_.trace);
          } else {
            const bool generator = parent.key == "generator";
            ReadPart(*n, generator ? scenario_.generator : scenario_.answering, LinePositions(generator));
          }
          PassOver(values);
        }
        parent.key.clear();
        break;
      case Role::Part:
        if (std::vector<YamlLinePositions>* lines = LinePositions(parent.part->IsGenerator())) {
          parent.part->AppendLoaded(ReadLine(*n, parent.part->IsGenerator(), &lines->emplace_back()));
        } else {
          parent.part->AppendLoaded(ReadLine(*n, parent.part->IsGenerator(), nullptr));
        }
        PassOver(values);
        break;
      case Role::Line:
      case Role::Other:
        parent.node->items.push_back(std::move(n));
        break;
    }
  }

  std::vector<YamlLinePositions>* LinePositions(bool generator) {
    if (positions_ == nullptr) return nullptr;
    return generator ? &positions_->generator : &positions_->answering;
  }

  // Values read and let go no longer count against what one entry may hold.
  void PassOver(size_t values) { released_ += values; }

  Scenario& scenario_;
  YamlPositions* positions_;
  std::vector<Frame> stack_;
  std::vector<NodePtr> anchors_;  // by the parser's anchor number
  size_t counted_ = 0;            // values seen
  size_t released_ = 0;           // of them, read and let go
  size_t pinned_ = 0;             // held on by anchors
  bool top_done_ = false;
};

// After the scenario's document: a second one would be left unread without a word.
class SecondDocument : public YAML::EventHandler {
 public:
  void OnDocumentStart(const YAML::Mark& mark) override {
    Fail(mark, "a second document: the text of a scenario is one document");
  }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t, const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}
};

}  // namespace

std::string YamlError::Describe(const std::string& path) const {
  return path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

std::string CommandKey(int32_t code) {
  if (FindCommand(code) == nullptr) return std::string();
  return Keys().byCode[static_cast<size_t>(code)];
}

std::vector<std::string> StatisticKeys(bool generator) {
  std::vector<std::string> keys;
  for (int i = 0; i < StatsOf(generator).count; ++i) keys.push_back(StatKey(generator, i));
  return keys;
}

std::vector<std::string> UnnamedValues(const CommandLine& line, bool generator) {
  std::vector<std::string> found;
  if (!CodeBelongsToPart(line.nCommand, generator)) return found;
  const Record r = ToBytes(line);
  for (const Field& f : NamedFieldsOf(line.nCommand)) {
    if (f.kind == Kind::Choice) {
      const int64_t v = ReadInt(r, f.offset, f.size);
      bool named = false;
      std::string names;
      for (const FieldChoice& c : f.choices) {
        named = named || c.value == v;
        names += (names.empty() ? "" : ", ") + std::string(c.key);
      }
      if (!named) found.push_back(std::string(f.name) + " " + std::to_string(v) + " is none of " + names);
    } else if (f.kind == Kind::Columns) {
      for (int s = 0; s < kColumnSlots; ++s) {
        const int64_t v = ReadInt(r, f.offset + 4u * s, 4);
        if (v != -1 && (v < 0 || v >= StatsOf(generator).count))
          found.push_back("column " + std::to_string(s + 1) + " holds " + std::to_string(v) +
                          ", no statistic of the " + PartTitle(generator));
      }
    }
  }
  const Record named = NamedRecord(r, generator, true);
  std::string runs;
  for (const auto& [begin, end] : DifferingRuns(named, r))
    runs += (runs.empty() ? "" : ", ") + std::to_string(begin) + (end - begin > 1 ? ".." + std::to_string(end - 1) : "");
  if (!runs.empty()) found.push_back("record bytes " + runs + " hold values that no field of the command shows");
  return found;
}

std::vector<std::string> DifferingFields(const CommandLine& a, const CommandLine& b, bool generator) {
  std::vector<std::string> names;
  if (a.nCommand != b.nCommand || !CodeBelongsToPart(a.nCommand, generator)) return names;
  const Record ra = NamedRecord(ToBytes(a), generator, true), rb = NamedRecord(ToBytes(b), generator, true);
  for (const Field& f : NamedFieldsOf(a.nCommand))
    if (std::memcmp(ra.data() + f.offset, rb.data() + f.offset, f.size) != 0) names.push_back(f.name);
  return names;
}

// A line `KEY: "TEXT"` longer than the line width, its text continued on the following lines
// after escaped line breaks ("\" at the end of a line), which a double-quoted text reads as
// nothing. A reader drops the spaces that start a continued line, so a space there is
// written as an escape; an escape sequence or a UTF-8 character is never cut.
void AppendFolded(std::string& out, std::string_view line) {
  const size_t quote = line.find(": \"");
  const bool quoted = quote != std::string_view::npos && line.size() > quote + 4 && line.back() == '"';
  if (line.size() <= kLineWidth || !quoted) {
    out += line;
    out += '\n';
    return;
  }
  const size_t key_column = line.find_first_not_of(" -");
  const std::string indent(key_column + 2, ' ');
  std::string_view rest = line.substr(quote + 3);  // the text after the opening quote, and the closing one
  std::string current(line.substr(0, quote + 3));
  while (!rest.empty()) {
    // The next unit: an escape sequence or one character.
    size_t n = 1;
    if (rest[0] == '\\' && rest.size() > 1) {
      n = rest[1] == 'x' ? 4 : rest[1] == 'u' ? 6 : rest[1] == 'U' ? 10 : 2;
    } else if ((static_cast<unsigned char>(rest[0]) & 0xC0) == 0xC0) {
      while (n < rest.size() && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80) ++n;
    }
    n = std::min(n, rest.size());
    std::string unit(rest.substr(0, n));
    const bool line_start = current.size() == indent.size() && current.find_first_not_of(' ') == std::string::npos;
    if (line_start && unit == " ") unit = "\\x20";
    // Room for the unit and a closing "\" (or, at the end, the unit is the closing quote).
    if (current.size() + unit.size() + (rest.size() > n ? 1 : 0) > kLineWidth && !line_start) {
      out += current;
      out += "\\\n";
      current = indent;
      continue;
    }
    current += unit;
    rest.remove_prefix(n);
  }
  out += current;
  out += '\n';
}

std::string ScenarioToYaml(const Scenario& scenario) {
  YAML::Emitter e;
  e << YAML::Comment("Orchelon scenario: orchelon-cli convert turns it into a .scn file and back");
  e << YAML::BeginMap;
  e << YAML::Key << "orchelon_scenario" << YAML::Value << kFormatVersion;
  const TraceSettings& ts = scenario.trace;
  e << YAML::Key << "trace_saving" << YAML::Value << YAML::BeginMap;
  e << YAML::Key << "auto_save" << YAML::Value << ts.bAutoSave;
  // The file keeps the other options only with automatic saving on.
  if (ts.bAutoSave) {
    e << YAML::Key << "one_file" << YAML::Value << ts.bOneFile;
    e << YAML::Key << "save_period_s" << YAML::Value << ts.nSavePeriod;
    const std::pair<const char*, const std::string*> files[] = {{"trace_file", &ts.szTraceFile},
                                                                {"generator_trace_file", &ts.szGeneratorTraceFile},
                                                                {"answering_trace_file", &ts.szAnsweringTraceFile}};
    for (const auto& [key, value] : files) {
      e << YAML::Key << key << YAML::Value;
      EmitText(e, std::string_view(*value).substr(0, std::min(value->size(), kTraceFileChars)));
    }
  }
  e << YAML::EndMap;
  EmitPart(e, scenario.generator);
  EmitPart(e, scenario.answering);
  e << YAML::EndMap;
  // yaml-cpp leaves DEL unescaped in a double-quoted text, which YAML does not allow there
  // (other readers refuse the file). The byte stands only in texts: every key and number is
  // plain ASCII, and UTF-8 never uses it inside a character.
  std::string text;
  for (const char c : std::string_view(e.c_str())) {
    if (c == '\x7f') {
      text += "\\x7F";
    } else {
      text += c;
    }
  }
  std::string out = std::string("---\n# yaml-language-server: $schema=") + kSchemaReference + "\n";
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    AppendFolded(out, std::string_view(text).substr(at, end - at));
    at = end + 1;
  }
  return out;
}

YamlPosition YamlLinePositions::Of(std::string_view key) const {
  for (const auto& [name, at] : fields)
    if (name == key) return at;
  return entry;
}

bool ScenarioFromYaml(std::string_view text, Scenario& scenario, YamlError* error, YamlPositions* positions) {
  auto report = [&](const YAML::Mark& mark, std::string message) {
    if (error == nullptr) return false;
    error->line = mark.is_null() ? 1 : mark.line + 1;
    error->column = mark.is_null() ? 1 : mark.column + 1;
    error->message = std::move(message);
    return false;
  };
  try {
    TextBuffer buffer(text);
    std::istream in(&buffer);
    YAML::Parser parser(in);
    ScenarioBuilder builder(scenario, positions);
    if (!parser.HandleNextDocument(builder) || !builder.Complete()) return report(YAML::Mark::null_mark(), kNotAScenario);
    SecondDocument second;
    parser.HandleNextDocument(second);
    return true;
  } catch (const Failure& f) {
    return report(f.mark, f.message);
  } catch (const YAML::Exception& e) {
    return report(e.mark, e.msg);
  } catch (const std::bad_alloc&) {
    return report(YAML::Mark::null_mark(), "not enough memory to read the text");
  }
}

}  // namespace orc::scenario
