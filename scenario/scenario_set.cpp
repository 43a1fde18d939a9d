/*
 * Owns the open scenarios, of which at most one is active, and carries them from opening to
 * closing, with the host told of each step. New, opened and restored scenarios all pass a room
 * check and end in one append step that gives the id, announces the scenario and activates it.
 * Opening tests the file first and then hands the reading to the files object, so the same path
 * serves whichever forms that object knows. Saving clears the modified flags that closing looks
 * at. The recent file list at the end is separate: it is loaded, changed in memory and then stored
 * in the registry.
 */
#include "scenario/scenario_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "diag/app_flags.h"
#include "diag/debug_trace.h"
#include "platform/registry.h"
#include "scenario/conversion.h"
#include "scenario/scenario_file.h"

namespace orc::scenario {

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats in two passes: the first only measures, the second writes. An empty result or a
// formatting error gives an empty string.
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The measuring pass uses up the argument list it is given, so it gets a copy and the original
  // stays fresh for the second pass.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
  va_end(args);
  return out;
}

// What opening for reading found: 0, or the errno value and its text.
struct OpenCheck {
  int error = 0;
  std::string text;
  uint32_t version = 0;
};

// Tells apart a file that cannot be opened from one with the wrong content, before any reader
// runs. The descriptor is closed again, so the file can still change before the load.
OpenCheck CheckFile(const std::string& path) {
  OpenCheck check;
  // Non-blocking: a FIFO without a writer must not hang the window.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    check.error = errno;
    check.text = std::strerror(check.error);
    return check;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    check.error = errno;
    check.text = std::strerror(check.error);
  } else if (S_ISDIR(st.st_mode)) {
    check.error = EISDIR;
    check.text = std::strerror(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    check.error = EINVAL;
    check.text = "Not a regular file";
  } else {
    // Fewer than four bytes is no error here: version stays 0, and the caller decides what that
    // means for the form at hand.
    uint32_t version = 0;
    const ssize_t got = ::pread(fd, &version, sizeof(version), 0);
    if (got < 0) {
      check.error = errno;
      check.text = std::strerror(check.error);
    } else if (got == static_cast<ssize_t>(sizeof(version))) {
      check.version = version;
    }
  }
  ::close(fd);
  return check;
}

// A path as the set keeps it: absolute, so that the recent list and "already opened" do not
// depend on the folder the program was started from. Not resolved through links: the user
// named this file.
std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  // Drops "." and ".." by text alone: "../b.scn" started from "/home/u/a" becomes "/home/u/b.scn".
  return absolute.lexically_normal().string();
}

}  // namespace

const ScenarioFiles ScenarioSet::kFileFormOnly;

// The base behaviour reads the binary form only and leaves `where` untouched; a derived class adds
// other forms and fills it.
FileResult ScenarioFiles::Load(const std::string& path, Scenario& scenario, std::string* /*where*/) const {
  return LoadScenarioFile(path, scenario, nullptr);
}

FileResult ScenarioFiles::Save(const std::string& path, const Scenario& scenario) const {
  return SaveScenarioFile(path, scenario);
}

// Any name that is not YAML is shown with ".scn", whatever it ends in: "/tmp/run.dat" gives
// "run.scn", while "/tmp/run.yml" stays "run.yml".
std::string ShownFileName(const std::string& path) {
  if (!IsYamlPath(path)) return FileNameOf(path, false) + ".scn";
  return FileNameOf(path, true);
}

// The folder is cut off first, so a dot in a folder name is not taken for an extension. Only the
// last extension goes: "/a.b/run.v2.scn" gives "run.v2".
std::string FileNameOf(const std::string& path, bool keep_extension) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!keep_extension) {
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
  }
  return name;
}

// Compares addresses without looking into the scenario, so a pointer that is no longer in the set
// simply gives -1.
int ScenarioSet::IndexOf(const OpenScenario* scenario) const {
  for (size_t i = 0; i < open_.size(); ++i) {
    if (open_[i].get() == scenario) return static_cast<int>(i);
  }
  return -1;
}

// Null is accepted and means that no scenario is active. A scenario outside the set is ignored,
// and so is the one already active, so the host hears of real changes only.
void ScenarioSet::Activate(OpenScenario* scenario) {
  if (scenario == active_ || (scenario != nullptr && IndexOf(scenario) < 0)) return;
  OpenScenario* previous = active_;
  active_ = scenario;
  host_.ActiveChanged(previous, active_);
}

