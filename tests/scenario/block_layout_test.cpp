// Golden bytes of every parameter block: each field is written through its typed view and
// must land at the offset and width the stored files and Packetron's requests use.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "scenario/command_line.h"
#include "scenario/param_fields.h"
#include "scenario/scenario.h"

namespace orc::scenario {
namespace {

// One expected field position. The offset counts from the start of the whole CommandLine, not of
// the parameter block. The command code fills bytes 0 to 3, so the first field of a block sits at
// offset 4.
struct Field {
  const char* name;
  size_t offset;
  size_t width;
  std::function<void(CommandLine&)> write;  // writes the pattern byte 0xA5 over the field
};

// Turns a pointer to member into a writer for that one field. The fill length is the member's own
// size, not the width in the row, so a member that grows or shrinks writes a different number of
// bytes than the row promises and the byte comparison fails.
template <typename T, typename F>
std::function<void(CommandLine&)> Fill(F T::*member) {
  // The member pointer is captured by value because the stored function is called long after Fill
  // has returned.
  return [member](CommandLine& line) {
    // The block is a copy, so the change reaches the record only through Set. Starting from the
    // current contents rather than a blank block keeps the neighbouring fields as they were.
    T block = line.Get<T>();
    std::memset(static_cast<void*>(&(block.*member)), 0xA5, sizeof(block.*member));
    line.Set(block);
  };
}

// One row per field, offsets and widths in the whole record.
const std::vector<Field>& Fields() {
  // Built once and shared by both tests that walk it. Gaps between rows are alignment padding:
  // DownloadRemote.szRemoteAddress ends at 518 + 255 = 773, and the two-byte field after it starts
  // at 774. Text fields need no alignment, so SetCnx.szModeFile follows bSizeFixed directly at
  // 349.
  static const std::vector<Field> fields = {
      {"DownloadRemote.nRemotePort", 4, 4, Fill(&DownloadRemoteParams::nRemotePort)},
      {"DownloadRemote.szSourceFile", 8, 255, Fill(&DownloadRemoteParams::szSourceFile)},
      {"DownloadRemote.szLocalFile", 263, 255, Fill(&DownloadRemoteParams::szLocalFile)},
      {"DownloadRemote.szRemoteAddress", 518, 255, Fill(&DownloadRemoteParams::szRemoteAddress)},
      {"DownloadRemote.wDeleteRemote", 774, 2, Fill(&DownloadRemoteParams::wDeleteRemote)},
      {"LoadContext.nContextMode", 4, 4, Fill(&LoadContextParams::nContextMode)},
      {"LoadContext.szContextFile", 8, 255, Fill(&LoadContextParams::szContextFile)},
      {"RegisterStats.aStatItems", 4, 60, Fill(&RegisterStatsParams::aStatItems)},
      {"RegisterStats.aConnections", 64, 64, Fill(&RegisterStatsParams::aConnections)},
      {"RegisterStats.szStatsFile", 128, 255, Fill(&RegisterStatsParams::szStatsFile)},
      {"RegisterStats.wRttSummary", 384, 2, Fill(&RegisterStatsParams::wRttSummary)},
      {"RegisterStats.wActivity", 386, 2, Fill(&RegisterStatsParams::wActivity)},
      {"Repeat.nCount", 4, 4, Fill(&RepeatParams::nCount)},
      {"SelectColumns.aColumns", 4, 28, Fill(&SelectColumnsParams::aColumns)},
      {"SelectInterface.aConnections", 4, 64, Fill(&SelectInterfaceParams::aConnections)},
      {"SelectInterface.szIpVersion", 68, 5, Fill(&SelectInterfaceParams::szIpVersion)},
      {"SelectInterface.szLocalAddress", 73, 255, Fill(&SelectInterfaceParams::szLocalAddress)},
      {"FileMode.wFileMode", 4, 2, Fill(&FileModeParams::wFileMode)},
      {"TimeDevice.nComPort", 4, 4, Fill(&TimeDeviceParams::nComPort)},
      {"TimeDevice.wSavePosition", 8, 2, Fill(&TimeDeviceParams::wSavePosition)},
      {"TimeDevice.wWaitSynchro", 10, 2, Fill(&TimeDeviceParams::wWaitSynchro)},
      {"TimeDevice.nSynchroTimeout", 12, 4, Fill(&TimeDeviceParams::nSynchroTimeout)},
      {"TimeDevice.nPositionPeriod", 16, 4, Fill(&TimeDeviceParams::nPositionPeriod)},
      {"TimeDevice.nDeviceType", 20, 4, Fill(&TimeDeviceParams::nDeviceType)},
      {"TimeDevice.szNtpAddress", 24, 20, Fill(&TimeDeviceParams::szNtpAddress)},
      {"Sniffer.wHeadersOnly", 4, 2, Fill(&SnifferParams::wHeadersOnly)},
      {"Sniffer.szCaptureFile", 6, 255, Fill(&SnifferParams::szCaptureFile)},
      {"Specific.nRefreshTime", 4, 4, Fill(&SpecificParams::nRefreshTime)},
      {"Specific.nSamplingPeriod", 8, 4, Fill(&SpecificParams::nSamplingPeriod)},
      {"Kairo.nLptPort", 4, 4, Fill(&KairoParams::nLptPort)},
      {"StartCnx.aConnections", 4, 64, Fill(&StartCnxParams::aConnections)},
      {"StartCnx.szRemoteAddress", 68, 255, Fill(&StartCnxParams::szRemoteAddress)},
      {"StartCnx.nPort", 324, 4, Fill(&StartCnxParams::nPort)},
      {"StartCnx.szProtocol", 328, 3, Fill(&StartCnxParams::szProtocol)},
      {"StartCnx.nVolume", 332, 4, Fill(&StartCnxParams::nVolume)},
      {"StartCnx.nDuration", 336, 4, Fill(&StartCnxParams::nDuration)},
      {"StartCnx.nPacketSize", 340, 4, Fill(&StartCnxParams::nPacketSize)},
      {"StartCnx.nInterPacketDelay", 344, 4, Fill(&StartCnxParams::nInterPacketDelay)},
      {"StartCnx.nThroughput", 348, 4, Fill(&StartCnxParams::nThroughput)},
      {"StartCnx.bSizeFixed", 352, 1, Fill(&StartCnxParams::bSizeFixed)},
      {"StartCnx.wDscp", 354, 2, Fill(&StartCnxParams::wDscp)},
      {"StartCnx.szVolumeUnit", 356, 4, Fill(&StartCnxParams::szVolumeUnit)},
      {"StopCnx.aConnections", 4, 64, Fill(&StopCnxParams::aConnections)},
      {"SetCnx.aConnections", 4, 64, Fill(&SetCnxParams::aConnections)},
      {"SetCnx.szRemoteAddress", 68, 255, Fill(&SetCnxParams::szRemoteAddress)},
      {"SetCnx.nPort", 324, 4, Fill(&SetCnxParams::nPort)},
      {"SetCnx.szProtocol", 328, 3, Fill(&SetCnxParams::szProtocol)},
      {"SetCnx.nPacketSize", 332, 4, Fill(&SetCnxParams::nPacketSize)},
      {"SetCnx.nInterPacketDelay", 336, 4, Fill(&SetCnxParams::nInterPacketDelay)},
      {"SetCnx.nThroughput", 340, 4, Fill(&SetCnxParams::nThroughput)},
      {"SetCnx.nReceiveMode", 344, 4, Fill(&SetCnxParams::nReceiveMode)},
      {"SetCnx.bSizeFixed", 348, 1, Fill(&SetCnxParams::bSizeFixed)},
      {"SetCnx.szModeFile", 349, 255, Fill(&SetCnxParams::szModeFile)},
      {"Wait.nWaitKind", 4, 4, Fill(&WaitParams::nWaitKind)},
      {"Wait.nMonth", 8, 4, Fill(&WaitParams::nMonth)},
      {"Wait.nYear", 12, 4, Fill(&WaitParams::nYear)},
      {"Wait.nDay", 16, 4, Fill(&WaitParams::nDay)},
      {"Wait.nHour", 20, 4, Fill(&WaitParams::nHour)},
      {"Wait.nMinute", 24, 4, Fill(&WaitParams::nMinute)},
      {"Wait.nSecond", 28, 4, Fill(&WaitParams::nSecond)},
      {"LaunchApp.szCommandLine", 4, 255, Fill(&LaunchAppParams::szCommandLine)},
  };
  return fields;
}

// Each row starts from a fresh line, so bytes written for one field cannot hide or cause a
// mismatch in the next. The whole record is compared, padding included.
TEST(BlockLayout, EveryFieldLandsAtItsOffsetAndTouchesNothingElse) {
  for (const Field& f : Fields()) {
    // The assertion in the inner loop ends the test at the first wrong byte, and this trace is
    // what tells which field was being written.
    SCOPED_TRACE(f.name);
    // The expectations below rely on this line being zero everywhere except the command code and
    // the generator flag.
    CommandLine line = MakeLine(G_COMMENT, true);
    // Four different bytes, so a Set that disturbs the code or a change in its byte order shows up
    // in bytes 0 to 3.
    line.nCommand = 0x11223344;
    f.write(line);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&line);
    for (size_t i = 0; i < sizeof line; ++i) {
      // Half-open range: offset 4 with width 4 covers bytes 4 to 7, and byte 8 must already be
      // untouched.
      const bool inside = i >= f.offset && i < f.offset + f.width;
      uint8_t expected = inside ? 0xA5 : 0;
      // Lowest byte first: byte 0 is 0x44 and byte 3 is 0x11.
      if (i < 4) expected = static_cast<uint8_t>(0x11223344u >> (8 * i));  // the code stays
      // Applied last, so it wins over the pattern: a row reaching byte 776 would fail here.
      if (i == 776) expected = 1;                                         // bGenerator
      ASSERT_EQ(bytes[i], expected) << "byte " << i;
    }
  }
}

// The field descriptions of the command table's blocks name every golden field at its
// offset and width, and every command with a block finds its fields.
TEST(BlockLayout, FieldDescriptionsMatchTheGoldenFields) {
  for (const Field& f : Fields()) {
    SCOPED_TRACE(f.name);
    const std::string golden = f.name;
    // "Wait.nDay" splits into "Wait" and "nDay". Only the member part takes part in the match; the
    // block part labels a failure.
    const std::string block = golden.substr(0, golden.find('.'));
    const std::string member = golden.substr(golden.find('.') + 1);
    int found = 0;
    for (const CommandInfo& c : kCommands) {
      for (const ParamField& d : FieldsOf(c.block)) {
        // All three properties must agree in the same description. Several matches are fine, since
        // the search runs over every command, so the check below asks for at least one rather than
        // exactly one.
        if (member == d.name && d.offset == f.offset && d.width == f.width) ++found;
      }
    }
    EXPECT_GT(found, 0) << block;
  }
  for (const CommandInfo& c : kCommands) {
    SCOPED_TRACE(c.listText);
    // Comparing the two booleans checks both directions: a command without a block must have no
    // fields, and a command with a block must have at least one.
    EXPECT_EQ(FieldsOf(c.block).empty(), c.block == ParamBlock::None);
  }
}

// Covers the parts of the record that lie outside the parameter block, which the golden rows do
// not list: the flag at 776, the indent at 780 and the comment text at 784.
TEST(BlockLayout, LocalFieldsOfTheRecord) {
  CommandLine line = MakeLine(A_WAIT, false);
  // Distinct bytes make the order visible: the low byte 0x04 must be at 780 and the high byte 0x01
  // at 783.
  line.nIndent = 0x01020304;
  CopyText(line.szComment, "c");
  const auto* bytes = reinterpret_cast<const uint8_t*>(&line);
  // The low byte of the A_WAIT code. Command codes are stored in files, so renumbering the
  // commands would change what a saved line means.
  EXPECT_EQ(bytes[0], 46);
  EXPECT_EQ(bytes[776], 0);
  EXPECT_EQ(bytes[780], 0x04);
  EXPECT_EQ(bytes[783], 0x01);
  EXPECT_EQ(bytes[784], 'c');
  EXPECT_EQ(bytes[785], 0);
}

}  // namespace
}  // namespace orc::scenario
