#include "scenario/command_text.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iterator>

namespace orc::scenario {

namespace {

// Labels by code; index 0 of each table is the comment code, which has no label.
constexpr const char* kGeneratorLabels[kGeneratorCommandCount] = {
    nullptr,
    "DOWNLOAD REMOTE:",
    "END REPEAT",
    "LOAD CONTEXT:",
    "REGISTER STATISTICS",
    "REPEAT",
    "SELECT STATISTICS COLUMNS",
    "SELECT INTERFACE FOR CONNECTION(S)",
    "SET FILE OPERATING MODES:",
    "SET TIME DEVICE PARAMETERS:",
    "SET SNIFFER PARAMETERS:",
    "SET SPECIFIC PARAMETERS:",
    "SET KAIRO PARAMETERS:",
    "SET AND START CONNECTION(S)",
    "START AUTOMATIC MODE",
    "STOP AUTOMATIC MODE",
    "ENABLE STATISTICS EXPORT",
    "START SNIFFER",
    "STOP ALL CONNECTIONS",
    "STOP CONNECTION(S)",
    "DISABLE STATISTICS EXPORT",
    "STOP SCENARIO for the IP Generator Part",
    "STOP SNIFFER",
    "WAIT",
    "LAUNCH EXTERNAL APPLICATION",
};

constexpr const char* kAnsweringLabels[kAnsweringCommandCount] = {
    nullptr,
    "DOWNLOAD REMOTE:",
    "END REPEAT",
    "LOAD CONTEXT:",
    "REGISTER STATISTICS",
    "REPEAT",
    "SELECT STATISTICS COLUMNS",
    "SELECT INTERFACE FOR CONNECTION(S)",
    "SET CONNECTION(S)",
    "SET FILE OPERATING MODES:",
    "SET TIME DEVICE PARAMETERS:",
    "SET SNIFFER PARAMETERS:",
    "SET SPECIFIC PARAMETERS:",
    "SET KAIRO PARAMETERS:",
    "START RECEIVER",
    "ENABLE STATISTICS EXPORT",
    "START SNIFFER",
    "STOP RECEIVER",
    "DISABLE STATISTICS EXPORT",
    "STOP SCENARIO for the IP Answering Part",
    "STOP SNIFFER",
    "WAIT",
    "LAUNCH EXTERNAL APPLICATION",
};

constexpr const char* kReceiveModeNames[] = {
    "Absorber", "Absorber File", "Echoer", "Echoer File", "Generator", "Disable",
};
constexpr int kReceiveModeCount = static_cast<int>(std::size(kReceiveModeNames));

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

std::string Text(std::string_view field) { return std::string(field); }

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

class PieceList {
 public:
  void L(std::string text) { pieces_.push_back({std::move(text), PieceClass::Label}); }
  void V(std::string text) { pieces_.push_back({std::move(text), PieceClass::Value}); }
  void C(std::string text) { pieces_.push_back({std::move(text), PieceClass::Comment}); }
  std::vector<Piece> Take() { return std::move(pieces_); }

