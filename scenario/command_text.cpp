#include "scenario/command_text.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <utility>

#include "scenario/commands.h"
#include "scenario/param_fields.h"

namespace orc::scenario {

namespace {

__attribute__((format(printf, 1, 2))) std::string Fmt(const char* format, ...) {
  char buffer[128];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return std::string();
  // Every format here prints a few numbers and short words; the buffer always suffices,
  // but a cut text is still better than an overrun.
  return std::string(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n)
                                                                     : sizeof buffer - 1);
}

std::string ConnectionList(const int32_t (&set)[kConnectionCount]) {
  std::string list;
  for (int n = 1; n <= kConnectionCount; ++n) {
    if (IsConnectionSelected(set, n)) list += Fmt("#%2.2d ", n);
  }
  return list;
}

// The part's statistics table, chosen by the line's part like the label table.
struct StatTable {
  const char* const* names;
  int count;
};
StatTable PartStats(const CommandLine& line) {
  if (line.bGenerator != 0) return {kGeneratorStatNames, kGeneratorStatCount};
  return {kAnsweringStatNames, kAnsweringStatCount};
}

// Column indexes come from files as well as from the page: anything outside the table is
// an unused slot.
std::string ColumnList(const CommandLine& line) {
  const auto p = line.Get<SelectColumnsParams>();
  const StatTable table = PartStats(line);
  const int slots = line.nCommand == A_SELECT_COLUMNS ? kAnsweringColumnSlots : kGeneratorColumnSlots;
  std::string list;
  for (int i = 0; i < slots; ++i) {
    const int32_t column = p.aColumns[i];
    if (column < 0 || column >= table.count) continue;
    list += " \"" + StatDisplayName(table.names[column]) + "\" ";
  }
  return list;
}

std::string StatList(const CommandLine& line, const RegisterStatsParams& p, bool quoted) {
  const StatTable table = PartStats(line);
  std::string list;
  for (int j = 0; j < kGeneratorStatCount && j < table.count; ++j) {
    if (p.aStatItems[j] != 1) continue;
    if (quoted) {
      list += "\"" + StatDisplayName(table.names[j]) + "\" ";
    } else {
      list += StatDisplayName(table.names[j]) + " ";
    }
  }
  return list;
}

const char* ZoneWord(TimeReference ref) {
  return ref == TimeReference::Local ? " (Local Time)" : " (UTC Time)";
}

std::string ClockWithZone(const WaitParams& w, TimeReference ref) {
  return Fmt("%2.2d:%2.2d:%2.2d", w.nHour, w.nMinute, w.nSecond) + ZoneWord(ref);
}

std::string Clock(const WaitParams& w) {
  return Fmt("%2.2d:%2.2d:%2.2d ", w.nHour, w.nMinute, w.nSecond);
}

// Hours, minutes and seconds within one day.
std::string DayClock(int32_t seconds) {
  return Fmt("%2.2d:%2.2d:%2.2d", (seconds / 3600) % 24, (seconds / 60) % 60, seconds % 60);
}

bool IsGeneratorLine(const CommandLine& line) { return line.bGenerator != 0; }

// A throughput fixes one of size and delay: the drawn form shows only the user's one.
bool SizeShown(int32_t size, int32_t throughput, uint8_t sizeFixed) {
  return size > 0 && (throughput < 1 || sizeFixed != 0);
}
bool DelayShown(int32_t delay, int32_t throughput, uint8_t sizeFixed) {
  return delay >= 0 && (throughput < 1 || sizeFixed == 0);
}

// How a piece joins the one-line text: the drawn form places pieces 4 pixels apart, the
// one-line text separates them by the blanks named here.
enum class Join : uint8_t {
  Before,  // " " + text: the usual case
  Bare,    // text alone
  After,   // text + " "
  Around,  // " " + text + " "
};

// Receives a line's parameter pieces in order, and builds either the drawn pieces or the
// one-line text from them. A description asks Drawing() only where the two forms differ.
class LineWriter {
 public:
  explicit LineWriter(bool drawing) : drawing_(drawing) {
    if (!drawing) text_.reserve(kTypicalTextSize);
  }
  bool Drawing() const { return drawing_; }

