// The checks the exports make before anything is sent: see pk_checks.h.
#include "remote_library/pk_checks.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace pk {
namespace {

// Judges call arguments and whole records, reading them without changing them or keeping any
// state. A record check returns a Refusal naming the first member that fails, or an empty one,
// which tests false, when the record passes. CheckSender and CheckReceiver test their connection
// members first and then hand the shared generator block to CheckGenerator, which runs the source,
// data mode, name length, delay and size checks in turn. The order of the tests therefore decides
// which member is reported when several are wrong. The trace sink is passed down from the caller
// to every step that writes a line.
constexpr int kName = PK_NAME_SIZE;

// The attribute has the compiler check the arguments from the third on against the format; it
// stands on a separate declaration because GCC does not take it there on a definition.
void Line(CheckTrace trace, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(CheckTrace trace, const char* format, ...) {
  if (trace == nullptr) return;
  // The text lives on this stack frame, so a sink that wants to keep it must copy it. vsnprintf
  // cuts a longer line at 259 characters and still terminates it.
  char line[260];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  trace(line);
}

// Marks the member as belonging to the PK_GENERATOR inside the record; -1 says that no array entry
// is meant.
Refusal Gen(const char* field) { return Refusal{field, true, -1}; }

Refusal CheckSource(const PK_GENERATOR& g, CheckTrace trace) {
  if (g.nSource == 1) {
    Line(trace, "PKDLL : EXTERNAL GENERATOR");
    // The flag chooses which members count: with it the file name, loop and delay are tested,
    // without it only the library name. A loop or delay of 0 passes.
    if (g.bExternalFromFile != 0) {
      if (g.ExternalFileName[0] == '\0') {
        Line(trace, "PKDLL : missing File name");
        return Gen("ExternalFileName");
      }
      if (g.nExternalLoop < 0) {
        Line(trace, "PKDLL : Invalid loop value %d", g.nExternalLoop);
        return Gen("nExternalLoop");
      }
      if (g.nExternalDelay < 0) {
        Line(trace, "PKDLL : Invalid Delay %d", g.nExternalDelay);
        return Gen("nExternalDelay");
      }
    } else if (g.szExternalLibrary[0] == '\0') {
      Line(trace, "PKDLL : missing DLL name");
      return Gen("szExternalLibrary");
    }
  }
  if (g.nSource != 0 && g.nSource != 1) {
    Line(trace, "PKDLL : Invalid Source %d", g.nSource);
    return Gen("nSource");
  }
  // Applies to both sources. 8 is the lowest value accepted and 7 is refused; with the flag at 0
  // the member is not looked at, whatever it holds.
  if (g.bThroughput != 0 && g.nThroughput < 8) {
    Line(trace, "PKDLL : Invalid Throughput %d", g.nThroughput);
    return Gen("nThroughput");
  }
  return {};
}

// The generated character of data mode 1, by its kind.
Refusal CheckGeneratedChar(const PK_GENERATOR& g, CheckTrace trace) {
  // The kind is unsigned, so a stored -1 reads as 4294967295 and fails this one comparison; the
  // cast makes the trace show -1 again.
  if (g.nCharKind > 3) {
    Line(trace, "PKDLL : Invalid Characteristics %d", static_cast<int>(g.nCharKind));
    return Gen("nCharKind");
  }
  if (g.nCharKind == 0 && g.nCharCode == 0) {
    Line(trace, "PKDLL : Invalid Gen char (ASCII = %d)", g.nCharCode);
    return Gen("nCharCode");
  }
  // The bounds must differ: 65 to 90 passes, 65 to 65 is refused. Both members are named because
  // the rule compares them.
  if (g.nCharKind == 1 &&
      !(g.nCharRandLow >= 0 && g.nCharRandHigh >= 0 && g.nCharRandLow < g.nCharRandHigh)) {
    Line(trace, "PKDLL : Invalid Gen random %d -> %d", g.nCharRandLow, g.nCharRandHigh);
    return Gen("nCharRandLow nCharRandHigh");
  }
  if (g.nCharKind == 2 && !(g.nCharAlt1 >= 0 && g.nCharAlt2 >= 0 && g.nCharAlt1 != g.nCharAlt2)) {
    Line(trace, "PKDLL : Invalid Gen Alternate %d -> %d", g.nCharAlt1, g.nCharAlt2);
    return Gen("nCharAlt1 nCharAlt2");
  }
  // The step is compared with the end value, not with the distance: 10 to 20 with step 15 passes,
  // step 21 is refused.
  if (g.nCharKind == 3 &&
      !(g.nCharIncStart >= 0 && g.nCharIncEnd >= 0 && g.nCharIncStep >= 0 &&
        g.nCharIncStart < g.nCharIncEnd && g.nCharIncStep <= g.nCharIncEnd)) {
    Line(trace, "PKDLL : Invalid Gen Inc/Dec %d -> %d step %d", g.nCharIncStart, g.nCharIncEnd,
         g.nCharIncStep);
    return Gen("nCharIncStart nCharIncEnd nCharIncStep");
  }
  return {};
}

// Only the members the chosen mode uses are tested, so leftovers of another mode do not cause a
// refusal here.
Refusal CheckDataMode(const PK_GENERATOR& g, CheckTrace trace) {
  switch (g.nDataMode) {
    case 0:
      if (g.nLawIndex < 0) {
        Line(trace, "PKDLL : Invalid law index %d", g.nLawIndex);
        return Gen("nLawIndex");
      }
      return {};
    case 1:
      if (g.nPackets < 0) {
        Line(trace, "PKDLL : Invalid number of packet %d", g.nPackets);
        return Gen("nPackets");
      }
      return CheckGeneratedChar(g, trace);
    case 2:
      // Only an empty name is caught here; a name without its terminating zero is left to
      // CheckNameSizes, which runs next.
      if (g.sourceFileName[0] == '\0') {
        Line(trace, "PKDLL : Invalid Gen missogn file name");
        return Gen("sourceFileName");
      }
      return {};
    default:
      Line(trace, "PKDLL : Invalid Mode %d", g.nDataMode);
      return Gen("nDataMode");
  }
}

// Tests all five names whatever the source and mode. Empty ones pass, since CheckSource and
// CheckDataMode decide which name is required. The member goes into the Refusal, the label only
// into the trace.
Refusal CheckNameSizes(const PK_GENERATOR& g, CheckTrace trace) {
  struct NameCheck {
    const char* name;
    const char* member;
    const char* label;
  };
  const NameCheck names[] = {
      {g.sourceFileName, "sourceFileName", "sourceFileName"},
      {g.GeneratedDataFilename, "GeneratedDataFilename", "GeneratedDataFilename"},
      {g.EchoFilename, "EchoFilename", "EchoFilename"},
      {g.ExternalFileName, "ExternalFileName", "ExternalFileName"},
      // The library has always named the external library's size line after the file.
      {g.szExternalLibrary, "szExternalLibrary", "ExternalFileName"},
  };
  for (const NameCheck& n : names) {
    // The count stops at the field size, so 259 characters pass and 260 means that no terminating
    // zero was found in the field.
    int len = NameLength(n.name, kName);
    if (len >= kName) {
      Line(trace, "PKDLL : Invalid %s size %d / %d", n.label, len, kName);
      return Gen(n.member);
    }
  }
  return {};
}

// The delay between packets, which a throughput with a size choice leaves aside.
Refusal CheckDelay(const PK_GENERATOR& g, CheckTrace trace) {
  if (g.bThroughput != 0 && g.bSizeChoice != 0) return {};
  if (g.nDelayKind > 4) {
    Line(trace, "PKDLL : Invalid Delay Characteristics %d", static_cast<int>(g.nDelayKind));
    return Gen("nDelayKind");
  }
  if (g.nDelayKind == 0 && g.nDelayFix < 0) {
    Line(trace, "PKDLL : Invalid Delay %d", g.nDelayFix);
    return Gen("nDelayFix");
  }
  if (g.nDelayKind == 1 &&
      !(g.nDelayRandLow >= 0 && g.nDelayRandHigh >= 0 && g.nDelayRandLow < g.nDelayRandHigh)) {
    Line(trace, "PKDLL : Invalid random delay %d", g.nDelayRandLow);
    return Gen("nDelayRandLow nDelayRandHigh");
  }
  if (g.nDelayKind == 2 && !(g.nDelayAlt1 >= 0 && g.nDelayAlt2 >= 0 && g.nDelayAlt1 != g.nDelayAlt2)) {
    Line(trace, "PKDLL : Invalid alternate values %d/%d", g.nDelayAlt1, g.nDelayAlt2);
    return Gen("nDelayAlt1 nDelayAlt2");
  }
  // The step must be above 0 here, where the character check also takes 0. 10 to 100 with step 100
  // passes, step 101 is refused.
  if (g.nDelayKind == 3 &&
      !(g.nDelayIncStart >= 0 && g.nDelayIncEnd >= 0 && g.nDelayIncStep > 0 &&
        g.nDelayIncStart < g.nDelayIncEnd && g.nDelayIncStep <= g.nDelayIncEnd)) {
    Line(trace, "PKDLL : Invalid IncDec values %d/%d %d", g.nDelayIncStart, g.nDelayIncEnd,
         g.nDelayIncStep);
    return Gen("nDelayIncStart nDelayIncEnd nDelayIncStep");
  }
  if (g.nDelayKind == 4 && g.nDelayIndex < 0) {
    Line(trace, "PKDLL : Invalid Index %d", g.nDelayIndex);
    return Gen("nDelayIndex");
  }
  return {};
}

// The packet size, which a throughput without a size choice leaves aside.
Refusal CheckSize(const PK_GENERATOR& g, CheckTrace trace) {
  // Mirrors the test in CheckDelay: with a throughput exactly one of delay and size is checked,
  // without one both are.
  if (g.bThroughput != 0 && g.bSizeChoice == 0) return {};
  // The one refusal in this function that writes no trace line.
  if (g.nSizeKind > 3) return Gen("nSizeKind");
  // 1 and 65535 are both accepted, 0 and 65536 are refused.
  if (g.nSizeKind == 0 && !(g.PackFix > 0 && g.PackFix <= 65535)) {
    Line(trace, "PKDLL : Invalid PackFix value %d", g.PackFix);
    return Gen("PackFix");
  }
  // Sizes must be above 0, whereas a random delay may start at 0.
  if (g.nSizeKind == 1 &&
      !(g.nSizeRandLow > 0 && g.nSizeRandHigh > 0 && g.nSizeRandLow < g.nSizeRandHigh)) {
    Line(trace, "PKDLL : Invalid random values %d/%d", g.nSizeRandLow, g.nSizeRandHigh);
    return Gen("nSizeRandLow nSizeRandHigh");
  }
  if (g.nSizeKind == 2 && !(g.nSizeAlt1 > 0 && g.nSizeAlt2 > 0 && g.nSizeAlt1 != g.nSizeAlt2)) {
    Line(trace, "PKDLL : Invalid alternate values %d/%d", g.nSizeAlt1, g.nSizeAlt2);
    return Gen("nSizeAlt1 nSizeAlt2");
  }
  if (g.nSizeKind == 3 &&
      !(g.nSizeIncStart > 0 && g.nSizeIncEnd > 0 && g.nSizeIncStep > 0 &&
        g.nSizeIncStart < g.nSizeIncEnd && g.nSizeIncStep <= g.nSizeIncEnd)) {
    Line(trace, "PKDLL : Invalid IncDec values %d/%d %d", g.nSizeIncStart, g.nSizeIncEnd,
         g.nSizeIncStep);
    return Gen("nSizeIncStart nSizeIncEnd nSizeIncStep");
  }
  return {};
}

}  // namespace

bool ValidAppState(int32_t state) { return state == 1 || state == 2; }

bool ValidTab(int32_t tab) { return tab == PK_TAB_GENERATOR || tab == PK_TAB_ANSWERING; }

bool ValidCnx(int32_t cnx, bool zero_allowed) { return cnx >= (zero_allowed ? 0 : 1) && cnx <= 16; }

bool ValidConnectionState(int32_t state) { return state == 1 || state == 2; }

bool ValidAddress(uint32_t addr) {
  uint8_t first = static_cast<uint8_t>(addr & 0xFF);
  return addr != 0 && addr != 0xFFFFFFFFu && (first & 0xE0) != 0xE0;
}

int NameLength(const char* name, size_t field) { return static_cast<int>(strnlen(name, field)); }

// Null counts as length 0 and is refused like an empty name.
bool ValidName(const char* name) {
  int len = name == nullptr ? 0 : NameLength(name, kName);
  return len > 0 && len < kName;
}

// The generator's checks, in the order the library has always made them.
Refusal CheckGenerator(const PK_GENERATOR& g, CheckTrace trace) {
  if (Refusal r = CheckSource(g, trace)) return r;
  if (Refusal r = CheckDataMode(g, trace)) return r;
  if (Refusal r = CheckNameSizes(g, trace)) return r;
  if (Refusal r = CheckDelay(g, trace)) return r;
  return CheckSize(g, trace);
}

Refusal CheckSender(const PK_SENDER& s, CheckTrace trace) {
  if (!ValidAddress(s.IPAddr)) {
    Line(trace, "PKDLL : SetParameter[SND] Invalid IPAddr x%x", s.IPAddr);
    return {"IPAddr"};
  }
  if (s.nPort == 0) {
    Line(trace, "PKDLL : SetParameter[SND] Invalid Port %d", s.nPort);
    return {"nPort"};
  }
  if (s.nProtocol != 0 && s.nProtocol != 1) {
    Line(trace, "PKDLL : SetParameter[SND] Invalid Protocol %d", s.nProtocol);
    return {"nProtocol"};
  }
  // The inner Refusal is returned unchanged, keeping its generator mark; the trace gets this line
  // after the specific one, if there was one.
  if (Refusal r = CheckGenerator(s.Generator, trace)) {
    Line(trace, "PKDLL : SetParameter[SND] Invalid generator parameter");
    return r;
  }
  return {};
}

Refusal CheckReceiver(const PK_RECEIVER& r, CheckTrace trace) {
  if (r.nIPaddIndex != 0 && r.nIPaddIndex != 1) {
    Line(trace, "PKDLL : SetParameter[RCV] Invalid IPaddIndex %d", r.nIPaddIndex);
    return {"nIPaddIndex"};
  }
  // Entry 0 must hold exactly the value ValidAddress refuses, so it has its own test. Entry 1 must
  // be a valid address whichever index is selected.
  if (r.IPAddr[0] != 0xFFFFFFFFu) {
    Line(trace, "PKDLL : SetParameter[RCV] Invalid IPAddr[0] x%x", r.IPAddr[0]);
    return {"IPAddr", false, 0};
  }
  if (!ValidAddress(r.IPAddr[1])) {
    Line(trace, "PKDLL : SetParameter[RCV] Invalid IPAddr[1] x%x", r.IPAddr[1]);
    return {"IPAddr", false, 1};
  }
  if (r.nPort == 0) {
    Line(trace, "PKDLL : SetParameter[RCV] Invalid Port %d", r.nPort);
    return {"nPort"};
  }
  if (r.nProtocol != 0 && r.nProtocol != 1) {
    Line(trace, "PKDLL : SetParameter[RCV] Invalid Protocol %d", r.nProtocol);
    return {"nProtocol"};
  }
  if (r.nMode > 5) {
    Line(trace, "PKDLL : SetParameter[RCV] Invalid Mode %u", r.nMode);
    return {"nMode"};
  }
  // Only modes 1 and 3 need the file name; in other modes it is not looked at, not even for its
  // terminating zero.
  if (r.nMode == 1 || r.nMode == 3) {
    int len = NameLength(r.szFileName, kName);
    if (len == 0 || len >= kName) {
      Line(trace, "PKDLL : SetParameter[RCV] Invalid FileName size %d / %d", len, kName);
      return {"szFileName"};
    }
  }
  if (Refusal g = CheckGenerator(r.Generator, trace)) {
    Line(trace, "PKDLL : SetParameter[RCV] Invalid generator parameter");
    return g;
  }
  return {};
}

Refusal CheckCapture(const PK_CAPTURE& c) {
  int file_len = NameLength(c.szCaptureFile, kName);
  if (file_len == 0 || file_len >= kName) return {"szCaptureFile"};
  // With the clear flag the list may hold anything, because SetCaptureParameter zeroes it before
  // sending. The file name was still required above.
  if (c.bClear != 0) return {};
  // Without this test the loop would take an empty first entry for the end of the list and accept
  // a list with nothing in it.
  if (c.aCaptureList[0][0] == '\0') return {"aCaptureList", false, 0};
  for (int i = 0; i < PK_CAPTURE_ENTRIES; ++i) {
    const char* entry = c.aCaptureList[i];
    if (entry[0] == '\0') return {};
    // An entry holds at most 59 characters and its zero. The index tells the caller which entry is
    // too long.
    if (NameLength(entry, PK_CAPTURE_ENTRY_SIZE) >= PK_CAPTURE_ENTRY_SIZE) return {"aCaptureList", false, i};
  }
  // Every entry used: the list has no end.
  return {"aCaptureList", false, PK_CAPTURE_ENTRIES - 1};
}

}  // namespace pk
