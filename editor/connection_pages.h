#pragma once
// Pages of the commands that address Packetron's numbered connections.

#include <string>
#include <string_view>

#include "editor/parameter_page.h"
#include "scenario/param_fields.h"

namespace orc::editor {

// Data size, inter packet delay and the average throughput with its two "adjustable"
// choices, as on the Set and Start and the Set Connection(s) pages.
struct ThroughputGroup {
  CMyEdit dataSize;      // bytes, 1..65535, empty allowed
  CMyEdit interPacketDelay;  // ms, 0..9999, empty allowed
  CheckBox box;
  CMyEdit value;         // kb/s, 8..999999
  Label valueLabel;
  bool sizeAdjustable = true;  // "Data Size adjustable" chosen, else "Inter Packet Delay adjustable"
  bool radiosEnabled = false;

  void Create(OkState* ok, const char* valueLabelText);
  void ClickBox();
  bool ChooseSizeAdjustable();
  bool ChooseDelayAdjustable();
  void SetVisible(bool on);
  bool Visible() const { return box.visible; }
  // Switches the box on (a loaded line) with the enabling rules.
  void SwitchOn();
  // Registers the two groups of the inputs, titled `sizeDelayTitle` and `title`.
  void Bind(FieldBinder& binder, const char* sizeDelayTitle, const char* title);

 private:
  void Apply();
};

inline constexpr const char* kProtocolItems[] = {"None", "TCP", "UDP"};

class CComStartCnx : public ParameterPage {
 public:
  using ParameterPage::ParameterPage;

  ConnectionBoxes connections;
  TextField address;       // up to 90 characters
  CMyEdit port;            // 1..65535, empty allowed
  ChoiceList protocol;     // "None", "TCP", "UDP"
  ThroughputGroup throughput;
  CMyEdit dscp;            // hexadecimal, up to 2 characters
  CheckBox volumeBox;      // "Volume per connection"
  CMyEdit volume;          // 1..999999999
  ChoiceList volumeUnit;   // "B", "KB", "MB", "GB", "Pkts"
  CheckBox durationBox;    // "Duration"
  TimeField duration;

  void ClickVolume();
  void ClickDuration();

  void LoadParams(const CommandLine& line) override;
  bool CheckParams() override;

 protected:
  void DoCreate() override;
  void Write(CommandLine& line) const override;
  void BindFields(FieldBinder& binder) override;
};

// The list shows the receive modes in the order of their values, from the current mode (-1).
inline constexpr auto kReceiveModeItems = scenario::ChoiceTexts(scenario::choices::kReceiveModes);

class CComSetCnx : public ParameterPage {
 public:
  using ParameterPage::ParameterPage;

  ConnectionBoxes connections;
  TextField address;       // up to 90 characters
  CMyEdit port;
  ChoiceList protocol;
  ChoiceList receiveMode;  // list index = nReceiveMode + 1
  ThroughputGroup throughput;  // the data size group, shown in mode "Generator"
  Label modeFileGroup;     // title and visibility of the "Filename" group
  TextField modeFile;      // no typing limit

  static constexpr FileChooserSetup kBrowse{"Data file", "All files (*.*)|*.*||", "txt", false};

  // The user picks a receiving mode.
  bool SelectReceiveMode(int index);
  void BrowseResult(std::string_view chosen) { modeFile.text.assign(chosen); }

  void LoadParams(const CommandLine& line) override;
  bool CheckParams() override;

 protected:
  void DoCreate() override;
  void Write(CommandLine& line) const override;
  void BindFields(FieldBinder& binder) override;
};

class CComStopCnx : public ParameterPage {
 public:
  using ParameterPage::ParameterPage;

  ConnectionBoxes connections;

  void LoadParams(const CommandLine& line) override;
  bool CheckParams() override;

 protected:
  void DoCreate() override;
  void Write(CommandLine& line) const override;
  void BindFields(FieldBinder& binder) override;
};

class CComSelectInterface : public ParameterPage {
 public:
  using ParameterPage::ParameterPage;

  ConnectionBoxes connections;
  bool ipv6 = false;       // "IPv4" (default) or "IPv6"
  TextField localAddress;  // "Local IP Address (optional)", up to 90 characters

  void LoadParams(const CommandLine& line) override;
  bool CheckParams() override;

 protected:
  void DoCreate() override;
  void Write(CommandLine& line) const override;
  void BindFields(FieldBinder& binder) override;
};

}  // namespace orc::editor
