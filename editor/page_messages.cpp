/*
 * Turns a PageMsg value into the number, text and icon of a message box and passes it to a sink.
 * The wording sits in one constant table indexed directly by the enum value, so a lookup is a
 * single array access without a search. Two compile-time checks tie the table to the enum, and a
 * change to one without the other stops the build. A text whose wording depends on a field name
 * and a limit is built at run time instead, outside the table.
 */
#include "editor/page_messages.h"

#include <cstddef>
#include <iterator>

namespace orc::editor {

namespace {

// One table row. The msg member is not needed for the lookup itself; it lets the order check below
// compare each row with its position.
struct Entry {
  PageMsg msg;
  int id;
  const char* text;
  MessageIcon icon;
};

// Short alias that keeps the rows readable. TooManyColumns is the one row that spells out its
// icon, because it is shown as an error.
constexpr MessageIcon W = MessageIcon::Warning;

// Rows must stand in the order of the PageMsg enumerators, not by string number: 61253 comes after
// 61268 here. A new message needs its enumerator before kCount and its row at the same position.
constexpr Entry kTable[] = {
    {PageMsg::SelectConnection, 61248, "You must select at least one connection", W},
    {PageMsg::NoSetCnxParameter, 61255,
     "You must specify at least one parameter among Protocol,Port, Receiving Mode and IP "
     "Address.",
     W},
    {PageMsg::PortRange, 61256, "Use an integer between 1 and 65535 to specify the port number.",
     W},
    {PageMsg::VolumeMissing, 61259,
     "You must specify a data volume to generate on the connection(s).", W},
    {PageMsg::VolumeNotPositive, 61260, "The data volume must be greater than 0.", W},
    {PageMsg::DurationNotPositive, 61261, "The duration must be greater than 0.", W},
    {PageMsg::ThroughputMissing, 61262,
     "You must specify an average throughput to generate on the connection(s).", W},
    {PageMsg::ThroughputNotPositive, 61263, "The average throughput must be greater than 0.", W},
    {PageMsg::PacketSizeRange, 61264,
     "Use an integer between 1 and 65535 to specify the packet size.", W},
    {PageMsg::InterPacketDelayRange, 61265,
     "The inter packet delay must be a positive interger or 0 (no delay).", W},
    {PageMsg::DscpRange, 61268, "Define a DSCP value included between 0x00 and 0x3F.", W},
    {PageMsg::CounterNotPositive, 61253, "Counter must be an integer greater than 0.", W},
    {PageMsg::ContextFileMissing, 0, "Please specify a filename as context file.", W},
    {PageMsg::ContextExtension, 0,
     "Note: the context files of the Packetron application have the \".ctx\" extension.", W},
    {PageMsg::SourceFileMissing, 0, "You must specify the source filename", W},
    {PageMsg::DestinationFileMissing, 0, "You must specify the destination filename", W},
    {PageMsg::DownloadPortRange, 0,
     "Use an integer between 1 and 65535 to specify the port number ", W},
    {PageMsg::RemoteAddressMissing, 0, "You must specify a valid remote IP address", W},
    {PageMsg::StatsExportIncomplete, 61250,
     "You must specify a filename and select at least one connection and data types to "
     "export.",
     W},
    {PageMsg::TooManyColumns, 337,
     "The maximum number of columns handled by Excel is 255. The number of statistics and "
     "connections you have selected exceeds this limit of Excel.\nYou have to restrict to the "
     "most important statistics that you need, or to reduce the number of connections.",
     MessageIcon::Error},
    {PageMsg::TooManyItems7, 61217, "You can't specify more than 7 items.", W},
    {PageMsg::TooManyItems5, 61216, "You can't specify more than 5 items.", W},
    {PageMsg::RefreshTimeRange, 61257,
     "Use an integer between 1 and 60 to specify the refresh time.", W},
    {PageMsg::SamplingPeriodRange, 61258,
     "Use an integer between 1 and 60 to specify the throughput sampling period.", W},
    {PageMsg::PositionPeriodRange, 0, "Use an integer between 1 and 99 to specify the refresh time",
     W},
    {PageMsg::SynchroTimeoutRange, 0,
     "Use an integer between 1 and 999 to specify the synchronization timeout.", W},
    {PageMsg::NtpAddressInvalid, 0, "Please specify a valid IP Address", W},
    {PageMsg::CaptureFileMissing, 0, "You must specify a capture filename", W},
    {PageMsg::CommentTooLong, 0,
     "The comment is too long: at most 254 characters can be stored.", W},
    {PageMsg::WaitDateInvalid, 0,
     "The date or time stored in this line is not a valid calendar date or time; the page "
     "shows its default value instead.",
     W},
};
// The enumerators count up from 0 without explicit values, so kCount equals the number of messages
// before it. This catches a missing or surplus row, but not two swapped ones.
static_assert(std::size(kTable) == static_cast<size_t>(PageMsg::kCount));

// Checks that row i holds the enumerator with value i, for example PortRange with value 2 in the
// third row. Being constexpr, it can run inside the static_assert below.
constexpr bool TableInOrder() {
  for (size_t i = 0; i < std::size(kTable); ++i) {
    if (static_cast<size_t>(kTable[i].msg) != i) return false;
  }
  return true;
}
static_assert(TableInOrder());

}  // namespace

// Requires a real message: kCount is one past the last row and must not be passed, since the index
// is not checked here.
UserMessage MessageFor(PageMsg msg) {
  const Entry& e = kTable[static_cast<size_t>(msg)];
  return UserMessage{e.id, e.text, e.icon};
}

// Builds the text from the field's name and its limit: "comment" and 254 give "The comment is too
// long: at most 254 characters can be stored.", the same wording as the CommentTooLong row. The
// string number is 0 because the text comes from no numbered string.
UserMessage TextTooLongMessage(std::string_view what, size_t maxChars) {
  std::string text = "The ";
  text += what;
  text += " is too long: at most " + std::to_string(maxChars) + " characters can be stored.";
  return UserMessage{0, text, MessageIcon::Warning};
}

void Show(MessageSink* sink, PageMsg msg) { Report(sink, MessageFor(msg)); }

}  // namespace orc::editor
