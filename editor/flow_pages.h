#pragma once
// Pages of the commands that steer the flow of a scenario or reach outside of it, and the
// page of the commands without parameters.

#include <string>

#include "editor/clock.h"
#include "editor/parameter_page.h"

namespace orc::editor {

class CComWait : public ParameterPage {
 public:
  enum Kind { KIND_DATE_TIME = 0, KIND_PERIOD = 1, KIND_DURATION = 2 };

  CComWait(MessageSink* sink, const Clock& clock) : ParameterPage(sink), clock_(&clock) {}

  Kind kind = KIND_DATE_TIME;
  std::string dateTimeButtonText;  // the first kind button's caption
  Label dateLabel;                 // "Date:"
  DateField date;
  Label timeLabel;                 // "Time: "
  TimeField time;
  CheckBox onlyTime;               // "Use only time information"
  Label daysLabel;                 // "Day(s):"
  CMyEdit days;                    // 1..99
  Label periodLabel;               // "Duration: "
  TimeField periodTime;
  TimeField duration;

  void ChooseKind(Kind k);
  void ClickOnlyTime();

  void LoadParams(const CommandLine& line) override;

 protected:
  void DoCreate() override;
  void Write(CommandLine& line) const override;
  void BindFields(FieldBinder& binder) override;

 private:
  void ApplyKind();
  const Clock* clock_;
};

class CComRepeat : public ParameterPage {
 public:
  using ParameterPage::ParameterPage;

  CMyEdit counter;  // "Counter:", 1..9999

  void LoadParams(const CommandLine& line) override;
  bool CheckParams() override;

 protected:
  void DoCreate() override;
  void Write(CommandLine& line) const override;
  void BindFields(FieldBinder& binder) override;
};

class CComLoadContext : public ParameterPage {
 public:
  using ParameterPage::ParameterPage;

  bool contextFile = false;  // "Load a context file", else "Load a new context"
  Label pathLabel;           // "Path and Filename: "
  TextField path;            // up to 255 characters
  bool browseEnabled = false;

  static constexpr FileChooserSetup kBrowse{"Load a Packetron context file",
                                           "Packetron context file (*.Ctx)|*.Ctx||", ".Ctx",
                                           false};

  void ChooseNewContext();
  void ChooseContextFile();
  // A path chosen in the file chooser replaces the text.
  void BrowseResult(std::string_view chosen) { path.text.assign(chosen); }

  void LoadParams(const CommandLine& line) override;
  bool CheckParams() override;

 protected:
  void DoCreate() override;
  void Write(CommandLine& line) const override;
  void BindFields(FieldBinder& binder) override;

 private:
  void Apply();
};

// The extension of a path as the Load Context page sees it: from the last dot of the file
// name on, the dot included, after the drive and the directories; empty when none.
std::string PathExtension(std::string_view path);

class CComIPExtra : public ParameterPage {
 public:
  using ParameterPage::ParameterPage;

  TextField commandLine;  // "Command Line (respecting DOS syntax)", up to 255 characters

  static constexpr FileChooserSetup kBrowse{"Load an external application",
                                           "Exe files (*.exe)|*.exe||", ".exe", false};

  void BrowseResult(std::string_view chosen) { commandLine.text.assign(chosen); }

  void LoadParams(const CommandLine& line) override;
  bool CheckParams() override;

 protected:
  void DoCreate() override;
  void Write(CommandLine& line) const override;
  void BindFields(FieldBinder& binder) override;
};

class CComDownRemote : public ParameterPage {
 public:
  using ParameterPage::ParameterPage;

  TextField port;            // "Local port number ", up to 5 characters
  TextField sourceFile;      // "Remote source filename", no typing limit
  TextField remoteAddress;   // "Remote IP address", up to 79 characters
  TextField localFile;       // "Local destination filename", no typing limit
  CheckBox deleteRemote;     // "Delete the remote file at the end of the downloading"

  static constexpr FileChooserSetup kBrowse{
      "Automation Tool for Packetron - Download Remote file - Destination name",
      "All files (*.*)|*.*||", "", true};

  void BrowseResult(std::string_view chosen) { localFile.text.assign(chosen); }

  void LoadParams(const CommandLine& line) override;
  bool CheckParams() override;

 protected:
  void DoCreate() override;
  void Write(CommandLine& line) const override;
  void BindFields(FieldBinder& binder) override;
};

class CComNoParameters : public ParameterPage {
 public:
  using ParameterPage::ParameterPage;

  static constexpr const char* kText = "No parameters for this command";

 protected:
  void DoCreate() override {}
  void Write(CommandLine&) const override {}
  void BindFields(FieldBinder& binder) override;
};

}  // namespace orc::editor
