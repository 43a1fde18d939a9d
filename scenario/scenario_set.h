#pragma once
// The set of open scenarios: limits, names and labels, the active scenario, and the New,
// Open, Save, Save As, Close and Close All operations with their messages and questions.
// Windows, file choosers and questions are reached through a DocumentHost, so the set works
// (and is tested) without any window.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scenario/messages.h"
#include "scenario/scenario.h"
#include "scenario/scenario_file.h"

namespace orc::scenario {

constexpr size_t kMaxOpenScenarios = 20;

constexpr int kMsgTooManyScenarios = 61220;
inline constexpr const char* kTooManyScenariosText =
    "You can only open 20 scenarios at the same time. Please close some scenarios to open a new one.";
constexpr int kMsgCantOpenFile = 61230;
inline constexpr const char* kCantOpenFileFormat =
    "Error: can't open the scenario file. \nReturned error code: %d. \nReturned error text:%s";
constexpr int kMsgAlreadyOpen = 61233;
inline constexpr const char* kAlreadyOpenFormat = "The file '%s' is already opened";
constexpr int kMsgNotValid = 61232;
inline constexpr const char* kNotValidFormat =
    "The file '%s' is not a valid scenario file usable by the Automation Tool for Packetron";
inline constexpr const char* kNotValidTableFormat =
    "The file '%s' is not a valid scenario file usable by the Automation Tool for \"Packetron\".";
inline constexpr const char* kCantCreateFileText = "Error: can't create the scenario file.";
inline constexpr const char* kSaveChangesFormat = "Do you want to save changes for the Scenario \"%s\" ?";
inline constexpr const char* kActiveSuffix = " (Active Scenario)";
inline constexpr const char* kGeneratorPartName = "IP Generator Part";
inline constexpr const char* kAnsweringPartName = "IP Answering Part";
inline constexpr const char* kFileFilter = "Automation Scenario for Packetron (*.scn)|*.scn||";
inline constexpr const char* kDefaultExtension = "scn";
// The window's file dialogs: either form first, then each alone.
inline constexpr const char* kAnyFormFilter =
    "Scenarios (*.scn *.yaml)|*.scn;*.yaml;*.yml|Automation Scenario for Packetron (*.scn)|*.scn|"
    "YAML Scenarios (*.yaml *.yml)|*.yaml;*.yml||";

// An open scenario and what the set keeps about it.
struct OpenScenario {
  // Never reused while the program runs: a late notice about a closed scenario finds nothing.
  uint64_t id = 0;
  Scenario data;
  // The tree label without the active marking: the name of a new scenario, the file name
  // with ".scn" once opened or saved.
  std::string label;
  // Free for the window layer (its windows and tree entry).
  void* windows = nullptr;

  bool Modified() const { return data.bGeneratorModified || data.bAnsweringModified; }
};

enum class Answer { Yes, No, Cancel };

// Where an open was asked from: the open-file dialog and the command line also write the
// failures to the event log and the debug trace, with the string table's texts.
enum class OpenFrom { Direct, DialogOrCommandLine };

// How the set reads and writes its files: the scenario file alone here; a layer that links
// the YAML form gives both (scenario_forms.h), so that this one stays free of it.
class ScenarioFiles {
 public:
  virtual ~ScenarioFiles() = default;
  // `where`: for a text that is no valid scenario, where and why ("FILE:LINE:COLUMN: why").
  virtual FileResult Load(const std::string& path, Scenario& scenario, std::string* where) const;
  virtual FileResult Save(const std::string& path, const Scenario& scenario) const;
};

// What the set needs from the windows.
class DocumentHost : public MessageSink {
 public:
  // Show(message) is never called while the application runs silently (app::bSilent).
  // The open-file dialog; nullopt on Cancel.
  virtual std::optional<std::string> AskOpenPath() = 0;
  // The save-file dialog proposing `proposed` (asks before overwriting); nullopt on Cancel.
  virtual std::optional<std::string> AskSavePath(const std::string& proposed) = 0;
  // A Yes/No/Cancel question with the information icon.
  virtual Answer Ask(const std::string& question) = 0;
  // The scenario of the active part window (Save, Close and Close All act on it).
  virtual OpenScenario* WindowScenario() = 0;

