/*
 * Builds a JSON Schema as one string. Small helpers turn C++ values into compact JSON fragments,
 * the larger builders nest those fragments by concatenation, and the finished string is laid out
 * once at the end. Object and list builders take values that are already JSON, so plain text must
 * be quoted exactly once before it reaches them. The command table and the field descriptions
 * drive the content: a command becomes a definition named after its part and key, and a command
 * line selects its definition by that key. Nothing is kept between calls; the definitions gather
 * in a list that the top function owns.
 */
#include "scenario/yaml_schema.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "scenario/commands.h"
#include "scenario/param_fields.h"
#include "scenario/scenario.h"
#include "scenario/scenario_file.h"
#include "scenario/yaml_form.h"

namespace orc::scenario {

namespace {

// --- compact JSON, pretty-printed at the end ------------------------------------------------

std::string Str(std::string_view s) { return platform::JsonQuoted(s); }

std::string Num(int64_t v) { return std::to_string(v); }

using Members = std::vector<std::pair<std::string, std::string>>;

// Quotes the keys but inserts the values as they come, so a string value needs Str first and a
// literal is passed as its text, such as "false". Members keep their order, and a repeated key is
// not merged. Output longer than the opening brace means that a member came before, which is when
// a comma is due.
std::string Obj(const Members& members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    if (out.size() > 1) out += ',';
    out += Str(key) + ":" + value;
  }
  return out + "}";
}

// Takes ready JSON items, so {"1", "2"} gives [1,2]. The comma test looks at the output length, so
// an item must not be an empty string.
std::string Arr(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const std::string& item : items) {
    if (out.size() > 1) out += ',';
    out += item;
  }
  return out + "]";
}

std::vector<std::string> Strs(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const std::string& t : texts) out.push_back(Str(t));
  return out;
}

// Two spaces a level; lists of plain values stay on one line, as people read an enum.
std::string Pretty(std::string_view json) {
  std::string out;
  int depth = 0;
  bool in_string = false;
  // One entry per open bracket, innermost last: true when its content stays on one line. The
  // closing bracket and the commas must follow the choice made at the opening one.
  std::vector<bool> inline_list;
  auto newline = [&] { out += '\n' + std::string(2 * static_cast<size_t>(depth), ' '); };
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    out += c;
    // Characters in a string are copied without layout, so the colon of an address or the brackets
    // of a pattern open no level and gain no blanks.
    if (in_string) {
      // The escaped character is copied together with its backslash; otherwise the quote in \"
      // would be taken for the end of the string.
      if (c == '\\') {
        out += json[++i];
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '{':
      case '[': {
        // Reads one character ahead, which relies on complete JSON: an opening bracket is never
        // the last character.
        const bool empty = json[i + 1] == '}' || json[i + 1] == ']';
        // A list is flat when the next bracket after its opening is a closing one. ["a","b"] meets
        // ']' first and stays on one line; [{"x":1}] meets '{' first and is broken up.
        const bool flat = c == '[' && json.find_first_of("{[]", i + 1) != std::string_view::npos &&
                          json[json.find_first_of("{[]", i + 1)] == ']';
        inline_list.push_back(flat || empty);
        if (!flat && !empty) {
          ++depth;
          newline();
        }
        break;
      }
      case '}':
      case ']': {
        const bool flat = inline_list.back();
        inline_list.pop_back();
        if (!flat) {
          // The closing bracket is already in the output by now, so it is taken off, the line is
          // broken at the outer depth, and the bracket is put back.
          out.pop_back();
          --depth;
          newline();
          out += c;
        }
        break;
      }
      case ',':
        // The innermost open bracket decides: a new line in an object or a nested list, a blank in
        // a flat list. The empty test keeps back() from being called on an empty stack.
        if (inline_list.empty() || !inline_list.back()) {
          newline();
        } else {
          out += ' ';
        }
        break;
      case ':': out += ' '; break;
      default: break;
    }
  }
  return out + '\n';
}

// --- the parts of the form ------------------------------------------------------------------

const char* PartTitle(bool generator) { return generator ? "IP Generator Part" : "IP Answering Part"; }
// Also the prefix of the definition names. AddPartDefs and the references to the ".line"
// definitions both take it from here, so they stay in step.
const char* PartKey(bool generator) { return generator ? "generator" : "answering"; }