  // Texts come as views of the record or of literals, or as strings built for the piece,
  // which a drawn piece takes over without a copy.
  void L(std::string_view text, Join join = Join::Before) { Add(PieceClass::Label, text, join); }
  void V(std::string_view text, Join join = Join::Before) { Add(PieceClass::Value, text, join); }
  void V(const char* text, Join join = Join::Before) { Add(PieceClass::Value, std::string_view(text), join); }
  void V(std::string&& text, Join join = Join::Before) { Add(PieceClass::Value, std::move(text), join); }
  // The comment: "-- " and the text.
  void C(std::string_view comment) {
    if (drawing_) {
      pieces_.push_back({"-- " + std::string(comment), PieceClass::Comment});
    } else {
      text_ += "-- ";
      text_ += comment;
    }
  }
  // A label and its value, the commonest pair.
  template <typename Value>
  void LV(std::string_view label, Value&& value) {
    L(label);
    V(std::forward<Value>(value));
  }

  std::vector<Piece> TakePieces() { return std::move(pieces_); }
  std::string TakeText() { return std::move(text_); }

 private:
  template <typename Text>
  void Add(PieceClass cls, Text&& text, Join join) {
    if (drawing_) {
      pieces_.push_back({std::string(std::forward<Text>(text)), cls});
      return;
    }
    if (join == Join::Before || join == Join::Around) text_ += ' ';
    text_ += text;
    if (join == Join::After || join == Join::Around) text_ += ' ';
  }

  static constexpr size_t kTypicalTextSize = 160;  // most lines fit without a reallocation

