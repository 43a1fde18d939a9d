/*
 * Converts between the Python records of the packetron package and the fixed C records that the
 * library reads and fills. Tables describe where each member lies and how Python sees it, and Put
 * and Get walk them, so both directions rest on one description. FromPython checks the class,
 * clears the C record and then fills it with its nested generator; ToPython gathers keyword
 * arguments and calls the Python class with them. FieldName uses the tables the other way, turning
 * the C names in a refusal into Python names. The conversions work on Python objects, so the GIL
 * must be held.
 */
#include "records.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

namespace pkpy {
namespace {

// Signed and unsigned are kept apart for their ranges and for reading back: four bytes of 0xFF
// read as -1 under kInt32 and as 4294967295 under kUint32.
enum class Kind { kInt32, kUint32, kFlag, kName, kIpv4 };

// One member of a record: its Python name, its name in packetron.h, where it lies and how
// Python sees it.
struct Member {
  // Serves as the attribute read by Put, the constructor keyword filled by Get and the name shown
  // in errors, so it must match the Python class.
  const char* py;
  // Compared letter for letter with the names in a refusal.
  const char* c;
  size_t offset;
  // Used for kName only; the other kinds copy a fixed four bytes, or one for a flag.
  size_t size;
  Kind kind;
};

// With PK_SENDER, "port", nPort and kInt32 this gives the name pair "port" and "nPort" with the
// offset and size of PK_SENDER::nPort. A misspelt member fails to compile, but nothing compares
// the kind with the member's real type, so choose it with care.
#define PK_MEMBER(type, py, member, kind) \
  Member { py, #member, offsetof(type, member), sizeof(type::member), Kind::kind }
#define GEN(py, member, kind) PK_MEMBER(PK_GENERATOR, py, member, kind)

// The reserved bytes are left out: they go as zero.
const Member kGenerator[] = {
    GEN("source", nSource, kInt32),
    GEN("data_mode", nDataMode, kInt32),
    GEN("law_index", nLawIndex, kInt32),
    GEN("packets", nPackets, kInt32),
    GEN("char_kind", nCharKind, kUint32),
    GEN("char_code", nCharCode, kInt32),
    GEN("char_rand_low", nCharRandLow, kInt32),
    GEN("char_rand_high", nCharRandHigh, kInt32),
    GEN("char_alt1", nCharAlt1, kInt32),
    GEN("char_alt2", nCharAlt2, kInt32),
    GEN("char_inc_start", nCharIncStart, kInt32),
    GEN("char_inc_end", nCharIncEnd, kInt32),
    GEN("char_inc_step", nCharIncStep, kInt32),
    GEN("source_file_name", sourceFileName, kName),
    GEN("size_kind", nSizeKind, kUint32),
    GEN("pack_fix", PackFix, kInt32),
    GEN("size_rand_low", nSizeRandLow, kInt32),
    GEN("size_rand_high", nSizeRandHigh, kInt32),
    GEN("size_alt1", nSizeAlt1, kInt32),
    GEN("size_alt2", nSizeAlt2, kInt32),
    GEN("size_inc_start", nSizeIncStart, kInt32),
    GEN("size_inc_end", nSizeIncEnd, kInt32),
    GEN("size_inc_step", nSizeIncStep, kInt32),
    GEN("delay_kind", nDelayKind, kUint32),
    GEN("delay_fix", nDelayFix, kInt32),
    GEN("delay_rand_low", nDelayRandLow, kInt32),
    GEN("delay_rand_high", nDelayRandHigh, kInt32),
    GEN("delay_alt1", nDelayAlt1, kInt32),
    GEN("delay_alt2", nDelayAlt2, kInt32),
    GEN("delay_inc_start", nDelayIncStart, kInt32),
    GEN("delay_inc_end", nDelayIncEnd, kInt32),
    GEN("delay_inc_step", nDelayIncStep, kInt32),
    GEN("delay_index", nDelayIndex, kInt32),
    GEN("throughput_given", bThroughput, kFlag),
    GEN("throughput", nThroughput, kInt32),
    GEN("size_choice", bSizeChoice, kFlag),
    GEN("generated_data_filename", GeneratedDataFilename, kName),
    GEN("echo_filename", EchoFilename, kName),
    GEN("external_from_file", bExternalFromFile, kFlag),
    GEN("external_file_name", ExternalFileName, kName),
    GEN("external_loop", nExternalLoop, kInt32),
    GEN("external_delay", nExternalDelay, kInt32),
    GEN("external_library", szExternalLibrary, kName),
};

// The nested generator is not listed; PutGenerator and GetGenerator handle it.
const Member kSender[] = {
    PK_MEMBER(PK_SENDER, "ip_addr", IPAddr, kIpv4),
    PK_MEMBER(PK_SENDER, "port", nPort, kInt32),
    PK_MEMBER(PK_SENDER, "protocol", nProtocol, kInt32),
};

// IPAddr, the pair of addresses, is handled apart as the list ip_addrs.
const Member kReceiver[] = {
    PK_MEMBER(PK_RECEIVER, "ip_add_index", nIPaddIndex, kInt32),
    PK_MEMBER(PK_RECEIVER, "port", nPort, kInt32),
    PK_MEMBER(PK_RECEIVER, "protocol", nProtocol, kInt32),
    PK_MEMBER(PK_RECEIVER, "mode", nMode, kUint32),
    PK_MEMBER(PK_RECEIVER, "file_name", szFileName, kName),
};

// The capture list is an array of names, so it is converted apart from the table.
const Member kCapture[] = {
    PK_MEMBER(PK_CAPTURE, "clear", bClear, kFlag),
    PK_MEMBER(PK_CAPTURE, "capture_file", szCaptureFile, kName),
};

#undef GEN
#undef PK_MEMBER

// For a value of the right type that cannot be used; a wrong type raises TypeError instead. Being
// noreturn, it lets ToInt end in its catch without a return.
[[noreturn]] void Refuse(const std::string& field, const std::string& what) {
  throw py::value_error(field + ": " + what);
}

// A float is refused and not rounded, while a bool passes, since Python's bool is an int. The
// result is only known to fit 64 bits; the caller narrows it.
int64_t ToInt(const py::handle& value, const std::string& field) {
  if (!py::isinstance<py::int_>(value)) throw py::type_error(field + ": an int is expected");
  try {
    // An int beyond 64 bits, such as 2**70, fails in this cast and is reported as out of range.
    return value.cast<int64_t>();
  } catch (const py::cast_error&) {
    Refuse(field, "out of range");
  }
}

// A dotted IPv4 address, first octet in the lowest byte as the records hold it.
uint32_t ToAddress(const py::handle& value, const std::string& field) {
  if (!py::isinstance<py::str>(value)) throw py::type_error(field + ": a dotted IPv4 address (str) is expected");
  std::string text = value.cast<std::string>();
  in_addr addr{};
  // All four octets are required, so "10.1" is refused.
  if (::inet_pton(AF_INET, text.c_str(), &addr) != 1) Refuse(field, "'" + text + "' is not a dotted IPv4 address");
  uint32_t out = 0;
  std::memcpy(&out, &addr, 4);
  return out;
}

// The reverse of ToAddress, again without touching the byte order. INET_ADDRSTRLEN has room for
// the longest address and its terminating zero.
py::str FromAddress(uint32_t value) {
  in_addr addr{};
  std::memcpy(&addr, &value, 4);
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &addr, text, sizeof(text));
  return py::str(text);
}

// A text into its fixed field. One that fills the whole field goes without its terminating
// zero, which the library's size checks are there to refuse; one longer cannot be held at all.
void PutName(const py::handle& value, const std::string& field, std::span<uint8_t> out) {
  if (!py::isinstance<py::str>(value)) throw py::type_error(field + ": a str is expected");
  std::string text = value.cast<std::string>();
  // The C side would take the text as ending at the NUL and silently lose the rest.
  if (text.find('\0') != std::string::npos) Refuse(field, "a text holding a NUL character");
  // Counts UTF-8 bytes and not characters: "é" takes two.
  if (text.size() > out.size()) {
    Refuse(field, std::to_string(text.size()) + " bytes do not fit the " + std::to_string(out.size()) + "-byte field");
  }
  // Writes no terminating zero; a shorter text is ended by the zeros already in the record, so the
  // record must have been cleared first.
  std::memcpy(out.data(), text.data(), text.size());
}

// The length is bounded by the field, so a name that fills it without a zero is still read
// correctly. Bytes that are not UTF-8 become replacement characters instead of raising, so such a
// name does not survive a round trip unchanged.
py::str GetName(const uint8_t* bytes, size_t size) {
  const char* text = reinterpret_cast<const char*>(bytes);
  return py::reinterpret_steal<py::str>(
      PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(strnlen(text, size)), "replace"));
}

// Relies on the table row belonging to the type of the record, since it writes at a bare byte
// offset. The prefix only serves the error text, as in "generator.packets".
void Put(const Member& m, const py::handle& obj, const std::string& prefix, uint8_t* record) {
  std::string field = prefix + m.py;
  py::object value = obj.attr(m.py);
  switch (m.kind) {
    case Kind::kInt32: {
      int64_t v = ToInt(value, field);
      // 2147483647 passes and 2147483648 is refused, where a bare cast would wrap it to a negative
      // number.
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        Refuse(field, std::to_string(v) + " does not fit a 32-bit signed member");
      }
      int32_t n = static_cast<int32_t>(v);
      std::memcpy(record + m.offset, &n, 4);
      break;
    }
    case Kind::kUint32: {
      // A negative kind is held as the library's unsigned member holds it: out of range.
      int64_t v = ToInt(value, field);
      // The lower bound is that of a signed member, so -1 passes and is stored as 4294967295. Get
      // returns it as that large number, not as -1.
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<uint32_t>::max()) {
        Refuse(field, std::to_string(v) + " does not fit a 32-bit member");
      }
      uint32_t n = static_cast<uint32_t>(v);
      std::memcpy(record + m.offset, &n, 4);
      break;
    }
    case Kind::kFlag:
      // Takes Python's truth value and not just a bool: 2 or a non-empty text is stored as 1.
      record[m.offset] = py::bool_(value) ? 1 : 0;
      break;
    case Kind::kName:
      PutName(value, field, std::span<uint8_t>(record + m.offset, m.size));
      break;
    case Kind::kIpv4: {
      uint32_t a = ToAddress(value, field);
      std::memcpy(record + m.offset, &a, 4);
      break;
    }
  }
}

