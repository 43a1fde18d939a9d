#include "scenario/scenario_forms.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "scenario/commands.h"

namespace orc::scenario {

namespace {

// Two full parts of lines whose every byte needs `raw` stay below this (about 32 MB); the
// file is held whole while it is read, so this also bounds what reading it costs.
constexpr off_t kMaxYamlBytes = 64 * 1024 * 1024;

const char* PartTitle(const ScenarioPart& part) {
  return part.IsGenerator() ? "IP Generator Part" : "IP Answering Part";
}

FileResult CannotHold(std::string why) {
  FileResult r{FileStatus::FormCannotHold, 0, true};
  r.detail = std::move(why);
  return r;
}

// The whole text of a YAML file: non-blocking, so that a FIFO without a writer cannot hang
// the caller, and bounded by what the reader takes.
FileResult ReadYamlText(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {FileStatus::OpenFailed, errno};
  struct stat st {};
  FileResult result;
  if (::fstat(fd, &st) != 0) {
    result = {FileStatus::OpenFailed, errno};
  } else if (S_ISDIR(st.st_mode)) {
    result = {FileStatus::IsAFolder, EISDIR};
  } else if (!S_ISREG(st.st_mode)) {
    result = {FileStatus::NotAFile, EINVAL};
  } else if (st.st_size > kMaxYamlBytes) {
    result = {FileStatus::OpenFailed, EFBIG};
  }
  if (result.status == FileStatus::Ok) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result = {FileStatus::OpenFailed, errno};
        break;
      }
      if (n == 0) break;
      text.append(buffer, static_cast<size_t>(n));
      if (text.size() > static_cast<size_t>(kMaxYamlBytes)) {
        result = {FileStatus::OpenFailed, EFBIG};
        break;
      }
    }
  }
  ::close(fd);
  return result;
}

}  // namespace

ScenarioForm FormOfPath(const std::string& path) { return IsYamlPath(path) ? ScenarioForm::Yaml : ScenarioForm::File; }

std::string WhyFormCannotHold(const Scenario& scenario, ScenarioForm form) {
  // The scenario file holds any number of records of any code.
  if (form == ScenarioForm::File) return std::string();
  // The YAML reader takes no NUL in a text, and the file names are written with auto-save.
  const TraceSettings& ts = scenario.trace;
  if (ts.bAutoSave) {
    for (const std::string* name : {&ts.szTraceFile, &ts.szGeneratorTraceFile, &ts.szAnsweringTraceFile})
      if (name->find('\0') != std::string::npos) return "a trace file name holds a NUL character";
  }
  for (const ScenarioPart* part : {&scenario.generator, &scenario.answering}) {
    // A file may hold more lines than a part may; the YAML reader refuses them.
    if (part->Size() > kMaxPartEntries)
      return std::string("the ") + PartTitle(*part) + " holds " + std::to_string(part->LineCount()) +
             " command lines, more than a part may hold (" + std::to_string(kMaxPartEntries - 1) + ")";
    // Nor does the YAML form take the end-of-list code in the middle of a part.
    for (size_t i = 0; i < part->LineCount(); ++i) {
      if (part->At(i).nCommand == END_OF_LIST)
        return "line " + std::to_string(i + 1) + " of the " + PartTitle(*part) + " holds the end-of-list code -1";
    }
  }
  return std::string();
}

FileResult LoadScenarioFileAnyForm(const std::string& path, Scenario& scenario, MessageSink* sink,
                                   YamlError* yaml_error, YamlPositions* positions) {
  if (!IsYamlPath(path)) return LoadScenarioFile(path, scenario, sink);
  std::string text;
  if (FileResult r = ReadYamlText(path, text); r.status != FileStatus::Ok) return r;
  YamlError error;
  if (!ScenarioFromYaml(text, scenario, &error, positions)) {
    if (yaml_error != nullptr) *yaml_error = error;
    return {FileStatus::NotAScenario, 0};
  }
  return {};
}

FileResult SaveScenarioFileAnyForm(const std::string& path, const Scenario& scenario) {
  const ScenarioForm form = FormOfPath(path);
  if (std::string why = WhyFormCannotHold(scenario, form); !why.empty()) return CannotHold(std::move(why));
  if (form == ScenarioForm::File) return SaveScenarioFile(path, scenario);
  const std::string text = ScenarioToYaml(scenario);
  if (text.size() > static_cast<size_t>(kMaxYamlBytes))
    return CannotHold("its YAML text would hold " + std::to_string(text.size()) + " bytes, more than a YAML scenario may (" +
                      std::to_string(kMaxYamlBytes) + ")");
  // The last word is the reader's: a text it would refuse is not written.
  Scenario back;
  YamlError error;
  if (!ScenarioFromYaml(text, back, &error))
    return CannotHold("its YAML text would not read back (line " + std::to_string(error.line) + ", column " +
                      std::to_string(error.column) + ": " + error.message + ")");
  return SaveFileAtomically(path, text);
}

FileResult AnyFormFiles::Load(const std::string& path, Scenario& scenario, std::string* where) const {
  YamlError error;
  FileResult loaded = LoadScenarioFileAnyForm(path, scenario, nullptr, &error);
  if (loaded.status == FileStatus::NotAScenario && IsYamlPath(path) && where != nullptr) *where = error.Describe(path);
  return loaded;
}

FileResult AnyFormFiles::Save(const std::string& path, const Scenario& scenario) const {
  return SaveScenarioFileAnyForm(path, scenario);
}

}  // namespace orc::scenario
