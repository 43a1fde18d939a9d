#pragma once
// The command line record: the same 1040 bytes live in memory, in scenario files and
// (bytes 0..775) in the request sent to Packetron, so every offset here is binding.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orc::scenario {

enum CommandCode : int32_t {
  END_OF_LIST = -1,
  G_COMMENT = 0,
  G_DOWNLOAD_REMOTE = 1,
  G_END_REPEAT = 2,
  G_LOAD_CONTEXT = 3,
  G_REGISTER_STATS = 4,
  G_REPEAT = 5,
  G_SELECT_COLUMNS = 6,
  G_SELECT_INTERFACE = 7,
  G_SET_FILE_MODE = 8,
  G_SET_TIME_DEVICE = 9,
  G_SET_SNIFFER = 10,
  G_SET_SPECIFIC = 11,
  G_SET_KAIRO = 12,
  G_SET_AND_START = 13,
  G_START_AUTOMATIC = 14,
  G_STOP_AUTOMATIC = 15,
  G_ENABLE_STATS_EXPORT = 16,
  G_START_SNIFFER = 17,
  G_STOP_ALL_CONNECTIONS = 18,
  G_STOP_CONNECTIONS = 19,
  G_DISABLE_STATS_EXPORT = 20,
  G_STOP_SCENARIO = 21,
  G_STOP_SNIFFER = 22,
  G_WAIT = 23,
  G_LAUNCH_APPLICATION = 24,
  A_COMMENT = 25,
  A_DOWNLOAD_REMOTE = 26,
  A_END_REPEAT = 27,
  A_LOAD_CONTEXT = 28,
  A_REGISTER_STATS = 29,
  A_REPEAT = 30,
  A_SELECT_COLUMNS = 31,
  A_SELECT_INTERFACE = 32,
  A_SET_CONNECTIONS = 33,
  A_SET_FILE_MODE = 34,
  A_SET_TIME_DEVICE = 35,
  A_SET_SNIFFER = 36,
  A_SET_SPECIFIC = 37,
  A_SET_KAIRO = 38,
  A_START_RECEIVER = 39,
  A_ENABLE_STATS_EXPORT = 40,
  A_START_SNIFFER = 41,
  A_STOP_RECEIVER = 42,
  A_DISABLE_STATS_EXPORT = 43,
  A_STOP_SCENARIO = 44,
  A_STOP_SNIFFER = 45,
  A_WAIT = 46,
  A_LAUNCH_APPLICATION = 47,
};

constexpr int32_t kGeneratorCommandCount = 25;   // codes 0..24
constexpr int32_t kAnsweringCommandCount = 23;   // codes 25..47
constexpr int32_t kAnsweringCodeBase = 25;
constexpr int kConnectionCount = 16;
constexpr size_t kParamsSize = 772;
constexpr size_t kCommandBlockSize = 776;        // nCommand + Params: what travels to Packetron
constexpr size_t kCommentSize = 256;
constexpr size_t kMaxCommentChars = 254;
constexpr size_t kTextFieldSize = 255;           // the 255-byte text arrays of the blocks

#pragma pack(push, 1)

struct CommandLine {
  int32_t nCommand;
  uint8_t Params[kParamsSize];
  uint8_t bGenerator;
  uint8_t reserved[3];
  int32_t nIndent;
  char szComment[kCommentSize];

  // Typed access to the parameter block. T is one of the *Params structs below; each
  // starts with the command code so that its field offsets are record offsets. Copies go
  // through memcpy: the record is raw bytes, and no other type is allowed to alias it.
  template <typename T>
  T Get() const {
    static_assert(sizeof(T) <= kCommandBlockSize);
    T value;
    std::memcpy(static_cast<void*>(&value), this, sizeof(T));
    return value;
  }
  // Writes the block's parameter bytes (offset 4 up to its size); the code is untouched.
  template <typename T>
  void Set(const T& value) {
    static_assert(sizeof(T) <= kCommandBlockSize);
    std::memcpy(reinterpret_cast<uint8_t*>(this) + 4,
                reinterpret_cast<const uint8_t*>(&value) + 4, sizeof(T) - 4);
  }
};
static_assert(sizeof(CommandLine) == 1040);
static_assert(offsetof(CommandLine, nCommand) == 0);
static_assert(offsetof(CommandLine, Params) == 4);
static_assert(offsetof(CommandLine, bGenerator) == 776);
static_assert(offsetof(CommandLine, nIndent) == 780);
static_assert(offsetof(CommandLine, szComment) == 784);