std::string ScenarioSet::TreeLabel(const OpenScenario& scenario) const {
  return &scenario == active_ ? scenario.label + kActiveSuffix : scenario.label;
}

// A scenario without a file gets no extension, which also holds after a failed save, when the name
// is still a path but bHasFile is off.
std::string ScenarioSet::BaseTitle(const OpenScenario& scenario, bool generator) {
  std::string title =
      scenario.data.bHasFile ? ShownFileName(scenario.data.name) : FileNameOf(scenario.data.name, false);
  title += generator ? " - IP Generator Part" : " - IP Answering Part";
  return title;
}

void ScenarioSet::MarkModified(OpenScenario& scenario, bool generator) {
  (generator ? scenario.data.bGeneratorModified : scenario.data.bAnsweringModified) = true;
  host_.Changed(scenario);
}

void ScenarioSet::Tell(const UserMessage& message) {
  // A command-line start shows no message box: the texts go to the debug trace.
  if (app::bSilent.load()) {
    SilentSink silent(&host_);
    Report(&silent, message);
    return;
  }
  Report(&host_, message);
}

// Tells the user itself when the set is full, so callers just return null without a message of
// their own.
bool ScenarioSet::HasRoom() {
  if (open_.size() < kMaxOpenScenarios) return true;
  Tell(UserMessage{kMsgTooManyScenarios, kTooManyScenariosText, MessageIcon::Warning});
  return false;
}

OpenScenario* ScenarioSet::Find(uint64_t id) const {
  for (const auto& open : open_) {
    if (open->id == id) return open.get();
  }
  return nullptr;
}

// The scenario must be in open_ before Activate, which ignores strangers, and the host learns of
// it through Added before it is named in ActiveChanged.
OpenScenario* ScenarioSet::Append(std::unique_ptr<OpenScenario> scenario) {
  scenario->id = ++next_id_;
  OpenScenario* added = scenario.get();
  open_.push_back(std::move(scenario));
  host_.Added(*added);
  Activate(added);
  return added;
}

// The counter also moves on for opened and restored scenarios, so the numbers in new names can
// have gaps.
OpenScenario* ScenarioSet::NewScenario() {
  if (!HasRoom()) return nullptr;
  ++counter_;
  auto scenario = std::make_unique<OpenScenario>();
  scenario->data.name = Format("Scenario%d", counter_);
  scenario->label = scenario->data.name;
  return Append(std::move(scenario));
}

// A direct open shows its own wording under id 0 and leaves no event log entry; the other origins
// log the table wording and show it under the message id.
void ScenarioSet::OpenFailure(OpenFrom from, int id, const std::string& direct, const std::string& table,
                              MessageIcon icon) {
  if (from == OpenFrom::Direct) {
    Tell(UserMessage{0, direct, icon});
    return;
  }
  diag::ReportEventLog(table);
  // A silent run's message goes to the trace anyway (Tell).
  if (!app::bSilent.load()) diag::Trace(diag::TRACE_MAJOR, "%s", table.c_str());
  Tell(UserMessage{id, table, icon});
}

