#pragma once
// What the parts of the orchelon extension share: its exception classes, the scenario a
// Python object holds, and texts turned into Python strings.
#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "scenario/scenario.h"

namespace orc::python {

namespace py = pybind11;

// The package's exception classes, made once when the module is imported.
struct Errors {
  py::object base;         // OrchelonError(Exception)
  py::object scenario;     // ScenarioError(OrchelonError): a file that is not a scenario
  py::object line;         // LineError(OrchelonError, ValueError): a line the editor refuses
  py::object interrupted;  // RunInterrupted(KeyboardInterrupt): Ctrl-C stopped a run
};
Errors& ErrorClasses();

// Raises `cls(message)` with the given attributes set on the exception.
[[noreturn]] void Raise(const py::object& cls, const std::string& message, const py::dict& attributes = {});

// A text of the tool as a Python string: UTF-8 where it is valid, else read as Latin-1 (the
// trace's and the scenario file's single-byte texts), so that no text fails to convert.
py::str Text(const std::string& text);

// A path argument (str or os.PathLike) as the file name the libraries take.
std::string PathOf(const py::object& path);

// The scenario behind a Python Scenario and its parts' views: the parts share it, so that a
// part taken from a scenario stays valid as long as either is held.
struct ScenarioBox {
  scenario::Scenario scenario;
};
using ScenarioRef = std::shared_ptr<ScenarioBox>;

// A scenario argument: a Scenario object (its scenario) or a path (loaded, ScenarioError
// when it cannot be). *label: the path, or the scenario's name.
ScenarioRef ScenarioArgument(const py::object& scenario_or_path, std::string* label);

// Loads a scenario file of either form; ScenarioError with the tool's message when it is not
// one (for YAML with its line and column).
ScenarioRef LoadScenario(const std::string& path);

// The working time reference of the settings: the one `orchelon-cli` texts and checks use.
bool LocalTime();

void BindScenario(py::module_& m);
void BindRun(py::module_& m);

}  // namespace orc::python
