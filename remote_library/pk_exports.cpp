// The exports that carry one request each: argument checks in their fixed order, one
// exchange, and the reply's status turned into the result and the error state.
#include <cstring>

#include "remote_library/include/packetron.h"
#include "remote_library/pk_link.h"

namespace pk {
namespace {

constexpr int kName = PK_NAME_SIZE;

// The common tail: exchange, then Ret 1 = success, another Ret = that error, failed
// exchange = error 9 after the caller's own line (which shows the Ret field as it is).
template <typename FailedLine>
bool Exchange(Message& m, size_t size, FailedLine failed_line) {
  if (!SendToPipe(m, size)) {
    failed_line(m.Ret());
    return Fail(ERR_EXCHANGE);
  }
  if (m.Ret() != 1) return Fail(m.Ret());
  ClearError();
  return true;
}

bool ValidTab(int32_t tab) { return tab == PK_TAB_GENERATOR || tab == PK_TAB_ANSWERING; }

int NameLength(const char* name, size_t field) { return static_cast<int>(strnlen(name, field)); }

// Rejects 0.0.0.0, 255.255.255.255 and addresses whose first octet has its top three bits set.
bool ValidAddress(uint32_t addr) {
  uint8_t first = static_cast<uint8_t>(addr & 0xFF);
  return addr != 0 && addr != 0xFFFFFFFFu && (first & 0xE0) != 0xE0;
}

// The generator's checks, in the order the library has always made them: the first one that
// fails writes its line and decides the result.
bool CheckSource(const PK_GENERATOR& g) {
  if (g.nSource == 1) {
    Trace(1, "PKDLL : EXTERNAL GENERATOR");
    if (g.bExternalFromFile != 0) {
      if (g.ExternalFileName[0] == '\0') {
        Trace(1, "PKDLL : missing File name");
        return false;
      }
      if (g.nExternalLoop < 0) {
        Trace(1, "PKDLL : Invalid loop value %d", g.nExternalLoop);
        return false;
      }
      if (g.nExternalDelay < 0) {
        Trace(1, "PKDLL : Invalid Delay %d", g.nExternalDelay);
        return false;
      }
    } else if (g.szExternalLibrary[0] == '\0') {
      Trace(1, "PKDLL : missing DLL name");
      return false;
    }
  }
  if (g.nSource != 0 && g.nSource != 1) {
    Trace(1, "PKDLL : Invalid Source %d", g.nSource);
    return false;
  }
  if (g.bThroughput != 0 && g.nThroughput < 8) {
    Trace(1, "PKDLL : Invalid Throughput %d", g.nThroughput);
    return false;
  }
  return true;
}

// The generated character of data mode 1, by its kind.
bool CheckGeneratedChar(const PK_GENERATOR& g) {
  if (g.nCharKind > 3) {
    Trace(1, "PKDLL : Invalid Characteristics %d", static_cast<int>(g.nCharKind));
    return false;
  }
  if (g.nCharKind == 0 && g.nCharCode == 0) {
    Trace(1, "PKDLL : Invalid Gen char (ASCII = %d)", g.nCharCode);
    return false;
  }
  if (g.nCharKind == 1 &&
      !(g.nCharRandLow >= 0 && g.nCharRandHigh >= 0 && g.nCharRandLow < g.nCharRandHigh)) {
    Trace(1, "PKDLL : Invalid Gen random %d -> %d", g.nCharRandLow, g.nCharRandHigh);
    return false;
  }
  if (g.nCharKind == 2 && !(g.nCharAlt1 >= 0 && g.nCharAlt2 >= 0 && g.nCharAlt1 != g.nCharAlt2)) {
    Trace(1, "PKDLL : Invalid Gen Alternate %d -> %d", g.nCharAlt1, g.nCharAlt2);
    return false;
  }
  if (g.nCharKind == 3 &&
      !(g.nCharIncStart >= 0 && g.nCharIncEnd >= 0 && g.nCharIncStep >= 0 &&
        g.nCharIncStart < g.nCharIncEnd && g.nCharIncStep <= g.nCharIncEnd)) {
    Trace(1, "PKDLL : Invalid Gen Inc/Dec %d -> %d step %d", g.nCharIncStart, g.nCharIncEnd,
          g.nCharIncStep);
    return false;
  }
  return true;
}

bool CheckDataMode(const PK_GENERATOR& g) {
  switch (g.nDataMode) {
    case 0:
      if (g.nLawIndex < 0) {
        Trace(1, "PKDLL : Invalid law index %d", g.nLawIndex);
        return false;
      }
      return true;
    case 1:
      if (g.nPackets < 0) {
        Trace(1, "PKDLL : Invalid number of packet %d", g.nPackets);
        return false;
      }
      return CheckGeneratedChar(g);
    case 2:
      if (g.sourceFileName[0] == '\0') {
        Trace(1, "PKDLL : Invalid Gen missogn file name");
        return false;
      }
      return true;
    default:
      Trace(1, "PKDLL : Invalid Mode %d", g.nDataMode);
      return false;
  }
}

// Lengths are counted inside the field only: an unterminated name shows as 260.
bool CheckNameSizes(const PK_GENERATOR& g) {
  struct NameCheck {
    const char* name;
    const char* label;
  };
  const NameCheck names[] = {
      {g.sourceFileName, "sourceFileName"},
      {g.GeneratedDataFilename, "GeneratedDataFilename"},
      {g.EchoFilename, "EchoFilename"},
      {g.ExternalFileName, "ExternalFileName"},
      {g.szExternalLibrary, "ExternalFileName"},
  };
  for (const NameCheck& n : names) {
    int len = NameLength(n.name, kName);
    if (len >= kName) {
      Trace(1, "PKDLL : Invalid %s size %d / %d", n.label, len, kName);
      return false;
    }
  }
  return true;
}

// The delay between packets, which a throughput with a size choice leaves aside.
bool CheckDelay(const PK_GENERATOR& g) {
  if (g.bThroughput != 0 && g.bSizeChoice != 0) return true;
  if (g.nDelayKind > 4) {
    Trace(1, "PKDLL : Invalid Delay Characteristics %d", static_cast<int>(g.nDelayKind));
    return false;
  }
  if (g.nDelayKind == 0 && g.nDelayFix < 0) {
    Trace(1, "PKDLL : Invalid Delay %d", g.nDelayFix);
    return false;
  }
  if (g.nDelayKind == 1 &&
      !(g.nDelayRandLow >= 0 && g.nDelayRandHigh >= 0 && g.nDelayRandLow < g.nDelayRandHigh)) {
    Trace(1, "PKDLL : Invalid random delay %d", g.nDelayRandLow);
    return false;
  }
  if (g.nDelayKind == 2 && !(g.nDelayAlt1 >= 0 && g.nDelayAlt2 >= 0 && g.nDelayAlt1 != g.nDelayAlt2)) {
    Trace(1, "PKDLL : Invalid alternate values %d/%d", g.nDelayAlt1, g.nDelayAlt2);
    return false;
  }
  if (g.nDelayKind == 3 &&
      !(g.nDelayIncStart >= 0 && g.nDelayIncEnd >= 0 && g.nDelayIncStep > 0 &&
        g.nDelayIncStart < g.nDelayIncEnd && g.nDelayIncStep <= g.nDelayIncEnd)) {
    Trace(1, "PKDLL : Invalid IncDec values %d/%d %d", g.nDelayIncStart, g.nDelayIncEnd,
          g.nDelayIncStep);
    return false;
  }
  if (g.nDelayKind == 4 && g.nDelayIndex < 0) {
    Trace(1, "PKDLL : Invalid Index %d", g.nDelayIndex);
    return false;
  }
  return true;
}

// The packet size, which a throughput without a size choice leaves aside.
bool CheckSize(const PK_GENERATOR& g) {
  if (g.bThroughput != 0 && g.bSizeChoice == 0) return true;
  if (g.nSizeKind > 3) return false;
  if (g.nSizeKind == 0 && !(g.PackFix > 0 && g.PackFix <= 65535)) {
    Trace(1, "PKDLL : Invalid PackFix value %d", g.PackFix);
    return false;
  }
  if (g.nSizeKind == 1 &&
      !(g.nSizeRandLow > 0 && g.nSizeRandHigh > 0 && g.nSizeRandLow < g.nSizeRandHigh)) {
    Trace(1, "PKDLL : Invalid random values %d/%d", g.nSizeRandLow, g.nSizeRandHigh);
    return false;
  }
  if (g.nSizeKind == 2 && !(g.nSizeAlt1 > 0 && g.nSizeAlt2 > 0 && g.nSizeAlt1 != g.nSizeAlt2)) {
    Trace(1, "PKDLL : Invalid alternate values %d/%d", g.nSizeAlt1, g.nSizeAlt2);
    return false;
  }
  if (g.nSizeKind == 3 &&
      !(g.nSizeIncStart > 0 && g.nSizeIncEnd > 0 && g.nSizeIncStep > 0 &&
        g.nSizeIncStart < g.nSizeIncEnd && g.nSizeIncStep <= g.nSizeIncEnd)) {
    Trace(1, "PKDLL : Invalid IncDec values %d/%d %d", g.nSizeIncStart, g.nSizeIncEnd,
          g.nSizeIncStep);
    return false;
  }
  return true;
}

bool CheckGenerator(const PK_GENERATOR& g) {
  return CheckSource(g) && CheckDataMode(g) && CheckNameSizes(g) && CheckDelay(g) && CheckSize(g);
}

bool CommonConnection(const char* name, int32_t code, int32_t cnx, int32_t tab) {
  Trace(1, "PKDLL : %s %d tab %d", name, cnx, tab);
  if (!Connected()) {
    Trace(1, "PKDLL : %s No PIPE", name);
    return Fail(ERR_NOT_CONNECTED);
  }
  if (cnx < 0 || cnx > 16) {
    Trace(1, "PKDLL : %s Invalid CnxID", name);
    return Fail(ERR_INVALID);
  }
  if (!ValidTab(tab)) {
    Trace(1, "PKDLL : %s Invalid tab", name);
    return Fail(ERR_INVALID);
  }
  Message m;
  m.PutI32(0, code);
  m.PutI32(8, tab);
  m.PutI32(12, cnx);
  return Exchange(m, 16, [&](int32_t ret) {
    Trace(1, "PKDLL : %s %d SendToPipe failed ret %d", name, cnx, ret);
  });
}

bool SetSender(int32_t cnx, const void* record) {
  Trace(1, "PKDLL : SetParameter[SND] %d", cnx);
  if (!Connected()) {
    Trace(1, "PKDLL : SetParameter[SND] No PIPE");
    return Fail(ERR_NOT_CONNECTED);
  }
  if (cnx < 1 || cnx > 16) {
    Trace(1, "PKDLL : SetParameter[SND] Invalid CnxID");
    return Fail(ERR_INVALID);
  }
  if (record == nullptr) {
    Trace(1, "PKDLL : SetParameter[SND] Invalid record");
    return Fail(ERR_INVALID);
  }
  PK_SENDER s;
  std::memcpy(&s, record, sizeof(s));
  if (!ValidAddress(s.IPAddr)) {
    Trace(1, "PKDLL : SetParameter[SND] Invalid IPAddr x%x", s.IPAddr);
    return Fail(ERR_INVALID);
  }
  if (s.nPort == 0) {
    Trace(1, "PKDLL : SetParameter[SND] Invalid Port %d", s.nPort);
    return Fail(ERR_INVALID);
  }
  if (s.nProtocol != 0 && s.nProtocol != 1) {
    Trace(1, "PKDLL : SetParameter[SND] Invalid Protocol %d", s.nProtocol);
    return Fail(ERR_INVALID);
  }
  if (!CheckGenerator(s.Generator)) {
    Trace(1, "PKDLL : SetParameter[SND] Invalid generator parameter");
    return Fail(ERR_INVALID);
  }
  Message m;
  m.PutI32(0, MSG_SET_SND);
  m.PutI32(8, cnx);
  std::memcpy(m.bytes + 12, &s, sizeof(s));
  return Exchange(m, 1492, [&](int32_t ret) {
    Trace(1, "PKDLL : SetParameter[SND] %d SendToPipe failed ret %d", cnx, ret);
  });
}

bool SetReceiver(int32_t cnx, const void* record) {
  Trace(1, "PKDLL : SetParameter[RCV] %d", cnx);
  if (!Connected()) {
    Trace(1, "PKDLL : SetParameter[RCV] No PIPE");
    return Fail(ERR_NOT_CONNECTED);
  }
  if (cnx < 1 || cnx > 16) {
    Trace(1, "PKDLL : SetParameter[RCV] Invalid CnxID");
    return Fail(ERR_INVALID);
  }
  if (record == nullptr) {
    Trace(1, "PKDLL : SetParameter[RCV] Invalid record");
    return Fail(ERR_INVALID);
  }
  PK_RECEIVER r;
  std::memcpy(&r, record, sizeof(r));
  if (r.nIPaddIndex != 0 && r.nIPaddIndex != 1) {
    Trace(1, "PKDLL : SetParameter[RCV] Invalid IPaddIndex %d", r.nIPaddIndex);
    return Fail(ERR_INVALID);
  }
  if (r.IPAddr[0] != 0xFFFFFFFFu) {
    Trace(1, "PKDLL : SetParameter[RCV] Invalid IPAddr[0] x%x", r.IPAddr[0]);
    return Fail(ERR_INVALID);
  }
  if (!ValidAddress(r.IPAddr[1])) {
    Trace(1, "PKDLL : SetParameter[RCV] Invalid IPAddr[1] x%x", r.IPAddr[1]);
    return Fail(ERR_INVALID);
  }
  if (r.nPort == 0) {
    Trace(1, "PKDLL : SetParameter[RCV] Invalid Port %d", r.nPort);
    return Fail(ERR_INVALID);
  }
  if (r.nProtocol != 0 && r.nProtocol != 1) {
    Trace(1, "PKDLL : SetParameter[RCV] Invalid Protocol %d", r.nProtocol);
    return Fail(ERR_INVALID);
  }
  if (r.nMode > 5) {
    Trace(1, "PKDLL : SetParameter[RCV] Invalid Mode %u", r.nMode);
    return Fail(ERR_INVALID);
  }
  if (r.nMode == 1 || r.nMode == 3) {
    int len = NameLength(r.szFileName, kName);
    if (len == 0 || len >= kName) {
      Trace(1, "PKDLL : SetParameter[RCV] Invalid FileName size %d / %d", len, kName);
      return Fail(ERR_INVALID);
    }
  }
  if (!CheckGenerator(r.Generator)) {
    Trace(1, "PKDLL : SetParameter[RCV] Invalid generator parameter");
    return Fail(ERR_INVALID);
  }
  Message m;
  m.PutI32(0, MSG_SET_RCV);
  m.PutI32(8, cnx);
  std::memcpy(m.bytes + 12, &r, sizeof(r));
  return Exchange(m, 1760, [&](int32_t ret) {
    Trace(1, "PKDLL : SetParameter[RCV] %d SendToPipe failed ret %d", cnx, ret);
  });
}

bool CommonCapture(int32_t code) {
  Trace(1, "PKDLL : CommonCapture eMsg %d", code);
  if (!Connected()) return Fail(ERR_NOT_CONNECTED);
  Message m;
  m.PutI32(0, code);
  return Exchange(m, 8, [&](int32_t ret) {
    Trace(1, "PKDLL : CommonCapture SendToPipe failed ret %d", ret);
  });
}

bool CommonStatistic(int32_t code, int32_t tab) {
  Trace(1, "PKDLL : CommonStatistic eTab %d eMsg %d", tab, code);
  if (!ValidTab(tab)) return Fail(ERR_INVALID);
  if (!Connected()) return Fail(ERR_NOT_CONNECTED);
  Message m;
  m.PutI32(0, code);
  m.PutI32(8, tab);
  return Exchange(m, 12, [&](int32_t ret) {
    Trace(1, "PKDLL : CommonStat SendToPipe failed ret %d", ret);
  });
}

bool Context(int32_t code, const char* name) {
  Trace(1, "PKDLL : Context Msg code %d", code);
  if (!Connected()) return Fail(ERR_NOT_CONNECTED);
  // The name must fit its field with its terminating zero.
  int len = name == nullptr ? 0 : NameLength(name, kName);
  if (len == 0 || len >= kName) return Fail(ERR_INVALID);
  Message m;
  m.PutI32(0, code);
  std::memcpy(m.bytes + 8, name, static_cast<size_t>(len) + 1);
  return Exchange(m, 268, [&](int32_t ret) {
    Trace(1, "PKDLL : Context Msg %d SendToPipe failed ret %d", code, ret);
  });
}

}  // namespace
}  // namespace pk