 private:
  std::vector<Piece> pieces_;
};

void AppendParamPieces(const CommandLine& line, TimeReference ref, const WaitProgress* progress,
                       PieceList& out) {
  switch (line.nCommand) {
    case G_DOWNLOAD_REMOTE:
    case A_DOWNLOAD_REMOTE: {
      const auto p = line.Get<DownloadRemoteParams>();
      out.L("SOURCE FILENAME");
      out.V(Text(FieldText(p.szSourceFile)));
      out.L("REMOTE PORT");
      out.V(Fmt("%d", p.nRemotePort));
      out.L("REMOTE IPADDRESS");
      out.V(Text(FieldText(p.szRemoteAddress)));
      out.L("LOCAL FILENAME");
      out.V(Text(FieldText(p.szLocalFile)));
      if (p.wDeleteRemote != 0) out.L("DELETE REMOTE FILE");
      break;
    }
    case G_LOAD_CONTEXT:
    case A_LOAD_CONTEXT: {
      const auto p = line.Get<LoadContextParams>();
      if (p.nContextMode == 1) {
        out.L("NEW");
      } else if (p.nContextMode == 0) {
        out.V(Text(FieldText(p.szContextFile)));
      }
      break;
    }
    case G_REGISTER_STATS:
    case A_REGISTER_STATS: {
      const auto p = line.Get<RegisterStatsParams>();
      out.L("FOR CONNECTION(S) ");
      out.V(ConnectionList(p.aConnections));
      out.L("DATA");
      out.V(StatList(line, p, true));
      if (p.wRttSummary == 1 && IsGeneratorLine(line)) out.V("INCLUDE RTT SUMMARY");
      if (p.wActivity == 1) out.V("INCLUDE IP GENERATOR ACTIVITY");
      out.L("FILENAME");
      out.V(Text(FieldText(p.szStatsFile)));
      break;
    }
    case G_REPEAT:
    case A_REPEAT: {
      const auto p = line.Get<RepeatParams>();
      out.V(Fmt("%d", p.nCount));
      out.L("TIME(S)");
      break;
    }
    case G_SELECT_COLUMNS:
    case A_SELECT_COLUMNS:
      out.V(ColumnList(line));
      break;
    case G_SELECT_INTERFACE:
    case A_SELECT_INTERFACE: {
      const auto p = line.Get<SelectInterfaceParams>();
      out.V(ConnectionList(p.aConnections));
      out.L("IPVERSION");
      out.V(Text(FieldText(p.szIpVersion)));
      if (!FieldText(p.szLocalAddress).empty()) {
        out.L("LOCAL IPADDRESS");
        out.V(Text(FieldText(p.szLocalAddress)));
      }
      break;
    }
    case G_SET_FILE_MODE:
    case A_SET_FILE_MODE: {
      const auto p = line.Get<FileModeParams>();
      out.L("MODE");
      if (p.wFileMode == 0) out.V("ERASE");
      if (p.wFileMode == 1) out.V("RENAME");
      break;
    }
    case G_SET_TIME_DEVICE:
    case A_SET_TIME_DEVICE: {
      const auto p = line.Get<TimeDeviceParams>();
      if (p.nDeviceType == TIME_DEVICE_NONE) {
        out.L("no Time Device");
      } else if (p.nDeviceType == TIME_DEVICE_TYKA3_NTP) {
        out.L("TYPE");
        out.V("Tyka3 (NTP Time Server)");
        out.L("IP ADDRESS");
        out.V(Text(FieldText(p.szNtpAddress)));
      } else {
        out.L("TYPE");
        out.V("Tyka1/Tyka2");
        out.L("PORT");
        out.V(Fmt("COM%d", p.nComPort));
        if (p.wSavePosition != 0) {
          out.L("SAVE GPS POSITION EACH");
          out.V(Fmt("%d second(s)", p.nPositionPeriod));
        }
      }
      if (p.wWaitSynchro != 0) {
        out.L("WAIT SYNCHRO DURING");
        out.V(Fmt("%d second(s)", p.nSynchroTimeout));
      }
      break;
    }
    case G_SET_SNIFFER:
    case A_SET_SNIFFER: {
      const auto p = line.Get<SnifferParams>();
      out.L("FILENAME");
      out.V(Text(FieldText(p.szCaptureFile)));
      out.L(p.wHeadersOnly != 0 ? "SAVE ONLY HEADER" : "SAVE DATA + HEADER");
      break;
    }
    case G_SET_SPECIFIC:
    case A_SET_SPECIFIC: {
      const auto p = line.Get<SpecificParams>();
      if (p.nRefreshTime < 1) {
        out.L("THROUGHPUT SAMPLING PERIOD");
        out.V(Fmt("%d second(s)", p.nSamplingPeriod));
      } else {
        out.L("REFRESH TIME");
        out.V(Fmt("%d second(s)", p.nRefreshTime));
      }
      break;
    }
    case G_SET_KAIRO:
    case A_SET_KAIRO: {
      const auto p = line.Get<KairoParams>();
      if (p.nLptPort == 0) {
        out.L("not selected");
      } else if (p.nLptPort >= 1 && p.nLptPort <= 3) {
        out.L("PORT");
        out.V(Fmt("LPT%d", p.nLptPort));
      }
      break;
    }
    case G_SET_AND_START: {
      const auto p = line.Get<StartCnxParams>();
      out.V(ConnectionList(p.aConnections));
      if (!FieldText(p.szRemoteAddress).empty()) {
        out.L("GOING TO");
        out.V(Text(FieldText(p.szRemoteAddress)));
      }
      if (p.nPort > 0) {
        out.L("PORT");
        out.V(Fmt("%d", p.nPort));
      }
      if (!FieldText(p.szProtocol).empty()) {
        out.L("PROTOCOL");
        out.V(Text(FieldText(p.szProtocol)));
      }
      if (p.nThroughput > 0) {
        out.L("AVERAGE THROUGHPUT");
        out.V(Fmt("%d kb/s", p.nThroughput));
      }
      if (SizeShown(p.nPacketSize, p.nThroughput, p.bSizeFixed)) {
        out.L("PACKET SIZE");
        out.V(Fmt("%d bytes", p.nPacketSize));
      }
      if (DelayShown(p.nInterPacketDelay, p.nThroughput, p.bSizeFixed)) {
        out.L("INTERPACKETDELAY");
        out.V(Fmt("%d ms", p.nInterPacketDelay));
      }
      if (p.wDscp >= 0) {
        out.L("DSCP");
        out.V(Fmt("%2.2X", static_cast<unsigned>(p.wDscp & 0xFF)));
      }
      if (p.nVolume > 0) {
        out.L("VOLUME");
        out.V(Fmt("%d ", p.nVolume) + Text(FieldText(p.szVolumeUnit)));
      }
      if (p.nDuration > 0) {
        out.L("DURATION");
        out.V(DayClock(p.nDuration));
      }
      break;
    }
    case G_STOP_CONNECTIONS: {
      const auto p = line.Get<StopCnxParams>();
      out.V(ConnectionList(p.aConnections));
      break;
    }
    case G_WAIT:
    case A_WAIT: {
      const auto w = line.Get<WaitParams>();
      std::string suffix;
      if (progress != nullptr) {
        suffix = "(Elapsed: " + FormatDuration(progress->elapsedMs) +
                 " / Remaining: " + FormatDuration(progress->remainingMs) + ")";
      }
      switch (w.nWaitKind) {
        case WAIT_DATE_TIME:
          out.V(Fmt("%2.2d/%2.2d/%2.2d ", w.nMonth, w.nDay, w.nYear));
          out.V(ClockWithZone(w, ref));
          break;
        case WAIT_TIME_OF_DAY:
          out.V(ClockWithZone(w, ref));
          break;
        case WAIT_DAYS_TIME:
          out.V(Fmt("%d Day(s)", w.nDay));
          out.V(Clock(w) + suffix);
          break;
        case WAIT_DURATION:
          out.V(Clock(w) + suffix);
          break;
        default:
          break;
      }
      break;
    }
    case G_LAUNCH_APPLICATION:
    case A_LAUNCH_APPLICATION: {
      const auto p = line.Get<LaunchAppParams>();
      out.L(" USING COMMANDLINE");
      out.V(Text(FieldText(p.szCommandLine)));
      break;
    }
    case A_SET_CONNECTIONS: {
      const auto p = line.Get<SetCnxParams>();
      out.V(ConnectionList(p.aConnections));
      if (!FieldText(p.szRemoteAddress).empty()) {
        out.L("COMING FROM");
        out.V(Text(FieldText(p.szRemoteAddress)));
      }
      if (p.nPort > 0) {
        out.L("PORT");
        out.V(Fmt("%d", p.nPort));
      }
      if (!FieldText(p.szProtocol).empty()) {
        out.L("PROTOCOL");
        out.V(Text(FieldText(p.szProtocol)));
      }
      if (p.nReceiveMode >= 0 && p.nReceiveMode < kReceiveModeCount) {
        out.L("MODE");
        out.V(kReceiveModeNames[p.nReceiveMode]);
      }
      if (p.nReceiveMode == RECEIVE_MODE_ABSORBER_FILE || p.nReceiveMode == RECEIVE_MODE_ECHOER_FILE) {
        if (!FieldText(p.szModeFile).empty()) {
          out.L("FILENAME");
          out.V(Text(FieldText(p.szModeFile)));
        }
      } else if (p.nReceiveMode == RECEIVE_MODE_GENERATOR) {
        if (p.nThroughput > 0) {
          out.L("AVERAGE THROUGHPUT");
          out.V(Fmt("%d kb/s", p.nThroughput));
        }
        if (SizeShown(p.nPacketSize, p.nThroughput, p.bSizeFixed)) {
          out.L("PACKET SIZE");
          out.V(Fmt("%d bytes", p.nPacketSize));
        }
        if (DelayShown(p.nInterPacketDelay, p.nThroughput, p.bSizeFixed)) {
          out.L(" INTERPACKETDELAY");
          out.V(Fmt("%d ms", p.nInterPacketDelay));
        }
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

std::string CommandLabel(int32_t code, bool generator) {
  if (generator) {
    if (code >= 1 && code < kGeneratorCommandCount) return kGeneratorLabels[code];
    return "Error";
  }
  if (code > kAnsweringCodeBase && code < kAnsweringCodeBase + kAnsweringCommandCount) {
    return kAnsweringLabels[code - kAnsweringCodeBase];
  }
  return std::string();
}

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

std::string ParamText(const CommandLine& line, TimeReference ref) {
  switch (line.nCommand) {
    case G_DOWNLOAD_REMOTE:
    case A_DOWNLOAD_REMOTE: {
      const auto p = line.Get<DownloadRemoteParams>();
      std::string t = " SOURCE FILENAME " + Text(FieldText(p.szSourceFile)) + " REMOTE PORT " +
                      Fmt("%d", p.nRemotePort) + " REMOTE IPADDRESS " +
                      Text(FieldText(p.szRemoteAddress)) + " LOCAL FILENAME " +
                      Text(FieldText(p.szLocalFile));
      if (p.wDeleteRemote != 0) t += " DELETE REMOTE FILE";
      return t;
    }
    case G_LOAD_CONTEXT:
    case A_LOAD_CONTEXT: {
      const auto p = line.Get<LoadContextParams>();
      if (p.nContextMode == 1) return " NEW";
      if (p.nContextMode == 0) return Text(FieldText(p.szContextFile));
      return std::string();
    }
    case G_REGISTER_STATS:
    case A_REGISTER_STATS: {
      const auto p = line.Get<RegisterStatsParams>();
      std::string t = " FOR CONNECTION(S) " + ConnectionList(p.aConnections) + "DATA " +
                      StatList(line, p, IsGeneratorLine(line));
      if (p.wRttSummary == 1 && IsGeneratorLine(line)) t += " INCLUDE RTT SUMMARY";
      if (p.wActivity == 1) t += " INCLUDE IP GENERATOR ACTIVITY";
      t += " FILENAME " + Text(FieldText(p.szStatsFile));
      return t;
    }
    case G_REPEAT:
    case A_REPEAT:
      return Fmt(" %d TIME(S)", line.Get<RepeatParams>().nCount);
    case G_SELECT_COLUMNS:
    case A_SELECT_COLUMNS:
      return " " + ColumnList(line);
    case G_SELECT_INTERFACE:
    case A_SELECT_INTERFACE: {
      const auto p = line.Get<SelectInterfaceParams>();
      std::string t = ConnectionList(p.aConnections) + " IPVERSION" + " " + Text(FieldText(p.szIpVersion));
      if (!FieldText(p.szLocalAddress).empty()) {
        t += " LOCAL IPADDRESS";
        t += " " + Text(FieldText(p.szLocalAddress));
      }
      return t;
    }
    case G_SET_FILE_MODE:
    case A_SET_FILE_MODE: {
      const auto p = line.Get<FileModeParams>();
      std::string t = " MODE ";
      if (p.wFileMode == 0) t += "ERASE";
      if (p.wFileMode == 1) t += "RENAME";
      return t;
    }
    case G_SET_TIME_DEVICE:
    case A_SET_TIME_DEVICE: {
      // This form knows only the serial devices: it looks at the port, not at the type.
      const auto p = line.Get<TimeDeviceParams>();
      std::string t = p.nComPort != 0 ? " PORT " + Fmt("COM%d", p.nComPort) : " no GPS";
      if (p.wWaitSynchro != 0) t += " WAIT SYNCHRO DURING " + Fmt("%d second(s)", p.nSynchroTimeout);
      if (p.wSavePosition != 0) t += " SAVE GPS POSITION EACH " + Fmt("%d second(s)", p.nPositionPeriod);
      return t;
    }
    case G_SET_SNIFFER:
    case A_SET_SNIFFER: {
      const auto p = line.Get<SnifferParams>();
      return " FILENAME " + Text(FieldText(p.szCaptureFile)) +
             (p.wHeadersOnly != 0 ? " SAVE ONLY HEADER" : " SAVE DATA + HEADER");
    }
    case G_SET_SPECIFIC:
    case A_SET_SPECIFIC: {
      const auto p = line.Get<SpecificParams>();
      if (p.nRefreshTime < 1) return Fmt(" THROUGHPUT SAMPLING PERIOD %d second(s)", p.nSamplingPeriod);
      return Fmt(" REFRESH TIME %d second(s)", p.nRefreshTime);
    }
    case G_SET_KAIRO:
    case A_SET_KAIRO: {
      const auto p = line.Get<KairoParams>();
      if (p.nLptPort == 0) return " not selected";
      if (p.nLptPort >= 1 && p.nLptPort <= 3) return " PORT " + Fmt("LPT%d", p.nLptPort);
      return std::string();
    }
    case G_SET_AND_START: {
      const auto p = line.Get<StartCnxParams>();
      std::string t = " " + ConnectionList(p.aConnections);
      if (!FieldText(p.szRemoteAddress).empty()) t += "GOING TO " + Text(FieldText(p.szRemoteAddress));
      if (p.nPort > 0) t += " PORT " + Fmt("%d", p.nPort);
      if (!FieldText(p.szProtocol).empty()) t += " PROTOCOL " + Text(FieldText(p.szProtocol));
      if (p.nThroughput > 0) t += " AVERAGE THROUGHPUT" + Fmt(" %d kb/s", p.nThroughput);
      // Unlike the drawn form, the size is shown whenever one is stored.
      if (p.nPacketSize > 0) t += " PACKET SIZE" + Fmt(" %d bytes", p.nPacketSize);
      if (DelayShown(p.nInterPacketDelay, p.nThroughput, p.bSizeFixed)) {
        t += " INTERPACKETDELAY" + Fmt(" %d ms", p.nInterPacketDelay);
      }
      if (p.wDscp >= 0) t += " DSCP " + Fmt("%2.2X", static_cast<unsigned>(p.wDscp & 0xFF));
      if (p.nVolume > 0) t += " VOLUME" + Fmt(" %d ", p.nVolume) + Text(FieldText(p.szVolumeUnit));
      if (p.nDuration > 0) t += " DURATION " + DayClock(p.nDuration);
      return t;
    }
    case G_STOP_CONNECTIONS:
      return ConnectionList(line.Get<StopCnxParams>().aConnections);
    case G_WAIT:
    case A_WAIT: {
      const auto w = line.Get<WaitParams>();
      switch (w.nWaitKind) {
        case WAIT_DATE_TIME:
          return Fmt(" %2.2d/%2.2d/%2.2d ", w.nMonth, w.nDay, w.nYear) + " " + ClockWithZone(w, ref);
        case WAIT_TIME_OF_DAY:
          return " " + ClockWithZone(w, ref);
        case WAIT_DAYS_TIME:
          return Fmt(" %d Day(s)", w.nDay) + " " + Clock(w);
        case WAIT_DURATION:
          return " " + Clock(w);
        default:
          return std::string();
      }
    }
    case G_LAUNCH_APPLICATION:
    case A_LAUNCH_APPLICATION:
      return " USING COMMANDLINE" + Text(FieldText(line.Get<LaunchAppParams>().szCommandLine));
    case A_SET_CONNECTIONS: {
      const auto p = line.Get<SetCnxParams>();
      std::string t = " " + ConnectionList(p.aConnections);
      if (!FieldText(p.szRemoteAddress).empty()) t += "COMING FROM " + Text(FieldText(p.szRemoteAddress));
      if (p.nPort > 0) t += " PORT " + Fmt("%d", p.nPort);
      if (!FieldText(p.szProtocol).empty()) t += " PROTOCOL " + Text(FieldText(p.szProtocol));
      if (p.nReceiveMode >= 0 && p.nReceiveMode < kReceiveModeCount) {
        t += std::string(" MODE ") + kReceiveModeNames[p.nReceiveMode];
      }
      if (p.nReceiveMode == RECEIVE_MODE_ABSORBER_FILE || p.nReceiveMode == RECEIVE_MODE_ECHOER_FILE) {
        if (!FieldText(p.szModeFile).empty()) t += " FILENAME " + Text(FieldText(p.szModeFile));
      } else if (p.nReceiveMode == RECEIVE_MODE_GENERATOR) {
        if (p.nThroughput > 0) t += " AVERAGE THROUGHPUT" + Fmt(" %d kb/s", p.nThroughput);
        if (p.nPacketSize > 0) t += " PACKET SIZE" + Fmt(" %d bytes", p.nPacketSize);
        if (DelayShown(p.nInterPacketDelay, p.nThroughput, p.bSizeFixed)) {
          t += " INTERPACKETDELAY" + Fmt(" %d ms", p.nInterPacketDelay);
        }
      }
      return t;
    }
    default:
      return std::string();
  }
}

std::string LineText(const CommandLine& line, TimeReference ref) {
  const std::string comment = Text(FieldText(line.szComment));
  if (IsCommentCode(line.nCommand)) return "-- " + comment;
  std::string t = CommandLabel(line.nCommand, line.bGenerator != 0) + ParamText(line, ref);
  if (!comment.empty()) t += "-- " + comment;
  return t;
}

std::vector<Piece> DrawnPieces(const CommandLine& line, TimeReference ref, const WaitProgress* progress) {
  PieceList out;
  const std::string comment = Text(FieldText(line.szComment));
  if (IsCommentCode(line.nCommand)) {
    out.C("-- " + comment);
    return out.Take();
  }
  out.L(CommandLabel(line.nCommand, line.bGenerator != 0));
  AppendParamPieces(line, ref, progress, out);
  if (!comment.empty()) out.C("-- " + comment);
  return out.Take();
}

}  // namespace orc::scenario
