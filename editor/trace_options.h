#pragma once
// Trace Saving Options (dialog 163) without its window: the scenario's automatic trace saving
// shown in controls, their enabling rules, the checks of OK and the store into the
// scenario's TraceSettings.

#include <cstdint>
#include <string>

#include "editor/controls.h"
#include "scenario/messages.h"
#include "scenario/scenario.h"

namespace orc::editor {

constexpr int kTraceOptionsDialogId = 163;
inline constexpr const char* kTraceOptionsTitle = "Automation Tool for \"Packetron\" - Trace Saving Options";
inline constexpr const char* kTraceOptionsNote =
    "Automatic Save is started when you launch the scenario\nand is halted when you stop the scenario.";
inline constexpr const char* kTraceResultsFilter = "Packetron Scenario results(*.txt)|*.txt||";
inline constexpr const char* kAutoSaveText = "Activate Automatic Save";
inline constexpr const char* kOneFileText = "Automatically save Trace in one File";
inline constexpr const char* kTwoFilesText = "Automatically save Trace in two Files";

// Control numbers.
constexpr int IDC_AUTO_SAVE = 1083;
constexpr int IDC_ONE_FILE = 1008;
constexpr int IDC_TRACE_FILE = 1007;
constexpr int IDC_BROWSE_TRACE = 1077;
constexpr int IDC_TWO_FILES = 1006;
constexpr int IDC_GENERATOR_FILE = 1004;
constexpr int IDC_BROWSE_GENERATOR = 1075;
constexpr int IDC_ANSWERING_FILE = 1005;
constexpr int IDC_BROWSE_ANSWERING = 1076;
constexpr int IDC_SAVE_PERIOD = 1014;

// Message numbers of the OK checks.
constexpr int kMsgTwoTraceFiles = 61240;
constexpr int kMsgOneTraceFile = 61241;
constexpr int kMsgSavePeriod = 61242;

// A trace file name is held in a 260-byte field of the scenario file.
constexpr size_t kMaxTraceFileChars = 259;

// One of the three file edits and its Browse button.
enum class TraceFile { One, Generator, Answering };

class CTraceOptions {
 public:
  enum class State { Closed, Shown, Ok, Cancelled };
  // Where OK left the focus when it refused.
  enum class Focus { None, Period, TraceFile, GeneratorFile, AnsweringFile };

  // Opening on the scenario's options.
  void Open(const scenario::TraceSettings& settings);

  // Ticking or unticking "Activate Automatic Save": the other controls follow it, and the
  // one-file radio is selected.
  void SetAutoSave(bool on);
  // Choosing a radio: its file edits enabled, the other's disabled.
  void SelectOneFile(bool oneFile);
  // Typing into the period edit: digits only, at most two.
  void TypePeriod(std::string_view typed);

  // Browse: what the file chooser is asked (its title, the filter, ".txt"), starting from
  // the edit's text; a chosen path goes into the edit.
  FileChooserSetup BrowseSetup(TraceFile which) const;
  const std::string& BrowseStart(TraceFile which) const { return Field(which).text; }
  void BrowseResult(TraceFile which, const std::string& path);

  // OK: the checks (a warning and the dialog stays, FocusAfterRefusal tells where), then the
  // store into the scenario's options, which marks the scenario modified. True when the
  // dialog closes.
  bool Commit(scenario::Scenario& scenario, MessageSink* sink);
  void Cancel();

  State GetState() const { return state_; }
  Focus FocusAfterRefusal() const { return focus_; }
  TextField& Field(TraceFile which);
  const TextField& Field(TraceFile which) const;

  std::string title = kTraceOptionsTitle;
  CheckBox autoSave;        // kAutoSaveText
  CheckBox oneFileRadio;    // kOneFileText
  Label traceFileLabel{"Trace File:"};
  TextField traceFile{"", kMaxTraceFileChars};
  Label browseTrace{"Browse"};
  CheckBox twoFilesRadio;   // kTwoFilesText
  Label generatorFileLabel{"IP Generator Trace:"};
  TextField generatorFile{"", kMaxTraceFileChars};
  Label browseGenerator{"Browse"};
  Label answeringFileLabel{"IP Answering Trace:"};
  TextField answeringFile{"", kMaxTraceFileChars};
  Label browseAnswering{"Browse"};
  Label periodLabel{"Periodic save Trace (seconds):"};
  TextField period{"", 2};
  Label note{kTraceOptionsNote};

 private:
  void Follow();

  State state_ = State::Closed;
  Focus focus_ = Focus::None;
};

}  // namespace orc::editor