using namespace pk;

extern "C" {

PK_BOOL StartConnection(int32_t CnxID, int32_t eTab) {
  return CommonConnection("StartConnection", MSG_START_CNX, CnxID, eTab);
}

PK_BOOL StopConnection(int32_t CnxID, int32_t eTab) {
  return CommonConnection("StopConnection", MSG_STOP_CNX, CnxID, eTab);
}

PK_BOOL SetConnectionState(int32_t CnxID, int32_t eTab, int32_t nState) {
  Trace(1, "PKDLL : SetCnxState %d tab %d state %d", CnxID, eTab, nState);
  if (!Connected()) {
    Trace(1, "PKDLL : SetCnxState No PIPE");
    return Fail(ERR_NOT_CONNECTED);
  }
  if (CnxID < 0 || CnxID > 16) {
    Trace(1, "PKDLL : SetCnxState  Invalid CnxID");
    return Fail(ERR_INVALID);
  }
  if (!ValidTab(eTab)) {
    Trace(1, "PKDLL : SetCnxState Invalid tab");
    return Fail(ERR_INVALID);
  }
  if (nState != 1 && nState != 2) {
    Trace(1, "PKDLL : SetCnxState Invalid state");
    return Fail(ERR_INVALID);
  }
  Message m;
  m.PutI32(0, MSG_CNX_STATE);
  m.PutI32(8, eTab);
  m.PutI32(12, CnxID);
  m.PutI32(16, nState);
  return Exchange(m, 20, [&](int32_t ret) {
    Trace(1, "PKDLL : SetCnxState %d SendToPipe failed ret %d", CnxID, ret);
  });
}

PK_BOOL SetParameter(int32_t CnxID, int32_t eTab, const void* pRecord) {
  if (eTab == PK_TAB_GENERATOR) return SetSender(CnxID, pRecord);
  if (eTab == PK_TAB_ANSWERING) return SetReceiver(CnxID, pRecord);
  return Fail(ERR_INVALID);
}

PK_BOOL GetParameter(int32_t CnxID, int32_t eTab, void* pRecord) {
  const char* side;
  int32_t code;
  if (eTab == PK_TAB_GENERATOR) {
    side = "SND";
    code = MSG_GET_SND;
  } else if (eTab == PK_TAB_ANSWERING) {
    side = "RCV";
    code = MSG_GET_RCV;
  } else {
    return Fail(ERR_INVALID);
  }
  Trace(1, "PKDLL : GetParameter[%s] %d", side, CnxID);
  if (!Connected()) return Fail(ERR_NOT_CONNECTED);
  if (CnxID < 1 || CnxID > 16 || pRecord == nullptr) return Fail(ERR_INVALID);
  Message m;
  m.PutI32(0, code);
  m.PutI32(8, CnxID);
  if (!Exchange(m, 1492, [&](int32_t ret) {
        Trace(1, "PKDLL : GetParameter[%s] %d SendToPipe failed ret %d", side, CnxID, ret);
      })) {
    return false;
  }
  // Packetron returns 1480 bytes for either side: the whole sender record, or the first
  // 1480 bytes of a receiver record.
  std::memcpy(pRecord, m.bytes + 12, 1480);
  return true;
}

PK_BOOL SetCaptureParameter(PK_CAPTURE* pCapture) {
  Trace(1, "PKDLL : SetCaptureParameter");
  if (!Connected()) return Fail(ERR_NOT_CONNECTED);
  if (pCapture == nullptr) return Fail(ERR_INVALID);
  int file_len = NameLength(pCapture->szCaptureFile, kName);
  if (file_len == 0 || file_len >= kName) return Fail(ERR_INVALID);
  if (pCapture->bClear != 0) {
    Trace(1, "PKDLL : SetCapture Empting x%x %d",
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(pCapture->aCaptureList)),
          PK_CAPTURE_ENTRIES * PK_CAPTURE_ENTRY_SIZE);
    std::memset(pCapture->aCaptureList, 0, sizeof(pCapture->aCaptureList));
  } else {
    if (pCapture->aCaptureList[0][0] == '\0') return Fail(ERR_INVALID);
    bool ended = false;
    for (const auto& entry : pCapture->aCaptureList) {
      if (entry[0] == '\0') {
        ended = true;
        break;
      }
      if (NameLength(entry, PK_CAPTURE_ENTRY_SIZE) >= PK_CAPTURE_ENTRY_SIZE) return Fail(ERR_INVALID);
    }
    if (!ended) return Fail(ERR_INVALID);
  }
  Message m;
  m.PutI32(0, MSG_SET_CAPTURE);
  std::memcpy(m.bytes + 8, pCapture, sizeof(PK_CAPTURE));
  return Exchange(m, kExternalCap, [&](int32_t ret) {
    Trace(1, "PKDLL : SetCapture SendToPipe failed ret %d", ret);
  });
}