// The field's caption and its unit: "Data size of a packet (0: not given), in bytes".
std::string Caption(const ParamField& f) {
  const std::string_view unit = f.unit;
  std::string text = f.caption;
  if (!unit.empty()) text += std::string(", in ") + (unit == "s" ? "seconds" : unit == "ms" ? "milliseconds" : f.unit);
  return text;
}

// Latin-1 characters without NUL: what a record's single-byte text holds.
constexpr const char* kLatin1Pattern = "^[\\u0001-\\u00ff]*$";

// Null is allowed because YAML reads a key with nothing after it as null. The limit counts
// characters, which equal bytes here since the pattern admits Latin-1 alone.
std::string TextSchema(const std::string& description, size_t max_chars) {
  return Obj({{"description", Str(description + " (at most " + std::to_string(max_chars) + " characters)")},
              {"type", Arr({Str("string"), Str("null")})},
              {"maxLength", Num(static_cast<int64_t>(max_chars))},
              {"pattern", Str(kLatin1Pattern)}});
}

// For use inside a list's items or an anyOf, where the enclosing schema already carries the
// description.
std::string IntegerSchema(int64_t min, int64_t max) {
  return Obj({{"type", Str("integer")}, {"minimum", Num(min)}, {"maximum", Num(max)}});
}

std::string IntegerSchema(const std::string& description, int64_t min, int64_t max) {
  return Obj({{"description", Str(description)}, {"type", Str("integer")}, {"minimum", Num(min)}, {"maximum", Num(max)}});
}

std::string FlagSchema(const std::string& description) {
  return Obj({{"description", Str(description)}, {"type", Str("boolean")}});
}

// The shift is done in 64 bits, since 1 << 31 does not fit a 32-bit int. The range is -2147483648
// to 2147483647.
constexpr int64_t kInt32Min = -(int64_t{1} << 31), kInt32Max = (int64_t{1} << 31) - 1;

// The role is looked at first, as it can replace the plain form of the stored kind: a flag becomes
// a boolean and a choice a name. Roles that say nothing about the form leave the first switch and
// are described by their kind.
std::string FieldSchema(const ParamField& f, bool generator) {
  const std::string caption = Caption(f);
  const std::vector<std::string> stats = StatisticKeys(generator);
  switch (f.role) {
    case FieldRole::Flag: return FlagSchema(caption);
    case FieldRole::Choice: {
      // Collects the keys twice: bare for the enum, and with their display text for the
      // description. Keys "a" with text "First" and "b" with an empty text read "a (First), b".
      std::vector<std::string> keys;
      std::string names;
      for (const FieldChoice& c : f.choices) {
        keys.push_back(c.key);
        names += (names.empty() ? "" : ", ") + std::string(c.key);
        if (*c.text != 0) names += std::string(" (") + c.text + ")";
      }
      // A number in the field's range passes beside the names, so a record whose value has no name
      // can still be written out and accepted again.
      return Obj({{"description", Str(caption + ": " + names + ", or the number it stands for")},
                  {"anyOf", Arr({Obj({{"enum", Arr(Strs(keys))}}), IntegerSchema(FieldMin(f), FieldMax(f))})}});
    }
    case FieldRole::Statistics:
      // Names alone are accepted here, unlike the columns below, which also take numbers.
      return Obj({{"description", Str(caption + ": statistic names of the " + PartTitle(generator))},
                  {"type", Str("array")},
                  {"items", Obj({{"enum", Arr(Strs(stats))}})},
                  {"maxItems", Num(static_cast<int64_t>(stats.size()))}});
    case FieldRole::Columns:
      // Any 32-bit number passes beside the names, so a column value outside the statistics table
      // survives the conversion to text and back.
      return Obj({{"description", Str(caption + ": statistics of the " + PartTitle(generator) +
                                      " by column, or a number kept as it is")},
                  {"type", Str("array")},
                  {"items", Obj({{"anyOf", Arr({Obj({{"enum", Arr(Strs(stats))}}), IntegerSchema(kInt32Min, kInt32Max)})}})},
                  {"maxItems", Num(kColumnSlots)}});
    case FieldRole::Count:
    case FieldRole::Value: break;
  }
  switch (f.kind) {
    case FieldKind::Text:
    case FieldKind::FixedText: return TextSchema(caption, FieldMaxChars(f));
    case FieldKind::Connections:
      return Obj({{"description", Str(caption + ": connection numbers 1 to " + std::to_string(kConnectionCount))},
                  {"type", Str("array")},
                  {"items", IntegerSchema(1, kConnectionCount)},
                  {"maxItems", Num(kConnectionCount)}});
    // The remaining kinds are taken as integers, so a new kind of another form needs its own case.
    // Reserved fields do not come this far, because KeyedFields drops them.
    default: return IntegerSchema(caption, FieldMin(f), FieldMax(f));
  }
}