  bool drawing_;
  std::vector<Piece> pieces_;
  std::string text_;
};

// Codes of the other part, comments and codes of no command have no label: the Generator
// table says so with "Error", the Answering table with an empty text.
std::string_view LabelOf(int32_t code, bool generator) {
  const CommandInfo* info = FindPartCommand(code, generator);
  if (info != nullptr && info->label != nullptr) return info->label;
  return generator ? "Error" : "";
}

std::string Seconds(int32_t n) { return Fmt("%d second(s)", n); }

// --- one description per parameter block ----------------------------------------------

void DescribeDownloadRemote(const CommandLine& line, TimeReference, const WaitProgress*, LineWriter& w) {
  const auto p = line.Get<DownloadRemoteParams>();
  w.LV("SOURCE FILENAME", FieldText(p.szSourceFile));
  w.LV("REMOTE PORT", Fmt("%d", p.nRemotePort));
  w.LV("REMOTE IPADDRESS", FieldText(p.szRemoteAddress));
  w.LV("LOCAL FILENAME", FieldText(p.szLocalFile));
  if (p.wDeleteRemote != 0) w.L("DELETE REMOTE FILE");
}

void DescribeLoadContext(const CommandLine& line, TimeReference, const WaitProgress*, LineWriter& w) {
  const auto p = line.Get<LoadContextParams>();
  if (p.nContextMode == 1) w.L("NEW");
  if (p.nContextMode == 0) w.V(FieldText(p.szContextFile), Join::Bare);
}

void DescribeRegisterStats(const CommandLine& line, TimeReference, const WaitProgress*, LineWriter& w) {
  const auto p = line.Get<RegisterStatsParams>();
  w.L("FOR CONNECTION(S) ");
  w.V(ConnectionList(p.aConnections), Join::Bare);
  w.L("DATA", Join::After);
  // Answering lines quote the statistic names only when drawn.
  w.V(StatList(line, p, w.Drawing() || IsGeneratorLine(line)), Join::Bare);
  if (p.wRttSummary == 1 && IsGeneratorLine(line)) w.V("INCLUDE RTT SUMMARY");
  if (p.wActivity == 1) w.V("INCLUDE IP GENERATOR ACTIVITY");
  w.LV("FILENAME", FieldText(p.szStatsFile));
}

void DescribeRepeat(const CommandLine& line, TimeReference, const WaitProgress*, LineWriter& w) {
  w.V(Fmt("%d", line.Get<RepeatParams>().nCount));
  w.L("TIME(S)");
}

void DescribeSelectColumns(const CommandLine& line, TimeReference, const WaitProgress*, LineWriter& w) {
  w.V(ColumnList(line));
}

void DescribeSelectInterface(const CommandLine& line, TimeReference, const WaitProgress*, LineWriter& w) {
  const auto p = line.Get<SelectInterfaceParams>();
  w.V(ConnectionList(p.aConnections), Join::Bare);
  w.LV("IPVERSION", FieldText(p.szIpVersion));
  if (!FieldText(p.szLocalAddress).empty()) w.LV("LOCAL IPADDRESS", FieldText(p.szLocalAddress));
}

void DescribeFileMode(const CommandLine& line, TimeReference, const WaitProgress*, LineWriter& w) {
  const auto p = line.Get<FileModeParams>();
  w.L("MODE", Join::Around);
  if (p.wFileMode == 0) w.V("ERASE", Join::Bare);
  if (p.wFileMode == 1) w.V("RENAME", Join::Bare);
}

// The drawn form follows the device type.
void DeviceTypePieces(const TimeDeviceParams& p, LineWriter& w) {
  if (p.nDeviceType == TIME_DEVICE_NONE) {
    w.L("no Time Device");
  } else if (p.nDeviceType == TIME_DEVICE_TYKA3_NTP) {
    w.LV("TYPE", "Tyka3 (NTP Time Server)");
    w.LV("IP ADDRESS", FieldText(p.szNtpAddress));
  } else {
    w.LV("TYPE", "Tyka1/Tyka2");
    w.LV("PORT", Fmt("COM%d", p.nComPort));
    if (p.wSavePosition != 0) w.LV("SAVE GPS POSITION EACH", Seconds(p.nPositionPeriod));
  }
}

void DescribeTimeDevice(const CommandLine& line, TimeReference, const WaitProgress*, LineWriter& w) {
  const auto p = line.Get<TimeDeviceParams>();
  if (w.Drawing()) {
    DeviceTypePieces(p, w);
  } else if (p.nComPort != 0) {  // the one-line text knows only the serial devices
    w.LV("PORT", Fmt("COM%d", p.nComPort));
  } else {
    w.L("no GPS");
  }
  if (p.wWaitSynchro != 0) w.LV("WAIT SYNCHRO DURING", Seconds(p.nSynchroTimeout));
  // The one-line text puts the position period after the synchronisation wait.
  if (!w.Drawing() && p.wSavePosition != 0) w.LV("SAVE GPS POSITION EACH", Seconds(p.nPositionPeriod));
}

void DescribeSniffer(const CommandLine& line, TimeReference, const WaitProgress*, LineWriter& w) {
  const auto p = line.Get<SnifferParams>();
  w.LV("FILENAME", FieldText(p.szCaptureFile));
  w.L(p.wHeadersOnly != 0 ? "SAVE ONLY HEADER" : "SAVE DATA + HEADER");
}

void DescribeSpecific(const CommandLine& line, TimeReference, const WaitProgress*, LineWriter& w) {
  const auto p = line.Get<SpecificParams>();
  if (p.nRefreshTime < 1) {
    w.LV("THROUGHPUT SAMPLING PERIOD", Seconds(p.nSamplingPeriod));
  } else {
    w.LV("REFRESH TIME", Seconds(p.nRefreshTime));
  }
}

void DescribeKairo(const CommandLine& line, TimeReference, const WaitProgress*, LineWriter& w) {
  const auto p = line.Get<KairoParams>();
  if (p.nLptPort == 0) w.L("not selected");
  if (const FieldChoice* port = ChoiceOf(choices::kLptPorts, p.nLptPort); port != nullptr && p.nLptPort != 0)
    w.LV("PORT", port->text);
}

// The connections, the peer address under its label, the port and the protocol, shared by
// Set and Start Connection(s) and Set Connection(s).
template <typename P>
void EndpointPieces(const P& p, const char* addressLabel, LineWriter& w) {
  w.V(ConnectionList(p.aConnections));
  if (!FieldText(p.szRemoteAddress).empty()) {
    w.L(addressLabel, Join::Bare);  // the connection list ends with its own blank
    w.V(FieldText(p.szRemoteAddress));
  }
  if (p.nPort > 0) w.LV("PORT", Fmt("%d", p.nPort));
  if (!FieldText(p.szProtocol).empty()) w.LV("PROTOCOL", FieldText(p.szProtocol));
}

// Throughput, packet size and inter-packet delay: a throughput fixes one of size and delay,
// and the drawn form shows only the user's one; the one-line text shows any stored size.
template <typename P>
void RatePieces(const P& p, std::string_view delayLabel, Join delayJoin, LineWriter& w) {
  if (p.nThroughput > 0) w.LV("AVERAGE THROUGHPUT", Fmt("%d kb/s", p.nThroughput));
  const bool sizeShown = w.Drawing() ? SizeShown(p.nPacketSize, p.nThroughput, p.bSizeFixed) : p.nPacketSize > 0;
  if (sizeShown) w.LV("PACKET SIZE", Fmt("%d bytes", p.nPacketSize));
  if (DelayShown(p.nInterPacketDelay, p.nThroughput, p.bSizeFixed)) {
    w.L(delayLabel, delayJoin);
    w.V(Fmt("%d ms", p.nInterPacketDelay));
  }
}

void DescribeStartCnx(const CommandLine& line, TimeReference, const WaitProgress*, LineWriter& w) {
  const auto p = line.Get<StartCnxParams>();
  EndpointPieces(p, "GOING TO", w);
  RatePieces(p, "INTERPACKETDELAY", Join::Before, w);
  if (p.wDscp >= 0) w.LV("DSCP", Fmt("%2.2X", static_cast<unsigned>(p.wDscp & 0xFF)));
  if (p.nVolume > 0) w.LV("VOLUME", Fmt("%d ", p.nVolume) + std::string(FieldText(p.szVolumeUnit)));
  if (p.nDuration > 0) w.LV("DURATION", DayClock(p.nDuration));
}

void DescribeStopCnx(const CommandLine& line, TimeReference, const WaitProgress*, LineWriter& w) {
  w.V(ConnectionList(line.Get<StopCnxParams>().aConnections), Join::Bare);
}

void DescribeSetCnx(const CommandLine& line, TimeReference, const WaitProgress*, LineWriter& w) {
  const auto p = line.Get<SetCnxParams>();
  EndpointPieces(p, "COMING FROM", w);
  // A line that keeps the current mode names none.
  if (const FieldChoice* mode = ChoiceOf(choices::kReceiveModes, p.nReceiveMode);
      mode != nullptr && p.nReceiveMode != RECEIVE_MODE_CURRENT)
    w.LV("MODE", mode->text);
  if (p.nReceiveMode == RECEIVE_MODE_ABSORBER_FILE || p.nReceiveMode == RECEIVE_MODE_ECHOER_FILE) {
    if (!FieldText(p.szModeFile).empty()) w.LV("FILENAME", FieldText(p.szModeFile));
  } else if (p.nReceiveMode == RECEIVE_MODE_GENERATOR) {
    RatePieces(p, " INTERPACKETDELAY", Join::Bare, w);
  }
}

void DescribeWait(const CommandLine& line, TimeReference ref, const WaitProgress* progress, LineWriter& w) {
  const auto p = line.Get<WaitParams>();
  std::string suffix;  // only given when drawing the selected line of a running Wait
  if (progress != nullptr) {
    suffix = "(Elapsed: " + FormatDuration(progress->elapsedMs) + " / Remaining: " +
             FormatDuration(progress->remainingMs) + ")";
  }
  switch (p.nWaitKind) {
    case WAIT_DATE_TIME:
      w.V(Fmt("%2.2d/%2.2d/%2.2d ", p.nMonth, p.nDay, p.nYear));
      w.V(ClockWithZone(p, ref));
      break;
    case WAIT_TIME_OF_DAY:
      w.V(ClockWithZone(p, ref));
      break;
    case WAIT_DAYS_TIME:
      w.V(Fmt("%d Day(s)", p.nDay));
      w.V(Clock(p) + suffix);
      break;
    case WAIT_DURATION:
      w.V(Clock(p) + suffix);
      break;
    default:
      break;
  }
}

void DescribeLaunchApp(const CommandLine& line, TimeReference, const WaitProgress*, LineWriter& w) {
  w.L(" USING COMMANDLINE", Join::Bare);
  w.V(FieldText(line.Get<LaunchAppParams>().szCommandLine), Join::Bare);
}

void DescribeNothing(const CommandLine&, TimeReference, const WaitProgress*, LineWriter&) {}

using Describer = void (*)(const CommandLine&, TimeReference, const WaitProgress*, LineWriter&);

// By parameter block, in the order of ParamBlock.
constexpr Describer kDescribers[] = {
    DescribeNothing,         DescribeDownloadRemote, DescribeLoadContext, DescribeRegisterStats,
    DescribeRepeat,          DescribeSelectColumns,  DescribeSelectInterface, DescribeFileMode,
    DescribeTimeDevice,      DescribeSniffer,        DescribeSpecific,    DescribeKairo,
    DescribeStartCnx,        DescribeStopCnx,        DescribeSetCnx,      DescribeWait,
    DescribeLaunchApp,
};
static_assert(std::size(kDescribers) == kParamBlockCount);

void DescribeParams(const CommandLine& line, TimeReference ref, const WaitProgress* progress, LineWriter& w) {
  kDescribers[static_cast<size_t>(BlockOf(line.nCommand))](line, ref, progress, w);
}

// The whole line: comment lines are their comment; other lines the label, the parameters
// and the comment when there is one.
void DescribeLine(const CommandLine& line, TimeReference ref, const WaitProgress* progress, LineWriter& w) {
  const std::string_view comment = FieldText(line.szComment);
  if (IsCommentCode(line.nCommand)) {
    w.C(comment);
    return;
  }
  w.L(LabelOf(line.nCommand, line.bGenerator != 0), Join::Bare);
  DescribeParams(line, ref, progress, w);
  if (!comment.empty()) w.C(comment);
}

}  // namespace