PK_BOOL StartCapture(void) {
  Trace(1, "PKDLL : StartCapture");
  return CommonCapture(MSG_START_CAPTURE);
}

PK_BOOL StopCapture(void) {
  Trace(1, "PKDLL : StopCapture");
  return CommonCapture(MSG_STOP_CAPTURE);
}

PK_BOOL SetStatisticParameter(const char* szFileName, int32_t eTab) {
  Trace(1, "PKDLL : SetStat eTab %d ", eTab);
  if (!ValidTab(eTab)) return Fail(ERR_INVALID);
  if (!Connected()) return Fail(ERR_NOT_CONNECTED);
  // The name and zeros after it: nothing of the caller's memory past the terminating zero
  // reaches Packetron, and a short name may sit at the end of the caller's memory.
  int len = szFileName == nullptr ? 0 : NameLength(szFileName, kName);
  if (len == 0 || len >= kName) return Fail(ERR_INVALID);
  Message m;
  m.PutI32(0, MSG_SET_STAT);
  m.PutI32(8, eTab);
  std::memcpy(m.bytes + 12, szFileName, static_cast<size_t>(len));
  return Exchange(m, 272, [&](int32_t ret) {
    Trace(1, "PKDLL : SetStat SendToPipe failed ret %d", ret);
  });
}

PK_BOOL StartStatistic(int32_t eTab) {
  Trace(1, "PKDLL : StartStatistic eTab %d", eTab);
  return CommonStatistic(MSG_START_STAT, eTab);
}

PK_BOOL StopStatistic(int32_t eTab) {
  Trace(1, "PKDLL : StopStatistic eTab %d", eTab);
  return CommonStatistic(MSG_STOP_STAT, eTab);
}

PK_BOOL LoadContext(const char* szFileName) {
  Trace(1, "PKDLL : LoadContext");
  return Context(MSG_LOAD_CONTEXT, szFileName);
}

PK_BOOL SaveContext(const char* szFileName) {
  Trace(1, "PKDLL : SaveContext");
  return Context(MSG_SAVE_CONTEXT, szFileName);
}

}  // extern "C"