// The mirror of Put; a kind added to one needs its case in the other.
py::object Get(const Member& m, const uint8_t* record) {
  switch (m.kind) {
    case Kind::kInt32: {
      int32_t n;
      std::memcpy(&n, record + m.offset, 4);
      return py::int_(n);
    }
    case Kind::kUint32: {
      uint32_t n;
      std::memcpy(&n, record + m.offset, 4);
      return py::int_(n);
    }
    case Kind::kFlag:
      return py::bool_(record[m.offset] != 0);
    case Kind::kName:
      return GetName(record + m.offset, m.size);
    case Kind::kIpv4: {
      uint32_t a;
      std::memcpy(&a, record + m.offset, 4);
      return FromAddress(a);
    }
  }
  // Not reached for the kinds above, each of which returns in its own case.
  return py::none();
}

// The table's length is deduced from the array, so a new row is picked up without further change.
template <size_t N>
void PutAll(const Member (&members)[N], const py::handle& obj, const std::string& prefix, uint8_t* record) {
  for (const Member& m : members) Put(m, obj, prefix, record);
}

// Each Python name becomes a keyword, so the class's constructor must accept every name in the
// table.
template <size_t N>
void GetAll(const Member (&members)[N], const uint8_t* record, py::dict& kwargs) {
  for (const Member& m : members) kwargs[m.py] = Get(m, record);
}

