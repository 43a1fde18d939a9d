// The orchelon extension module (_orchelon): scenarios in either form, their lines, checks
// and runs against Packetron, all through the tool's own libraries.
#include <pybind11/pybind11.h>

#include <string>

#include "diag/settings.h"
#include "python/orchelon/binding.h"

namespace orc::python {

// The four fields start as empty handles and are filled while the module is imported; Raise() is
// handed one of them, so none of these errors can be raised before that.
Errors& ErrorClasses() {
  // Made once with the module and kept for the life of the process, as the interpreter keeps
  // the module: never destroyed, so no reference is dropped after the interpreter is gone.
  static Errors* errors = new Errors();
  return *errors;
}

// Needs the GIL. Calls the class, sets the attributes on the new instance and makes it the pending
// Python error; error_already_set then fetches that pending error, so it must be set before the
// throw.
void Raise(const py::object& cls, const std::string& message, const py::dict& attributes) {
  py::object error = cls(Text(message));
  for (const auto& item : attributes) py::setattr(error, item.first, item.second);
  PyErr_SetObject(cls.ptr(), error.ptr());
  throw py::error_already_set();
}

// Tries strict UTF-8 first. A lone byte 0xE9 is no complete sequence, so that decode fails, and
// Latin-1, which has a character for every byte, gives U+00E9.
py::str Text(const std::string& text) {
  PyObject* s = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr);
  if (s == nullptr) {
    // The failed decode left a Python error pending, which must be gone before the next call into
    // Python.
    PyErr_Clear();
    s = PyUnicode_DecodeLatin1(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr);
  }
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

// os.fspath passes str and bytes through, calls __fspath__ on other objects and raises TypeError
// for one that has none.
std::string PathOf(const py::object& path) {
  py::object name = py::module_::import("os").attr("fspath")(path);
  if (py::isinstance<py::bytes>(name)) return name.cast<std::string>();
  return name.cast<std::string>();
}

bool LocalTime() { return settings::ReadSettings().bUseLocalTime; }

namespace {

// `bases` may be one class or a tuple of them. The module and the returned object hold a reference
// each.
py::object NewError(py::module_& m, const char* name, const char* doc, py::handle bases) {
  PyObject* cls = PyErr_NewExceptionWithDoc((std::string("orchelon.") + name).c_str(), doc, bases.ptr(), nullptr);
  if (cls == nullptr) throw py::error_already_set();
  py::object error = py::reinterpret_steal<py::object>(cls);
  m.add_object(name, error);
  return error;
}

}  // namespace

}  // namespace orc::python

PYBIND11_MODULE(_orchelon, m) {
  using namespace orc::python;
  m.doc() = "The Orchelon tool's scenarios, checks and runs (the extension behind the orchelon package).";
  Errors& e = ErrorClasses();
  // Made first, since the next two classes take it as a base.
  e.base = NewError(m, "OrchelonError", "Base class of the errors the orchelon package raises.", PyExc_Exception);
  e.scenario = NewError(m, "ScenarioError",
                        "A file that is not a scenario, or a scenario a form cannot hold.\n\n"
                        "str(error) is the tool's own message; .path names the file, and for the YAML form\n"
                        ".line and .column say where (0 when not known).",
                        e.base);
  e.line = NewError(m, "LineError",
                    "A command line the editor would refuse, with its own message(s) in .messages.",
                    py::make_tuple(e.base, py::handle(PyExc_ValueError)));
  e.interrupted = NewError(m, "RunInterrupted",
                           "Ctrl-C stopped a run, as orchelon-cli run's first Ctrl-C does; .result holds the\n"
                           "RunResult of the stopped run. A KeyboardInterrupt.",
                           PyExc_KeyboardInterrupt);
  BindScenario(m);
  BindRun(m);
  m.attr("__version__") = ORC_VERSION;
}
