// packetron._packetron: the Connection over libPacketron's 15 calls. Every call is made with
// the GIL released; a failure becomes a packetron.PacketronError with the reason the library
// keeps, in words, and, for an invalid argument, the field it refused, found by asking the
// library's own checks again.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "records.h"
#include "remote_library/include/packetron.h"
#include "remote_library/pk_checks.h"

namespace pkpy {
namespace {

// The library expects one caller at a time; with the GIL released, Python threads would
// otherwise reach it together.
std::mutex g_library;

// Ready raises this code itself, and Close is the one place that lets it pass without an error.
constexpr int32_t kNotConnected = 2;
// The only code for which Invoke asks its callback which field was refused.
constexpr int32_t kInvalidArgument = 6;

// A code without words of its own still gives a usable text: 7 becomes "status 7 from Packetron".
std::string Reason(int32_t code) {
  switch (code) {
    case 2: return "not connected";
    case 6: return "invalid argument";
    case 8: return "pipe or request semaphore not opened";
    case 9: return "exchange with Packetron failed";
    case 10: return "another process holds command mode";
    case 11: return "command mode marker not created";
    default: return "status " + std::to_string(code) + " from Packetron";
  }
}

// Needs the GIL, as it imports the package and builds Python objects. For "start_connection", code
// 6 and field "tab" the message is "start_connection: invalid argument (error 6): field tab"; a
// comma in the field, as FieldName writes between several names, turns "field" into "fields".
[[noreturn]] void RaiseError(const std::string& call, int32_t code, const std::string& field) {
  std::string message = call + ": " + Reason(code) + " (error " + std::to_string(code) + ")";
  if (!field.empty()) message += (field.find(',') == std::string::npos ? ": field " : ": fields ") + field;
  // The five arguments go by position, so their order must stay in step with the constructor of
  // PacketronError. An empty field is handed over as None.
  py::object error = Package().attr("PacketronError")(message, code, Reason(code),
                                                       field.empty() ? py::object(py::none()) : py::str(field), call);
  // error_already_set takes over the error pending in the interpreter, so the error has to be set
  // before the throw.
  PyErr_SetObject(error.get_type().ptr(), error.ptr());
  throw py::error_already_set();
}

// Runs one library call without the GIL; on failure takes the reason (GetState right after a
// failure returns it once) and raises. `refused` names the field of an invalid argument.
template <typename Call, typename Refused>
void Invoke(const std::string& call, Call&& library_call, Refused&& refused) {
  bool ok = false;
  int32_t code = 0;
  {
    // The order of these two lines matters: the GIL goes before the mutex is taken, and on leaving
    // the block the mutex goes before the GIL is taken back. The other way round, one thread could
    // hold the mutex while waiting for the GIL and another hold the GIL while waiting for the
    // mutex, and both would stop for good.
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> lock(g_library);
    // Runs without the GIL, so the callable may touch no Python object; the callers below capture
    // only integers, C records, C++ strings and function pointers.
    ok = library_call();
    // Read under the same lock as the call, or another thread's call could come between and take
    // or replace the reason.
    if (!ok) code = GetState();
  }
  if (ok) return;
  // By now the GIL is held again and the mutex is free. An empty answer from the callback leaves
  // the error without a field.
  RaiseError(call, code, code == kInvalidArgument ? refused() : std::string());
}

// The callback for calls that have no argument to blame.
std::string None() { return {}; }

std::string TabField(int32_t tab) { return pk::ValidTab(tab) ? std::string() : "tab"; }

// Holds no handle of its own, only a flag over the library's link. Destroying the object sends
// nothing: command mode is given back through close, set_state(2) or the end of a with block.
class Connection {
 public:
  Connection() = default;

  void Open() {
    // Invoke throws on failure, so the flag below is raised only once command mode has really been
    // taken.
    Invoke("connect", [] { return SetState(1) != 0; }, None);
    open_ = true;
  }