// An instance of a subclass passes as well. The class is looked up in the package by the name
// given, which is also the one shown in the error.
void CheckType(const py::handle& obj, const char* name) {
  if (!py::isinstance(obj, Package().attr(name))) {
    throw py::type_error(std::string("a packetron.") + name + " is expected, not " +
                         py::str(py::type::handle_of(obj).attr("__name__")).cast<std::string>());
  }
}

// Expects the generator's bytes to be cleared already, which the FromPython overloads do for the
// whole record.
void PutGenerator(const py::handle& owner, PK_GENERATOR* g) {
  py::object gen = owner.attr("generator");
  CheckType(gen, "Generator");
  PutAll(kGenerator, gen, "generator.", reinterpret_cast<uint8_t*>(g));
}

py::object GetGenerator(const PK_GENERATOR& g) {
  py::dict kwargs;
  GetAll(kGenerator, reinterpret_cast<const uint8_t*>(&g), kwargs);
  return Package().attr("Generator")(**kwargs);
}

// Generator names are tried first, and only when the refusal came from the generator. The sender
// and receiver share nPort and nProtocol, but both tables give the same Python names, so the first
// match is right for either.
const char* PythonName(const char* c, bool in_generator) {
  if (in_generator) {
    for (const Member& m : kGenerator) {
      if (std::strcmp(m.c, c) == 0) return m.py;
    }
  }
  // Gives the sender's single address; FieldName replaces it when an index shows that the
  // receiver's pair is meant.
  if (std::strcmp(c, "IPAddr") == 0) return "ip_addr";
  if (std::strcmp(c, "aCaptureList") == 0) return "capture_list";
  for (const Member& m : kSender) {
    if (std::strcmp(m.c, c) == 0) return m.py;
  }
  for (const Member& m : kReceiver) {
    if (std::strcmp(m.c, c) == 0) return m.py;
  }
  for (const Member& m : kCapture) {
    if (std::strcmp(m.c, c) == 0) return m.py;
  }
  // An unknown name is returned as it came. The pointer is then the caller's own, valid only as
  // long as the caller's string.
  return c;
}

}  // namespace

// Once the package is loaded this is just a lookup among the imported modules, so no Python object
// has to be kept in a static variable.
py::module_ Package() { return py::module_::import("packetron"); }