  // Notifications, after the set has changed.
  virtual void Added(OpenScenario& /*scenario*/) {}
  // Before the scenario is freed: its windows go (the Answering one first).
  virtual void Removing(OpenScenario& /*scenario*/) {}
  // Labels, titles or flags of a scenario changed.
  virtual void Changed(OpenScenario& /*scenario*/) {}
  // The active scenario moved (either may be null).
  virtual void ActiveChanged(OpenScenario* /*previous*/, OpenScenario* /*now*/) {}
  // A path to put at the top of the recent file list.
  virtual void RecentFile(const std::string& /*path*/) {}
};

class ScenarioSet {
 public:
  // `files` outlives the set; null: the scenario file form only.
  explicit ScenarioSet(DocumentHost& host, const ScenarioFiles* files = nullptr)
      : host_(host), files_(files != nullptr ? files : &kFileFormOnly) {}
  ScenarioSet(const ScenarioSet&) = delete;
  ScenarioSet& operator=(const ScenarioSet&) = delete;

  size_t Count() const { return open_.size(); }
  bool Empty() const { return open_.empty(); }
  OpenScenario& At(size_t i) { return *open_[i]; }
  const OpenScenario& At(size_t i) const { return *open_[i]; }
  // Position in the tree, -1 when not in the set.
  int IndexOf(const OpenScenario* scenario) const;
  OpenScenario* Find(uint64_t id) const;
  OpenScenario* Active() const { return active_; }
  int Counter() const { return counter_; }

  // A part window of `scenario` was activated: the marking moves to its scenario.
  void Activate(OpenScenario* scenario);

  OpenScenario* NewScenario();
  OpenScenario* OpenScenarioFile(const std::string& path, OpenFrom from = OpenFrom::Direct);
  OpenScenario* OpenScenarioDialog();
  // A scenario brought back from elsewhere (a recovery file): named `name`, with the file
  // of that name when `has_file`, its modified flags as `data` holds them. Not added to the
  // recent list: nothing was opened.
  OpenScenario* RestoreScenario(Scenario data, const std::string& name, bool has_file);
  // True when the file was written.
  bool SaveScenario(OpenScenario* scenario);
  bool SaveScenarioAs(OpenScenario* scenario);
  // False when the user cancelled (the scenario stays open).
  bool CloseScenario(OpenScenario* scenario);
  // False when a Cancel stopped it.
  bool CloseAllScenarios();

  // The tree label with the active marking.
  std::string TreeLabel(const OpenScenario& scenario) const;
  // A part window's title without the modified mark and status tag.
  static std::string BaseTitle(const OpenScenario& scenario, bool generator);
  // Marks a part modified (every change of its lines).
  void MarkModified(OpenScenario& scenario, bool generator);

 private:
  void Tell(const UserMessage& message);
  bool HasRoom();
  OpenScenario* Append(std::unique_ptr<OpenScenario> scenario);
  void OpenFailure(OpenFrom from, int id, const std::string& direct, const std::string& table, MessageIcon icon);

  static const ScenarioFiles kFileFormOnly;

  DocumentHost& host_;
  const ScenarioFiles* files_;
  std::vector<std::unique_ptr<OpenScenario>> open_;
  OpenScenario* active_ = nullptr;
  int counter_ = 0;
  uint64_t next_id_ = 0;
};

// The file name of a path: without its folder, and without its extension when asked.
std::string FileNameOf(const std::string& path, bool keep_extension);
// A file's name as labels, titles and questions show it: without folder, and with ".scn"
// for its extension, or its own for the YAML form.
std::string ShownFileName(const std::string& path);

// The recent file list: most recent first, at most six paths, kept in the user's registry
// under the tool's own key. Loaded at start-up and stored at exit, so that no open or save
// waits for the registry file.
class RecentFiles {
 public:
  static constexpr size_t kMaxEntries = 6;
  void Load();
  void Add(const std::string& path);
  void Remove(const std::string& path);
  // Writes the list when it changed since it was loaded or stored.
  void Store();
  const std::vector<std::string>& Paths() const { return paths_; }

 private:
  std::vector<std::string> paths_;
  bool changed_ = false;
};

}  // namespace orc::scenario
