#pragma once
// The library's records and the package's dataclasses (Generator, Sender, Receiver, Capture),
// one member at a time through one table per record, and the Python name of a member the
// library's checks refused.
#include <pybind11/pybind11.h>

#include <string>

#include "remote_library/include/packetron.h"
#include "remote_library/pk_checks.h"

namespace pkpy {

namespace py = pybind11;

// The package's own module, where the dataclasses and the exception class live.
py::module_ Package();

// Fill a zeroed record from a dataclass. A value that cannot be held by its member at all
// (wrong type, a number out of the member's range, a text longer than its field, an address
// that is not dotted IPv4) raises ValueError or TypeError naming the member; everything else is
// for the library's checks to judge.
void FromPython(const py::handle& obj, PK_SENDER* out);
void FromPython(const py::handle& obj, PK_RECEIVER* out);
void FromPython(const py::handle& obj, PK_CAPTURE* out);

py::object ToPython(const PK_SENDER& s);
py::object ToPython(const PK_RECEIVER& r);
// The capture list of a record, in the dataclass's form (entries up to the first empty one).
py::list CaptureList(const PK_CAPTURE& c);

// "generator.throughput", "ip_addrs[1]", or several joined by ", " for a rule between members.
std::string FieldName(const pk::Refusal& refusal);

}  // namespace pkpy
