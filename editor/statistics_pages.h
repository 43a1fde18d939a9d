#pragma once
// Pages that choose the exported statistics, the shown columns and the refresh and
// sampling periods.

#include <string>
#include <vector>

#include "editor/parameter_page.h"

namespace orc::editor {

// A statistics name as these pages show it: a line break at the very start is dropped,
// any other becomes a blank, trailing blanks stay.
std::string StatPageName(const char* entry);

// Register Statistics; the generator and answering pages differ in their statistics table,
// the RTT box and the activity box's text.
class CComRegStats : public ParameterPage {
 public:
  CComRegStats(MessageSink* sink, bool generator);

  bool IsGenerator() const { return generator_; }
  int StatCount() const;

  TextField fileName;  // "Filename:", up to 255 characters
  ConnectionBoxes connections;
  std::vector<std::string> statLabels;  // display forms, one per table entry
  std::vector<bool> stats;              // statistics boxes
  CheckBox rttSummary;                  // generator only
  Label rttLabel;
  CheckBox activity;
  Label activityLabel;

  static constexpr FileChooserSetup kSenderBrowse{"Export Sender statistics into a file",
                                                  "CSV files (*.csv)|*.csv||", ".txt", false};
  static constexpr FileChooserSetup kReceiverBrowse{
      "Export Receiver statistics into a file", "CSV files (*.csv)|*.csv||", ".txt", false};
  const FileChooserSetup& BrowseSetup() const {
    return generator_ ? kSenderBrowse : kReceiverBrowse;
  }
  // The generator page scrolls the file name to its end when the field is left.
  bool ScrollFileNameOnLeave() const { return generator_; }
  void BrowseResult(std::string_view chosen) { fileName.text.assign(chosen); }
  // Columns of the export with the boxes as they are now.
  int ColumnCount() const;

  void LoadParams(const CommandLine& line) override;
  bool CheckParams() override;

 protected:
  void DoCreate() override;
  void Write(CommandLine& line) const override;
  void BindFields(FieldBinder& binder) override;

 private:
  bool generator_;
};

class CComRegStatsSender : public CComRegStats {
 public:
  explicit CComRegStatsSender(MessageSink* sink) : CComRegStats(sink, true) {}
};

class CComRegStatsReceiver : public CComRegStats {
 public:
  explicit CComRegStatsReceiver(MessageSink* sink) : CComRegStats(sink, false) {}
};

class CComSelectColumns : public ParameterPage {
 public:
  using ParameterPage::ParameterPage;

  // Set by the dialog before the page is created.
  void SetGenerator(bool generator) { generator_ = generator; }
  bool IsGenerator() const { return generator_; }
  int Limit() const { return generator_ ? 7 : 5; }

  std::vector<std::string> available;  // alphabetical
  std::vector<std::string> chosen;     // in the user's order
  int availableSel = -1;
  int chosenSel = -1;
  bool addEnabled = false;
  bool removeEnabled = false;
  bool upEnabled = false;
  bool downEnabled = false;
  std::string note;
  int noteStringId = 0;

  bool SelectAvailable(int index);
  bool SelectChosen(int index);
  bool Add();
  bool Remove();
  bool MoveUp();
  bool MoveDown();
  // Titles of the groups "Available Columns", "Show these columns in this order" and "Note".
  using Rgb = GroupRgb;
  static constexpr Rgb kGroupTitleColour{128, 64, 64};
  // The chosen list is drawn in red while OK is disabled.
  bool ChosenListRed() const { return !ok_.Enabled(); }

  void LoadParams(const CommandLine& line) override;
  bool CheckParams() override;

 protected:
  void DoCreate() override;
  void Write(CommandLine& line) const override;
  void BindFields(FieldBinder& binder) override;

 private:
  void RefreshChosenButtons();
  void InsertAvailable(const std::string& name);
  int TableIndexOf(const std::string& name) const;
  int TableSize() const;
  const char* TableEntry(int index) const;

  bool generator_ = true;
};

class CComSetDelay : public ParameterPage {
 public:
  using ParameterPage::ParameterPage;

  bool sampling = false;  // "Throughput sampling period" chosen, else the refresh time
  CMyEdit refreshTime;    // 1..60
  CMyEdit samplingPeriod; // 1..60

  void ChooseRefreshTime();
  void ChooseSamplingPeriod();

  void LoadParams(const CommandLine& line) override;
  bool CheckParams() override;

 protected:
  void DoCreate() override;
  void Write(CommandLine& line) const override;
  void BindFields(FieldBinder& binder) override;

 private:
  void Apply();
};

}  // namespace orc::editor
