/* Remote control of a running Packetron traffic generator.
 *
 * Load libPacketron (link with `pkg-config --libs packetron`), take command mode with
 * SetState(1), call the other functions, and give command mode back with SetState(2).
 * Every function returns 1 on success and 0 on failure; GetState() called right after a
 * failure returns the reason once (2 not connected, 6 invalid argument, 8 pipe or request
 * semaphore not opened, 9 exchange with Packetron failed, 11 marker not created, any other
 * value a status from Packetron); otherwise it returns Packetron's state, or 10 while
 * another process holds command mode.
 *
 * Every exchange waits at most PK_REPLY_TIMEOUT_MS_DEFAULT (60 s) for Packetron's reply;
 * the environment variable PACKETRON_REPLY_TIMEOUT_MS (milliseconds, read at each call; 0 =
 * no limit) changes it. A call whose reply does not come in time fails with error 9 and
 * closes the link (command mode included): the next GetState() or SetState(1) opens a new
 * one, so a Packetron that answers again can be used again.
 *
 * All records are little-endian wire formats, packed, names zero-terminated. Calls are
 * expected from one thread at a time. */
#ifndef PACKETRON_H
#define PACKETRON_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define PK_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define PK_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

#if defined(PACKETRON_BUILDING)
#define PACKETRON_API __attribute__((visibility("default")))
#else
#define PACKETRON_API
#endif

typedef unsigned char PK_BOOL;

/* Sides of Packetron selected by eTab. */
enum { PK_TAB_GENERATOR = 2, PK_TAB_ANSWERING = 3 };

#define PK_REPLY_TIMEOUT_MS_DEFAULT 60000

#define PK_NAME_SIZE 260
#define PK_CAPTURE_ENTRIES 50
#define PK_CAPTURE_ENTRY_SIZE 60

#pragma pack(push, 1)

/* Traffic description shared by both records (1464 bytes). Kind fields are unsigned so
 * that a negative kind counts as out of range. */
typedef struct PK_GENERATOR {
  int32_t nSource;       /* 0 internal generator, 1 external generator */
  int32_t nDataMode;     /* 0 by law, 1 generated characters, 2 from a data file */
  int32_t nLawIndex;
  int32_t nPackets;
  uint32_t nCharKind;    /* 0 one character, 1 random, 2 alternate, 3 increment/decrement */
  int32_t nCharCode;
  int32_t nCharRandLow, nCharRandHigh;
  int32_t nCharAlt1, nCharAlt2;
  int32_t nCharIncStart, nCharIncEnd, nCharIncStep;
  char sourceFileName[PK_NAME_SIZE];
  uint8_t bReserved1[8];
  uint32_t nSizeKind;    /* 0 fixed, 1 random, 2 alternate, 3 increment/decrement */
  int32_t PackFix;
  int32_t nSizeRandLow, nSizeRandHigh;
  int32_t nSizeAlt1, nSizeAlt2;
  int32_t nSizeIncStart, nSizeIncEnd, nSizeIncStep;
  uint32_t nDelayKind;   /* 0 fixed, 1 random, 2 alternate, 3 increment/decrement, 4 index */
  int32_t nDelayFix;
  int32_t nDelayRandLow, nDelayRandHigh;
  int32_t nDelayAlt1, nDelayAlt2;
  int32_t nDelayIncStart, nDelayIncEnd, nDelayIncStep;
  int32_t nDelayIndex;
  uint8_t bThroughput;   /* not 0: nThroughput is given */
  uint8_t bReserved2[3];
  int32_t nThroughput;
  uint8_t bSizeChoice;   /* with bThroughput: not 0 = sizes given, 0 = delays given */
  char GeneratedDataFilename[PK_NAME_SIZE];
  char EchoFilename[PK_NAME_SIZE];
  uint8_t bReserved3[7];
  uint8_t bExternalFromFile;
  char ExternalFileName[PK_NAME_SIZE];
  uint8_t bReserved4[3];
  int32_t nExternalLoop;
  int32_t nExternalDelay;
  char szExternalLibrary[PK_NAME_SIZE];
} PK_GENERATOR;

/* Generator side connection (1480 bytes). */
typedef struct PK_SENDER {
  uint32_t IPAddr;       /* IPv4 address, first octet in the lowest byte */
  int32_t nPort;
  int32_t nProtocol;     /* 0 or 1 */
  int32_t nReserved;
  PK_GENERATOR Generator;
} PK_SENDER;

/* Answering side connection (1748 bytes). */
typedef struct PK_RECEIVER {
  uint32_t IPAddr[2];    /* [0] must be 0xFFFFFFFF */
  int32_t nIPaddIndex;   /* 0 or 1 */
  int32_t nPort;
  int32_t nProtocol;
  uint32_t nMode;        /* answering mode 0 to 5 */
  char szFileName[PK_NAME_SIZE];
  PK_GENERATOR Generator;
} PK_RECEIVER;