// Returns null after telling the user why, and the set is unchanged in that case. The tests run
// from cheap to costly: room, file access, already open, version code, then the full read.
OpenScenario* ScenarioSet::OpenScenarioFile(const std::string& given, OpenFrom from) {
  if (!HasRoom()) return nullptr;
  const std::string path = AbsolutePath(given);
  const OpenCheck check = CheckFile(path);
  if (check.error != 0) {
    const std::string text = Format(kCantOpenFileFormat, check.error, check.text.c_str());
    OpenFailure(from, kMsgCantOpenFile, text, text, MessageIcon::Error);
    return nullptr;
  }
  // Compares paths as text, which works because names opened here were made absolute first. The
  // same file reached through a link counts as another one.
  for (const auto& open : open_) {
    if (open->data.name == path) {
      OpenFailure(from, kMsgAlreadyOpen, Format(kAlreadyOpenFormat, path.c_str()),
                  Format(kAlreadyOpenFormat, path.c_str()), MessageIcon::Warning);
      return nullptr;
    }
  }
  auto scenario = std::make_unique<OpenScenario>();
  // The YAML form has no version code: its reader says whether it is a scenario, and where
  // it is not.
  const bool text_form = IsYamlPath(path);
  FileResult loaded;
  std::string where;
  if (text_form || IsKnownVersion(check.version)) loaded = files_->Load(path, scenario->data, &where);
  // The version test is repeated because a skipped load leaves `loaded` at its default status, Ok.
  if ((!text_form && !IsKnownVersion(check.version)) || loaded.status == FileStatus::NotAScenario) {
    std::string direct = Format(kNotValidFormat, path.c_str());
    std::string table = Format(kNotValidTableFormat, path.c_str());
    if (!where.empty()) {
      direct += "\n" + where;
      table += "\n" + where;
    }
    OpenFailure(from, kMsgNotValid, direct, table, MessageIcon::Error);
    return nullptr;
  }
  if (loaded.status != FileStatus::Ok) {
    // The file changed or vanished between the check and the read.
    const int error = loaded.error != 0 ? loaded.error : EIO;
    // EIO stands in when the result carries no errno, since the text for 0 would describe a
    // success.
    const std::string text = Format(kCantOpenFileFormat, error, std::strerror(error));
    OpenFailure(from, kMsgCantOpenFile, text, text, MessageIcon::Error);
    return nullptr;
  }
  ++counter_;
  scenario->data.name = path;
  scenario->data.bHasFile = true;
  scenario->label = ShownFileName(path);
  OpenScenario* added = Append(std::move(scenario));
  host_.RecentFile(path);
  return added;
}

// Takes the scenario from memory, without reading a file, looking for duplicates or touching the
// recent list. The name is set after the move, which would otherwise overwrite it; modified flags
// that come with the data are kept.
OpenScenario* ScenarioSet::RestoreScenario(Scenario data, const std::string& name, bool has_file) {
  if (!HasRoom()) return nullptr;
  ++counter_;
  auto scenario = std::make_unique<OpenScenario>();
  scenario->data = std::move(data);
  scenario->data.name = name;
  scenario->data.bHasFile = has_file;
  scenario->label = has_file ? ShownFileName(name) : name;
  OpenScenario* added = Append(std::move(scenario));
  host_.Changed(*added);
  return added;
}

// Room is checked before the dialog, so the user is not asked for a path that could not be opened.
OpenScenario* ScenarioSet::OpenScenarioDialog() {
  if (!HasRoom()) return nullptr;
  const std::optional<std::string> path = host_.AskOpenPath();
  if (!path) return nullptr;
  return OpenScenarioFile(*path, OpenFrom::DialogOrCommandLine);
}

// Returns true only when the file was written. Without a file it goes through SaveScenarioAs,
// which sets bHasFile and calls back here, so the detour happens once.
bool ScenarioSet::SaveScenario(OpenScenario* scenario) {
  if (scenario == nullptr) return false;
  if (!scenario->data.bHasFile) return SaveScenarioAs(scenario);
  const FileResult saved = files_->Save(scenario->data.name, scenario->data);
  if (saved.status != FileStatus::Ok) {
    diag::Trace(diag::TRACE_MAJOR, "%s", saved.Describe(scenario->data.name).c_str());
    // Only the YAML form refuses a scenario; the user is told why.
    std::string text = kCantCreateFileText;
    if (saved.status == FileStatus::FormCannotHold) text += "\n" + saved.Describe(scenario->data.name);
    Tell(UserMessage{0, text, MessageIcon::Error});
    // From now on a plain save asks for a path again. The modified flags stay as they were, so
    // closing still offers to save.
    scenario->data.bHasFile = false;
    host_.Changed(*scenario);
    return false;
  }
  scenario->data.bGeneratorModified = false;
  scenario->data.bAnsweringModified = false;
  scenario->data.bHasFile = true;
  // The name may have just come from SaveScenarioAs, so the label is made anew.
  scenario->label = ShownFileName(scenario->data.name);
  host_.RecentFile(scenario->data.name);
  host_.Changed(*scenario);
  return true;
}

// A cancelled dialog changes nothing. After a failed write the chosen name stays, and the next
// dialog proposes it.
bool ScenarioSet::SaveScenarioAs(OpenScenario* scenario) {
  if (scenario == nullptr) return false;
  const std::string proposed = scenario->data.name.empty() ? scenario->label + ".scn" : scenario->data.name;
  const std::optional<std::string> path = host_.AskSavePath(proposed);
  if (!path) return false;
  scenario->data.name = *path;
  scenario->data.bHasFile = true;
  return SaveScenario(scenario);
}