void FromPython(const py::handle& obj, PK_SENDER* out) {
  CheckType(obj, "Sender");
  // Must come before the members are put: the reserved bytes and the ends of short names rely on
  // these zeros.
  std::memset(out, 0, sizeof(*out));
  PutAll(kSender, obj, "", reinterpret_cast<uint8_t*>(out));
  PutGenerator(obj, &out->Generator);
}

void FromPython(const py::handle& obj, PK_RECEIVER* out) {
  CheckType(obj, "Receiver");
  std::memset(out, 0, sizeof(*out));
  py::sequence addrs = obj.attr("ip_addrs");
  // The pair must be complete; a single address is refused, not filled up with zero.
  if (py::len(addrs) != 2) Refuse("ip_addrs", "two addresses are expected");
  for (size_t i = 0; i < 2; ++i) {
    // The index goes into the field name, so a bad second address is reported as "ip_addrs[1]".
    out->IPAddr[i] = ToAddress(addrs[i], "ip_addrs[" + std::to_string(i) + "]");
  }
  PutAll(kReceiver, obj, "", reinterpret_cast<uint8_t*>(out));
  PutGenerator(obj, &out->Generator);
}

void FromPython(const py::handle& obj, PK_CAPTURE* out) {
  CheckType(obj, "Capture");
  std::memset(out, 0, sizeof(*out));
  PutAll(kCapture, obj, "", reinterpret_cast<uint8_t*>(out));
  py::sequence list = obj.attr("capture_list");
  // Checked before the copy loop, which would otherwise write past the end of the array.
  if (py::len(list) > PK_CAPTURE_ENTRIES) {
    Refuse("capture_list", std::to_string(py::len(list)) + " entries do not fit its " +
                               std::to_string(PK_CAPTURE_ENTRIES));
  }
  // Entries fill the slots from the first on, and the unused ones stay zero, which CaptureList
  // takes as the end of the list.
  for (size_t i = 0; i < py::len(list); ++i) {
    PutName(list[i], "capture_list[" + std::to_string(i) + "]",
            std::span<uint8_t>(reinterpret_cast<uint8_t*>(out->aCaptureList[i]), PK_CAPTURE_ENTRY_SIZE));
  }
}

py::object ToPython(const PK_SENDER& s) {
  py::dict kwargs;
  GetAll(kSender, reinterpret_cast<const uint8_t*>(&s), kwargs);
  // Added by hand, as the table does not cover the nested record.
  kwargs["generator"] = GetGenerator(s.Generator);
  return Package().attr("Sender")(**kwargs);
}

py::object ToPython(const PK_RECEIVER& r) {
  py::dict kwargs;
  GetAll(kReceiver, reinterpret_cast<const uint8_t*>(&r), kwargs);
  py::list addrs;
  // Keeps the array's order, so the list matches the one FromPython reads.
  addrs.append(FromAddress(r.IPAddr[0]));
  addrs.append(FromAddress(r.IPAddr[1]));
  kwargs["ip_addrs"] = addrs;
  kwargs["generator"] = GetGenerator(r.Generator);
  return Package().attr("Receiver")(**kwargs);
}

py::list CaptureList(const PK_CAPTURE& c) {
  py::list out;
  for (const auto& entry : c.aCaptureList) {
    // The first empty entry ends the list: "a", "", "b" comes back as "a" alone. A list using
    // every slot has no such entry and ends with the array.
    if (entry[0] == '\0') break;
    out.append(GetName(reinterpret_cast<const uint8_t*>(entry), PK_CAPTURE_ENTRY_SIZE));
  }
  return out;
}

// The refusal's field may hold several C names parted by blanks. With in_generator set and a
// negative index, "nCharRandLow nCharRandHigh" becomes "generator.char_rand_low,
// generator.char_rand_high". An empty field gives an empty text, which RaiseError passes on as
// None.
std::string FieldName(const pk::Refusal& refusal) {
  std::string out;
  std::string_view rest = refusal.field;
  while (!rest.empty()) {
    size_t blank = rest.find(' ');
    std::string c(rest.substr(0, blank));
    // After the last name no blank is found, and the empty view ends the loop.
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    std::string name = PythonName(c.c_str(), refusal.in_generator);
    if (c == "IPAddr" && refusal.index >= 0) name = "ip_addrs";  // the receiver's pair
    // A negative index means that none applies. Index 1 on IPAddr gives "ip_addrs[1]", while
    // without an index it stays "ip_addr".
    if (refusal.index >= 0) name += "[" + std::to_string(refusal.index) + "]";
    if (!out.empty()) out += ", ";
    out += refusal.in_generator ? "generator." + name : name;
  }
  return out;
}

}  // namespace pkpy