/* Capture set-up (3261 bytes). */
typedef struct PK_CAPTURE {
  uint8_t bClear;        /* not 0: the library empties aCaptureList before sending */
  char aCaptureList[PK_CAPTURE_ENTRIES][PK_CAPTURE_ENTRY_SIZE];
  char szCaptureFile[PK_NAME_SIZE];
} PK_CAPTURE;

#pragma pack(pop)

PK_STATIC_ASSERT(sizeof(PK_GENERATOR) == 1464, "generator block size");
PK_STATIC_ASSERT(offsetof(PK_GENERATOR, sourceFileName) == 52, "sourceFileName offset");
PK_STATIC_ASSERT(offsetof(PK_GENERATOR, nSizeKind) == 320, "size kind offset");
PK_STATIC_ASSERT(offsetof(PK_GENERATOR, nDelayKind) == 356, "delay kind offset");
PK_STATIC_ASSERT(offsetof(PK_GENERATOR, nDelayIndex) == 392, "delay index offset");
PK_STATIC_ASSERT(offsetof(PK_GENERATOR, bThroughput) == 396, "throughput flag offset");
PK_STATIC_ASSERT(offsetof(PK_GENERATOR, nThroughput) == 400, "throughput offset");
PK_STATIC_ASSERT(offsetof(PK_GENERATOR, bSizeChoice) == 404, "size choice offset");
PK_STATIC_ASSERT(offsetof(PK_GENERATOR, GeneratedDataFilename) == 405, "generated name offset");
PK_STATIC_ASSERT(offsetof(PK_GENERATOR, EchoFilename) == 665, "echo name offset");
PK_STATIC_ASSERT(offsetof(PK_GENERATOR, bExternalFromFile) == 932, "external flag offset");
PK_STATIC_ASSERT(offsetof(PK_GENERATOR, ExternalFileName) == 933, "external file offset");
PK_STATIC_ASSERT(offsetof(PK_GENERATOR, nExternalLoop) == 1196, "loop offset");
PK_STATIC_ASSERT(offsetof(PK_GENERATOR, nExternalDelay) == 1200, "external delay offset");
PK_STATIC_ASSERT(offsetof(PK_GENERATOR, szExternalLibrary) == 1204, "library name offset");
PK_STATIC_ASSERT(sizeof(PK_SENDER) == 1480, "sender record size");
PK_STATIC_ASSERT(offsetof(PK_SENDER, Generator) == 16, "sender generator offset");
PK_STATIC_ASSERT(sizeof(PK_RECEIVER) == 1748, "receiver record size");
PK_STATIC_ASSERT(offsetof(PK_RECEIVER, nMode) == 20, "answering mode offset");
PK_STATIC_ASSERT(offsetof(PK_RECEIVER, szFileName) == 24, "receiver file offset");
PK_STATIC_ASSERT(offsetof(PK_RECEIVER, Generator) == 284, "receiver generator offset");
PK_STATIC_ASSERT(sizeof(PK_CAPTURE) == 3261, "capture record size");
PK_STATIC_ASSERT(offsetof(PK_CAPTURE, szCaptureFile) == 3001, "capture file offset");

/* Command mode: eAppState 1 takes it, 2 gives it back. */
PACKETRON_API PK_BOOL SetState(int32_t eAppState);
PACKETRON_API int32_t GetState(void);

PACKETRON_API PK_BOOL StartConnection(int32_t CnxID, int32_t eTab);
PACKETRON_API PK_BOOL StopConnection(int32_t CnxID, int32_t eTab);
PACKETRON_API PK_BOOL SetConnectionState(int32_t CnxID, int32_t eTab, int32_t nState);
/* pRecord: a PK_SENDER for eTab 2, a PK_RECEIVER for eTab 3. GetParameter fills the first
 * 1480 bytes of a PK_RECEIVER (all Packetron returns for the answering side). */
PACKETRON_API PK_BOOL SetParameter(int32_t CnxID, int32_t eTab, const void* pRecord);
PACKETRON_API PK_BOOL GetParameter(int32_t CnxID, int32_t eTab, void* pRecord);
PACKETRON_API PK_BOOL SetCaptureParameter(PK_CAPTURE* pCapture);
PACKETRON_API PK_BOOL StartCapture(void);
PACKETRON_API PK_BOOL StopCapture(void);
/* szFileName: a name of at most 259 characters, read up to its terminating zero; the 260-byte
 * field sent to Packetron holds the name and zeros after it. */
PACKETRON_API PK_BOOL SetStatisticParameter(const char* szFileName, int32_t eTab);
PACKETRON_API PK_BOOL StartStatistic(int32_t eTab);
PACKETRON_API PK_BOOL StopStatistic(int32_t eTab);
PACKETRON_API PK_BOOL LoadContext(const char* szFileName);
PACKETRON_API PK_BOOL SaveContext(const char* szFileName);

#ifdef __cplusplus
}
#endif

#endif /* PACKETRON_H */