// The name must match a key in the definitions exactly. In draft 7 members beside $ref are
// ignored, so a description belongs in the definition itself.
std::string Ref(const std::string& def) { return Obj({{"$ref", Str("#/definitions/" + def)}}); }

// What every line may carry besides its command's fields.
Members LineExtras() {
  return {{"indent", Ref("indent")}, {"comment", Ref("comment")}, {"raw", Ref("raw")}};
}

// "Set and Start Connection(s), a command of the IP Generator Part". A command of both parts
// is named as in the IP Generator Part's list, as its key is (that list spells it right).
std::string CommandDescription(const CommandInfo& c) {
  // The command's own name stands unless a command of the generator part has the same label.
  // Labels can be null, so both are tested before a string_view is made from one.
  const char* name = c.listText;
  for (const CommandInfo& g : kCommands)
    if (g.IsGenerator() && !c.IsGenerator() && c.label != nullptr && g.label != nullptr &&
        std::string_view(g.label) == c.label)
      name = g.listText;
  return std::string(name) + ", a command of the " + PartTitle(c.IsGenerator());
}

// The entries of a command's block in their place in the text.
std::vector<const ParamField*> KeyedFields(ParamBlock block) {
  // Holds pointers into the block's field table, so that table must outlive the result. Reserved
  // fields are left out because their bytes have no key of their own in the text.
  std::vector<const ParamField*> keyed;
  for (const ParamField& f : FieldsOf(block))
    if (f.kind != FieldKind::Reserved) keyed.push_back(&f);
  std::sort(keyed.begin(), keyed.end(), [](const ParamField* a, const ParamField* b) { return a->order < b->order; });
  return keyed;
}

// Appends one definition per command of the part, then the ".line" definition that chooses among
// them. For the generator part the names look like "generator.set_and_start_connections".
void AddPartDefs(bool generator, Members& defs) {
  const std::string part = PartKey(generator);
  // The end-of-list code is no command, but it is entered beforehand so that the "code" form
  // refuses it too.
  std::vector<std::string> keys, branches, own_codes{Num(END_OF_LIST)};
  for (const CommandInfo& c : kCommands) {
    if (!c.BelongsTo(generator)) continue;
    own_codes.push_back(Num(c.code));
    const std::string key = CommandKey(c.code);
    keys.push_back(Str(key));
    // "command" is listed again among the fields because additionalProperties is false and would
    // otherwise refuse the key that selected this definition.
    Members props{{"command", Obj({{"description", Str(CommandDescription(c))}, {"const", Str(key)}})}};
    for (const ParamField* f : KeyedFields(c.block)) props.emplace_back(f->key, FieldSchema(*f, generator));
    // The extras are repeated in each definition for the same reason: in draft 7
    // additionalProperties sees just the properties declared beside it.
    for (auto& extra : LineExtras()) props.push_back(std::move(extra));
    const std::string def = part + "." + key;
    defs.emplace_back(def, Obj({{"description", Str(CommandDescription(c))},
                                {"type", Str("object")},
                                {"properties", Obj(props)},
                                {"additionalProperties", "false"}}));
    // "properties" also passes when the key is absent, so this condition alone would match a line
    // without a command. It is applied solely under the "required" test of the line definition
    // below.
    branches.push_back(Obj({{"if", Obj({{"properties", Obj({{"command", Obj({{"const", Str(key)}})}})}})},
                            {"then", Ref(def)}}));
  }
  // Must follow the loop, since the excluded codes are complete only then. A code that has a
  // command in this part is refused here and has to be written by its key.
  Members code_props{{"code", Obj({{"description", Str("A code that is no command of the " + std::string(PartTitle(generator)) +
                                                       ", kept as it is")},
                                   {"type", Str("integer")},
                                   {"minimum", Num(kInt32Min)},
                                   {"maximum", Num(kInt32Max)},
                                   {"not", Obj({{"enum", Arr(own_codes)}})}})}};
  for (auto& extra : LineExtras()) code_props.push_back(std::move(extra));
  // A line with "command" is checked against the definition of that command alone, and an unknown
  // key fails the enum. Without "command" a "code" is required. A line giving both fails, as the
  // command definitions do not list "code".
  defs.emplace_back(part + ".line",
                    Obj({{"description", Str("A command line of the " + std::string(PartTitle(generator)) +
                                             ": its command and fields, or a code kept as it is")},
                         {"type", Str("object")},
                         {"if", Obj({{"required", Arr({Str("command")})}})},
                         {"then", Obj({{"properties", Obj({{"command", Obj({{"description", Str("The command")},
                                                                           {"enum", Arr(keys)}})}})},
                                       {"allOf", Arr(branches)}})},
                         {"else", Obj({{"required", Arr({Str("code")})},
                                       {"properties", Obj(code_props)},
                                       {"additionalProperties", "false"}})}}));
}

