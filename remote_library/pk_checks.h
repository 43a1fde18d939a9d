#pragma once
// The library's argument and record checks, apart from the exchange so that a binding can ask
// the very same code which field a refused record failed on (the C interface only says
// "invalid argument"). Each check writes the lines the library has always written, through the
// sink it is given (none when it is null), and runs its tests in the library's fixed order: the
// first failing one decides.
#include <cstddef>
#include <cstdint>

#include "remote_library/include/packetron.h"

namespace pk {

// Receives one finished trace line (no time prefix, no line end).
using CheckTrace = void (*)(const char* line);

// Where a check failed: the record's member names (several separated by blanks when the rule
// compares them), `in_generator` when they are members of the record's PK_GENERATOR, and the
// entry of an array member. No field: the record passed.
struct Refusal {
  const char* field = nullptr;
  bool in_generator = false;
  int index = -1;
  explicit operator bool() const { return field != nullptr; }
};

// SetState: 1 takes command mode, 2 gives it back.
bool ValidAppState(int32_t state);
bool ValidTab(int32_t tab);
// Connection numbers: StartConnection, StopConnection and SetConnectionState take 0 too.
bool ValidCnx(int32_t cnx, bool zero_allowed);
bool ValidConnectionState(int32_t state);
// Rejects 0.0.0.0, 255.255.255.255 and addresses whose first octet has its top three bits set.
bool ValidAddress(uint32_t addr);
// A name's length counted inside its field only: an unterminated name shows as the field size.
int NameLength(const char* name, size_t field);
// A name that fits a PK_NAME_SIZE field with its terminating zero and is not empty.
bool ValidName(const char* name);

Refusal CheckGenerator(const PK_GENERATOR& g, CheckTrace trace);
Refusal CheckSender(const PK_SENDER& s, CheckTrace trace);
Refusal CheckReceiver(const PK_RECEIVER& r, CheckTrace trace);
// The capture file and, unless the clear flag is set, the capture list.
Refusal CheckCapture(const PK_CAPTURE& c);

}  // namespace pk
