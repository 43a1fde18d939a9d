/*
 * Edits a copy of the scenario's trace saving options in controls and writes them back when OK
 * passes its checks. Open fills the controls from TraceSettings, and the handlers for the box and
 * the radios end in Follow, which derives the enabled flags from the checked ones. Commit checks
 * first and stores last, so a refusal leaves the scenario untouched and the dialog open, with
 * focus_ naming the control to correct. The handlers that test state_ do nothing unless the dialog
 * is shown.
 */
#include "editor/trace_options.h"

#include <charconv>

#include "editor/page_messages.h"

namespace orc::editor {

using namespace scenario;

namespace {

// The period as the edit holds it; empty (or anything that is not a number) counts as 0.
int32_t PeriodValue(const std::string& text) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number followed by other text is refused as a whole: "5x" stops before the x and gives 0, as
  // does a value too large for int32_t. Commit then rejects the 0 as a period below 1.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

void Warn(MessageSink* sink, int id, const char* text) { Report(sink, UserMessage{id, text, MessageIcon::Warning}); }

}  // namespace

TextField& CTraceOptions::Field(TraceFile which) {
  switch (which) {
    case TraceFile::Generator:
      return generatorFile;
    case TraceFile::Answering:
      return answeringFile;
    // TraceFile::One lands here, and the default also gives every path a return value.
    default:
      return traceFile;
  }
}

const TextField& CTraceOptions::Field(TraceFile which) const {
  // The cast allows one switch to serve both overloads; the other one only picks a member and
  // changes nothing, and the result is const again here.
  return const_cast<CTraceOptions*>(this)->Field(which);
}

void CTraceOptions::Open(const TraceSettings& settings) {
  state_ = State::Shown;
  focus_ = Focus::None;
  autoSave.checked = settings.bAutoSave;
  // With saving off the one-file radio is checked whatever bOneFile holds, the same state
  // SetAutoSave produces.
  const bool oneFile = !settings.bAutoSave || settings.bOneFile;
  oneFileRadio.checked = oneFile;
  twoFilesRadio.checked = !oneFile;
  // The names stay visible while saving is off, so that ticking the box brings them back.
  traceFile.text = settings.szTraceFile;
  generatorFile.text = settings.szGeneratorTraceFile;
  answeringFile.text = settings.szAnsweringTraceFile;
  // A period stored while saving is off is not shown; the edit starts at 1, which passes the check
  // in Commit.
  period.text = settings.bAutoSave ? std::to_string(settings.nSavePeriod) : "1";
  Follow();
}

void CTraceOptions::Follow() {
  const bool on = autoSave.checked;
  oneFileRadio.enabled = on;
  twoFilesRadio.enabled = on;
  periodLabel.enabled = period.enabled = on;
  // Both flags are false while saving is off, so all three file edits are disabled then, whichever
  // radio is checked.
  const bool one = on && oneFileRadio.checked;
  const bool two = on && twoFilesRadio.checked;
  traceFileLabel.enabled = traceFile.enabled = browseTrace.enabled = one;
  generatorFileLabel.enabled = generatorFile.enabled = browseGenerator.enabled = two;
  answeringFileLabel.enabled = answeringFile.enabled = browseAnswering.enabled = two;
}

void CTraceOptions::SetAutoSave(bool on) {
  if (state_ != State::Shown) return;
  autoSave.checked = on;
  // This runs for ticking and unticking alike, so a two-file choice is lost by switching saving
  // off and on, while the typed names stay.
  oneFileRadio.checked = true;
  twoFilesRadio.checked = false;
  Follow();
}

void CTraceOptions::SelectOneFile(bool oneFile) {
  if (state_ != State::Shown || !oneFileRadio.enabled) return;
  oneFileRadio.checked = oneFile;
  twoFilesRadio.checked = !oneFile;
  Follow();
}

void CTraceOptions::TypePeriod(std::string_view typed) {
  std::string digits;
  for (char c : typed) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  period.Type(digits);
}

FileChooserSetup CTraceOptions::BrowseSetup(TraceFile which) const {
  const char* chooserTitle = which == TraceFile::Generator   ? "Trace Options - File for save IP Generator Part Trace"
                      : which == TraceFile::Answering ? "Trace Options - File for save IP Answering Part Trace"
                                                      : "Trace Options - File for save Trace";
  return FileChooserSetup{chooserTitle, kTraceResultsFilter, ".txt", true};
}

void CTraceOptions::BrowseResult(TraceFile which, const std::string& path) {
  // Field also serves disabled edits, so the enabled test is what drops a path for a file the
  // current choice does not use.
  if (state_ == State::Shown && Field(which).enabled) Field(which).text = path;
}

bool CTraceOptions::Commit(Scenario& scenario, MessageSink* sink) {
  if (state_ != State::Shown) return false;
  focus_ = Focus::None;
  TraceSettings& trace = scenario.trace;
  if (!autoSave.checked) {
    // Only the flag changes here: the scenario keeps its stored names, period and file choice, and
    // edits made in the controls are neither checked nor copied.
    trace.bAutoSave = false;
  } else {
    const int32_t seconds = PeriodValue(period.text);
    if (seconds < 1) {
      Warn(sink, kMsgSavePeriod, "The number of seconds must be greater than 0.");
      focus_ = Focus::Period;
      return false;
    }
    const bool oneFile = oneFileRadio.checked;
    if (oneFile && traceFile.Empty()) {
      Warn(sink, kMsgOneTraceFile, "You must specify a Filename to save the Trace of the Scenario.");
      focus_ = Focus::TraceFile;
      return false;
    }
    if (!oneFile && (generatorFile.Empty() || answeringFile.Empty())) {
      Warn(sink, kMsgTwoTraceFiles, "You must specify two Filenames to save the IP Generator and IP Answering Part Trace.");
      // If both names are missing the generator edit gets the focus, being the first of the two.
      focus_ = generatorFile.Empty() ? Focus::GeneratorFile : Focus::AnsweringFile;
      return false;
    }
    // A chosen path longer than the file's field would be cut on saving: refuse it here.
    const struct {
      const TextField& field;
      bool used;
      Focus focus;
    } names[] = {{traceFile, oneFile, Focus::TraceFile},
                 {generatorFile, !oneFile, Focus::GeneratorFile},
                 {answeringFile, !oneFile, Focus::AnsweringFile}};
    for (const auto& n : names) {
      // A name of exactly 259 characters passes and one of 260 is refused. The test is needed
      // because BrowseResult assigns the path straight to the text.
      if (n.used && n.field.text.size() > kMaxTraceFileChars) {
        Report(sink, TextTooLongMessage("trace file name", kMaxTraceFileChars));
        focus_ = n.focus;
        return false;
      }
    }
    trace.bAutoSave = true;
    trace.nSavePeriod = seconds;
    trace.bOneFile = oneFile;
    trace.szTraceFile = traceFile.text;
    trace.szGeneratorTraceFile = generatorFile.text;
    trace.szAnsweringTraceFile = answeringFile.text;
  }
  // The options belong to both part windows alike.
  scenario.bGeneratorModified = true;
  scenario.bAnsweringModified = true;
  state_ = State::Ok;
  return true;
}

void CTraceOptions::Cancel() {
  if (state_ == State::Shown) state_ = State::Cancelled;
}

}  // namespace orc::editor