// Every parameter block is declared with the 4-byte command code in front, so that the
// offsets below are the offsets in the whole record.

struct DownloadRemoteParams {
  int32_t nCommand;
  int32_t nRemotePort;
  char szSourceFile[255];
  char szLocalFile[255];
  char szRemoteAddress[255];
  uint8_t reserved;
  int16_t wDeleteRemote;
};
static_assert(sizeof(DownloadRemoteParams) == 776);
static_assert(offsetof(DownloadRemoteParams, nRemotePort) == 4);
static_assert(offsetof(DownloadRemoteParams, szSourceFile) == 8);
static_assert(offsetof(DownloadRemoteParams, szLocalFile) == 263);
static_assert(offsetof(DownloadRemoteParams, szRemoteAddress) == 518);
static_assert(offsetof(DownloadRemoteParams, reserved) == 773);
static_assert(offsetof(DownloadRemoteParams, wDeleteRemote) == 774);

struct LoadContextParams {
  int32_t nCommand;
  int32_t nContextMode;
  char szContextFile[255];
  uint8_t reserved;
};
static_assert(sizeof(LoadContextParams) == 264);
static_assert(offsetof(LoadContextParams, nContextMode) == 4);
static_assert(offsetof(LoadContextParams, szContextFile) == 8);
static_assert(offsetof(LoadContextParams, reserved) == 263);

constexpr int kGeneratorStatCount = 15;
constexpr int kAnsweringStatCount = 13;

struct RegisterStatsParams {
  int32_t nCommand;
  int32_t aStatItems[15];
  int32_t aConnections[16];
  char szStatsFile[255];
  uint8_t reserved;
  int16_t wRttSummary;
  int16_t wActivity;
};
static_assert(sizeof(RegisterStatsParams) == 388);
static_assert(offsetof(RegisterStatsParams, aStatItems) == 4);
static_assert(offsetof(RegisterStatsParams, aConnections) == 64);
static_assert(offsetof(RegisterStatsParams, szStatsFile) == 128);
static_assert(offsetof(RegisterStatsParams, reserved) == 383);
static_assert(offsetof(RegisterStatsParams, wRttSummary) == 384);
static_assert(offsetof(RegisterStatsParams, wActivity) == 386);

struct RepeatParams {
  int32_t nCommand;
  int32_t nCount;
};
static_assert(sizeof(RepeatParams) == 8);
static_assert(offsetof(RepeatParams, nCount) == 4);

constexpr int kColumnSlots = 7;
constexpr int kGeneratorColumnSlots = 7;
constexpr int kAnsweringColumnSlots = 5;

struct SelectColumnsParams {
  int32_t nCommand;
  int32_t aColumns[7];
};
static_assert(sizeof(SelectColumnsParams) == 32);
static_assert(offsetof(SelectColumnsParams, aColumns) == 4);

struct SelectInterfaceParams {
  int32_t nCommand;
  int32_t aConnections[16];
  char szIpVersion[5];
  char szLocalAddress[255];
};
static_assert(sizeof(SelectInterfaceParams) == 328);
static_assert(offsetof(SelectInterfaceParams, aConnections) == 4);
static_assert(offsetof(SelectInterfaceParams, szIpVersion) == 68);
static_assert(offsetof(SelectInterfaceParams, szLocalAddress) == 73);

struct FileModeParams {
  int32_t nCommand;
  int16_t wFileMode;
};
static_assert(sizeof(FileModeParams) == 6);
static_assert(offsetof(FileModeParams, wFileMode) == 4);

enum TimeDeviceType : int32_t {
  TIME_DEVICE_NONE = 0,
  TIME_DEVICE_TYKA1 = 1,
  TIME_DEVICE_TYKA2 = 2,
  TIME_DEVICE_TYKA3_NTP = 3,
};

struct TimeDeviceParams {
  int32_t nCommand;
  int32_t nComPort;
  int16_t wSavePosition;
  int16_t wWaitSynchro;
  int32_t nSynchroTimeout;
  int32_t nPositionPeriod;
  int32_t nDeviceType;
  char szNtpAddress[20];
};
static_assert(sizeof(TimeDeviceParams) == 44);
static_assert(offsetof(TimeDeviceParams, nComPort) == 4);
static_assert(offsetof(TimeDeviceParams, wSavePosition) == 8);
static_assert(offsetof(TimeDeviceParams, wWaitSynchro) == 10);
static_assert(offsetof(TimeDeviceParams, nSynchroTimeout) == 12);
static_assert(offsetof(TimeDeviceParams, nPositionPeriod) == 16);
static_assert(offsetof(TimeDeviceParams, nDeviceType) == 20);
static_assert(offsetof(TimeDeviceParams, szNtpAddress) == 24);

