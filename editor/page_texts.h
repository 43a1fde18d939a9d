/*
 * Holds the fixed wording of the parameter pages as constants, grouped by the page or pages that
 * show it. There is no logic here: window code picks a constant by name and displays it. Each is
 * an inline constexpr pointer to a string literal, so the header can be included in many sources
 * and the pointers stay valid for the whole run. Trailing spaces and colons are part of the texts.
 */
#pragma once
// Fixed captions of the pages (group titles, labels, buttons), for the window layer. Texts
// whose enabling or content changes live in the page models as Label members.

namespace orc::editor::texts {

// Set and Start Connection(s)
inline constexpr const char* kStartCnxConnections = "Connections to set and start";
// Worded differently from kSetCnxAddress, which says "Remote" for its address; the two pages keep
// separate constants, so a change to one leaves the other as it is.
inline constexpr const char* kStartCnxAddress = "Destination IP Address or Host Name";
inline constexpr const char* kStartCnxPortProtocol = "Port and Protocol";
inline constexpr const char* kPort = "Port:";
inline constexpr const char* kProtocol = "Protocol: ";
// Names TCP and UDP, unlike the otherwise equal title kSetCnxSizeDelay.
inline constexpr const char* kStartCnxSizeDelay = "TCP or UDP Data Size and Inter Packet Delay (IPD)";
inline constexpr const char* kDataSize = "Data Size (in bytes): ";
inline constexpr const char* kDelay = "IPD (in ms): ";
// The minimum of 8 Kb/s is only wording here; changing this text changes no check.
// kSetCnxThroughput repeats the number and has to be kept in step.
inline constexpr const char* kStartCnxThroughput =
    "Average throughput per connection (in Kb/s, min. is 8 Kb/s)";
inline constexpr const char* kSizeAdjustable = "Data Size adjustable";
inline constexpr const char* kDelayAdjustable = "Inter Packet Delay adjustable";
inline constexpr const char* kDscpGroup = "DSCP";
inline constexpr const char* kDscpLabel = "Value : ";
inline constexpr const char* kVolume = "Volume per connection";
inline constexpr const char* kDuration = "Duration";
// Same pattern as the hour, minute and second order of a Time field, so 01:30:00 reads as one and
// a half hours.
inline constexpr const char* kDurationFormat = "HH:mm:ss";

// Set Connection(s)
inline constexpr const char* kSetCnxConnections = "Connections to set";
inline constexpr const char* kSetCnxAddress = "Remote IP Address or Host Name";
inline constexpr const char* kSetCnxPortProtocol =
    "Listening to Port and Protocol with a Receiver Working Mode";
inline constexpr const char* kSetCnxSizeDelay = "Data Size and Inter Packet Delay (IPD)";
inline constexpr const char* kSetCnxThroughput =
    "Mean throughput per connection (in Kb/s, min. is 8 Kb/s)";
// Two spellings of the browse caption exist side by side, with and without dots; they are not
// interchangeable if a page's text must stay the same.
inline constexpr const char* kBrowseDots = "Browse ...";
inline constexpr const char* kBrowse = "Browse";

// Stop Connection(s), Select Interface
inline constexpr const char* kStopCnxConnections = "Connections to stop";
// Also the title that FieldBinder's Connections gives to the group around the boxes when it adds
// the "All" and "None" buttons.
inline constexpr const char* kConnectionsSubset = "Connections Subset";
inline constexpr const char* kAll = "All";
inline constexpr const char* kNone = "None";
inline constexpr const char* kIpVersion = "IP Version";
inline constexpr const char* kLocalAddress = "Local IP Address (optional)";

// Wait
inline constexpr const char* kDateAndTime = "Date and Time";
inline constexpr const char* kWaitPeriod = "Period";
// Equal in text to kDuration but a separate constant, so either page can be reworded alone.
inline constexpr const char* kWaitDuration = "Duration";
inline constexpr const char* kOnlyTime = "Use only time information";

// Repeat, Load Context, Launch External Application, Download Remote File
inline constexpr const char* kRepeatGroup = "You must specify the number of iterations";
inline constexpr const char* kCounter = "Counter:";
inline constexpr const char* kNewContext = "Load a new context";
inline constexpr const char* kContextFile = "Load a context file";
inline constexpr const char* kCommandLineGroup = "Specify the command line";
inline constexpr const char* kCommandLine = "Command Line (respecting DOS syntax)";
inline constexpr const char* kDownloadPortGroup = "File downloading port number";
// Ends in a space and has no colon, unlike kPort.
inline constexpr const char* kDownloadPort = "Local port number ";
inline constexpr const char* kDownloadGroup = "File downloading from a remote";
inline constexpr const char* kRemoteSource = "Remote source filename";
inline constexpr const char* kRemoteAddress = "Remote IP address";
inline constexpr const char* kLocalDestination = "Local destination filename";
inline constexpr const char* kDeleteRemote = "Delete the remote file at the end of the downloading";

// Register Statistics, Select Columns, Set Specific Parameters
inline constexpr const char* kFilename = "Filename:";
inline constexpr const char* kConnectionsToExport = "Connections to export";
// The three statistics titles divide one run of indexes without a gap: index 3 is the last under
// this title, 4 the first under kReceiving, 7 its last, and 8 starts kOther. Adding a statistic in
// the middle shifts the later ones across these bounds.
inline constexpr const char* kTransmitting = "Transmitting Statistics";   // indexes 0..3
inline constexpr const char* kReceiving = "Receiving Statistics";        // indexes 4..7
inline constexpr const char* kOther = "Other Statistics";                // indexes 8 and up
inline constexpr const char* kAvailableColumns = "Available Columns";
inline constexpr const char* kShownColumns = "Show these columns in this order";
inline constexpr const char* kNote = "Note";
inline constexpr const char* kAdd = "Add";
inline constexpr const char* kRemove = "Remove";
inline constexpr const char* kMoveDown = "Move Down";
inline constexpr const char* kMoveUp = "Move Up";
// The range of 1 to 60 is repeated in the RefreshTimeRange message, and that of kSamplingPeriod in
// SamplingPeriodRange; a changed limit must be reworded in both places.
inline constexpr const char* kRefreshTime = "Refresh time for the GUI display (1 to 60 seconds)";
inline constexpr const char* kSamplingPeriod = "Throughput sampling period (1 to 60 seconds)";
// The escaped quotes are shown around the application name as part of the text.
inline constexpr const char* kSetDelayNote =
    "These parameters apply to the \"Packetron\" GUI display and exported statistics.";

// Time device, Kairo, sniffer, file modes
inline constexpr const char* kTimeDevice = "Time Device used as Time Reference: ";
// The sentence is left open at "each ..." so that a value can follow it on the page.
inline constexpr const char* kSavePosition = "Save the GPS position value in data packets each ...";
inline constexpr const char* kWaitSynchro = "Wait the synchronization with the Time Device";
inline constexpr const char* kKairoGroup = "Choose the Kairo parallel port (EPP)";
inline constexpr const char* kCaptureGroup = "Capture sniffed traffic in a file.";
inline constexpr const char* kHeadersOnly = "Save only headers of the packets (Data are not registered)";
inline constexpr const char* kFileModeGroup = "Choose a rule";
inline constexpr const char* kOverwrite = "Overwrite: overwrites the file if the file does exist.";
inline constexpr const char* kRename = "Rename: adds date and time to the filename if it exists.";
// The wording speaks of "the rules below", so it reads correctly only when placed above kOverwrite
// and kRename. The two literals join into one string, and the space after "statistics" keeps the
// words apart.
inline constexpr const char* kFileModeNote =
    "Note: The rules below are applied on each file of Packetron (Traffic files, statistics "
    "files ....).";

}  // namespace orc::editor::texts
