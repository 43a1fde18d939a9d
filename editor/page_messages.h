#pragma once
// Every message of the dialog and its pages, from one table: string number (0 where the
// text has none), text and icon.

#include <string>
#include <string_view>

#include "scenario/messages.h"

namespace orc::editor {

enum class PageMsg {
  SelectConnection,        // 61248
  NoSetCnxParameter,       // 61255
  PortRange,               // 61256
  VolumeMissing,           // 61259
  VolumeNotPositive,       // 61260
  DurationNotPositive,     // 61261
  ThroughputMissing,       // 61262
  ThroughputNotPositive,   // 61263
  PacketSizeRange,         // 61264
  InterPacketDelayRange,   // 61265
  DscpRange,               // 61268
  CounterNotPositive,      // 61253
  ContextFileMissing,
  ContextExtension,
  SourceFileMissing,
  DestinationFileMissing,
  DownloadPortRange,
  RemoteAddressMissing,
  StatsExportIncomplete,   // 61250
  TooManyColumns,          // 337
  TooManyItems7,           // 61217
  TooManyItems5,           // 61216
  RefreshTimeRange,        // 61257
  SamplingPeriodRange,     // 61258
  PositionPeriodRange,
  SynchroTimeoutRange,
  NtpAddressInvalid,
  CaptureFileMissing,
  CommentTooLong,
  WaitDateInvalid,
  kCount,
};

// String numbers of texts the pages show outside message boxes.
constexpr int kStrAbsorberFileTitle = 61266;
constexpr int kStrEchoerFileTitle = 61267;
constexpr int kStrNoteGenerator = 229;
constexpr int kStrNoteAnswering = 230;
inline constexpr const char* kAbsorberFileTitle = "Specify the Absorber File";
inline constexpr const char* kEchoerFileTitle = "Specify the Echoer File";

UserMessage MessageFor(PageMsg msg);

// A text that does not fit its record field is refused, never cut.
UserMessage TextTooLongMessage(std::string_view what, size_t maxChars);

// Shows a message through the sink (nothing while the application runs silently).
void Show(MessageSink* sink, PageMsg msg);

}  // namespace orc::editor