  // A link that has already gone (a reply that never came, Packetron ended) holds no command
  // mode to give back: closing it is not an error.
  void Close() {
    if (!open_) return;
    // Lowered before the GIL is released, so a second thread that closes meanwhile returns at once
    // instead of sending SetState(2) again. It stays lowered even if the call below fails.
    open_ = false;
    // Zero stands for success here. Invoke is not used because it would raise for every failure,
    // including the one that is let pass below.
    int32_t code = 0;
    {
      py::gil_scoped_release unlocked;
      std::lock_guard<std::mutex> lock(g_library);
      if (SetState(2) == 0) code = GetState();
    }
    if (code != 0 && code != kNotConnected) RaiseError("close", code, "");
  }

  bool closed() const { return !open_; }

  // Has no Ready check, since state 1 must work on a connection that is not open.
  void set_state(int32_t state) {
    Invoke("set_state", [=] { return SetState(state) != 0; },
           [=] { return pk::ValidAppState(state) ? std::string() : "state"; });
    // Reached only after the library accepted the state. States other than 1 and 2 leave the flag
    // as it was.
    if (state == 1) open_ = true;
    if (state == 2) open_ = false;
  }

  // Also works on a closed connection. The result is a state and not a success flag, so it does
  // not go through Invoke; the shared mutex keeps it from taking the reason of another thread's
  // failed call.
  int32_t get_state() {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> lock(g_library);
    return GetState();
  }

  void start_connection(int32_t cnx, int32_t tab) { CnxCall("start_connection", StartConnection, cnx, tab); }
  void stop_connection(int32_t cnx, int32_t tab) { CnxCall("stop_connection", StopConnection, cnx, tab); }

  void set_connection_state(int32_t cnx, int32_t tab, int32_t state) {
    Ready("set_connection_state");
    // The checks run in argument order and only the first bad one is named: a bad cnx and a bad
    // state together give "cnx_id". ValidCnx gets true here, for the documented range 0 to 16, and
    // false for the records, which start at 1.
    Invoke("set_connection_state", [=] { return SetConnectionState(cnx, tab, state) != 0; }, [=] {
      if (!pk::ValidCnx(cnx, true)) return std::string("cnx_id");
      if (!pk::ValidTab(tab)) return std::string("tab");
      return pk::ValidConnectionState(state) ? std::string() : "state";
    });
  }

  void set_parameter(int32_t cnx, const py::object& record) {
    Ready("set_parameter");
    const char* call = "set_parameter";
    // The class of the record chooses the side, which is why the method takes no tab.
    if (py::isinstance(record, Package().attr("Receiver"))) {
      // Left uninitialised because FromPython clears the whole record before filling it.
      PK_RECEIVER r;
      FromPython(record, &r);
      // Capturing the record by reference is sound because Invoke finishes with both callables
      // before it returns.
      Invoke(call, [&] { return SetParameter(cnx, PK_TAB_ANSWERING, &r) != 0; },
             [&] { return pk::ValidCnx(cnx, false) ? FieldName(pk::CheckReceiver(r, nullptr)) : "cnx_id"; });
      return;
    }
    if (!py::isinstance(record, Package().attr("Sender"))) {
      throw py::type_error("a packetron.Sender or packetron.Receiver is expected, not " +
                           py::str(py::type::handle_of(record).attr("__name__")).cast<std::string>());
    }
    PK_SENDER s;
    FromPython(record, &s);
    // The record is examined only when the connection number is good, so a bad number is reported
    // ahead of a bad member.
    Invoke(call, [&] { return SetParameter(cnx, PK_TAB_GENERATOR, &s) != 0; },
           [&] { return pk::ValidCnx(cnx, false) ? FieldName(pk::CheckSender(s, nullptr)) : "cnx_id"; });
  }

