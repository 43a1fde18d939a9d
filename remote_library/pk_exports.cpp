// The exports that carry one request each: argument checks in their fixed order, one
// exchange, and the reply's status turned into the result and the error state.
#include <cstring>

#include "remote_library/include/packetron.h"
#include "remote_library/pk_checks.h"
#include "remote_library/pk_link.h"

namespace pk {
namespace {

// The common tail: exchange, then Ret 1 = success, another Ret = that error, failed
// exchange = error 9 after the caller's own line (which shows the Ret field as it is).
template <typename FailedLine>
bool Exchange(Message& m, size_t size, FailedLine failed_line) {
  // The caller's line is written before Fail is called, and it is handed the Ret field even though
  // the exchange did not succeed.
  if (!SendToPipe(m, size)) {
    failed_line(m.Ret());
    return Fail(ERR_EXCHANGE);
  }
  // Any status but 1 is a failure, 0 included, and is passed on as the error code itself.
  if (m.Ret() != 1) return Fail(m.Ret());
  ClearError();
  return true;
}

// The checks' lines go to the library's trace like every other line.
void TraceCheck(const char* line) { Trace(1, "%s", line); }

// Shared by starting and stopping, which differ only in name and code. The link is tested first,
// so without one a bad connection number or tab is reported as not connected.
bool CommonConnection(const char* name, int32_t code, int32_t cnx, int32_t tab) {
  Trace(1, "PKDLL : %s %d tab %d", name, cnx, tab);
  if (!Connected()) {
    Trace(1, "PKDLL : %s No PIPE", name);
    return Fail(ERR_NOT_CONNECTED);
  }
  // 0 to 16 is accepted here, while the parameter calls start at 1.
  if (!ValidCnx(cnx, true)) {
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
  // Capturing by reference is sound because Exchange calls the lambda, if at all, before it
  // returns.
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
  if (!ValidCnx(cnx, false)) {
    Trace(1, "PKDLL : SetParameter[SND] Invalid CnxID");
    return Fail(ERR_INVALID);
  }
  if (record == nullptr) {
    Trace(1, "PKDLL : SetParameter[SND] Invalid record");
    return Fail(ERR_INVALID);
  }
  PK_SENDER s;
  // The check and the message both use this copy, so what was checked is what is sent, even if the
  // caller's memory changes meanwhile.
  std::memcpy(&s, record, sizeof(s));
  // A Refusal that names a field tests true. The member's name is dropped here; the caller only
  // learns of an invalid argument, the trace has the detail.
  if (CheckSender(s, TraceCheck)) return Fail(ERR_INVALID);
  Message m;
  m.PutI32(0, MSG_SET_SND);
  m.PutI32(8, cnx);
  std::memcpy(m.bytes + 12, &s, sizeof(s));
  // 12 bytes of code and connection number space plus the 1480-byte record.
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
  if (!ValidCnx(cnx, false)) {
    Trace(1, "PKDLL : SetParameter[RCV] Invalid CnxID");
    return Fail(ERR_INVALID);
  }
  if (record == nullptr) {
    Trace(1, "PKDLL : SetParameter[RCV] Invalid record");
    return Fail(ERR_INVALID);
  }
  PK_RECEIVER r;
  // Reads 1748 bytes from the caller, so the pointer must lead to a whole PK_RECEIVER; a PK_SENDER
  // is 268 bytes too short.
  std::memcpy(&r, record, sizeof(r));
  if (CheckReceiver(r, TraceCheck)) return Fail(ERR_INVALID);
  Message m;
  m.PutI32(0, MSG_SET_RCV);
  m.PutI32(8, cnx);
  std::memcpy(m.bytes + 12, &r, sizeof(r));
  // 12 bytes before the record plus its 1748; a change to the record's size must be carried over
  // to this number.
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
  // The tab is tested before the link, the reverse of CommonConnection, so a bad tab is reported
  // as invalid even with no link.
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
  if (!ValidName(name)) return Fail(ERR_INVALID);
  Message m;
  m.PutI32(0, code);
  // ValidName has limited the name to 259 characters, so with its zero the copy ends at byte 268
  // at the latest, which is the size sent.
  std::memcpy(m.bytes + 8, name, std::strlen(name) + 1);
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
  if (!ValidCnx(CnxID, true)) {
    Trace(1, "PKDLL : SetCnxState  Invalid CnxID");
    return Fail(ERR_INVALID);
  }
  if (!ValidTab(eTab)) {
    Trace(1, "PKDLL : SetCnxState Invalid tab");
    return Fail(ERR_INVALID);
  }
  if (!ValidConnectionState(nState)) {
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

// The tab alone decides how the untyped pointer is read, so it must match the record passed.
// Another tab is refused before the link is looked at.
PK_BOOL SetParameter(int32_t CnxID, int32_t eTab, const void* pRecord) {
  if (eTab == PK_TAB_GENERATOR) return SetSender(CnxID, pRecord);
  if (eTab == PK_TAB_ANSWERING) return SetReceiver(CnxID, pRecord);
  return Fail(ERR_INVALID);
}

// For the answering side the last 268 bytes of a PK_RECEIVER are not written and keep what the
// caller had there. If the call fails, the caller's record is left untouched.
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
  if (!ValidCnx(CnxID, false) || pRecord == nullptr) return Fail(ERR_INVALID);
  Message m;
  m.PutI32(0, code);
  m.PutI32(8, CnxID);
  // The request fills only the code and the connection number, but goes out at 1492 bytes, 12 plus
  // the 1480 of the record that comes back in the same message.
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
  // Checking comes before emptying, so a refused record keeps its capture list.
  if (CheckCapture(*pCapture)) return Fail(ERR_INVALID);
  if (pCapture->bClear != 0) {
    Trace(1, "PKDLL : SetCapture Empting x%x %d",
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(pCapture->aCaptureList)),
          PK_CAPTURE_ENTRIES * PK_CAPTURE_ENTRY_SIZE);
    // This empties the caller's own record, not a copy, and the list stays empty even if the
    // exchange then fails.
    std::memset(pCapture->aCaptureList, 0, sizeof(pCapture->aCaptureList));
  }
  Message m;
  m.PutI32(0, MSG_SET_CAPTURE);
  // The record fills bytes 8 to 3268, so the size sent below must be at least 3269 to carry all of
  // it.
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
  if (!ValidName(szFileName)) return Fail(ERR_INVALID);
  Message m;
  m.PutI32(0, MSG_SET_STAT);
  m.PutI32(8, eTab);
  // The terminating zero is not copied; it comes from the message's bytes being zero already, as
  // does the rest of the 260-byte field.
  std::memcpy(m.bytes + 12, szFileName, std::strlen(szFileName));
  // 12 bytes before the name plus its 260-byte field.
  return Exchange(m, 272, [&](int32_t ret) {
    Trace(1, "PKDLL : SetStat SendToPipe failed ret %d", ret);
  });
}

PK_BOOL StartStatistic(int32_t eTab) {
  Trace(1, "PKDLL : StartStatistic eTab %d", eTab);
  return CommonStatistic(MSG_START_STAT, eTab);
}

// The tab is checked in CommonStatistic, after this trace line, so the trace also shows refused
// values.
PK_BOOL StopStatistic(int32_t eTab) {
  Trace(1, "PKDLL : StopStatistic eTab %d", eTab);
  return CommonStatistic(MSG_STOP_STAT, eTab);
}

PK_BOOL LoadContext(const char* szFileName) {
  Trace(1, "PKDLL : LoadContext");
  return Context(MSG_LOAD_CONTEXT, szFileName);
}

// Context applies the same name rules as for loading: not null, not empty and at most 259
// characters.
PK_BOOL SaveContext(const char* szFileName) {
  Trace(1, "PKDLL : SaveContext");
  return Context(MSG_SAVE_CONTEXT, szFileName);
}

}  // extern "C"