std::string TraceSchema() {
  const size_t chars = kTraceFileNameSize - 1;
  Members props{
      {"auto_save", FlagSchema("Save the trace automatically; the other options are kept only with it on")},
      {"one_file", FlagSchema("Save both parts' traces in one file")},
      {"save_period_s", IntegerSchema("Save period, in seconds", kInt32Min, kInt32Max)},
      {"trace_file", TextSchema("Trace file of both parts", chars)},
      {"generator_trace_file", TextSchema("Trace file of the IP Generator Part", chars)},
      {"answering_trace_file", TextSchema("Trace file of the IP Answering Part", chars)},
  };
  // The condition holds unless auto_save is present and true; "required" is needed because
  // "properties" passes when the key is absent. With {auto_save: false, one_file: true} it holds,
  // and one_file is then refused as a name other than auto_save.
  return Obj({{"description", Str("Trace saving options")},
              {"type", Arr({Str("object"), Str("null")})},
              {"properties", Obj(props)},
              {"additionalProperties", "false"},
              // With automatic saving off the file keeps none of the others.
              {"if", Obj({{"type", Str("object")},
                          {"not", Obj({{"required", Arr({Str("auto_save")})},
                                       {"properties", Obj({{"auto_save", Obj({{"const", "true"}})}})}})}})},
              {"then", Obj({{"propertyNames", Obj({{"const", Str("auto_save")}})}})}});
}

}  // namespace

std::string ScenarioYamlSchema() {
  // The offset pattern for raw is fixed text admitting 0 to 1039 without leading zeros, while its
  // description and length limit follow sizeof(CommandLine). A change of the record size needs the
  // pattern changed by hand. The length limit is two hexadecimal digits per byte.
  Members defs{
      {"indent", IntegerSchema("Indentation of the line in the editor", kInt32Min, kInt32Max)},
      {"comment", TextSchema("Comment of the line", kCommentSize - 1)},
      {"raw", Obj({{"description", Str("Record bytes that no field shows: offset in the " +
                                       std::to_string(sizeof(CommandLine)) + "-byte record to hexadecimal bytes")},
                   {"type", Str("object")},
                   {"propertyNames", Obj({{"pattern", Str("^([0-9]|[1-9][0-9]|[1-9][0-9][0-9]|10[0-3][0-9])$")}})},
                   {"additionalProperties", Obj({{"type", Str("string")},
                                                 {"pattern", Str("^([0-9A-Fa-f]{2})+$")},
                                                 {"maxLength", Num(2 * static_cast<int64_t>(sizeof(CommandLine)))}})}})},
  };
  AddPartDefs(true, defs);
  AddPartDefs(false, defs);
  // Null lets a part's key stand with no entries under it. One entry less than kMaxPartEntries is
  // allowed, because the end-of-list line takes a place and is not written in the text.
  auto part = [](bool generator) {
    return Obj({{"description", Str(std::string("The command lines of the ") + PartTitle(generator))},
                {"type", Arr({Str("array"), Str("null")})},
                {"items", Ref(std::string(PartKey(generator)) + ".line")},
                {"maxItems", Num(static_cast<int64_t>(kMaxPartEntries - 1))}});
  };
  const std::string schema =
      Obj({{"$schema", Str("http://json-schema.org/draft-07/schema#")},
           {"title", Str("Orchelon scenario")},
           {"description", Str("An Orchelon scenario in its YAML form; orchelon-cli convert turns it into a .scn file and back")},
           {"type", Str("object")},
           {"properties", Obj({{"orchelon_scenario", Obj({{"description", Str("Version of this form")}, {"const", "1"}})},
                               {"trace_saving", TraceSchema()},
                               {"generator", part(true)},
                               {"answering", part(false)}})},
           {"additionalProperties", "false"},
           {"definitions", Obj(defs)}});
  return Pretty(schema);
}

}  // namespace orc::scenario
