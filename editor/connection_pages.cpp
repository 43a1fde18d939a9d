/*
 * Connects the inputs of four parameter pages with the parameter blocks held by a CommandLine.
 * DoCreate puts the fields into their starting state, BindFields registers them with a
 * FieldBinder, LoadParams fills them from a line, CheckParams reports bad input and Write copies
 * them into the line's block. Loading mostly skips unset values instead of clearing fields, so it
 * relies on DoCreate having run first. Write converts without checking again, so it expects
 * CheckParams to have passed. The start and set pages share limits, bindings and throughput rules
 * through the helpers at the top.
 */
#include "editor/connection_pages.h"

#include "editor/page_texts.h"

#include <cstdio>
#include <iterator>

#include "platform/text.h"

namespace orc::editor {

using scenario::CopyText;
using scenario::CopyUnterminated;
using scenario::FieldText;

namespace {

using scenario::FieldNamed;
namespace blocks = scenario::fields;

constexpr const scenario::ParamField& kStartPort = FieldNamed(blocks::kStartCnx, "nPort");
constexpr const scenario::ParamField& kStartAddress = FieldNamed(blocks::kStartCnx, "szRemoteAddress");
constexpr const scenario::ParamField& kDscp = FieldNamed(blocks::kStartCnx, "wDscp");
constexpr const scenario::ParamField& kVolume = FieldNamed(blocks::kStartCnx, "nVolume");
constexpr const scenario::ParamField& kSetPort = FieldNamed(blocks::kSetCnx, "nPort");
constexpr const scenario::ParamField& kSetAddress = FieldNamed(blocks::kSetCnx, "szRemoteAddress");
constexpr const scenario::ParamField& kLocalAddress = FieldNamed(blocks::kSelectInterface, "szLocalAddress");
// The throughput group serves both connection-setting pages, which take the same values.
constexpr const scenario::ParamField& kPacketSize = FieldNamed(blocks::kStartCnx, "nPacketSize");
constexpr const scenario::ParamField& kDelay = FieldNamed(blocks::kStartCnx, "nInterPacketDelay");
constexpr const scenario::ParamField& kThroughput = FieldNamed(blocks::kStartCnx, "nThroughput");

constexpr bool SameLimits(const scenario::ParamField& a, const scenario::ParamField& b) {
  return a.low == b.low && a.high == b.high && a.typing == b.typing;
}
// Both pages use the edit configurations and range checks built from the kStartCnx fields. If the
// limits of a kSetCnx field drift away from them, the build stops here instead of the set page
// checking against the wrong range.
static_assert(SameLimits(kStartPort, kSetPort) && SameLimits(kStartAddress, kSetAddress) &&
              SameLimits(kPacketSize, FieldNamed(blocks::kSetCnx, "nPacketSize")) &&
              SameLimits(kDelay, FieldNamed(blocks::kSetCnx, "nInterPacketDelay")) &&
              SameLimits(kThroughput, FieldNamed(blocks::kSetCnx, "nThroughput")));

constexpr MyEditConfig kPortConfig = DecimalConfig(kStartPort, true);
constexpr MyEditConfig kDataSizeConfig = DecimalConfig(kPacketSize, true);
constexpr MyEditConfig kDelayConfig = DecimalConfig(kDelay, true);
constexpr MyEditConfig kThroughputConfig = DecimalConfig(kThroughput, false);
constexpr MyEditConfig kDscpConfig = HexConfig(kDscp, true);
constexpr MyEditConfig kVolumeConfig = DecimalConfig(kVolume, false);

constexpr const char* kVolumeUnits[] = {"B", "KB", "MB", "GB", "Pkts"};

// Builds a fresh list, which starts enabled and visible. A page that wants it disabled must say so
// after this call.
template <typename Items>
ChoiceList MakeList(const Items& items, int selected) {
  ChoiceList list;
  list.items.assign(std::begin(items), std::end(items));
  list.selected = selected;
  return list;
}

// The receive mode list is indexed by the mode's value + 1, from the current mode (-1).
constexpr bool ReceiveModesFollowTheList() {
  for (size_t i = 0; i < std::size(scenario::choices::kReceiveModes); ++i)
    if (scenario::choices::kReceiveModes[i].value != static_cast<int32_t>(i) - 1) return false;
  return true;
}
// The set page converts with index - 1 and mode + 1 and never looks the value up, so a reordered
// or sparse table would store the wrong mode.
static_assert(ReceiveModesFollowTheList());

// "TCP" selects TCP, any other non-empty text UDP.
void LoadProtocol(ChoiceList& protocol, const char (&field)[3]) {
  // An empty field leaves the selection as it was, which is "None" after DoCreate.
  const std::string_view text = FieldText(field);
  if (!text.empty()) protocol.selected = text == "TCP" ? 1 : 2;
}

// The three characters of "TCP" or "UDP" fill the field completely, leaving no room for a
// terminator. "None" writes nothing, so the block keeps the protocol it came with.
void StoreProtocol(const ChoiceList& protocol, char (&field)[3]) {
  if (protocol.selected == 1 || protocol.selected == 2) {
    CopyUnterminated(field, kProtocolItems[protocol.selected]);
  }
}

// Reads one or two hexadecimal digits: "2E" gives 2 * 16 + 14 = 46. Empty text, longer text or a
// character that is no digit gives -1, which cannot be mistaken for a parsed value.
int HexValue(std::string_view text) {
  if (text.empty() || text.size() > 2) return -1;
  int value = 0;
  for (char c : text) {
    const int digit = platform::HexDigitValue(c);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Fills data size and inter packet delay from a loaded line; the delay only when it is the
// user's value (no throughput, or the delay is the fixed one).
void LoadSizeAndDelay(ThroughputGroup& group, int32_t packetSize, int32_t delay,
                      int32_t throughput, uint8_t sizeFixed) {
  if (packetSize > 0) group.dataSize.SetText(Decimal(packetSize));
  // With throughput 500 and sizeFixed 1 the stored delay is skipped and the field stays as it was;
  // with sizeFixed 0, or no throughput, it is shown. A delay of 0 is a real value, whereas a
  // negative one stands for an empty field.
  if (delay >= 0 && (throughput < 1 || sizeFixed == 0)) {
    group.interPacketDelay.SetText(Decimal(delay));
  }
}

void LoadThroughput(ThroughputGroup& group, int32_t throughput, uint8_t sizeFixed) {
  // Zero or less means that the line has no throughput, and the group keeps its state.
  if (throughput <= 0) return;
  group.value.SetText(Decimal(throughput));
  // Must come before SwitchOn, whose Apply reads sizeAdjustable to decide which field is enabled.
  // The value 1 pairs with "Data Size adjustable", the same mapping both Write methods use.
  group.sizeAdjustable = sizeFixed == 1;
  group.SwitchOn();
}

// Checks 4 to 6 of both connection-setting pages; every failure stops.
bool CheckThroughputGroup(const ThroughputGroup& group, MessageSink* sink) {
  // The value matters only while the box is checked. Emptiness is tested first so that a missing
  // value and one below 1 get different messages.
  if (group.box.checked) {
    if (group.value.Empty()) {
      Show(sink, PageMsg::ThroughputMissing);
      return false;
    }
    if (group.value.Value() < 1) {
      Show(sink, PageMsg::ThroughputNotPositive);
      return false;
    }
  }
  // Size and delay are tested whether or not the box is checked, because Write stores them in both
  // cases. Empty is accepted for either.
  if (!group.dataSize.Empty()) {
    if (!scenario::WithinLimits(kPacketSize, group.dataSize.Value())) {
      Show(sink, PageMsg::PacketSizeRange);
      return false;
    }
  }
  if (!group.interPacketDelay.Empty() && group.interPacketDelay.Value() < 0) {
    Show(sink, PageMsg::InterPacketDelayRange);
    return false;
  }
  return true;
}

// Group titles of the inputs both connection-setting pages share.
struct SharedTitles {
  const char* connections;
  const char* address;
  const char* portProtocol;
  const char* sizeDelay;
  const char* throughput;
};

// Binds the inputs common to both pages. The throughput group comes last, so a caller adding to an
// earlier group has to select that group again.
void BindShared(FieldBinder& b, const SharedTitles& titles, bool allNone,
                ConnectionBoxes& connections, TextField& address, CMyEdit& port,
                ChoiceList& protocol, ThroughputGroup& throughput) {
  b.Group("connections", titles.connections).Connections("connections", connections, allNone);
  b.Group("address", titles.address).Text("address", {}, address);
  b.Group("portProtocol", titles.portProtocol);
  b.Number("port", texts::kPort, port).List("protocol", texts::kProtocol, protocol);
  throughput.Bind(b, titles.sizeDelay, titles.throughput);
}

// An empty port passes, since the port is optional. The limits of kStartPort serve the set page
// too, as the assertion above guarantees.
bool PortOutOfRange(const CMyEdit& port) {
  return !port.Empty() && !scenario::WithinLimits(kStartPort, port.Value());
}

}  // namespace

// --- ThroughputGroup ------------------------------------------------------------

void ThroughputGroup::Create(OkState* ok, const char* valueLabelText) {
  dataSize.Create(kDataSizeConfig, ok);
  interPacketDelay.Create(kDelayConfig, ok);
  value.Create(kThroughputConfig, ok);
  // A new CheckBox is unchecked and visible, so a page that wants the group hidden must call
  // SetVisible after Create.
  box = CheckBox{};
  valueLabel = Label{valueLabelText};
  sizeAdjustable = true;
  // Runs last because it derives the enabled flags from the box and the choice set just above.
  Apply();
}

// Derives each enabled flag from box.checked and sizeAdjustable, so every change to either has to
// be followed by a call. Unchecked, size and delay are both editable and the value is not;
// checked, exactly one of size and delay is, for example the size when sizeAdjustable is true.
void ThroughputGroup::Apply() {
  value.enabled = box.checked;
  radiosEnabled = box.checked;
  valueLabel.enabled = box.checked;
  if (box.checked) {
    dataSize.enabled = sizeAdjustable;
    interPacketDelay.enabled = !sizeAdjustable;
  } else {
    dataSize.enabled = true;
    interPacketDelay.enabled = true;
  }
}

// The size or delay choice survives switching off and on again, since only the box changes here.
void ThroughputGroup::ClickBox() {
  box.checked = !box.checked;
  Apply();
}

void ThroughputGroup::SwitchOn() {
  box.checked = true;
  Apply();
}

// Refused while the box is unchecked, because Apply then has the radio buttons disabled.
bool ThroughputGroup::ChooseSizeAdjustable() {
  if (!radiosEnabled) return false;
  sizeAdjustable = true;
  Apply();
  return true;
}

bool ThroughputGroup::ChooseDelayAdjustable() {
  if (!radiosEnabled) return false;
  sizeAdjustable = false;
  Apply();
  return true;
}

// Changes visibility alone: texts, the box's check and the enabled flags are kept, so hidden
// inputs still hold their values.
void ThroughputGroup::SetVisible(bool on) {
  dataSize.visible = on;
  interPacketDelay.visible = on;
  box.visible = on;
  value.visible = on;
  valueLabel.visible = on;
}

void ThroughputGroup::Bind(FieldBinder& b, const char* sizeDelayTitle, const char* title) {
  // Both groups follow box.visible through Visible(). The callbacks hold this, so the
  // ThroughputGroup must stay alive and in place for as long as the binder may call them.
  const auto shown = [this](FieldGroup& g) { g.visible = Visible(); };
  b.Group("sizeDelay", sizeDelayTitle, {}, shown);
  b.Number("dataSize", texts::kDataSize, dataSize);
  b.Number("interPacketDelay", texts::kDelay, interPacketDelay);
  b.Group("throughput", title, {}, shown);
  b.Check("throughput.box", {}, box, [this] { ClickBox(); });
  b.Number("throughput.value", {}, value).CaptionFrom(valueLabel);
  // Button 0 is the adjustable size and button 1 the adjustable delay. The setter passes on the
  // refusal of the Choose methods when the buttons are disabled.
  b.Radio(
      "throughput.adjust", {}, {texts::kSizeAdjustable, texts::kDelayAdjustable},
      [this] { return sizeAdjustable ? 0 : 1; },
      [this](int i) { return i == 0 ? ChooseSizeAdjustable() : ChooseDelayAdjustable(); },
      [this] { return radiosEnabled; });
}

// --- CComStartCnx ---------------------------------------------------------------

void CComStartCnx::DoCreate() {
  connections = ConnectionBoxes{};
  connections.hasAllNone = false;
  address = TextField{"", kStartAddress.typing};
  port.Create(kPortConfig, &ok_);
  protocol = MakeList(kProtocolItems, 0);
  throughput.Create(&ok_, "Value : ");
  dscp.Create(kDscpConfig, &ok_);
  volumeBox = CheckBox{};
  volume.Create(kVolumeConfig, &ok_);
  // Volume and duration start disabled to match their unchecked boxes. Each disabling follows the
  // Create, MakeList or assignment that sets up the field, as a fresh list or time field is
  // enabled.
  volume.enabled = false;
  volumeUnit = MakeList(kVolumeUnits, 0);
  volumeUnit.enabled = false;
  durationBox = CheckBox{};
  duration = TimeField{};
  duration.enabled = false;
}

void CComStartCnx::BindFields(FieldBinder& b) {
  const SharedTitles titles{texts::kStartCnxConnections, texts::kStartCnxAddress,
                            texts::kStartCnxPortProtocol, texts::kStartCnxSizeDelay,
                            texts::kStartCnxThroughput};
  BindShared(b, titles, false, connections, address, port, protocol, throughput);
  b.Group("dscp", texts::kDscpGroup).Number("dscp", texts::kDscpLabel, dscp);
  // Takes the following volume and duration inputs out of the "dscp" group.
  b.InGroup({});
  b.Check("volumeBox", texts::kVolume, volumeBox, [this] { ClickVolume(); });
  b.Number("volume", {}, volume).List("volumeUnit", {}, volumeUnit);
  b.Check("durationBox", texts::kDuration, durationBox, [this] { ClickDuration(); });
  b.Time("duration", {}, duration);
}

// Volume and duration exclude each other: a click toggles this box and clears the other, so at
// most one is checked. Both may be off. The entered numbers are kept, only their fields are
// disabled.
void CComStartCnx::ClickVolume() {
  volumeBox.checked = !volumeBox.checked;
  volume.enabled = volumeBox.checked;
  volumeUnit.enabled = volumeBox.checked;
  durationBox.checked = false;
  duration.enabled = false;
}

// Mirror of ClickVolume, with the enabled flags again following the two boxes.
void CComStartCnx::ClickDuration() {
  durationBox.checked = !durationBox.checked;
  duration.enabled = durationBox.checked;
  volumeBox.checked = false;
  volume.enabled = false;
  volumeUnit.enabled = false;
}

// Stops at the first failure, so the user sees one message at a time.
bool CComStartCnx::CheckParams() {
  if (connections.Count() == 0) {
    Report(PageMsg::SelectConnection);
    return false;
  }
  if (PortOutOfRange(port)) {
    Report(PageMsg::PortRange);
    return false;
  }
  if (volumeBox.checked) {
    if (volume.Empty()) {
      Report(PageMsg::VolumeMissing);
      return false;
    }
    if (volume.Value() < 1) {
      Report(PageMsg::VolumeNotPositive);
      return false;
    }
  }
  // A checked duration of 00:00:00 is refused, as 0 in the block is read back as no duration.
  if (durationBox.checked && duration.IsZero()) {
    Report(PageMsg::DurationNotPositive);
    return false;
  }
  // The helper has already shown its message through Sink(), so there is nothing to report here.
  if (!CheckThroughputGroup(throughput, Sink())) return false;
  if (!dscp.Empty()) {
    // Text that is not hexadecimal arrives here as -1 and goes through the same limit check as a
    // parsed number.
    if (!scenario::WithinLimits(kDscp, HexValue(dscp.Text()))) {
      Report(PageMsg::DscpRange);
      return false;
    }
  }
  // Typing is held to the limit, but a loaded address is assigned directly, so its fit is checked
  // here as well.
  return CheckFits(address.text, kStartAddress, "destination IP address or host name");
}

void CComStartCnx::Write(CommandLine& line) const {
  // Works on a copy of the line's block. Fields left untouched below, such as the address or port
  // when empty, keep the values they had in it, and the line changes only at the final Set.
  auto p = line.Get<scenario::StartCnxParams>();
  connections.Store(p.aConnections);
  if (!address.Empty()) CopyText(p.szRemoteAddress, address.text);
  if (!port.Empty()) p.nPort = ToInt32(port.Value());
  StoreProtocol(protocol, p.szProtocol);
  // An empty field is stored as -1 because 0 is a valid entry; LoadParams shows values from 0 up.
  p.wDscp = dscp.Empty() ? int16_t{-1} : static_cast<int16_t>(HexValue(dscp.Text()));
  // The limit not chosen is zeroed so that the block never leaves here with both when a box is
  // checked. With neither box checked, both stored numbers stay as they were. A duration of
  // 01:30:05 is stored as 5405 seconds.
  if (volumeBox.checked) {
    p.nVolume = ToInt32(volume.Value());
    CopyUnterminated(p.szVolumeUnit, volumeUnit.SelectedText());
    p.nDuration = 0;
  } else if (durationBox.checked) {
    p.nDuration = duration.Seconds();
    p.nVolume = 0;
  }
  if (throughput.box.checked) {
    p.nThroughput = ToInt32(throughput.value.Value());
    p.bSizeFixed = throughput.sizeAdjustable ? 1 : 0;
  }
  if (!throughput.dataSize.Empty()) p.nPacketSize = ToInt32(throughput.dataSize.Value());
  // Unlike the packet size, the delay is written even when empty, as -1, since 0 is a delay in its
  // own right.
  p.nInterPacketDelay = throughput.interPacketDelay.Empty()
                            ? -1
                            : ToInt32(throughput.interPacketDelay.Value());
  line.Set(p);
}

void CComStartCnx::LoadParams(const CommandLine& line) {
  // For another command the page keeps the defaults from DoCreate.
  if (line.nCommand != scenario::G_SET_AND_START) return;
  const auto p = line.Get<scenario::StartCnxParams>();
  connections.Load(p.aConnections);
  LoadProtocol(protocol, p.szProtocol);
  const std::string_view addr = FieldText(p.szRemoteAddress);
  if (!addr.empty()) address.text.assign(addr);
  if (p.nPort > 0) port.SetText(Decimal(p.nPort));
  if (p.wDscp >= 0) {
    char hex[3];
    // The mask keeps the number to two digits, which with the terminator exactly fill the buffer.
    // A value of 10 is shown as "0A".
    std::snprintf(hex, sizeof hex, "%2.2X", static_cast<unsigned>(p.wDscp & 0xFF));
    dscp.SetText(hex);
  }
  // The boxes and enabled flags are set directly because ClickVolume would toggle them.
  if (p.nVolume > 0) {
    volume.SetText(Decimal(p.nVolume));
    volumeBox.checked = true;
    volume.enabled = true;
    volumeUnit.enabled = true;
    durationBox.checked = false;
    duration.enabled = false;
    const std::string_view unit = FieldText(p.szVolumeUnit);
    // A unit that is not in the list leaves the selection unchanged, which is "B" on a freshly
    // created page.
    for (int i = 0; i < static_cast<int>(std::size(kVolumeUnits)); ++i) {
      if (unit == kVolumeUnits[i]) volumeUnit.selected = i;
    }
  }
  // Runs after the volume block, so a line carrying both ends up with the duration selected and
  // the volume disabled, though its number remains in the field.
  if (p.nDuration > 0) {
    volumeBox.checked = false;
    volume.enabled = false;
    volumeUnit.enabled = false;
    durationBox.checked = true;
    duration.enabled = true;
    // Without the remainder Set would refuse an hour above 23 and leave the field unchanged. For
    // example, 90061 seconds leave 3661, shown as 01:01:01.
    const int32_t secs = p.nDuration % 86400;  // the time field holds less than a day
    duration.Set(secs / 3600, secs / 60 % 60, secs % 60);
  }
  LoadThroughput(throughput, p.nThroughput, p.bSizeFixed);
  LoadSizeAndDelay(throughput, p.nPacketSize, p.nInterPacketDelay, p.nThroughput, p.bSizeFixed);
}

// --- CComSetCnx -----------------------------------------------------------------

void CComSetCnx::DoCreate() {
  connections = ConnectionBoxes{};
  address = TextField{"", kSetAddress.typing};
  port.Create(kPortConfig, &ok_);
  protocol = MakeList(kProtocolItems, 0);
  receiveMode = MakeList(kReceiveModeItems, 0);
  throughput.Create(&ok_, "Value: ");
  // Create has just made the group visible. It must be hidden here because the starting mode,
  // index 0, is not the generator.
  throughput.SetVisible(false);
  modeFileGroup = Label{"Filename"};
  modeFileGroup.visible = false;
  modeFile = TextField{};
  modeFile.visible = false;
}

void CComSetCnx::BindFields(FieldBinder& b) {
  const SharedTitles titles{texts::kSetCnxConnections, texts::kSetCnxAddress,
                            texts::kSetCnxPortProtocol, texts::kSetCnxSizeDelay,
                            texts::kSetCnxThroughput};
  BindShared(b, titles, true, connections, address, port, protocol, throughput);
  // BindShared ended in the throughput group, so the port and protocol group is selected again for
  // the receive mode list.
  b.InGroup("portProtocol");
  b.List("receiveMode", {}, receiveMode, [this](int i) { return SelectReceiveMode(i); });
  // Title and visibility are taken from modeFileGroup, which SelectReceiveMode updates, so the
  // group follows the chosen mode.
  b.Group("modeFile", {}, {}, [this](FieldGroup& g) {
    g.title = modeFileGroup.text;
    g.visible = modeFileGroup.visible;
  });
  b.Text("modeFile", {}, modeFile);
  b.Browse("modeFile.browse", texts::kBrowseDots, kBrowse, "modeFile",
           [this](std::string_view chosen) { BrowseResult(chosen); });
}

// Stores the choice and shows the inputs that belong to it: the throughput group for the
// generator, the file name for the two file modes, neither for the rest. An index outside the list
// changes nothing and returns false.
bool CComSetCnx::SelectReceiveMode(int index) {
  if (index < 0 || index >= static_cast<int>(receiveMode.items.size())) return false;
  receiveMode.selected = index;
  // Index 0 is mode -1, the current mode.
  const int mode = index - 1;
  throughput.SetVisible(mode == scenario::RECEIVE_MODE_GENERATOR);
  const bool file = mode == scenario::RECEIVE_MODE_ABSORBER_FILE ||
                    mode == scenario::RECEIVE_MODE_ECHOER_FILE;
  modeFileGroup.visible = file;
  modeFile.visible = file;
  // Other modes leave the old title in place, which does not show because the group is hidden.
  if (mode == scenario::RECEIVE_MODE_ABSORBER_FILE) modeFileGroup.text = kAbsorberFileTitle;
  if (mode == scenario::RECEIVE_MODE_ECHOER_FILE) modeFileGroup.text = kEchoerFileTitle;
  return true;
}

bool CComSetCnx::CheckParams() {
  // Failures are collected here instead of ending the check, so one call can report several
  // problems, for example no connection and a port out of range.
  bool ok = true;
  if (connections.Count() == 0) {
    Report(PageMsg::SelectConnection);
    ok = false;
  }
  // At least one of port, address, protocol and receive mode has to be given. The throughput
  // inputs need no test of their own, as they are written only in generator mode, which already
  // counts as a receive mode.
  if (port.Empty() && address.Empty() && protocol.selected == 0 && receiveMode.selected == 0) {
    Report(PageMsg::NoSetCnxParameter);
    ok = false;
  }
  if (PortOutOfRange(port)) {
    Report(PageMsg::PortRange);
    ok = false;
  }
  // The one check that ends the method early; the length checks below are then skipped.
  if (!CheckThroughputGroup(throughput, Sink())) return false;
  // CheckFits stands before && so that it runs and reports even when ok is already false.
  ok = CheckFits(address.text, kSetAddress, "remote IP address or host name") && ok;
  const int mode = receiveMode.selected - 1;
  // The file name is checked only in the modes for which Write stores it.
  if (mode == scenario::RECEIVE_MODE_ABSORBER_FILE || mode == scenario::RECEIVE_MODE_ECHOER_FILE) {
    ok = CheckFits(modeFile.text, FieldNamed(blocks::kSetCnx, "szModeFile"), "file name") && ok;
  }
  return ok;
}

void CComSetCnx::Write(CommandLine& line) const {
  auto p = line.Get<scenario::SetCnxParams>();
  connections.Store(p.aConnections);
  if (!address.Empty()) CopyText(p.szRemoteAddress, address.text);
  if (!port.Empty()) p.nPort = ToInt32(port.Value());
  StoreProtocol(protocol, p.szProtocol);
  p.nReceiveMode = receiveMode.selected - 1;
  // Text left in the hidden field after a change of mode is not written to the line.
  if ((p.nReceiveMode == scenario::RECEIVE_MODE_ABSORBER_FILE ||
       p.nReceiveMode == scenario::RECEIVE_MODE_ECHOER_FILE) &&
      !modeFile.Empty()) {
    CopyText(p.szModeFile, modeFile.text);
  }
  // In other modes the throughput, size and delay in the block keep the values they came with,
  // whatever the hidden group holds.
  if (p.nReceiveMode == scenario::RECEIVE_MODE_GENERATOR) {
    if (throughput.box.checked) {
      p.nThroughput = ToInt32(throughput.value.Value());
      p.bSizeFixed = throughput.sizeAdjustable ? 1 : 0;
    }
    if (!throughput.dataSize.Empty()) p.nPacketSize = ToInt32(throughput.dataSize.Value());
    p.nInterPacketDelay = throughput.interPacketDelay.Empty()
                              ? -1
                              : ToInt32(throughput.interPacketDelay.Value());
  }
  line.Set(p);
}

void CComSetCnx::LoadParams(const CommandLine& line) {
  const auto p = line.Get<scenario::SetCnxParams>();
  connections.Load(p.aConnections);
  LoadProtocol(protocol, p.szProtocol);
  const std::string_view addr = FieldText(p.szRemoteAddress);
  if (!addr.empty()) address.text.assign(addr);
  if (p.nPort > 0) port.SetText(Decimal(p.nPort));
  // A mode outside the list (file input) keeps "Current".
  if (p.nReceiveMode < scenario::RECEIVE_MODE_CURRENT ||
      p.nReceiveMode > scenario::RECEIVE_MODE_DISABLE) {
    return;
  }
  // Set directly instead of through SelectReceiveMode, so the branches below switch the visibility
  // themselves. Modes with no inputs of their own need no branch, as DoCreate has hidden both
  // groups.
  receiveMode.selected = p.nReceiveMode + 1;
  if (p.nReceiveMode == scenario::RECEIVE_MODE_ABSORBER_FILE ||
      p.nReceiveMode == scenario::RECEIVE_MODE_ECHOER_FILE) {
    modeFileGroup.visible = true;
    modeFile.visible = true;
    throughput.SetVisible(false);
    modeFile.text.assign(FieldText(p.szModeFile));
  } else if (p.nReceiveMode == scenario::RECEIVE_MODE_GENERATOR) {
    throughput.SetVisible(true);
    modeFileGroup.visible = false;
    modeFile.visible = false;
    // Size, delay and throughput are loaded only in generator mode, matching what Write stores.
    LoadThroughput(throughput, p.nThroughput, p.bSizeFixed);
    LoadSizeAndDelay(throughput, p.nPacketSize, p.nInterPacketDelay, p.nThroughput,
                     p.bSizeFixed);
  }
}

// --- CComStopCnx ----------------------------------------------------------------

void CComStopCnx::DoCreate() { connections = ConnectionBoxes{}; }

void CComStopCnx::BindFields(FieldBinder& b) {
  b.Group("connections", texts::kStopCnxConnections).Connections("connections", connections, true);
}

// Choosing at least one connection is the only requirement, since the page has no other input.
bool CComStopCnx::CheckParams() {
  if (connections.Count() > 0) return true;
  Report(PageMsg::SelectConnection);
  return false;
}

// Reads the block, replaces its connections and puts it back, so its other contents survive.
void CComStopCnx::Write(CommandLine& line) const {
  auto p = line.Get<scenario::StopCnxParams>();
  connections.Store(p.aConnections);
  line.Set(p);
}

void CComStopCnx::LoadParams(const CommandLine& line) {
  connections.Load(line.Get<scenario::StopCnxParams>().aConnections);
}

// --- CComSelectInterface --------------------------------------------------------

void CComSelectInterface::DoCreate() {
  connections = ConnectionBoxes{};
  ipv6 = false;
  localAddress = TextField{"", kLocalAddress.typing};
}

void CComSelectInterface::BindFields(FieldBinder& b) {
  b.Group("connections", texts::kSetCnxConnections).Connections("connections", connections, true);
  b.Group("ipVersion", texts::kIpVersion).Radio(
      "ipVersion", {}, {"IPv4", "IPv6"}, [this] { return ipv6 ? 1 : 0; },
      [this](int i) {
        ipv6 = i == 1;
        return true;
      });
  b.InGroup({}).Text("localAddress", texts::kLocalAddress, localAddress);
}

bool CComSelectInterface::CheckParams() {
  if (connections.Count() == 0) {
    Report(PageMsg::SelectConnection);
    return false;
  }
  // The address is optional, so the check concerns its fit and not whether it was entered.
  return CheckFits(localAddress.text, kLocalAddress, "local IP address");
}

void CComSelectInterface::Write(CommandLine& line) const {
  auto p = line.Get<scenario::SelectInterfaceParams>();
  connections.Store(p.aConnections);
  // The version is written every time, whereas an empty address leaves the one in the block.
  CopyText(p.szIpVersion, ipv6 ? "IPv6" : "IPv4");
  if (!localAddress.Empty()) CopyText(p.szLocalAddress, localAddress.text);
  line.Set(p);
}

void CComSelectInterface::LoadParams(const CommandLine& line) {
  const auto p = line.Get<scenario::SelectInterfaceParams>();
  connections.Load(p.aConnections);
  ipv6 = FieldText(p.szIpVersion) != "IPv4";
  // Assigned even when empty, so a line without an address clears the field.
  localAddress.text.assign(FieldText(p.szLocalAddress));
}

}  // namespace orc::editor