  py::object get_parameter(int32_t cnx, int32_t tab) {
    Ready("get_parameter");
    // The tab is judged first: with both arguments wrong the error names "tab".
    auto refused = [=] { return pk::ValidTab(tab) ? (pk::ValidCnx(cnx, false) ? std::string() : "cnx_id") : "tab"; };
    if (tab == PK_TAB_ANSWERING) {
      PK_RECEIVER r{};
      Invoke("get_parameter", [&] { return GetParameter(cnx, tab, &r) != 0; }, refused);
      return ToPython(r);
    }
    // Each tab other than the answering one comes here, an invalid one too; the library then
    // refuses it and the callback names it. The braces clear the record, so whatever the library
    // does not fill reads as zero.
    PK_SENDER s{};
    Invoke("get_parameter", [&] { return GetParameter(cnx, tab, &s) != 0; }, refused);
    return ToPython(s);
  }

  void set_capture_parameter(const py::object& capture) {
    Ready("set_capture_parameter");
    PK_CAPTURE c;
    FromPython(capture, &c);
    // The record goes by address and may be changed by the call. The list is written back only on
    // success, as a new Python list; on failure the caller's object keeps its own.
    Invoke("set_capture_parameter", [&] { return SetCaptureParameter(&c) != 0; },
           [&] { return FieldName(pk::CheckCapture(c)); });
    // The library empties the list of the record it was given when asked to clear it.
    capture.attr("capture_list") = CaptureList(c);
  }

  void start_capture() { Simple("start_capture", StartCapture); }
  void stop_capture() { Simple("stop_capture", StopCapture); }

  void set_statistic_parameter(const std::string& name, int32_t tab) {
    Ready("set_statistic_parameter");
    // The tab is looked at before the name, although it is the second argument.
    Invoke("set_statistic_parameter", [&] { return SetStatisticParameter(name.c_str(), tab) != 0; }, [&] {
      if (!pk::ValidTab(tab)) return std::string("tab");
      return pk::ValidName(name.c_str()) ? std::string() : "file_name";
    });
  }

  void start_statistic(int32_t tab) { Statistic("start_statistic", StartStatistic, tab); }
  void stop_statistic(int32_t tab) { Statistic("stop_statistic", StopStatistic, tab); }

  void load_context(const std::string& name) { Context("load_context", LoadContext, name); }
  void save_context(const std::string& name) { Context("save_context", SaveContext, name); }

 private:
  // A closed connection no longer holds command mode: refused here as the library refuses a
  // call without its link.
  void Ready(const char* call) const {
    // Raised without asking the library, yet with its code and words, so a caller handles both
    // cases alike.
    if (!open_) RaiseError(call, kNotConnected, "");
  }

  // Shared by the calls that take a connection and a side; the function pointer is all that
  // differs, so it must match this signature exactly.
  void CnxCall(const char* call, PK_BOOL (*fn)(int32_t, int32_t), int32_t cnx, int32_t tab) {
    Ready(call);
    Invoke(call, [=] { return fn(cnx, tab) != 0; }, [=] {
      if (!pk::ValidCnx(cnx, true)) return std::string("cnx_id");
      return TabField(tab);
    });
  }

  void Simple(const char* call, PK_BOOL (*fn)()) {
    Ready(call);
    Invoke(call, [=] { return fn() != 0; }, None);
  }

  void Statistic(const char* call, PK_BOOL (*fn)(int32_t), int32_t tab) {
    Ready(call);
    Invoke(call, [=] { return fn(tab) != 0; }, [=] { return TabField(tab); });
  }

  // The name is captured by reference, and its characters stay valid as long as Invoke runs.
  void Context(const char* call, PK_BOOL (*fn)(const char*), const std::string& name) {
    Ready(call);
    Invoke(call, [&] { return fn(name.c_str()) != 0; },
           [&] { return pk::ValidName(name.c_str()) ? std::string() : "file_name"; });
  }

  // Belongs to this object, while the library's link belongs to the process. A failed exchange
  // does not lower it, so later calls still reach the library and report its own reason.
  bool open_ = false;
};

}  // namespace
}  // namespace pkpy

