// Scenarios, their parts and lines, loading, saving and checking, over the scenario module's
// own forms and the editor's pages: the fields of a line are those of the YAML form, read and
// written by its own reader and writer, so that Python never holds a second description.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cctype>
#include <string>
#include <vector>

#include "editor/scenario_check.h"
#include "editor/clock.h"
#include "python/orchelon/binding.h"
#include "scenario/command_text.h"
#include "scenario/commands.h"
#include "scenario/scenario_forms.h"
#include "scenario/yaml_form.h"

namespace orc::python {

using scenario::CommandLine;
using scenario::Scenario;
using scenario::ScenarioPart;

namespace {

// Catches messages the scenario module would show, so that they can go into a Python exception or
// warning.
struct CollectSink : MessageSink {
  std::vector<std::string> texts;
  void Show(const UserMessage& m) override { texts.push_back(m.text); }
};

const char* PartKey(bool generator) { return generator ? "generator" : "answering"; }
const char* PartTitle(bool generator) { return generator ? "IP Generator Part" : "IP Answering Part"; }

bool GeneratorNamed(const std::string& part) {
  if (part == "generator") return true;
  if (part == "answering") return false;
  throw py::value_error("part must be 'generator' or 'answering', not '" + part + "'");
}

scenario::TimeReference Reference() {
  return LocalTime() ? scenario::TimeReference::Local : scenario::TimeReference::Utc;
}

[[noreturn]] void RaiseLine(const std::vector<std::string>& messages) {
  std::string all;
  py::list list;
  for (const std::string& m : messages) {
    all += (all.empty() ? "" : "\n") + m;
    list.append(Text(m));
  }
  py::dict attributes;
  attributes["messages"] = list;
  Raise(ErrorClasses().line, all, attributes);
}

// A command line held by Python: a copy, never a reference into a part.
struct Line {
  CommandLine record{};

  // The part is recorded in the line itself, which is how a Line taken out of a scenario still
  // knows where it may go back.
  bool Generator() const { return record.bGenerator != 0; }

  // The line as the YAML form writes it: a mapping of its command key, fields, indent and
  // comment, read back by Python's YAML reader.
  py::dict Entry() const {
    // A scenario holding this line alone is written as YAML and parsed again, and the first entry
    // of its part taken. `fields`, `comment` and replace() all come through here, so each use of
    // them makes the whole trip and needs Python's yaml module.
    Scenario one;
    ScenarioPart& part = Generator() ? one.generator : one.answering;
    part.InsertLines(0, &record, 1, nullptr);
    const std::string text = scenario::ScenarioToYaml(one);
    py::object doc = py::module_::import("yaml").attr("safe_load")(Text(text));
    return doc[PartKey(Generator())][py::int_(0)].cast<py::dict>();
  }