struct SnifferParams {
  int32_t nCommand;
  int16_t wHeadersOnly;
  char szCaptureFile[255];
  uint8_t reserved;
};
static_assert(sizeof(SnifferParams) == 262);
static_assert(offsetof(SnifferParams, wHeadersOnly) == 4);
static_assert(offsetof(SnifferParams, szCaptureFile) == 6);
static_assert(offsetof(SnifferParams, reserved) == 261);

struct SpecificParams {
  int32_t nCommand;
  int32_t nRefreshTime;
  int32_t nSamplingPeriod;
};
static_assert(sizeof(SpecificParams) == 12);
static_assert(offsetof(SpecificParams, nRefreshTime) == 4);
static_assert(offsetof(SpecificParams, nSamplingPeriod) == 8);

struct KairoParams {
  int32_t nCommand;
  int32_t nLptPort;
};
static_assert(sizeof(KairoParams) == 8);
static_assert(offsetof(KairoParams, nLptPort) == 4);

struct StartCnxParams {
  int32_t nCommand;
  int32_t aConnections[16];
  char szRemoteAddress[255];
  uint8_t reserved1;
  int32_t nPort;
  char szProtocol[3];
  uint8_t reserved2;
  int32_t nVolume;
  int32_t nDuration;
  int32_t nPacketSize;
  int32_t nInterPacketDelay;
  int32_t nThroughput;
  uint8_t bSizeFixed;
  uint8_t reserved3;
  int16_t wDscp;
  char szVolumeUnit[4];
};
static_assert(sizeof(StartCnxParams) == 360);
static_assert(offsetof(StartCnxParams, aConnections) == 4);
static_assert(offsetof(StartCnxParams, szRemoteAddress) == 68);
static_assert(offsetof(StartCnxParams, reserved1) == 323);
static_assert(offsetof(StartCnxParams, nPort) == 324);
static_assert(offsetof(StartCnxParams, szProtocol) == 328);
static_assert(offsetof(StartCnxParams, reserved2) == 331);
static_assert(offsetof(StartCnxParams, nVolume) == 332);
static_assert(offsetof(StartCnxParams, nDuration) == 336);
static_assert(offsetof(StartCnxParams, nPacketSize) == 340);
static_assert(offsetof(StartCnxParams, nInterPacketDelay) == 344);
static_assert(offsetof(StartCnxParams, nThroughput) == 348);
static_assert(offsetof(StartCnxParams, bSizeFixed) == 352);
static_assert(offsetof(StartCnxParams, reserved3) == 353);
static_assert(offsetof(StartCnxParams, wDscp) == 354);
static_assert(offsetof(StartCnxParams, szVolumeUnit) == 356);

struct StopCnxParams {
  int32_t nCommand;
  int32_t aConnections[16];
};
static_assert(sizeof(StopCnxParams) == 68);
static_assert(offsetof(StopCnxParams, aConnections) == 4);

enum ReceiveMode : int32_t {
  RECEIVE_MODE_CURRENT = -1,
  RECEIVE_MODE_ABSORBER = 0,
  RECEIVE_MODE_ABSORBER_FILE = 1,
  RECEIVE_MODE_ECHOER = 2,
  RECEIVE_MODE_ECHOER_FILE = 3,
  RECEIVE_MODE_GENERATOR = 4,
  RECEIVE_MODE_DISABLE = 5,
};