// The name must equal that of the built extension, or Python cannot find its init function.
// Nothing here calls Package(), so loading the module does not itself import the Python package.
PYBIND11_MODULE(_packetron, m) {
  namespace py = pybind11;
  using pkpy::Connection;
  m.doc() = "The compiled part of packetron: a Connection over libPacketron. Use the packetron package.";
  m.attr("REPLY_TIMEOUT_MS_DEFAULT") = PK_REPLY_TIMEOUT_MS_DEFAULT;
  // The methods are entered with the GIL held, which their conversions need, and release it
  // themselves around the library call. __exit__ returns false so that an exception from the with
  // block carries on to the caller.
  py::class_<Connection>(m, "Connection", R"(A link with a running Packetron through libPacketron.

Made by packetron.connect(), which takes command mode; close() (or leaving a with
block) gives it back. The library keeps one link per process: its environment
(ORCHELON_RUNTIME_DIR, PACKETRON_REPLY_TIMEOUT_MS) applies. Every method waits for
Packetron without holding the GIL and raises packetron.PacketronError when the
library refuses the call or the exchange fails; a refused argument is named in
the error's field.)")
      .def(py::init<>(), "A connection not yet open; packetron.connect() opens one.")
      .def("open", &Connection::Open, "Take command mode (the library's SetState(1)).")
      .def("close", &Connection::Close, "Give command mode back (SetState(2)); a second close does nothing.")
      .def_property_readonly("closed", &Connection::closed, "True once closed (or before opening).")
      .def("__enter__", [](py::object self) { return self; })
      .def("__exit__", [](Connection& c, py::args) { c.Close(); return false; })
      .def("set_state", &Connection::set_state, py::arg("state"),
           "SetState: 1 takes command mode, 2 gives it back.")
      .def("get_state", &Connection::get_state,
           "GetState: Packetron's state, or 10 while another process holds command mode, 8 when "
           "the pipe cannot be opened, 9 when the exchange fails.")
      .def("start_connection", &Connection::start_connection, py::arg("cnx_id"), py::arg("tab"),
           "StartConnection: start connection cnx_id (0 to 16) on side tab (Tab.GENERATOR or Tab.ANSWERING).")
      .def("stop_connection", &Connection::stop_connection, py::arg("cnx_id"), py::arg("tab"),
           "StopConnection: stop connection cnx_id (0 to 16) on side tab.")
      .def("set_connection_state", &Connection::set_connection_state, py::arg("cnx_id"), py::arg("tab"),
           py::arg("state"), "SetConnectionState: set connection cnx_id (0 to 16) on side tab to state 1 or 2.")
      .def("set_parameter", &Connection::set_parameter, py::arg("cnx_id"), py::arg("record"),
           "SetParameter: a packetron.Sender (generator side) or packetron.Receiver (answering side) "
           "for connection cnx_id (1 to 16).")
      .def("get_parameter", &Connection::get_parameter, py::arg("cnx_id"), py::arg("tab"),
           "GetParameter: connection cnx_id's record, a Sender for Tab.GENERATOR, a Receiver for "
           "Tab.ANSWERING (Packetron returns its first 1480 bytes only: the rest reads as zero).")
      .def("set_capture_parameter", &Connection::set_capture_parameter, py::arg("capture"),
           "SetCaptureParameter: a packetron.Capture; with clear set, its capture_list is emptied, as "
           "the library empties the record it is given.")
      .def("start_capture", &Connection::start_capture, "StartCapture.")
      .def("stop_capture", &Connection::stop_capture, "StopCapture.")
      .def("set_statistic_parameter", &Connection::set_statistic_parameter, py::arg("file_name"), py::arg("tab"),
           "SetStatisticParameter: the statistics file name (at most 259 bytes) for side tab.")
      .def("start_statistic", &Connection::start_statistic, py::arg("tab"), "StartStatistic on side tab.")
      .def("stop_statistic", &Connection::stop_statistic, py::arg("tab"), "StopStatistic on side tab.")
      .def("load_context", &Connection::load_context, py::arg("file_name"),
           "LoadContext: load the context file file_name (at most 259 bytes).")
      .def("save_context", &Connection::save_context, py::arg("file_name"),
           "SaveContext: save the context to file_name (at most 259 bytes).");
}