  // Leaves out the three keys that have properties of their own. The dict is new, so changing it
  // does not change the line.
  py::dict Fields() const {
    py::dict fields;
    for (const auto& item : Entry()) {
      const std::string key = item.first.cast<std::string>();
      if (key != "command" && key != "indent" && key != "comment") fields[item.first] = item.second;
    }
    return fields;
  }
};

// A line built from its YAML entry by the YAML form's own reader, then put to the editor's
// page as the Insert/Modify dialog would: refused with the reader's or the page's words.
Line LineFromEntry(const py::dict& entry, bool generator) {
  // The reverse of Line::Entry(): the entry is wrapped in a whole document, dumped as text and
  // read by the scenario module, so a line made in Python meets the same rules as one in a file.
  // New lines and replaced ones both end here.
  py::dict doc;
  doc["orchelon_scenario"] = 1;
  py::list lines;
  lines.append(entry);
  doc[PartKey(generator)] = lines;
  // Fields stay in the dict's order and non-ASCII characters unescaped. safe_dump raises for
  // values of types it does not know, such as an object of the caller's own class.
  const std::string text = py::module_::import("yaml")
                               .attr("safe_dump")(doc, py::arg("sort_keys") = false, py::arg("allow_unicode") = true)
                               .cast<std::string>();
  Scenario sc;
  scenario::YamlError error;
  // The message goes on alone: a line and column would point into the text made above, which the
  // caller has not seen.
  if (!scenario::ScenarioFromYaml(text, sc, &error)) RaiseLine({error.message});
  const ScenarioPart& part = generator ? sc.generator : sc.answering;
  // Makes sure that At(0) below has a line, and that no second one is dropped unnoticed.
  if (part.LineCount() != 1) RaiseLine({"not one command line"});
  Line line{part.At(0)};
  // The entry was readable; this asks whether the editor's page accepts its values too. An empty
  // list means it does.
  if (const std::vector<std::string> refused = editor::EditorRefusals(line.record, editor::DefaultClock());
      !refused.empty())
    RaiseLine(refused);
  return line;
}

// Later sources win: `fields` is applied first, then the keyword arguments, so Line("wait",
// {"indent": 1}, indent=2) is read with indent 2.
Line MakeLine(const std::string& command, const py::object& fields, const py::kwargs& more) {
  py::dict entry;
  entry["command"] = command;
  bool generator = true;
  // A copy: the caller's dict stays as it was.
  py::dict given;
  if (!fields.is_none()) given.attr("update")(fields);
  for (const auto& item : more) given[item.first] = item.second;
  for (const auto& item : given) {
    const std::string key = item.first.cast<std::string>();
    // Taken out rather than passed on: the part decides which list the entry goes into and is no
    // key of the entry. A "part" inside `fields` works like the keyword.
    if (key == "part") {
      generator = GeneratorNamed(item.second.cast<std::string>());
    } else if (key == "command") {
      throw py::type_error("the command is the first argument, not a field");
    } else {
      entry[item.first] = item.second;
    }
  }
  return LineFromEntry(entry, generator);
}

// Starts from a fresh entry, so `line` is left as it is. The command may be changed like any
// field; fields of the old one stay in the entry unless given as None. The result goes through the
// same checks as a new line.
Line Replaced(const Line& line, const py::kwargs& changes) {
  py::dict entry = line.Entry();
  for (const auto& item : changes) {
    if (item.first.cast<std::string>() == "part") throw py::type_error("a line keeps its part");
    if (item.second.is_none()) {
      // Removing a field the line does not have is no error; without the test PyDict_DelItem would
      // leave a KeyError pending that nothing here throws.
      if (entry.contains(item.first)) PyDict_DelItem(entry.ptr(), item.first.ptr());
    } else {
      entry[item.first] = item.second;
    }
  }
  return LineFromEntry(entry, line.Generator());
}

std::string Repr(const Line& line) {
  return std::string("<orchelon.Line ") + PartKey(line.Generator()) + " " + scenario::CommandKey(line.record.nCommand) +
         ": " + scenario::LineText(line.record, Reference()) + ">";
}

// One part of a scenario held by Python: a view onto the scenario, which it keeps alive.
struct Part {
  // Shared with the Scenario object and its other views, so a change made through one is seen by
  // all.
  ScenarioRef box;
  bool generator = true;