struct SetCnxParams {
  int32_t nCommand;
  int32_t aConnections[16];
  char szRemoteAddress[255];
  uint8_t reserved1;
  int32_t nPort;
  char szProtocol[3];
  uint8_t reserved2;
  int32_t nPacketSize;
  int32_t nInterPacketDelay;
  int32_t nThroughput;
  int32_t nReceiveMode;
  uint8_t bSizeFixed;
  char szModeFile[255];
};
static_assert(sizeof(SetCnxParams) == 604);
static_assert(offsetof(SetCnxParams, aConnections) == 4);
static_assert(offsetof(SetCnxParams, szRemoteAddress) == 68);
static_assert(offsetof(SetCnxParams, reserved1) == 323);
static_assert(offsetof(SetCnxParams, nPort) == 324);
static_assert(offsetof(SetCnxParams, szProtocol) == 328);
static_assert(offsetof(SetCnxParams, reserved2) == 331);
static_assert(offsetof(SetCnxParams, nPacketSize) == 332);
static_assert(offsetof(SetCnxParams, nInterPacketDelay) == 336);
static_assert(offsetof(SetCnxParams, nThroughput) == 340);
static_assert(offsetof(SetCnxParams, nReceiveMode) == 344);
static_assert(offsetof(SetCnxParams, bSizeFixed) == 348);
static_assert(offsetof(SetCnxParams, szModeFile) == 349);

enum WaitKind : int32_t {
  WAIT_DURATION = 16,
  WAIT_DATE_TIME = 28,
  WAIT_DAYS_TIME = 29,
  WAIT_TIME_OF_DAY = 30,
};

struct WaitParams {
  int32_t nCommand;
  int32_t nWaitKind;
  int32_t nMonth;
  int32_t nYear;
  int32_t nDay;
  int32_t nHour;
  int32_t nMinute;
  int32_t nSecond;
};
static_assert(sizeof(WaitParams) == 32);
static_assert(offsetof(WaitParams, nWaitKind) == 4);
static_assert(offsetof(WaitParams, nMonth) == 8);
static_assert(offsetof(WaitParams, nYear) == 12);
static_assert(offsetof(WaitParams, nDay) == 16);
static_assert(offsetof(WaitParams, nHour) == 20);
static_assert(offsetof(WaitParams, nMinute) == 24);
static_assert(offsetof(WaitParams, nSecond) == 28);

struct LaunchAppParams {
  int32_t nCommand;
  char szCommandLine[255];
};
static_assert(sizeof(LaunchAppParams) == 259);
static_assert(offsetof(LaunchAppParams, szCommandLine) == 4);

#pragma pack(pop)

// --- small operations -------------------------------------------------------------

constexpr bool IsCommentCode(int32_t code) {
  return code == G_COMMENT || code == A_COMMENT || code == END_OF_LIST;
}
constexpr bool IsGeneratorCode(int32_t code) { return code >= 0 && code <= 24; }
constexpr bool IsAnsweringCode(int32_t code) { return code >= 25 && code <= 47; }

// Whether a line's code is one of its own part's commands (by bGenerator).
constexpr bool CodeBelongsToPart(int32_t code, bool generator) {
  return generator ? IsGeneratorCode(code) : IsAnsweringCode(code);
}

// Connection sets: connection numbers 1..16, element n-1.
inline bool IsConnectionSelected(const int32_t (&set)[16], int n) {
  return n >= 1 && n <= kConnectionCount && set[n - 1] != 0;
}
inline void SelectConnection(int32_t (&set)[16], int n, bool on) {
  if (n >= 1 && n <= kConnectionCount) set[n - 1] = on ? 1 : 0;
}

// Bounded copy into a fixed text field: never writes past the field and always leaves a
// terminating NUL. Returns false when the text had to be cut.
template <size_t N>
bool CopyText(char (&dst)[N], std::string_view src) {
  static_assert(N > 0);
  std::memset(dst, 0, N);
  size_t n = src.size() < N - 1 ? src.size() : N - 1;
  std::memcpy(dst, src.data(), n);
  return n == src.size();
}

// Fills a fixed field that holds its text without a terminator when full ("TCP" in a
// 3-byte protocol field, "Pkts" in the 4-byte volume unit): zero-filled, then at most N bytes.
template <size_t N>
bool CopyUnterminated(char (&dst)[N], std::string_view src) {
  std::memset(dst, 0, N);
  size_t n = src.size() < N ? src.size() : N;
  std::memcpy(dst, src.data(), n);
  return n == src.size();
}

// Reads a fixed text field that may lack its terminator (file input): stops at the first
// NUL or at the end of the field.
template <size_t N>
std::string_view FieldText(const char (&src)[N]) {
  size_t n = 0;
  while (n < N && src[n] != '\0') ++n;
  return std::string_view(src, n);
}

// Statistics name tables: "\n" in an entry is a line break in column headings.
extern const char* const kGeneratorStatNames[kGeneratorStatCount];
extern const char* const kAnsweringStatNames[kAnsweringStatCount];

}  // namespace orc::scenario
