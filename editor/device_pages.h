#pragma once
// Pages that set up the time reference devices, the packet capture and the rule for files
// that exist.

#include <string>

#include "editor/parameter_page.h"
#include "scenario/param_fields.h"

namespace orc::editor {

// The list's index is the device type.
inline constexpr auto kTimeDeviceItems = scenario::ChoiceTexts(scenario::choices::kDeviceTypes);

class CComSetGPS : public ParameterPage {
 public:
  using ParameterPage::ParameterPage;

  ChoiceList device;         // index = nDeviceType
  Label serialGroup;         // "Tyka1 / Tyka2 Time Device Parameters"
  Label comLabel;
  ChoiceList comPort;        // "COM1" .. "COM6"
  CheckBox savePosition;     // "Save the GPS position value in data packets each ..."
  TextField positionPeriod;  // up to 2 characters
  Label positionUnit;        // "Second(s)"
  Label ntpGroup;            // "Tyka3 NTP Time Server Parameters"
  Label ntpLabel;            // "NTP Time Server IP Address:"
  IpAddressField ntpAddress;
  CheckBox waitSynchro;      // "Wait the synchronization with the Time Device"
  Label waitLabel;           // "Wait during: "
  TextField waitValue;       // up to 3 characters
  Label waitUnit;            // "Second(s)"

  bool SelectDevice(int index);
  bool SelectComPort(int index);
  void ClickSavePosition();
  void ClickWaitSynchro();

  void LoadParams(const CommandLine& line) override;
  bool CheckParams() override;

 protected:
  void DoCreate() override;
  void Write(CommandLine& line) const override;
  void BindFields(FieldBinder& binder) override;

 private:
  void ApplySerial();
  void ApplyWait();
  void ApplyAll();
  bool Serial() const { return device.selected == 1 || device.selected == 2; }
};

class CComSetKairo : public ParameterPage {
 public:
  using ParameterPage::ParameterPage;

  // 0 "Not Selected", 1 "LPT1", 2 "LPT2", 3 "LPT3".
  int port = 0;
  bool Choose(int index);

  void LoadParams(const CommandLine& line) override;

 protected:
  void DoCreate() override { port = 0; }
  void Write(CommandLine& line) const override;
  void BindFields(FieldBinder& binder) override;
};

class CComSetSniffer : public ParameterPage {
 public:
  using ParameterPage::ParameterPage;

  TextField fileName;    // no typing limit
  CheckBox headersOnly;  // "Save only headers of the packets (Data are not registered)"

  static constexpr FileChooserSetup kBrowse{
      "Automation Tool for Packetron - Traffic capture filename",
      "Traffic capture files (*.Trc)|*.Trc|All files (*.*)|*.*||", "Trc", false};

  void BrowseResult(std::string_view chosen) { fileName.text.assign(chosen); }

  void LoadParams(const CommandLine& line) override;
  bool CheckParams() override;

 protected:
  void DoCreate() override;
  void Write(CommandLine& line) const override;
  void BindFields(FieldBinder& binder) override;
};

class CComSetFileMode : public ParameterPage {
 public:
  using ParameterPage::ParameterPage;

  bool rename = false;  // "Rename: ..." chosen, else "Overwrite: ..."

  void LoadParams(const CommandLine& line) override;

 protected:
  void DoCreate() override { rename = false; }
  void Write(CommandLine& line) const override;
  void BindFields(FieldBinder& binder) override;
};

}  // namespace orc::editor