  // const concerns the view, not the lines: the methods here and the bindings change the scenario
  // through a const Part.
  ScenarioPart& Lines() const { return generator ? box->scenario.generator : box->scenario.answering; }
  // Counts as a Python sequence does. With 3 lines, -1 gives 2 and -3 gives 0, while 3 and -4
  // (which becomes -1) raise IndexError.
  size_t Index(py::ssize_t i) const {
    const auto n = static_cast<py::ssize_t>(Lines().LineCount());
    if (i < 0) i += n;
    if (i < 0 || i >= n) throw py::index_error("line index out of range");
    return static_cast<size_t>(i);
  }
  // Called before the part is changed, so a refused line leaves it whole.
  void Check(const Line& line) const {
    if (line.Generator() != generator)
      RaiseLine({std::string("a line of the ") + PartTitle(line.Generator()) + " cannot go into the " +
                 PartTitle(generator)});
  }
  // Marks this one part as modified; insertion, replacement and deletion call it once the change
  // is made.
  void Touch() const { (generator ? box->scenario.bGeneratorModified : box->scenario.bAnsweringModified) = true; }
  // Clamps as list.insert does instead of raising: with 3 lines, -1 inserts at 2, -10 at 0 and 99
  // at 3, the end.
  void Insert(py::ssize_t i, const Line& line) const {
    Check(line);
    const auto n = static_cast<py::ssize_t>(Lines().LineCount());
    if (i < 0) i = std::max<py::ssize_t>(0, i + n);
    CollectSink sink;
    // The part can refuse the line; its messages become the LineError, and the modified flag stays
    // as it was.
    if (!Lines().Insert(static_cast<size_t>(std::min(i, n)), line.record, &sink)) RaiseLine(sink.texts);
    Touch();
  }
};

// The editor's finding in the words Python gets; an empty `field` is shown there as None.
struct Finding {
  std::string part;
  int32_t line = 0;
  std::string severity;
  std::string text;
  std::string field;
};

}  // namespace

// Reads into a new box, which is returned just when the status is Ok, so a failed load hands out
// no half-read scenario.
ScenarioRef LoadScenario(const std::string& path) {
  auto box = std::make_shared<ScenarioBox>();
  CollectSink sink;
  scenario::YamlError yaml_error;
  const scenario::FileResult r = scenario::LoadScenarioFileAnyForm(path, box->scenario, &sink, &yaml_error);
  // Line and column 0 mean not known, and they stay so for all failures but that of a YAML file
  // that is not a scenario.
  py::dict where;
  where["path"] = Text(path);
  where["line"] = 0;
  where["column"] = 0;
  if (r.status == scenario::FileStatus::NotAScenario) {
    std::string message;
    if (scenario::IsYamlPath(path)) {
      message = yaml_error.Describe(path);
      where["line"] = yaml_error.line;
      where["column"] = yaml_error.column;
    } else {
      for (const std::string& t : sink.texts) message += (message.empty() ? "" : "\n") + t;
      // Falls back on the general description when the loader showed nothing, so that the
      // exception has a text.
      if (message.empty()) message = r.Describe(path);
    }
    Raise(ErrorClasses().scenario, message, where);
  }
  if (r.status != scenario::FileStatus::Ok) Raise(ErrorClasses().scenario, r.Describe(path), where);
  // What the tool would have told of a converted or short file comes as Python warnings.
  py::object warn = py::module_::import("warnings").attr("warn");
  // Reached with a good status. Under a Python filter that turns warnings into errors, warn()
  // raises and the load fails with that warning.
  for (const std::string& t : sink.texts) warn(Text(t), py::arg("stacklevel") = 2);
  if (const std::string shortfall = r.ShortfallWarning(path); !shortfall.empty())
    warn(Text(shortfall), py::arg("stacklevel") = 2);
  return box;
}

// A Scenario object is shared, not copied, so later changes to it show through the result; a path
// is loaded anew at each call.
ScenarioRef ScenarioArgument(const py::object& scenario_or_path, std::string* label) {
  if (py::isinstance<ScenarioBox>(scenario_or_path)) {
    ScenarioRef box = scenario_or_path.cast<ScenarioRef>();
    *label = box->scenario.name.empty() ? "scenario" : box->scenario.name;
    return box;
  }
  *label = PathOf(scenario_or_path);
  return LoadScenario(*label);
}

void BindScenario(py::module_& m) {
  py::class_<Line>(m, "Line", R"(One command line of a scenario part.

Line(command, fields=None, *, part="generator", **more_fields) builds a new line from a
command key of the YAML form ("set_and_start_connections", "wait", ...) and its fields,
named and in the units of the YAML form; "indent" and "comment" are fields too. A line the
YAML form or the editor's page would refuse raises LineError with the tool's own message.

A Line is a copy: reading part[i] gives one, and part[i] = line puts one back.)")
      .def(py::init(&MakeLine), py::arg("command"), py::arg("fields") = py::none())
      .def_property_readonly(
          "code", [](const Line& l) { return l.record.nCommand; }, "The command code.")
      .def_property_readonly(
          "command", [](const Line& l) { return scenario::CommandKey(l.record.nCommand); },
          "The command key of the YAML form (empty for a code that is no command).")
      .def_property_readonly(
          "part", [](const Line& l) { return PartKey(l.Generator()); }, "'generator' or 'answering'.")
      .def_property_readonly(
          "label", [](const Line& l) { return Text(scenario::CommandLabel(l.record.nCommand, l.Generator())); },
          "The command's label as the part's list shows it.")
      .def_property_readonly(
          "text", [](const Line& l) { return Text(scenario::LineText(l.record, Reference())); },
          "The one-line text orchelon-cli text prints for the line (in the working time reference).")
      .def_property_readonly(
          "indent", [](const Line& l) { return l.record.nIndent; }, "The line's indent.")
      .def_property_readonly(
          "comment", [](const Line& l) { return l.Entry().attr("get")("comment", "").cast<py::str>(); },
          "The line's comment ('' when none).")
      .def_property_readonly("fields", &Line::Fields,
                             "The line's parameters as a new dict keyed by the YAML form's field names.")
      .def("replace", &Replaced,
           "A new line with the given fields changed (None removes a field), checked as a new line is.")
      .def("__eq__", [](const Line& a, const Line& b) { return std::memcmp(&a.record, &b.record, sizeof a.record) == 0; })
      .def("__repr__", &Repr);

  // No constructor is bound, so Python gets a Part just from a Scenario's two properties.
  py::class_<Part>(m, "Part", R"(The command lines of one part of a scenario, a mutable sequence of Line.

len(), indexing (negative too), iteration, part[i] = line, del part[i], insert() and
append(). Lines must be of the part; a part that is full raises LineError.)")
      .def_property_readonly(
          "name", [](const Part& p) { return PartKey(p.generator); }, "'generator' or 'answering'.")
      .def_property_readonly(
          "title", [](const Part& p) { return PartTitle(p.generator); }, "'IP Generator Part' or 'IP Answering Part'.")
      .def("__len__", [](const Part& p) { return p.Lines().LineCount(); })
      .def("__getitem__", [](const Part& p, py::ssize_t i) { return Line{p.Lines().At(p.Index(i))}; })
      .def("__setitem__",
           [](const Part& p, py::ssize_t i, const Line& line) {
             // Both checks come before the removal, so a wrong index or a line of the other part
             // leaves the part as it was.
             const size_t at = p.Index(i);
             p.Check(line);
             // The whole line, code and indent too (the editor's Modify keeps those).
             p.Lines().Remove(at);
             // Goes back to the place just emptied, so the lines after it keep their numbers.
             p.Lines().Insert(at, line.record, nullptr);
             p.Touch();
           })
      .def("__delitem__",
           [](const Part& p, py::ssize_t i) {
             p.Lines().Remove(p.Index(i));
             p.Touch();
           })
      .def("insert", &Part::Insert, py::arg("index"), py::arg("line"), "Inserts the line before index.")
      .def(
          "append", [](const Part& p, const Line& line) { p.Insert(static_cast<py::ssize_t>(p.Lines().LineCount()), line); },
          py::arg("line"), "Adds the line at the end.")
      .def(
          "__iter__",
          [](const Part& p) {
            // The copies are taken before the loop starts, so Python code may insert or delete
            // lines of the part without disturbing its own iteration.
            py::list lines;
            for (size_t i = 0; i < p.Lines().LineCount(); ++i) lines.append(Line{p.Lines().At(i)});
            return py::iter(lines);
          },
          "The lines as they are now (copies).")
      .def("__repr__", [](const Part& p) {
        return "<orchelon.Part " + std::string(PartKey(p.generator)) + ", " + std::to_string(p.Lines().LineCount()) +
               " lines>";
      });

  // The holder is the same shared_ptr the parts hold, so a Part keeps the scenario alive after the
  // Python Scenario object is gone.
  py::class_<ScenarioBox, ScenarioRef>(m, "Scenario", R"(A scenario: its two parts, .generator and .answering.

Scenario() is an empty scenario; orchelon.load() reads one from a file.)")
      .def(py::init([] { return std::make_shared<ScenarioBox>(); }))
      .def_property_readonly(
          "generator", [](const ScenarioRef& b) { return Part{b, true}; }, "The IP Generator Part.")
      .def_property_readonly(
          "answering", [](const ScenarioRef& b) { return Part{b, false}; }, "The IP Answering Part.")
      .def(
          "copy", [](const ScenarioRef& b) { return std::make_shared<ScenarioBox>(*b); }, "An independent copy.")
      .def("__repr__", [](const ScenarioRef& b) {
        return "<orchelon.Scenario " + std::to_string(b->scenario.generator.LineCount()) + " + " +
               std::to_string(b->scenario.answering.LineCount()) + " lines>";
      });

  py::class_<Finding>(m, "Finding", "One finding of check(): .part, .line (1-based), .severity, .text, .field.")
      .def_readonly("part", &Finding::part, "'generator' or 'answering'.")
      .def_readonly("line", &Finding::line, "The command line's number in its part, from 1.")
      .def_readonly("severity", &Finding::severity, "'error' or 'warning'.")
      .def_property_readonly(
          "text", [](const Finding& f) { return Text(f.text); }, "What orchelon-cli check says.")
      .def_property_readonly(
          "field", [](const Finding& f) { return f.field.empty() ? py::object(py::none()) : py::object(Text(f.field)); },
          "The YAML form's name of the field concerned, or None.")
      .def("__repr__", [](const Finding& f) {
        return "<orchelon.Finding " + f.part + " line " + std::to_string(f.line) + " " + f.severity + ": " + f.text +
               ">";
      });

  m.def(
      "load", [](const py::object& path) { return LoadScenario(PathOf(path)); }, py::arg("path"),
      R"(Reads a scenario file: .scn (every older version converted as the tool does) or .yaml/.yml.

Raises ScenarioError with the tool's message (for YAML with .line and .column). What the
tool tells of a converted or short file comes as warnings.)");

  m.def(
      "save",
      [](const ScenarioRef& box, const py::object& path_like) {
        const std::string path = PathOf(path_like);
        // The last four characters in lower case, so "RUN.SCN" counts as .scn; a shorter name
        // gives an empty extension.
        std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : "";
        // tolower takes the value of an unsigned char; a negative plain char would be undefined
        // behaviour.
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        py::dict where;
        where["path"] = Text(path);
        where["line"] = 0;
        where["column"] = 0;
        // Refused before anything is written, so a name with an unknown extension creates no file.
        if (!scenario::IsYamlPath(path) && ext != ".scn")
          Raise(ErrorClasses().scenario,
                "cannot tell the form to write from the name " + path + ": use .scn, .yaml or .yml", where);
        // Declared outside the block so that the status is looked at with the GIL held again,
        // which Raise() needs.
        scenario::FileResult r;
        {
          py::gil_scoped_release release;
          r = scenario::SaveScenarioFileAnyForm(path, box->scenario);
        }
        if (r.status != scenario::FileStatus::Ok) Raise(ErrorClasses().scenario, r.Describe(path), where);
      },
      py::arg("scenario"), py::arg("path"),
      R"(Writes the scenario as .scn or .yaml/.yml by the path's extension, in one step (the
old file stays whole if the save fails). Raises ScenarioError when the form cannot hold
the scenario or the file cannot be written.)");

  m.def(
      "check",
      [](const py::object& scenario_or_path) {
        std::string label;
        const ScenarioRef box = ScenarioArgument(scenario_or_path, &label);
        std::vector<Finding> out;
        // Kept in the order CheckScenario() gives them: the two flags become words, and the line
        // number passes unchanged.
        for (const editor::Finding& f : editor::CheckScenario(box->scenario, LocalTime(), editor::DefaultClock()))
          out.push_back({PartKey(f.generator), f.line, f.error ? "error" : "warning", f.text, f.field});
        return out;
      },
      py::arg("scenario_or_path"),
      R"(The findings orchelon-cli check reports for a scenario (or a scenario file), in part and
line order: a list of Finding.)");
}

}  // namespace orc::python