std::string CommandLabel(int32_t code, bool generator) { return std::string(LabelOf(code, generator)); }

std::string StatDisplayName(const char* entry) {
  std::string name = entry != nullptr ? entry : "";
  for (char& c : name) {
    if (c == '\n') c = ' ';
  }
  return name;
}

std::string FormatDuration(double ms) {
  // A Wait that overruns its end by a tick would otherwise show a negative remaining time.
  if (std::isnan(ms) || ms < 0) ms = 0;
  if (ms < 1000) return Fmt("%1.0f ms", ms);
  // Whole seconds, compared as a double first so that no huge value is narrowed to int.
  const double seconds = std::floor(ms / 1000);
  if (seconds < 60) return Fmt("%d s", static_cast<int>(seconds));
  if (seconds < 3600) {
    const int s = static_cast<int>(seconds);
    return Fmt("%d mn %02d s", s / 60, s % 60);
  }
  if (seconds >= 25.0 * 3600) return ">24 h";
  const int s = static_cast<int>(seconds);
  return Fmt("%d h %02d mn", s / 3600, (s % 3600) / 60);
}

std::string LineText(const CommandLine& line, TimeReference ref) {
  LineWriter w(false);
  DescribeLine(line, ref, nullptr, w);
  return w.TakeText();
}

std::vector<Piece> DrawnPieces(const CommandLine& line, TimeReference ref, const WaitProgress* progress) {
  LineWriter w(true);
  DescribeLine(line, ref, progress, w);
  return w.TakePieces();
}

}  // namespace orc::scenario
