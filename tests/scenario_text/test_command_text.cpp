// Texts of command lines: the one-line text and the drawn pieces of every command, the
// places where the two forms differ on purpose, labels, durations and field bounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "scenario/command_line.h"
#include "scenario/command_text.h"

namespace orc::scenario {

// Gives a failing piece comparison short output such as L"PORT" V"21" C"-- dl". GoogleTest finds
// PrintTo by argument-dependent lookup, so this overload stays outside the unnamed namespace
// below, while the one for TextCase, a type of that namespace, lives inside it.
void PrintTo(const Piece& p, std::ostream* os) {
  const char* cls = p.cls == PieceClass::Label ? "L" : p.cls == PieceClass::Value ? "V" : "C";
  *os << cls << "\"" << p.text << "\"";
}

namespace {

Piece L(std::string s) { return {std::move(s), PieceClass::Label}; }
Piece V(std::string s) { return {std::move(s), PieceClass::Value}; }
Piece C(std::string s) { return {std::move(s), PieceClass::Comment}; }

// Takes the array by reference with its length, so a selection field that does not have 16
// elements fails to compile. The numbers are connection numbers counted from 1, as they appear in
// the output: {1, 3} is expected as "#01 #03 " and {16} as "#16 ".
void Select(int32_t (&set)[16], std::initializer_list<int> numbers) {
  for (int n : numbers) SelectConnection(set, n, true);
}

CommandLine Bare(int32_t code, bool generator, const char* comment = "") {
  CommandLine line;
  // Must come before the assignments, which it would otherwise wipe out. Zeroing the whole record
  // also gives the parameter area a known state, so a case sets just the fields it is about and
  // can rely on 0 and empty strings elsewhere.
  std::memset(&line, 0, sizeof line);
  line.nCommand = code;
  line.bGenerator = generator ? 1 : 0;
  CopyText(line.szComment, comment);
  return line;
}

// Builds a command line with parameters: starts from the zeroed record of Bare, reads its
// parameter area as a T, lets the lambda change that, and stores it back. The lambda works on the
// local p, so without the final Set its changes would not reach the line.
template <typename T, typename Fill>
CommandLine Make(int32_t code, bool generator, Fill fill, const char* comment = "") {
  CommandLine line = Bare(code, generator, comment);
  T p = line.Get<T>();
  fill(p);
  line.Set(p);
  return line;
}

// What the Set and Start page stores for "connections only".
void StartDefaults(StartCnxParams& p) {
  // Zero is a real value for both fields: the cases below expect a delay of 0 as "0 ms" and a DSCP
  // of 0 as "00". A record zeroed by Bare would therefore show both items, and -1 is what leaves
  // them out.
  p.nInterPacketDelay = -1;
  p.wDscp = -1;
}

// The date arguments come in the order month, day, year. For WAIT_DAYS_TIME the day argument
// carries the number of days: (0, 2, 0, 1, 2, 3) is expected as "2 Day(s)" followed by "01:02:03
// ".
void WaitAt(WaitParams& w, int32_t kind, int32_t month, int32_t day, int32_t year, int32_t h,
            int32_t m, int32_t s) {
  w.nWaitKind = kind;
  w.nMonth = month;
  w.nDay = day;
  w.nYear = year;
  w.nHour = h;
  w.nMinute = m;
  w.nSecond = s;
}

// One command line with the results expected from LineText and DrawnPieces. The text is written
// out separately, not joined from the pieces, because the two forms differ in blanks, order and
// even content for some commands. The time reference goes to both functions; the progress goes to
// DrawnPieces alone, and just when running is set.
struct TextCase {
  std::string name;
  CommandLine line;
  std::string text;
  std::vector<Piece> pieces;
  TimeReference ref = TimeReference::Utc;
  bool running = false;
  WaitProgress progress{};
};

std::vector<TextCase> Cases() {
  std::vector<TextCase> c;
  const auto add = [&c](std::string name, CommandLine line, std::string text, std::vector<Piece> pieces,
                        TimeReference ref = TimeReference::Utc) {
    // The braces fill TextCase by position, so the order here and in addRunning has to follow the
    // order of its members. Leaving off the last two keeps running false, and the progress is then
    // never passed on.
    c.push_back({std::move(name), line, std::move(text), std::move(pieces), ref});
  };
  // Variant for a Wait in progress. The expected text stays the same as for an idle line, since
  // LineText takes no progress; just the drawn pieces can show elapsed and remaining time.
  const auto addRunning = [&c](std::string name, CommandLine line, std::string text,
                               std::vector<Piece> pieces, WaitProgress progress) {
    c.push_back({std::move(name), line, std::move(text), std::move(pieces), TimeReference::Utc, true,
                 progress});
  };

  // --- comment lines -------------------------------------------------------------
  add("GeneratorComment", Bare(G_COMMENT, true, "first step"), "-- first step", {C("-- first step")});
  // A comment line keeps its "-- " prefix even when the comment is empty. Command lines differ:
  // with an empty comment they get neither the prefix nor a comment piece, as EndRepeat shows.
  add("EmptyComment", Bare(G_COMMENT, true), "-- ", {C("-- ")});
  add("AnsweringComment", Bare(A_COMMENT, false, "echo side"), "-- echo side", {C("-- echo side")});
  add("ConvertedCommentInAnsweringPart", Bare(G_COMMENT, false, "old"), "-- old", {C("-- old")});
  add("EndOfList", Bare(END_OF_LIST, true, "Double click here to insert a new command line"),
      "-- Double click here to insert a new command line",
      {C("-- Double click here to insert a new command line")});

  // --- Download Remote File --------------------------------------------------------
  add("DownloadRemoteDelete",
      Make<DownloadRemoteParams>(G_DOWNLOAD_REMOTE, true, [](auto& p) {
        p.nRemotePort = 21;
        CopyText(p.szSourceFile, "/pub/a.bin");
        CopyText(p.szLocalFile, "C:\\tmp\\a.bin");
        CopyText(p.szRemoteAddress, "10.0.0.2");
        p.wDeleteRemote = 1;
      }),
      "DOWNLOAD REMOTE: SOURCE FILENAME /pub/a.bin REMOTE PORT 21 REMOTE IPADDRESS 10.0.0.2 "
      "LOCAL FILENAME C:\\tmp\\a.bin DELETE REMOTE FILE",
      {L("DOWNLOAD REMOTE:"), L("SOURCE FILENAME"), V("/pub/a.bin"), L("REMOTE PORT"), V("21"),
       L("REMOTE IPADDRESS"), V("10.0.0.2"), L("LOCAL FILENAME"), V("C:\\tmp\\a.bin"),
       L("DELETE REMOTE FILE")});
  // An empty remote address does not drop its label: the text has two blanks after REMOTE
  // IPADDRESS and the drawn form an empty value piece. The comment follows the last item with no
  // blank between them, giving "l-- dl".
  add("DownloadRemoteKeepWithComment",
      Make<DownloadRemoteParams>(
          A_DOWNLOAD_REMOTE, false,
          [](auto& p) {
            p.nRemotePort = 8080;
            CopyText(p.szSourceFile, "s");
            CopyText(p.szLocalFile, "l");
          },
          "dl"),
      "DOWNLOAD REMOTE: SOURCE FILENAME s REMOTE PORT 8080 REMOTE IPADDRESS  LOCAL FILENAME l-- dl",
      {L("DOWNLOAD REMOTE:"), L("SOURCE FILENAME"), V("s"), L("REMOTE PORT"), V("8080"),
       L("REMOTE IPADDRESS"), V(""), L("LOCAL FILENAME"), V("l"), C("-- dl")});

  // --- End Repeat, Repeat ----------------------------------------------------------
  add("EndRepeat", Bare(G_END_REPEAT, true), "END REPEAT", {L("END REPEAT")});
  add("EndRepeatWithComment", Bare(A_END_REPEAT, false, "loop"), "END REPEAT-- loop",
      {L("END REPEAT"), C("-- loop")});
  add("RepeatWithComment",
      Make<RepeatParams>(G_REPEAT, true, [](auto& p) { p.nCount = 3; }, "outer"),
      "REPEAT 3 TIME(S)-- outer", {L("REPEAT"), V("3"), L("TIME(S)"), C("-- outer")});
  add("AnsweringRepeat", Make<RepeatParams>(A_REPEAT, false, [](auto& p) { p.nCount = 1; }),
      "REPEAT 1 TIME(S)", {L("REPEAT"), V("1"), L("TIME(S)")});

  // --- Load Context ----------------------------------------------------------------
  add("LoadNewContext", Make<LoadContextParams>(G_LOAD_CONTEXT, true, [](auto& p) { p.nContextMode = 1; }),
      "LOAD CONTEXT: NEW", {L("LOAD CONTEXT:"), L("NEW")});
  // The mode stays 0 from the zeroed record, which selects the file name. The name follows the
  // colon directly, whereas the word NEW is separated by a blank.
  add("LoadContextFile", Make<LoadContextParams>(A_LOAD_CONTEXT, false, [](auto& p) {
        CopyText(p.szContextFile, "/ctx/a.ctx");
      }),
      "LOAD CONTEXT:/ctx/a.ctx", {L("LOAD CONTEXT:"), V("/ctx/a.ctx")});
  // A mode other than 0 and 1 yields the label alone. The file name is filled in to prove that it
  // is ignored in that case.
  add("LoadContextUnknownMode", Make<LoadContextParams>(G_LOAD_CONTEXT, true, [](auto& p) {
        p.nContextMode = 7;
        CopyText(p.szContextFile, "ignored");
      }),
      "LOAD CONTEXT:", {L("LOAD CONTEXT:")});

  // --- Register Statistics -----------------------------------------------------------
  add("GeneratorRegisterStatistics",
      Make<RegisterStatsParams>(G_REGISTER_STATS, true, [](auto& p) {
        Select(p.aConnections, {1, 3});
        // The index picks the statistic and the value switches it on. Indexes 0, 1, 10 and 13 give
        // the four names expected below, while index 2 holds a 2 and stays out. The list ends with
        // a blank of its own, so the text has two blanks before INCLUDE.
        p.aStatItems[0] = 1;
        p.aStatItems[1] = 1;
        p.aStatItems[10] = 1;
        p.aStatItems[13] = 1;
        p.aStatItems[2] = 2;  // only 1 selects
        p.wRttSummary = 1;
        p.wActivity = 1;
        CopyText(p.szStatsFile, "stats.csv");
      }),
      "REGISTER STATISTICS FOR CONNECTION(S) #01 #03 DATA \"Tx Throughput\" \"Tx Pkts Throughput\" "
      "\" Mean RTT\" \" Min RTT\"  INCLUDE RTT SUMMARY INCLUDE IP GENERATOR ACTIVITY FILENAME stats.csv",
      {L("REGISTER STATISTICS"), L("FOR CONNECTION(S) "), V("#01 #03 "), L("DATA"),
       V("\"Tx Throughput\" \"Tx Pkts Throughput\" \" Mean RTT\" \" Min RTT\" "),
       V("INCLUDE RTT SUMMARY"), V("INCLUDE IP GENERATOR ACTIVITY"), L("FILENAME"), V("stats.csv")});
  // Unquoted names in the one-line text; no RTT summary and no statistic 13/14 in this part.
  add("AnsweringRegisterStatistics",
      Make<RegisterStatsParams>(A_REGISTER_STATS, false, [](auto& p) {
        Select(p.aConnections, {16});
        p.aStatItems[8] = 1;
        // The five blanks after Jitter in the text add up as three from the padded name, one that
        // ends the list entry and one that separates the next item. The drawn form keeps the names
        // in quotes, so there the padding is visible inside them.
        p.aStatItems[11] = 1;
        p.aStatItems[13] = 1;
        p.aStatItems[14] = 1;
        p.wRttSummary = 1;
        p.wActivity = 1;
        CopyText(p.szStatsFile, "a.csv");
      }),
      "REGISTER STATISTICS FOR CONNECTION(S) #16 DATA Data Not Echoed  Jitter     "
      "INCLUDE IP GENERATOR ACTIVITY FILENAME a.csv",
      {L("REGISTER STATISTICS"), L("FOR CONNECTION(S) "), V("#16 "), L("DATA"),
       V("\"Data Not Echoed\" \" Jitter   \" "), V("INCLUDE IP GENERATOR ACTIVITY"), L("FILENAME"),
       V("a.csv")});
  // With nothing selected and no file name, the labels CONNECTION(S), DATA and FILENAME remain.
  // The drawn form holds an empty value piece after each of them, and the text keeps the
  // separating blanks, including one at the end.
  add("RegisterStatisticsNothingSelected",
      Make<RegisterStatsParams>(G_REGISTER_STATS, true, [](auto&) {}),
      "REGISTER STATISTICS FOR CONNECTION(S) DATA  FILENAME ",
      {L("REGISTER STATISTICS"), L("FOR CONNECTION(S) "), V(""), L("DATA"), V(""), L("FILENAME"), V("")});

  // --- Select Columns ----------------------------------------------------------------
  add("GeneratorSelectColumns",
      Make<SelectColumnsParams>(G_SELECT_COLUMNS, true, [](auto& p) {
        // Mixes usable and unusable column numbers: 0, 10 and 14 name a statistic, while -1, 15,
        // 99 and -7 are skipped without leaving a gap. Each name carries a blank on both sides of
        // its quotes, which explains the two blanks between neighbours.
        const int32_t cols[7] = {0, 10, -1, 14, 15, 99, -7};
        std::memcpy(p.aColumns, cols, sizeof cols);
      }),
      "SELECT STATISTICS COLUMNS  \"Tx Throughput\"  \" Mean RTT\"  \" Max RTT\" ",
      {L("SELECT STATISTICS COLUMNS"), V(" \"Tx Throughput\"  \" Mean RTT\"  \" Max RTT\" ")});
  add("SelectColumnsAllUnused",
      Make<SelectColumnsParams>(G_SELECT_COLUMNS, true, [](auto& p) {
        // Column 0 is a real statistic, Tx Throughput, so a zeroed array would not mean an empty
        // selection. The slots need -1 for that.
        for (auto& col : p.aColumns) col = -1;
      }),
      "SELECT STATISTICS COLUMNS ", {L("SELECT STATISTICS COLUMNS"), V("")});
  add("AnsweringSelectColumnsFirstFiveSlots",
      Make<SelectColumnsParams>(A_SELECT_COLUMNS, false, [](auto& p) {
        // The first five slots are 12, 13, 5, -1 and 0. Number 13 has no name in this part and -1
        // is unused, so three names remain. The 1 and 2 in the last two slots are valid numbers,
        // and their absence shows that those slots are not read here.
        const int32_t cols[7] = {12, 13, 5, -1, 0, 1, 2};
        std::memcpy(p.aColumns, cols, sizeof cols);
      }),
      "SELECT STATISTICS COLUMNS  \"Seq. Num. Errors\"  \"Rx Pkts Throughput\"  \"Tx Throughput\" ",
      {L("SELECT STATISTICS COLUMNS"),
       V(" \"Seq. Num. Errors\"  \"Rx Pkts Throughput\"  \"Tx Throughput\" ")});

  // --- Select Interface --------------------------------------------------------------
  add("SelectInterfaceLocalAddress",
      Make<SelectInterfaceParams>(G_SELECT_INTERFACE, true, [](auto& p) {
        Select(p.aConnections, {2});
        CopyText(p.szIpVersion, "IPv6");
        CopyText(p.szLocalAddress, "fe80::1");
      }),
      "SELECT INTERFACE FOR CONNECTION(S)#02  IPVERSION IPv6 LOCAL IPADDRESS fe80::1",
      {L("SELECT INTERFACE FOR CONNECTION(S)"), V("#02 "), L("IPVERSION"), V("IPv6"),
       L("LOCAL IPADDRESS"), V("fe80::1")});
  // An empty local address removes its label as well as its value, unlike the remote address of
  // DOWNLOAD REMOTE, which keeps the label. The two blanks before IPVERSION are the one ending the
  // connection list and the separator.
  add("SelectInterfaceNoAddress",
      Make<SelectInterfaceParams>(A_SELECT_INTERFACE, false, [](auto& p) {
        Select(p.aConnections, {1, 2});
        CopyText(p.szIpVersion, "IPv4");
      }),
      "SELECT INTERFACE FOR CONNECTION(S)#01 #02  IPVERSION IPv4",
      {L("SELECT INTERFACE FOR CONNECTION(S)"), V("#01 #02 "), L("IPVERSION"), V("IPv4")});

  // --- Set File Operating Modes --------------------------------------------------------
  add("FileModeErase", Make<FileModeParams>(G_SET_FILE_MODE, true, [](auto& p) { p.wFileMode = 0; }),
      "SET FILE OPERATING MODES: MODE ERASE", {L("SET FILE OPERATING MODES:"), L("MODE"), V("ERASE")});
  add("FileModeRename", Make<FileModeParams>(A_SET_FILE_MODE, false, [](auto& p) { p.wFileMode = 1; }),
      "SET FILE OPERATING MODES: MODE RENAME",
      {L("SET FILE OPERATING MODES:"), L("MODE"), V("RENAME")});
  // An unknown mode keeps the MODE label but produces no value piece at all, not an empty one; the
  // text ends in the blank that would precede the value.
  add("FileModeUnknown", Make<FileModeParams>(G_SET_FILE_MODE, true, [](auto& p) { p.wFileMode = 5; }),
      "SET FILE OPERATING MODES: MODE ", {L("SET FILE OPERATING MODES:"), L("MODE")});

  // --- Set Time Device Parameters: the drawn form follows the type, the text the port ----
  add("TimeDeviceNone", Make<TimeDeviceParams>(G_SET_TIME_DEVICE, true, [](auto&) {}),
      "SET TIME DEVICE PARAMETERS: no GPS", {L("SET TIME DEVICE PARAMETERS:"), L("no Time Device")});
  add("TimeDeviceSerialAllOptions",
      Make<TimeDeviceParams>(G_SET_TIME_DEVICE, true, [](auto& p) {
        // Both options are set to pin down their order, which is not the same in the two forms:
        // the text puts WAIT SYNCHRO before SAVE GPS POSITION, the pieces put it after. The device
        // type appears in the pieces alone.
        p.nDeviceType = TIME_DEVICE_TYKA1;
        p.nComPort = 3;
        p.wSavePosition = 1;
        p.nPositionPeriod = 10;
        p.wWaitSynchro = 1;
        p.nSynchroTimeout = 120;
      }),
      "SET TIME DEVICE PARAMETERS: PORT COM3 WAIT SYNCHRO DURING 120 second(s) "
      "SAVE GPS POSITION EACH 10 second(s)",
      {L("SET TIME DEVICE PARAMETERS:"), L("TYPE"), V("Tyka1/Tyka2"), L("PORT"), V("COM3"),
       L("SAVE GPS POSITION EACH"), V("10 second(s)"), L("WAIT SYNCHRO DURING"), V("120 second(s)")});
  add("TimeDeviceSerialPlain",
      Make<TimeDeviceParams>(A_SET_TIME_DEVICE, false, [](auto& p) {
        p.nDeviceType = TIME_DEVICE_TYKA2;
        p.nComPort = 1;
      }),
      "SET TIME DEVICE PARAMETERS: PORT COM1",
      {L("SET TIME DEVICE PARAMETERS:"), L("TYPE"), V("Tyka1/Tyka2"), L("PORT"), V("COM1")});
  // The serial port is 0 here, so the text says "no GPS" even though a time server is configured;
  // the pieces show the server and its address. The synchronisation timeout appears in both forms.
  add("TimeDeviceNtp",
      Make<TimeDeviceParams>(A_SET_TIME_DEVICE, false, [](auto& p) {
        p.nDeviceType = TIME_DEVICE_TYKA3_NTP;
        CopyText(p.szNtpAddress, "192.168.1.1");
        p.wWaitSynchro = 1;
        p.nSynchroTimeout = 30;
      }),
      "SET TIME DEVICE PARAMETERS: no GPS WAIT SYNCHRO DURING 30 second(s)",
      {L("SET TIME DEVICE PARAMETERS:"), L("TYPE"), V("Tyka3 (NTP Time Server)"), L("IP ADDRESS"),
       V("192.168.1.1"), L("WAIT SYNCHRO DURING"), V("30 second(s)")});
  // Serial values left in a record of the network type. The text goes by the port and prints COM2
  // with the save period; the pieces go by the type and ignore both. Deciding both forms on the
  // same field would break this case or TimeDeviceNtp.
  add("TimeDeviceNtpWithSerialLeftovers",
      Make<TimeDeviceParams>(G_SET_TIME_DEVICE, true, [](auto& p) {
        p.nDeviceType = TIME_DEVICE_TYKA3_NTP;
        CopyText(p.szNtpAddress, "10.0.0.1");
        p.nComPort = 2;
        p.wSavePosition = 1;
        p.nPositionPeriod = 5;
      }),
      "SET TIME DEVICE PARAMETERS: PORT COM2 SAVE GPS POSITION EACH 5 second(s)",
      {L("SET TIME DEVICE PARAMETERS:"), L("TYPE"), V("Tyka3 (NTP Time Server)"), L("IP ADDRESS"),
       V("10.0.0.1")});

  // --- Sniffer, Specific, Kairo --------------------------------------------------------
  add("SnifferHeadersOnly", Make<SnifferParams>(G_SET_SNIFFER, true, [](auto& p) {
        p.wHeadersOnly = 1;
        CopyText(p.szCaptureFile, "cap.pcap");
      }),
      "SET SNIFFER PARAMETERS: FILENAME cap.pcap SAVE ONLY HEADER",
      {L("SET SNIFFER PARAMETERS:"), L("FILENAME"), V("cap.pcap"), L("SAVE ONLY HEADER")});
  add("SnifferWholePackets", Make<SnifferParams>(A_SET_SNIFFER, false, [](auto& p) {
        CopyText(p.szCaptureFile, "all.pcap");
      }),
      "SET SNIFFER PARAMETERS: FILENAME all.pcap SAVE DATA + HEADER",
      {L("SET SNIFFER PARAMETERS:"), L("FILENAME"), V("all.pcap"), L("SAVE DATA + HEADER")});
  add("SpecificRefresh", Make<SpecificParams>(G_SET_SPECIFIC, true, [](auto& p) { p.nRefreshTime = 5; }),
      "SET SPECIFIC PARAMETERS: REFRESH TIME 5 second(s)",
      {L("SET SPECIFIC PARAMETERS:"), L("REFRESH TIME"), V("5 second(s)")});
  add("SpecificSampling", Make<SpecificParams>(A_SET_SPECIFIC, false, [](auto& p) {
        // A negative time is left out just like the 0 that the other cases leave in unused fields,
        // so the sampling period is the sole item shown.
        p.nRefreshTime = -3;
        p.nSamplingPeriod = 10;
      }),
      "SET SPECIFIC PARAMETERS: THROUGHPUT SAMPLING PERIOD 10 second(s)",
      {L("SET SPECIFIC PARAMETERS:"), L("THROUGHPUT SAMPLING PERIOD"), V("10 second(s)")});
  add("KairoNotSelected", Make<KairoParams>(G_SET_KAIRO, true, [](auto&) {}),
      "SET KAIRO PARAMETERS: not selected", {L("SET KAIRO PARAMETERS:"), L("not selected")});
  add("KairoLpt2", Make<KairoParams>(A_SET_KAIRO, false, [](auto& p) { p.nLptPort = 2; }),
      "SET KAIRO PARAMETERS: PORT LPT2", {L("SET KAIRO PARAMETERS:"), L("PORT"), V("LPT2")});
  // Port 0 reads "not selected" and port 2 reads LPT2, but a number such as 9 is neither: it gives
  // the bare label, with no blank after it in the text.
  add("KairoOutOfRange", Make<KairoParams>(G_SET_KAIRO, true, [](auto& p) { p.nLptPort = 9; }),
      "SET KAIRO PARAMETERS:", {L("SET KAIRO PARAMETERS:")});

  // --- Set and Start Connection(s) -------------------------------------------------------
  add("StartConnectionsOnly", Make<StartCnxParams>(G_SET_AND_START, true, [](auto& p) {
        StartDefaults(p);
        Select(p.aConnections, {1});
      }),
      "SET AND START CONNECTION(S) #01 ", {L("SET AND START CONNECTION(S)"), V("#01 ")});
  add("StartEverythingWithVolume",
      Make<StartCnxParams>(G_SET_AND_START, true, [](auto& p) {
        StartDefaults(p);
        Select(p.aConnections, {1, 2});
        // GOING TO follows the list with a single blank, the one that ends "#02 ". When the
        // address is empty and another item comes first, the text has two blanks, as in "#03
        // PROTOCOL" below.
        CopyText(p.szRemoteAddress, "10.1.1.1");
        p.nPort = 5001;
        // The protocol and the volume unit are copied without relying on a terminator. The bounds
        // test below lists a field of 3 and one of 4 bytes for this command, exactly the lengths
        // of "TCP" and "Pkts", so a reader has to stop by field size.
        CopyUnterminated(p.szProtocol, "TCP");
        p.nPacketSize = 1400;
        p.nInterPacketDelay = 0;
        p.wDscp = 0x2E;
        p.nVolume = 10;
        CopyUnterminated(p.szVolumeUnit, "Pkts");
      }),
      "SET AND START CONNECTION(S) #01 #02 GOING TO 10.1.1.1 PORT 5001 PROTOCOL TCP "
      "PACKET SIZE 1400 bytes INTERPACKETDELAY 0 ms DSCP 2E VOLUME 10 Pkts",
      {L("SET AND START CONNECTION(S)"), V("#01 #02 "), L("GOING TO"), V("10.1.1.1"), L("PORT"),
       V("5001"), L("PROTOCOL"), V("TCP"), L("PACKET SIZE"), V("1400 bytes"), L("INTERPACKETDELAY"),
       V("0 ms"), L("DSCP"), V("2E"), L("VOLUME"), V("10 Pkts")});
  // The delay is the user's value: the drawn form hides the size, the text keeps it.
  add("StartThroughputDelayAdjustable",
      Make<StartCnxParams>(G_SET_AND_START, true, [](auto& p) {
        StartDefaults(p);
        Select(p.aConnections, {3});
        CopyUnterminated(p.szProtocol, "UDP");
        p.nThroughput = 2000;
        // With a throughput given, this flag decides between size and delay. At 0 the pieces show
        // the delay alone and the text shows both. At 1, in the next case, both forms show the
        // size and leave out the delay of 20 ms.
        p.bSizeFixed = 0;
        p.nPacketSize = 1000;
        p.nInterPacketDelay = 10;
      }),
      "SET AND START CONNECTION(S) #03  PROTOCOL UDP AVERAGE THROUGHPUT 2000 kb/s PACKET SIZE 1000 bytes "
      "INTERPACKETDELAY 10 ms",
      {L("SET AND START CONNECTION(S)"), V("#03 "), L("PROTOCOL"), V("UDP"), L("AVERAGE THROUGHPUT"),
       V("2000 kb/s"), L("INTERPACKETDELAY"), V("10 ms")});
  add("StartThroughputSizeFixedAndDurationOverADay",
      Make<StartCnxParams>(G_SET_AND_START, true, [](auto& p) {
        StartDefaults(p);
        Select(p.aConnections, {16});
        p.nThroughput = 500;
        p.bSizeFixed = 1;
        p.nPacketSize = 512;
        p.nInterPacketDelay = 20;
        p.wDscp = 0;
        // The sum is 90061 seconds. The expected 01:01:01 is what remains after the full day of
        // 86400 is taken off, 3661 seconds, so whole days vanish from the displayed duration.
        p.nDuration = 86400 + 3600 + 60 + 1;
      }),
      "SET AND START CONNECTION(S) #16  AVERAGE THROUGHPUT 500 kb/s PACKET SIZE 512 bytes DSCP 00 "
      "DURATION 01:01:01",
      {L("SET AND START CONNECTION(S)"), V("#16 "), L("AVERAGE THROUGHPUT"), V("500 kb/s"),
       L("PACKET SIZE"), V("512 bytes"), L("DSCP"), V("00"), L("DURATION"), V("01:01:01")});
  add("StartDscpLowByte", Make<StartCnxParams>(G_SET_AND_START, true, [](auto& p) {
        StartDefaults(p);
        // DSCP is printed as two hexadecimal digits of the low byte: 0x13F gives 3F. No connection
        // is selected either, which leaves two blanks in the text and an empty value piece.
        p.wDscp = 0x13F;
      }),
      "SET AND START CONNECTION(S)  DSCP 3F",
      {L("SET AND START CONNECTION(S)"), V(""), L("DSCP"), V("3F")});

  // --- commands without parameters ------------------------------------------------------
  const struct {
    int32_t code;
    bool generator;
    const char* label;
  } plain[] = {
      {G_START_AUTOMATIC, true, "START AUTOMATIC MODE"},
      {G_STOP_AUTOMATIC, true, "STOP AUTOMATIC MODE"},
      {G_ENABLE_STATS_EXPORT, true, "ENABLE STATISTICS EXPORT"},
      {G_START_SNIFFER, true, "START SNIFFER"},
      {G_STOP_ALL_CONNECTIONS, true, "STOP ALL CONNECTIONS"},
      {G_DISABLE_STATS_EXPORT, true, "DISABLE STATISTICS EXPORT"},
      {G_STOP_SCENARIO, true, "STOP SCENARIO for the IP Generator Part"},
      {G_STOP_SNIFFER, true, "STOP SNIFFER"},
      {A_START_RECEIVER, false, "START RECEIVER"},
      {A_ENABLE_STATS_EXPORT, false, "ENABLE STATISTICS EXPORT"},
      {A_START_SNIFFER, false, "START SNIFFER"},
      {A_STOP_RECEIVER, false, "STOP RECEIVER"},
      {A_DISABLE_STATS_EXPORT, false, "DISABLE STATISTICS EXPORT"},
      {A_STOP_SCENARIO, false, "STOP SCENARIO for the IP Answering Part"},
      {A_STOP_SNIFFER, false, "STOP SNIFFER"},
  };
  for (const auto& p : plain) {
    // Labels such as START SNIFFER occur in both parts, so the case name is built from the code to
    // stay unique. For these commands the label is the complete text and the single piece.
    add("Plain" + std::to_string(p.code), Bare(p.code, p.generator), p.label, {L(p.label)});
  }

  // --- Stop Connection(s) ---------------------------------------------------------------
  add("StopConnections", Make<StopCnxParams>(G_STOP_CONNECTIONS, true, [](auto& p) {
        Select(p.aConnections, {1, 10, 16});
      }),
      "STOP CONNECTION(S)#01 #10 #16 ", {L("STOP CONNECTION(S)"), V("#01 #10 #16 ")});

  // --- Wait ----------------------------------------------------------------------------
  add("WaitDateUtc",
      Make<WaitParams>(G_WAIT, true, [](auto& w) { WaitAt(w, WAIT_DATE_TIME, 12, 31, 2010, 10, 0, 0); }),
      "WAIT 12/31/2010  10:00:00 (UTC Time)",
      {L("WAIT"), V("12/31/2010 "), V("10:00:00 (UTC Time)")});
  // For a date the suffix follows the time reference handed to both functions, not anything stored
  // in the line: the UTC case above and this one differ in that argument. The date value ends in a
  // blank of its own, so the text has two blanks before the time.
  add("WaitDateLocal",
      Make<WaitParams>(A_WAIT, false, [](auto& w) { WaitAt(w, WAIT_DATE_TIME, 1, 2, 2030, 7, 8, 9); }),
      "WAIT 01/02/2030  07:08:09 (Local Time)", {L("WAIT"), V("01/02/2030 "), V("07:08:09 (Local Time)")},
      TimeReference::Local);
  add("WaitTimeOfDay",
      Make<WaitParams>(G_WAIT, true, [](auto& w) { WaitAt(w, WAIT_TIME_OF_DAY, 6, 15, 2024, 23, 59, 5); }),
      "WAIT 23:59:05 (Local Time)", {L("WAIT"), V("23:59:05 (Local Time)")}, TimeReference::Local);
  add("WaitDays",
      Make<WaitParams>(A_WAIT, false, [](auto& w) { WaitAt(w, WAIT_DAYS_TIME, 0, 2, 0, 1, 2, 3); }),
      "WAIT 2 Day(s) 01:02:03 ", {L("WAIT"), V("2 Day(s)"), V("01:02:03 ")});
  add("WaitDuration",
      Make<WaitParams>(G_WAIT, true, [](auto& w) { WaitAt(w, WAIT_DURATION, 0, 0, 0, 0, 0, 10); }),
      "WAIT 00:00:10 ", {L("WAIT"), V("00:00:10 ")});
  add("WaitUnknownKind", Make<WaitParams>(G_WAIT, true, [](auto& w) { w.nWaitKind = 17; }), "WAIT",
      {L("WAIT")});
  // The drawn time is "00:01:00 " with the progress appended in brackets. 61000 ms elapsed reads
  // "1 mn 01 s" and 999 ms remaining stays in milliseconds, while the text shows no progress.
  addRunning("RunningWaitDuration",
             Make<WaitParams>(G_WAIT, true, [](auto& w) { WaitAt(w, WAIT_DURATION, 0, 0, 0, 0, 1, 0); }),
             "WAIT 00:01:00 ", {L("WAIT"), V("00:01:00 (Elapsed: 1 mn 01 s / Remaining: 999 ms)")},
             {61000, 999});
  // 3725000 ms is 1 h, 2 min and 5 s, shown as "1 h 02 mn" because seconds are dropped once hours
  // appear. 25 hours remaining is past the last exact range and reads ">24 h". The progress
  // follows the time, not the day count.
  addRunning("RunningWaitDays",
             Make<WaitParams>(A_WAIT, false, [](auto& w) { WaitAt(w, WAIT_DAYS_TIME, 0, 1, 0, 1, 0, 0); }),
             "WAIT 1 Day(s) 01:00:00 ",
             {L("WAIT"), V("1 Day(s)"), V("01:00:00 (Elapsed: 1 h 02 mn / Remaining: >24 h)")},
             {3725000, 25.0 * 3600 * 1000});
  // Progress is passed in, yet nothing is appended: a Wait for a fixed date draws the same pieces
  // whether it is running or not.
  addRunning("RunningWaitDateHasNoProgress",
             Make<WaitParams>(G_WAIT, true, [](auto& w) { WaitAt(w, WAIT_DATE_TIME, 12, 31, 2010, 10, 0, 0); }),
             "WAIT 12/31/2010  10:00:00 (UTC Time)",
             {L("WAIT"), V("12/31/2010 "), V("10:00:00 (UTC Time)")}, {5000, 5000});

  // --- Launch External Application ------------------------------------------------------
  add("LaunchApplication", Make<LaunchAppParams>(G_LAUNCH_APPLICATION, true, [](auto& p) {
        CopyText(p.szCommandLine, "/bin/echo hi");
      }),
      "LAUNCH EXTERNAL APPLICATION USING COMMANDLINE/bin/echo hi",
      {L("LAUNCH EXTERNAL APPLICATION"), L(" USING COMMANDLINE"), V("/bin/echo hi")});
  // The "%d" has to come out unchanged, which shows that the command line is treated as plain data
  // and not as a format string. It also follows its label without a blank, in the text as well.
  add("AnsweringLaunchApplication",
      Make<LaunchAppParams>(
          A_LAUNCH_APPLICATION, false, [](auto& p) { CopyText(p.szCommandLine, "run.sh %d"); }, "x"),
      "LAUNCH EXTERNAL APPLICATION USING COMMANDLINErun.sh %d-- x",
      {L("LAUNCH EXTERNAL APPLICATION"), L(" USING COMMANDLINE"), V("run.sh %d"), C("-- x")});

  // --- Set Connection(s) ------------------------------------------------------------------
  add("SetConnectionsEchoer", Make<SetCnxParams>(A_SET_CONNECTIONS, false, [](auto& p) {
        Select(p.aConnections, {1});
        CopyText(p.szRemoteAddress, "10.0.0.9");
        p.nPort = 6000;
        CopyUnterminated(p.szProtocol, "UDP");
        p.nReceiveMode = RECEIVE_MODE_ECHOER;
      }),
      "SET CONNECTION(S) #01 COMING FROM 10.0.0.9 PORT 6000 PROTOCOL UDP MODE Echoer",
      {L("SET CONNECTION(S)"), V("#01 "), L("COMING FROM"), V("10.0.0.9"), L("PORT"), V("6000"),
       L("PROTOCOL"), V("UDP"), L("MODE"), V("Echoer")});
  // The current mode prints no MODE item. The delay stays at 0 here without appearing, since
  // packet values are shown in generator mode alone, so these cases have no need of the -1 used
  // for SET AND START.
  add("SetConnectionsCurrentMode", Make<SetCnxParams>(A_SET_CONNECTIONS, false, [](auto& p) {
        Select(p.aConnections, {2});
        p.nPort = 7000;
        p.nReceiveMode = RECEIVE_MODE_CURRENT;
      }),
      "SET CONNECTION(S) #02  PORT 7000", {L("SET CONNECTION(S)"), V("#02 "), L("PORT"), V("7000")});
  add("SetConnectionsAbsorberFile", Make<SetCnxParams>(A_SET_CONNECTIONS, false, [](auto& p) {
        Select(p.aConnections, {4});
        p.nReceiveMode = RECEIVE_MODE_ABSORBER_FILE;
        CopyText(p.szModeFile, "abs.dat");
      }),
      "SET CONNECTION(S) #04  MODE Absorber File FILENAME abs.dat",
      {L("SET CONNECTION(S)"), V("#04 "), L("MODE"), V("Absorber File"), L("FILENAME"), V("abs.dat")});
  // With an empty file name the FILENAME label disappears too, leaving the mode as the last item.
  add("SetConnectionsEchoerFileWithoutName", Make<SetCnxParams>(A_SET_CONNECTIONS, false, [](auto& p) {
        Select(p.aConnections, {5});
        p.nReceiveMode = RECEIVE_MODE_ECHOER_FILE;
      }),
      "SET CONNECTION(S) #05  MODE Echoer File",
      {L("SET CONNECTION(S)"), V("#05 "), L("MODE"), V("Echoer File")});
  add("SetConnectionsGeneratorDelayAdjustable",
      Make<SetCnxParams>(A_SET_CONNECTIONS, false, [](auto& p) {
        Select(p.aConnections, {6});
        p.nReceiveMode = RECEIVE_MODE_GENERATOR;
        p.nThroughput = 100;
        p.bSizeFixed = 0;
        p.nPacketSize = 64;
        p.nInterPacketDelay = 5;
        // The file name is set to show that generator mode ignores it. As with SET AND START, an
        // adjustable delay hides the packet size in the pieces and not in the text. The label
        // piece before the delay begins with a blank here, which the one of SET AND START does
        // not.
        CopyText(p.szModeFile, "not shown in mode 4");
      }),
      "SET CONNECTION(S) #06  MODE Generator AVERAGE THROUGHPUT 100 kb/s PACKET SIZE 64 bytes "
      "INTERPACKETDELAY 5 ms",
      {L("SET CONNECTION(S)"), V("#06 "), L("MODE"), V("Generator"), L("AVERAGE THROUGHPUT"),
       V("100 kb/s"), L(" INTERPACKETDELAY"), V("5 ms")});
  add("SetConnectionsGeneratorNoThroughput", Make<SetCnxParams>(A_SET_CONNECTIONS, false, [](auto& p) {
        Select(p.aConnections, {7});
        p.nReceiveMode = RECEIVE_MODE_GENERATOR;
        p.nPacketSize = 64;
        // Without a throughput the size and the delay are independent items, so the delay must be
        // -1 to stay out of the result.
        p.nInterPacketDelay = -1;
      }),
      "SET CONNECTION(S) #07  MODE Generator PACKET SIZE 64 bytes",
      {L("SET CONNECTION(S)"), V("#07 "), L("MODE"), V("Generator"), L("PACKET SIZE"), V("64 bytes")});
  // A mode outside the known ones suppresses the MODE item and with it the throughput and the file
  // name, although both are filled in. The protocol does not depend on the mode and remains.
  add("SetConnectionsModeOutOfTable", Make<SetCnxParams>(A_SET_CONNECTIONS, false, [](auto& p) {
        Select(p.aConnections, {8});
        CopyUnterminated(p.szProtocol, "TCP");
        p.nReceiveMode = 9;
        p.nThroughput = 100;
        CopyText(p.szModeFile, "f");
      }),
      "SET CONNECTION(S) #08  PROTOCOL TCP",
      {L("SET CONNECTION(S)"), V("#08 "), L("PROTOCOL"), V("TCP")});
  add("SetConnectionsAbsorber", Make<SetCnxParams>(A_SET_CONNECTIONS, false, [](auto& p) {
        Select(p.aConnections, {9});
        p.nReceiveMode = RECEIVE_MODE_ABSORBER;
      }),
      "SET CONNECTION(S) #09  MODE Absorber",
      {L("SET CONNECTION(S)"), V("#09 "), L("MODE"), V("Absorber")});

  // --- codes that do not belong to the line's part: the label table follows the part ----
  add("AnsweringLineWithGeneratorCode", Make<StartCnxParams>(G_SET_AND_START, false, [](auto& p) {
        StartDefaults(p);
        Select(p.aConnections, {1});
      }),
      " #01 ", {L(""), V("#01 ")});
  add("GeneratorLineWithAnsweringCode",
      Make<RepeatParams>(A_REPEAT, true, [](auto& p) { p.nCount = 2; }), "Error 2 TIME(S)",
      {L("Error"), V("2"), L("TIME(S)")});
  add("AnsweringLineWithSharedGeneratorCode",
      Make<RepeatParams>(G_REPEAT, false, [](auto& p) { p.nCount = 4; }, "c"), " 4 TIME(S)-- c",
      {L(""), V("4"), L("TIME(S)"), C("-- c")});
  add("GeneratorUnknownCode", Bare(99, true), "Error", {L("Error")});
  add("AnsweringUnknownCode", Bare(-5, false, "odd"), "-- odd", {L(""), C("-- odd")});
  // Comment codes are the exception to the rule about parts: either one gives a comment line in
  // either part, with no label piece and no "Error". ConvertedCommentInAnsweringPart covers the
  // opposite direction.
  add("CommentCodeOfOtherPart", Bare(A_COMMENT, true, "x"), "-- x", {C("-- x")});
  return c;
}

// Prints the case name in place of GoogleTest's fallback, a dump of the object's bytes.
void PrintTo(const TextCase& t, std::ostream* os) { *os << t.name; }

class LineTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(LineTexts, OneLineTextAndDrawnPieces) {
  const TextCase& t = GetParam();
  EXPECT_EQ(LineText(t.line, t.ref), t.text);
  // A null progress means the line is not running. Passing the default-constructed progress for
  // idle lines would instead ask for elapsed and remaining times on a Wait.
  EXPECT_EQ(DrawnPieces(t.line, t.ref, t.running ? &t.progress : nullptr), t.pieces);
}

// The case name becomes part of the test name, so GoogleTest requires it to be unique and made of
// letters, digits and underscores. A new entry in Cases() has to respect that.
INSTANTIATE_TEST_SUITE_P(AllCommands, LineTexts, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TextCase>& param) { return param.param.name; });

TEST(CommandLabel, ChosenByPartNotByCode) {
  EXPECT_EQ(CommandLabel(G_DOWNLOAD_REMOTE, true), "DOWNLOAD REMOTE:");
  EXPECT_EQ(CommandLabel(G_LAUNCH_APPLICATION, true), "LAUNCH EXTERNAL APPLICATION");
  EXPECT_EQ(CommandLabel(A_DOWNLOAD_REMOTE, false), "DOWNLOAD REMOTE:");
  EXPECT_EQ(CommandLabel(A_SET_CONNECTIONS, false), "SET CONNECTION(S)");
  EXPECT_EQ(CommandLabel(A_LAUNCH_APPLICATION, false), "LAUNCH EXTERNAL APPLICATION");
  // These codes have no label in the generator part; the loop below does the same for the
  // answering part, where the result is an empty string instead of "Error". 25 is missing from
  // both. The extreme values catch a bound checked on one side only or an index calculation that
  // overflows.
  for (int32_t code : {std::numeric_limits<int32_t>::min(), -1, 0, 25, 26, 47, 48,
                       std::numeric_limits<int32_t>::max()}) {
    EXPECT_EQ(CommandLabel(code, true), "Error") << code;
  }
  for (int32_t code : {std::numeric_limits<int32_t>::min(), -1, 0, 1, 24, 25, 48,
                       std::numeric_limits<int32_t>::max()}) {
    EXPECT_EQ(CommandLabel(code, false), "") << code;
  }
}

TEST(StatDisplayName, LineBreaksBecomeBlanks) {
  EXPECT_EQ(StatDisplayName("Tx Pkts\nThroughput"), "Tx Pkts Throughput");
  EXPECT_EQ(StatDisplayName("\nJitter   "), " Jitter   ");
  // Each line break is replaced by one blank of its own; runs are not merged, and the outer blanks
  // of the name are kept.
  EXPECT_EQ(StatDisplayName("a\n\nb"), "a  b");
  EXPECT_EQ(StatDisplayName(nullptr), "");
}

TEST(FormatDuration, EveryRange) {
  const struct {
    // A double, so that infinity and NaN can be tested. NaN compares false with everything, which
    // means a chain of range checks alone would drop it into whichever branch comes last. The
    // table also shows that values are cut, not rounded: 59999 gives "59 s".
    double ms;
    const char* text;
  } cases[] = {
      {0, "0 ms"},
      {999, "999 ms"},
      {1000, "1 s"},
      {59999, "59 s"},
      {61000, "1 mn 01 s"},
      {3599999, "59 mn 59 s"},
      {3600000, "1 h 00 mn"},
      {3725000, "1 h 02 mn"},
      {24.0 * 3600000, "24 h 00 mn"},
      {24.5 * 3600000, "24 h 30 mn"},
      {25.0 * 3600000 - 1, "24 h 59 mn"},
      {25.0 * 3600000, ">24 h"},
      {1e300, ">24 h"},
      {std::numeric_limits<double>::infinity(), ">24 h"},
      // A Wait running past its end, or a value that is no number, shows no negative time.
      {-5, "0 ms"},
      {std::nan(""), "0 ms"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.ms), c.text) << c.ms;
}

// Text fields read from a file may fill their array without a NUL: every reader must stop
// at the end of its field. Each field is filled with its own character and the bytes
// around it with 0x01, so a field that runs on shows up as a wrong count or a stray 0x01;
// the comment ends the record, which lives alone on the heap, so ASan sees an overrun.
struct BrimField {
  // Counted in bytes from the start of the CommandLine record, not of its parameter area. The
  // cases write offsets and sizes as plain numbers, so a change to the record layout has to be
  // carried over to them by hand.
  size_t offset;
  size_t size;
  // Must not occur in a label, a printed number or another field of the same case, because the
  // test counts this character over the complete output.
  char fill;
  size_t inText;    // how often the field is expected in the one-line text
  size_t inPieces;  // and in the drawn pieces
};

struct BrimCase {
  int32_t code;
  bool generator;
  std::vector<BrimField> fields;
  // May be null. It sets the numeric fields that make the command show its text field, and runs
  // before the fields are filled.
  void (*conditions)(CommandLine&);
};

template <typename T>
void SetInt(CommandLine& line, size_t offset, T value) {
  // Copies bytes instead of writing through a cast pointer, which keeps the access valid whatever
  // the alignment or declared type at that offset.
  std::memcpy(reinterpret_cast<uint8_t*>(&line) + offset, &value, sizeof value);
}

size_t Count(const std::string& s, char c) { return static_cast<size_t>(std::count(s.begin(), s.end(), c)); }

TEST(FieldBounds, FieldsFilledToTheBrimStayInTheirArrays) {
  // Neighbouring fields make an overrun countable. For DOWNLOAD REMOTE the fields cover bytes 8 to
  // 262, 263 to 517 and 518 to 772; reading on from the first would add the '%' characters of the
  // second a further time, giving 510 instead of 255.
  const BrimCase cases[] = {
      {G_COMMENT, true, {}, nullptr},
      {END_OF_LIST, false, {}, nullptr},
      {G_DOWNLOAD_REMOTE, true, {{8, 255, '!', 1, 1}, {263, 255, '%', 1, 1}, {518, 255, '&', 1, 1}}, nullptr},
      {A_LOAD_CONTEXT, false, {{8, 255, '=', 1, 1}},
       [](CommandLine& l) { SetInt<int32_t>(l, 4, 0); }},
      {G_REGISTER_STATS, true, {{128, 255, '?', 1, 1}}, nullptr},
      {A_REGISTER_STATS, false, {{128, 255, '?', 1, 1}}, nullptr},
      {G_SELECT_INTERFACE, true, {{68, 5, '@', 1, 1}, {73, 255, '^', 1, 1}}, nullptr},
      {A_SET_TIME_DEVICE, false, {{24, 20, '|', 0, 1}},
       [](CommandLine& l) { SetInt<int32_t>(l, 20, TIME_DEVICE_TYKA3_NTP); }},
      {G_SET_SNIFFER, true, {{6, 255, '{', 1, 1}}, nullptr},
      {G_SET_AND_START, true, {{68, 255, '}', 1, 1}, {328, 3, '<', 1, 1}, {356, 4, '$', 1, 1}}, nullptr},
      {G_LAUNCH_APPLICATION, true, {{4, 255, '*', 1, 1}}, nullptr},
      {A_LAUNCH_APPLICATION, false, {{4, 255, '*', 1, 1}}, nullptr},
      {A_SET_CONNECTIONS, false, {{68, 255, ';', 1, 1}, {328, 3, '_', 1, 1}, {349, 255, '`', 1, 1}},
       [](CommandLine& l) { SetInt<int32_t>(l, 344, RECEIVE_MODE_ABSORBER_FILE); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    auto line = std::make_unique<CommandLine>();
    // Non-zero filler is essential: a zero byte behind a field would end an overrunning read at
    // once and hide it.
    std::memset(line.get(), 0x01, sizeof(CommandLine));
    line->nCommand = c.code;
    line->bGenerator = c.generator ? 1 : 0;
    // The filler turns a 4-byte number into 0x01010101, which is 16843009 and no valid mode or
    // device type. Commands that show a text field for one particular mode need that mode written
    // in first.
    if (c.conditions != nullptr) c.conditions(*line);
    for (const auto& f : c.fields) std::memset(reinterpret_cast<uint8_t*>(line.get()) + f.offset, f.fill, f.size);
    // Fills the comment completely, with no terminator, so both forms must print its full length.
    // Fewer '~' than the array holds would mean that the last characters were cut off.
    std::memset(line->szComment, '~', sizeof line->szComment);

    for (TimeReference ref : {TimeReference::Utc, TimeReference::Local}) {
      const std::string text = LineText(*line, ref);
      std::string drawn;
      // Joined without separators, since just the number of each character matters here, not the
      // layout.
      for (const Piece& p : DrawnPieces(*line, ref)) drawn += p.text;
      EXPECT_EQ(Count(text, '\x01'), 0u) << text;
      EXPECT_EQ(Count(drawn, '\x01'), 0u) << drawn;
      EXPECT_EQ(Count(text, '~'), sizeof line->szComment);
      EXPECT_EQ(Count(drawn, '~'), sizeof line->szComment);
      for (const auto& f : c.fields) {
        // The factor covers fields that one form leaves out. The time server address has 20 bytes
        // and the factors 0 and 1, so the text must contain none of them and the pieces exactly
        // 20.
        EXPECT_EQ(Count(text, f.fill), f.size * f.inText) << f.fill;
        EXPECT_EQ(Count(drawn, f.fill), f.size * f.inPieces) << f.fill;
      }
    }
  }
}

// Any value in any numeric field: no crash, no read outside a table, for every code.
TEST(FieldBounds, ArbitraryNumbersInEveryCode) {
  // Repeated over an int32_t, these bytes give 0, a large positive number, a large negative number
  // and -1. The last three also leave the text fields without a terminator.
  for (uint8_t fill : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0x80}, uint8_t{0xFF}}) {
    // Runs past both ends of the codes that have labels, since 0 and 48 have none in either part,
    // and pairs each code with both parts.
    for (int32_t code = -2; code <= 49; ++code) {
      for (bool generator : {true, false}) {
        auto line = std::make_unique<CommandLine>();
        std::memset(line.get(), fill, sizeof(CommandLine));
        line->nCommand = code;
        line->bGenerator = generator ? 1 : 0;
        // Far outside any real duration, one negative and one huge, so the formatting of progress
        // is exercised at both ends as well.
        const WaitProgress progress{-1e18, 1e18};
        const std::string text = LineText(*line, TimeReference::Utc);
        const auto pieces = DrawnPieces(*line, TimeReference::Local, &progress);
        EXPECT_FALSE(pieces.empty());
        // The label or the comment opens both forms.
        EXPECT_EQ(text.rfind(pieces.front().text, 0), 0u) << code;
      }
    }
  }
}

}  // namespace
}  // namespace orc::scenario