// Returns false only when the user cancels. A null or unknown scenario counts as closed already,
// which is settled before the pointer is followed.
bool ScenarioSet::CloseScenario(OpenScenario* scenario) {
  const int index = IndexOf(scenario);
  if (index < 0) return true;
  if (scenario->Modified()) {
    if (app::bSilent.load()) {
      SaveScenario(scenario);
    } else {
      const std::string name = ShownFileName(scenario->data.name);
      switch (host_.Ask(Format(kSaveChangesFormat, name.c_str()))) {
        case Answer::Yes:
          // A cancelled Save As or a failed write does not stop the close.
          SaveScenario(scenario);
          break;
        case Answer::No:
          break;
        case Answer::Cancel:
          return false;
      }
    }
  }
  // The right neighbour takes over, or the left one at the end: of A, B, C, closing B activates C
  // and closing C activates B. Closing the last one left activates null.
  if (scenario == active_) {
    OpenScenario* next = nullptr;
    if (static_cast<size_t>(index) + 1 < open_.size()) {
      next = open_[index + 1].get();
    } else if (index > 0) {
      next = open_[index - 1].get();
    }
    Activate(next);
  }
  // The host must let go of the scenario here, because the erase destroys it. The index dates from
  // the start of the call, so host callbacks must not add or remove scenarios meanwhile.
  host_.Removing(*scenario);
  open_.erase(open_.begin() + index);
  return true;
}

// Each round closes one scenario or stops at a cancel; those closed before the cancel stay closed.
bool ScenarioSet::CloseAllScenarios() {
  while (!open_.empty()) {
    OpenScenario* target = host_.WindowScenario();
    // Without a usable window scenario the active one goes first, then the front of the list.
    if (target == nullptr || IndexOf(target) < 0) target = active_ != nullptr ? active_ : open_.front().get();
    if (!CloseScenario(target)) return false;
  }
  return true;
}

// The recent file list lives under the tool's own key, which the tool may create (unlike
// the settings key it shares with Packetron).
namespace {
constexpr const char* kRecentKey = "SOFTWARE\\Quillon\\Orchelon\\Recent File List";
}

// A key that cannot be opened leaves the list empty. Empty values are skipped and of duplicates
// the first is kept, so the entries close up in order.
void RecentFiles::Load() {
  paths_.clear();
  changed_ = false;
  platform::RegKey key;
  if (!platform::RegKey::Open(platform::RegHive::CURRENT_USER, kRecentKey, key).Ok()) return;
  for (size_t i = 1; i <= kMaxEntries; ++i) {
    const platform::RegValue* value = key.Find("File" + std::to_string(i));
    if (value == nullptr || value->Empty()) continue;
    const std::string path = value->Text();
    if (std::find(paths_.begin(), paths_.end(), path) == paths_.end()) paths_.push_back(path);
  }
}

// Newest first and without duplicates: adding B to A, B, C gives B, A, C. Beyond kMaxEntries the
// oldest entry drops off.
void RecentFiles::Add(const std::string& path) {
  Remove(path);
  paths_.insert(paths_.begin(), path);
  if (paths_.size() > kMaxEntries) paths_.resize(kMaxEntries);
  changed_ = true;
}

void RecentFiles::Remove(const std::string& path) {
  const size_t before = paths_.size();
  paths_.erase(std::remove(paths_.begin(), paths_.end(), path), paths_.end());
  if (paths_.size() != before) changed_ = true;
}

void RecentFiles::Store() {
  if (!changed_) return;
  changed_ = false;
  platform::RegKey key;
  const platform::RegResult opened = platform::RegKey::Create(platform::RegHive::CURRENT_USER, kRecentKey, key);
  if (!opened.Ok()) {
    diag::Trace(diag::TRACE_MAJOR, "Can't store the recent file list: %s", opened.Text().c_str());
    return;
  }
  // Slots past the end of the list are written empty, so entries of an earlier, longer list do not
  // come back; Load skips them. Numbering starts at File1 for the newest path.
  for (size_t i = 0; i < kMaxEntries; ++i) {
    key.SetString("File" + std::to_string(i + 1), i < paths_.size() ? paths_[i] : std::string());
  }
}

}  // namespace orc::scenario
