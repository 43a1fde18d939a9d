/*
 * Moves the settings of four commands between the parameter records inside a CommandLine and the
 * controls of their dialog pages. DoCreate gives the controls their defaults and LoadParams then
 * overwrites them from an existing line, so it has to run second. Where a page takes typed text,
 * CheckParams judges it before a store, because Write converts and copies without testing ranges.
 * On the time device page, device.selected and the two check boxes decide which controls are
 * enabled and which record fields are written.
 */
#include "editor/device_pages.h"

#include <iterator>

#include "editor/page_texts.h"

namespace orc::editor {

namespace {

constexpr auto kKairoPorts = scenario::ChoiceTexts(scenario::choices::kLptPorts);

// The device list and the port buttons are indexed by the value the record holds.
constexpr bool IndexIsValue(std::span<const scenario::FieldChoice> choices) {
  // A list whose second entry held the value 2 would fail at i = 1, since position and value must
  // agree from 0 upwards.
  for (size_t i = 0; i < choices.size(); ++i)
    if (choices[i].value != static_cast<int32_t>(i)) return false;
  return true;
}
// Reordering the choices or leaving a gap stops the build here; otherwise a page would store a
// type or port other than the one shown.
static_assert(IndexIsValue(scenario::choices::kDeviceTypes) && IndexIsValue(scenario::choices::kLptPorts));

using scenario::FieldNamed;
namespace blocks = scenario::fields;

// The limits come from the field table, so the port list, the typing widths and the range checks
// all follow one definition.
constexpr const scenario::ParamField& kComPort = FieldNamed(blocks::kTimeDevice, "nComPort");
constexpr const scenario::ParamField& kPositionPeriod = FieldNamed(blocks::kTimeDevice, "nPositionPeriod");
constexpr const scenario::ParamField& kSynchroTimeout = FieldNamed(blocks::kTimeDevice, "nSynchroTimeout");
// The port list is indexed by the port's number - 1.
static_assert(kComPort.low == 1);

}  // namespace

using scenario::CopyText;
using scenario::FieldText;

// --- CComSetGPS -----------------------------------------------------------------

void CComSetGPS::DoCreate() {
  device = ChoiceList{};
  device.items.assign(std::begin(kTimeDeviceItems), std::end(kTimeDeviceItems));
  device.selected = 0;
  serialGroup = Label{"Tyka1 / Tyka2 Time Device Parameters"};
  comLabel = Label{"Communication port for the Tyka1 / Tyka2 Time Device:"};
  comPort = ChoiceList{};
  // Entry 0 is the lowest port, so list index and port number differ by one throughout this page.
  for (int64_t i = kComPort.low; i <= kComPort.high; ++i) comPort.items.push_back("COM" + std::to_string(i));
  comPort.selected = 0;
  savePosition = CheckBox{};
  positionPeriod = TextField{"", scenario::EntryDigits(kPositionPeriod)};
  positionUnit = Label{"Second(s)"};
  ntpGroup = Label{"Tyka3 NTP Time Server Parameters"};
  ntpLabel = Label{"NTP Time Server IP Address:"};
  ntpAddress = IpAddressField{};
  waitSynchro = CheckBox{};
  waitLabel = Label{"Wait during: "};
  waitValue = TextField{"", scenario::EntryDigits(kSynchroTimeout)};
  waitUnit = Label{"Second(s)"};
  // With device 0 selected, this disables every control except the device list until a device is
  // chosen.
  ApplyAll();
}

void CComSetGPS::BindFields(FieldBinder& b) {
  b.List("device", texts::kTimeDevice, device, [this](int i) { return SelectDevice(i); });
  b.Group("serial", {}, {}, [this](FieldGroup& g) {
    // The title and enabled state are read from the label inside the callback, so the group shows
    // what the last Apply call set rather than a copy made at binding.
    g.title = serialGroup.text;
    g.enabled = serialGroup.enabled;
  });
  b.List("comPort", {}, comPort, [this](int i) { return SelectComPort(i); }).CaptionFrom(comLabel);
  b.Check("savePosition", texts::kSavePosition, savePosition, [this] { ClickSavePosition(); });
  b.Text("positionPeriod", {}, positionPeriod).UnitFrom(positionUnit);
  b.Group("ntp", {}, {}, [this](FieldGroup& g) {
    g.title = ntpGroup.text;
    g.enabled = ntpGroup.enabled;
  });
  b.Ip("ntpAddress", {}, ntpAddress).CaptionFrom(ntpLabel);
  b.InGroup({});
  b.Check("waitSynchro", texts::kWaitSynchro, waitSynchro, [this] { ClickWaitSynchro(); });
  b.Text("waitValue", {}, waitValue).CaptionFrom(waitLabel).UnitFrom(waitUnit);
}

// Disabling never unchecks a box.
void CComSetGPS::ApplySerial() {
  const bool serial = Serial();
  serialGroup.enabled = serial;
  comLabel.enabled = serial;
  comPort.enabled = serial;
  savePosition.enabled = serial;
  // The period needs both a serial device and the check mark. The mark survives a change of
  // device: going from device 1 with the box checked to 3 and then to 2 enables the period again.
  positionPeriod.enabled = serial && savePosition.checked;
  positionUnit.enabled = positionPeriod.enabled;
}

void CComSetGPS::ApplyWait() {
  const bool any = device.selected != 0;
  waitSynchro.enabled = any;
  waitLabel.enabled = any && waitSynchro.checked;
  waitValue.enabled = waitLabel.enabled;
  waitUnit.enabled = waitLabel.enabled;
}

void CComSetGPS::ApplyAll() {
  ApplySerial();
  const bool ntp = device.selected == 3;
  ntpGroup.enabled = ntp;
  ntpLabel.enabled = ntp;
  ntpAddress.enabled = ntp;
  ApplyWait();
}

bool CComSetGPS::SelectDevice(int index) {
  // A refused index returns before ApplyAll, so the enabled states change only together with an
  // accepted selection.
  if (index < 0 || !device.Select(index)) return false;
  ApplyAll();
  return true;
}

bool CComSetGPS::SelectComPort(int index) {
  if (index < 0 || !comPort.Select(index)) return false;
  ApplySerial();
  return true;
}

void CComSetGPS::ClickSavePosition() {
  // The box flips first because ApplySerial derives the period's enabled state from it.
  savePosition.checked = !savePosition.checked;
  ApplySerial();
}

void CComSetGPS::ClickWaitSynchro() {
  waitSynchro.checked = !waitSynchro.checked;
  ApplyWait();
}

// Does not stop at the first failure: each failing field reports its own message, and one call can
// report all three.
bool CComSetGPS::CheckParams() {
  bool ok = true;
  if (Serial() && savePosition.checked) {
    if (!scenario::WithinLimits(kPositionPeriod, LeadingInt(positionPeriod.text))) {
      Report(PageMsg::PositionPeriodRange);
      ok = false;
    }
  }
  if (waitSynchro.checked) {
    if (!scenario::WithinLimits(kSynchroTimeout, LeadingInt(waitValue.text))) {
      Report(PageMsg::SynchroTimeoutRange);
      ok = false;
    }
  }
  if (device.selected == 3 &&
      (ntpAddress.IsBlank() || ntpAddress.Dotted() == "0.0.0.0" || ntpAddress.parts[3] == 255)) {
    Report(PageMsg::NtpAddressInvalid);
    ok = false;
  }
  return ok;
}

void CComSetGPS::Write(CommandLine& line) const {
  // Starts from the record already in the line, so fields that the chosen device does not use keep
  // what the line held.
  auto p = line.Get<scenario::TimeDeviceParams>();
  // An index outside 0..3, such as -1 for no selection, is stored as type 3.
  p.nDeviceType = device.selected >= 0 && device.selected <= 3 ? device.selected : 3;
  if (p.nDeviceType == scenario::TIME_DEVICE_TYKA1 ||
      p.nDeviceType == scenario::TIME_DEVICE_TYKA2) {
    // Index 2, shown as COM3, is stored as 3; LoadParams subtracts the one again.
    p.nComPort = comPort.selected + 1;
    if (savePosition.checked) {
      p.wSavePosition = 1;
      p.nPositionPeriod = ToInt32(LeadingInt(positionPeriod.text));
    } else {
      p.wSavePosition = 0;
    }
  }
  if (p.nDeviceType == scenario::TIME_DEVICE_TYKA3_NTP) {
    CopyText(p.szNtpAddress, ntpAddress.Dotted());
  }
  // Without a device there is nothing to wait for, so the flag is cleared even when the disabled
  // box still carries its check mark.
  if (p.nDeviceType == scenario::TIME_DEVICE_NONE) {
    p.wWaitSynchro = 0;
  } else if (waitSynchro.checked) {
    p.wWaitSynchro = 1;
    // An empty text leaves nSynchroTimeout as the line had it.
    if (!waitValue.Empty()) p.nSynchroTimeout = ToInt32(LeadingInt(waitValue.text));
  } else {
    p.wWaitSynchro = 0;
  }
  line.Set(p);
}

// Device types outside the list load as the NTP time server, the type a store gives them;
// a port outside COM1..COM6 leaves the list at COM1.
void CComSetGPS::LoadParams(const CommandLine& line) {
  const auto p = line.Get<scenario::TimeDeviceParams>();
  // Has to come first, because Serial() below reads device.selected.
  device.selected = p.nDeviceType >= 0 && p.nDeviceType <= 3 ? p.nDeviceType : 3;
  if (Serial()) {
    if (scenario::WithinLimits(kComPort, p.nComPort)) comPort.selected = p.nComPort - 1;
    savePosition.checked = p.wSavePosition != 0;
    if (savePosition.checked) positionPeriod.text = Decimal(p.nPositionPeriod);
  }
  if (device.selected == 3) ntpAddress.SetDotted(FieldText(p.szNtpAddress));
  // Tests the type in the record, not the list index: type 0 drops the wait flag, while an
  // unlisted type such as 7 is shown as entry 3 and keeps it.
  waitSynchro.checked = p.wWaitSynchro != 0 && p.nDeviceType != 0;
  if (waitSynchro.checked) waitValue.text = Decimal(p.nSynchroTimeout);
  // Comes last, since the enabled states depend on the device and both check marks just loaded.
  ApplyAll();
}

// --- CComSetKairo ---------------------------------------------------------------

bool CComSetKairo::Choose(int index) {
  // The bounds match the four port choices; a refused index leaves port unchanged.
  if (index < 0 || index > 3) return false;
  port = index;
  return true;
}

void CComSetKairo::BindFields(FieldBinder& b) {
  b.Group("port", texts::kKairoGroup);
  b.Radio(
      "lptPort", {}, {std::begin(kKairoPorts), std::end(kKairoPorts)},
      [this] { return port; }, [this](int i) { return Choose(i); });
}

void CComSetKairo::Write(CommandLine& line) const {
  auto p = line.Get<scenario::KairoParams>();
  p.nLptPort = port;
  line.Set(p);
}

void CComSetKairo::LoadParams(const CommandLine& line) {
  const int32_t v = line.Get<scenario::KairoParams>().nLptPort;
  // Any value other than 0, 1 or 2 selects button 3, so a record holding 9 is written back as 3 on
  // the next store.
  port = v == 0 ? 0 : v == 1 ? 1 : v == 2 ? 2 : 3;
}

// --- CComSetSniffer -------------------------------------------------------------

void CComSetSniffer::DoCreate() {
  fileName = TextField{};
  headersOnly = CheckBox{};
}

void CComSetSniffer::BindFields(FieldBinder& b) {
  b.Group("capture", texts::kCaptureGroup).Text("fileName", {}, fileName);
  // The chosen path goes through BrowseResult into fileName.text, the same text that CheckParams
  // and Write read.
  b.Browse("browse", texts::kBrowse, kBrowse, "fileName",
           [this](std::string_view chosen) { BrowseResult(chosen); });
  b.Check("headersOnly", texts::kHeadersOnly, headersOnly);
}

bool CComSetSniffer::CheckParams() {
  // An empty name returns at once, so only one message appears and the length check always has a
  // name to work on.
  if (fileName.Empty()) {
    Report(PageMsg::CaptureFileMissing);
    return false;
  }
  return CheckFits(fileName.text, FieldNamed(blocks::kSniffer, "szCaptureFile"), "capture filename");
}

void CComSetSniffer::Write(CommandLine& line) const {
  auto p = line.Get<scenario::SnifferParams>();
  CopyText(p.szCaptureFile, fileName.text);
  p.wHeadersOnly = headersOnly.checked ? 1 : 0;
  line.Set(p);
}

void CComSetSniffer::LoadParams(const CommandLine& line) {
  const auto p = line.Get<scenario::SnifferParams>();
  fileName.text.assign(FieldText(p.szCaptureFile));
  // Any nonzero flag loads as checked, and Write then stores it as 1.
  headersOnly.checked = p.wHeadersOnly != 0;
}

// --- CComSetFileMode ------------------------------------------------------------

void CComSetFileMode::BindFields(FieldBinder& b) {
  b.Note("note", [] { return std::string(texts::kFileModeNote); });
  b.Group("rule", texts::kFileModeGroup);
  b.Radio(
      "fileMode", {}, {texts::kOverwrite, texts::kRename}, [this] { return rename ? 1 : 0; },
      [this](int i) {
        // Index 1 means rename and everything else overwrite, matching the order of the two button
        // texts above.
        rename = i == 1;
        return true;
      });
}

void CComSetFileMode::Write(CommandLine& line) const {
  auto p = line.Get<scenario::FileModeParams>();
  p.wFileMode = rename ? 1 : 0;
  line.Set(p);
}

void CComSetFileMode::LoadParams(const CommandLine& line) {
  // A nonzero mode such as 5 loads as rename and is stored again as 1.
  rename = line.Get<scenario::FileModeParams>().wFileMode != 0;
}

}  // namespace orc::editor
