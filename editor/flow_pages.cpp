/*
 * Edits the parameters of five flow commands, and shows a note for commands that have none, by
 * carrying values between screen fields and the parameter block of a command line. DoCreate puts
 * in defaults and LoadParams then overlays what the line holds, so creation has to come first: a
 * value rejected while loading leaves its default standing. BindFields ties the fields to
 * callbacks that refer to the page's own members. CheckParams reports unusable entries, and Write
 * fetches the block, changes it and stores it back.
 */
#include "editor/flow_pages.h"

#include "editor/page_texts.h"

namespace orc::editor {

using scenario::CopyText;
using scenario::FieldText;

namespace {

using scenario::FieldNamed;
namespace blocks = scenario::fields;

constexpr const scenario::ParamField& kDays = FieldNamed(blocks::kWait, "nDay");
constexpr const scenario::ParamField& kContextFile = FieldNamed(blocks::kLoadContext, "szContextFile");
constexpr const scenario::ParamField& kCommandLine = FieldNamed(blocks::kLaunchApp, "szCommandLine");
constexpr const scenario::ParamField& kDownloadPort = FieldNamed(blocks::kDownloadRemote, "nRemotePort");
constexpr const scenario::ParamField& kDownloadAddress = FieldNamed(blocks::kDownloadRemote, "szRemoteAddress");

// False gives an empty field no exemption: it reads as 0 and is judged against the limits.
constexpr MyEditConfig kDaysConfig = DecimalConfig(kDays, false);
constexpr MyEditConfig kCounterConfig = DecimalConfig(FieldNamed(blocks::kRepeat, "nCount"), false);

bool ValidTime(int h, int m, int s) {
  return h >= 0 && h <= 23 && m >= 0 && m <= 59 && s >= 0 && s <= 59;
}

}  // namespace

// --- CComWait -------------------------------------------------------------------

void CComWait::DoCreate() {
  kind = KIND_DATE_TIME;
  dateTimeButtonText = texts::kDateAndTime;
  dateLabel = Label{"Date:"};
  timeLabel = Label{"Time: "};
  daysLabel = Label{"Day(s):"};
  periodLabel = Label{"Duration: "};
  const DateTime now = clock_->LocalNow();
  date = DateField{};
  date.Set(now.year, now.month, now.day);
  time = TimeField{};
  // A second of 60, as in a leap second, is brought down to 59.
  time.Set(now.hour, now.minute, now.second > 59 ? 59 : now.second);
  onlyTime = CheckBox{};
  days.Create(kDaysConfig, &ok_, "1");
  periodTime = TimeField{};
  duration = TimeField{};
  // Comes last because the fields above have just been replaced, and their enabled flags have to
  // follow the kind again.
  ApplyKind();
}

void CComWait::BindFields(FieldBinder& b) {
  // The captions stand in the order of the Kind values, because the chosen index is cast straight
  // to Kind; a new kind has to take the same place in both.
  b.Radio(
      "kind", {}, {texts::kDateAndTime, texts::kWaitPeriod, texts::kWaitDuration},
      [this] { return static_cast<int>(kind); },
      [this](int i) {
        ChooseKind(static_cast<Kind>(i));
        return true;
      });
  b.Date("date", {}, date).CaptionFrom(dateLabel);
  b.Time("time", {}, time).CaptionFrom(timeLabel);
  // The click goes through ClickOnlyTime instead of the plain toggle, so that the date field is
  // disabled or enabled along with the box.
  b.Check("onlyTime", texts::kOnlyTime, onlyTime, [this] { ClickOnlyTime(); });
  b.Number("days", {}, days).CaptionFrom(daysLabel);
  b.Time("periodTime", {}, periodTime).CaptionFrom(periodLabel);
  b.Time("duration", {}, duration);
}

void CComWait::ApplyKind() {
  const bool dt = kind == KIND_DATE_TIME;
  const bool period = kind == KIND_PERIOD;
  dateLabel.enabled = dt;
  timeLabel.enabled = dt;
  date.enabled = dt;  // also when "Use only time information" is checked
  time.enabled = dt;
  onlyTime.enabled = dt;
  daysLabel.enabled = period;
  periodLabel.enabled = period;
  days.enabled = period;
  periodTime.enabled = period;
  duration.enabled = kind == KIND_DURATION;
}

void CComWait::ChooseKind(Kind k) {
  kind = k;
  ApplyKind();
}

void CComWait::ClickOnlyTime() {
  // While another kind is chosen the box keeps its state; the binder's setter then finds it
  // unchanged and reports the click as refused.
  if (!onlyTime.enabled) return;
  onlyTime.checked = !onlyTime.checked;
  date.enabled = !onlyTime.checked;
}

void CComWait::Write(CommandLine& line) const {
  auto p = line.Get<scenario::WaitParams>();
  // Clearing first keeps values of a former kind out of the new one: a duration of 1:30:00 is
  // stored with day, month and year 0.
  p.nMonth = p.nYear = p.nDay = p.nHour = p.nMinute = p.nSecond = 0;
  switch (kind) {
    case KIND_DATE_TIME: {
      // A time-of-day wait still has the date field's day written, because normalising takes a
      // full date and time.
      p.nWaitKind = onlyTime.checked ? scenario::WAIT_TIME_OF_DAY : scenario::WAIT_DATE_TIME;
      // All six values come back from the normalised result together, so a shift across midnight
      // would change the stored day as well as the hour.
      const DateTime dt = clock_->NormaliseLocal(
          DateTime{date.year, date.month, date.day, time.hour, time.minute, time.second});
      p.nYear = dt.year;
      p.nMonth = dt.month;
      p.nDay = dt.day;
      p.nHour = dt.hour;
      p.nMinute = dt.minute;
      p.nSecond = dt.second;
      break;
    }
    case KIND_PERIOD:
      p.nWaitKind = scenario::WAIT_DAYS_TIME;
      // Value can reach 2^40 for a very long number; ToInt32 brings that down to the largest int32
      // instead of wrapping.
      p.nDay = ToInt32(days.Value());
      p.nHour = periodTime.hour;
      p.nMinute = periodTime.minute;
      p.nSecond = periodTime.second;
      break;
    case KIND_DURATION:
      p.nWaitKind = scenario::WAIT_DURATION;
      p.nHour = duration.hour;
      p.nMinute = duration.minute;
      p.nSecond = duration.second;
      break;
  }
  line.Set(p);
}

// A stored date or time the fields cannot show leaves the field at its default and says
// so, rather than showing something else silently.
void CComWait::LoadParams(const CommandLine& line) {
  const auto p = line.Get<scenario::WaitParams>();
  bool valid = true;
  switch (p.nWaitKind) {
    case scenario::WAIT_DATE_TIME:
    case scenario::WAIT_TIME_OF_DAY:
      // Has to precede the assignments below: it enables the date field whatever the box says, and
      // the time-of-day branch disables it again.
      ChooseKind(KIND_DATE_TIME);
      if (ValidTime(p.nHour, p.nMinute, p.nSecond)) {
        time.Set(p.nHour, p.nMinute, p.nSecond);
      } else {
        valid = false;
      }
      if (p.nWaitKind == scenario::WAIT_DATE_TIME) {
        if (IsValidDate(p.nYear, p.nMonth, p.nDay)) {
          date.Set(p.nYear, p.nMonth, p.nDay);
        } else {
          valid = false;
        }
      } else {
        // The stored date is neither checked nor shown for a time-of-day wait.
        onlyTime.checked = true;
        date.enabled = false;
        const DateTime utc = clock_->UtcNow();
        date.Set(utc.year, utc.month, utc.day);
      }
      break;
    case scenario::WAIT_DAYS_TIME:
      ChooseKind(KIND_PERIOD);
      // SetText takes the number without filter or range check, so a stored 150 is shown as it is
      // and marked red when the field is next left.
      days.SetText(Decimal(p.nDay));
      if (ValidTime(p.nHour, p.nMinute, p.nSecond)) {
        periodTime.Set(p.nHour, p.nMinute, p.nSecond);
      } else {
        valid = false;
      }
      break;
    case scenario::WAIT_DURATION:
      ChooseKind(KIND_DURATION);
      if (ValidTime(p.nHour, p.nMinute, p.nSecond)) {
        duration.Set(p.nHour, p.nMinute, p.nSecond);
      } else {
        valid = false;
      }
      break;
    default:
      break;
  }
  if (!valid) Report(PageMsg::WaitDateInvalid);
}

// --- CComRepeat -----------------------------------------------------------------

void CComRepeat::DoCreate() { counter.Create(kCounterConfig, &ok_, "1"); }

void CComRepeat::BindFields(FieldBinder& b) {
  b.Group("iterations", texts::kRepeatGroup).Number("counter", texts::kCounter, counter);
}

// An empty counter, or one that does not start with a digit, reads as 0 and gets the same message
// as a typed 0.
bool CComRepeat::CheckParams() {
  if (counter.Value() > 0) return true;
  Report(PageMsg::CounterNotPositive);
  return false;
}

void CComRepeat::Write(CommandLine& line) const {
  auto p = line.Get<scenario::RepeatParams>();
  p.nCount = ToInt32(counter.Value());
  line.Set(p);
}

void CComRepeat::LoadParams(const CommandLine& line) {
  const auto p = line.Get<scenario::RepeatParams>();
  // A stored count of 0 or less is passed over, which leaves the "1" from DoCreate.
  if (p.nCount > 0) counter.SetText(Decimal(p.nCount));
}

// --- CComLoadContext ------------------------------------------------------------

std::string PathExtension(std::string_view path) {
  // The colon counts as a separator so that a drive-relative path such as C:run.Ctx yields its
  // file name. Cutting the directories off first keeps their dots out: C:\v1.2\run has no
  // extension, though the path holds a dot.
  const size_t sep = path.find_last_of("\\/:");
  const std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

void CComLoadContext::DoCreate() {
  contextFile = false;
  pathLabel = Label{"Path and Filename: "};
  path = TextField{"", kContextFile.typing};
  Apply();
}

void CComLoadContext::BindFields(FieldBinder& b) {
  b.Radio(
      "mode", {}, {texts::kNewContext, texts::kContextFile}, [this] { return contextFile ? 1 : 0; },
      [this](int i) {
        if (i == 0) ChooseNewContext();
        if (i == 1) ChooseContextFile();
        return true;
      });
  b.Text("path", {}, path).CaptionFrom(pathLabel);
  // The chosen path is assigned directly and so is not held to the typing limit; CheckParams
  // passes it to CheckFits later.
  b.Browse(
      "browse", texts::kBrowseDots, kBrowse, "path",
      [this](std::string_view chosen) { BrowseResult(chosen); }, [this] { return browseEnabled; });
}

void CComLoadContext::Apply() {
  pathLabel.enabled = contextFile;
  path.enabled = contextFile;
  browseEnabled = contextFile;
}

void CComLoadContext::ChooseNewContext() {
  // The typed path is kept while its field is disabled, so choosing the file again brings it back.
  contextFile = false;
  Apply();
}

void CComLoadContext::ChooseContextFile() {
  contextFile = true;
  Apply();
}

bool CComLoadContext::CheckParams() {
  if (!contextFile) return true;
  bool ok = true;
  if (path.Empty()) {
    Report(PageMsg::ContextFileMissing);
    ok = false;
  } else {
    const std::string ext = PathExtension(path.text);
    // The comparison is case-sensitive: run.ctx and run.Ctx pass, run.CTX is reported.
    if (ext != ".ctx" && ext != ".Ctx") {
      Report(PageMsg::ContextExtension);
      ok = false;
    }
  }
  // CheckFits stands on the left so that it runs, and can report, even when an earlier test has
  // failed.
  return CheckFits(path.text, kContextFile, "context file name") && ok;
}

void CComLoadContext::Write(CommandLine& line) const {
  auto p = line.Get<scenario::LoadContextParams>();
  // The stored mode is the reverse of the flag: 0 loads a file, 1 starts a new context.
  p.nContextMode = contextFile ? 0 : 1;
  if (contextFile) CopyText(p.szContextFile, path.text);
  line.Set(p);
}

void CComLoadContext::LoadParams(const CommandLine& line) {
  const auto p = line.Get<scenario::LoadContextParams>();
  if (p.nContextMode == 1) {
    ChooseNewContext();
  } else if (p.nContextMode == 0) {
    ChooseContextFile();
    path.text.assign(FieldText(p.szContextFile));
  }
}

// --- CComIPExtra ----------------------------------------------------------------

void CComIPExtra::DoCreate() { commandLine = TextField{"", kCommandLine.typing}; }

void CComIPExtra::BindFields(FieldBinder& b) {
  b.Group("commandLine", texts::kCommandLineGroup);
  b.Text("commandLine", texts::kCommandLine, commandLine);
  b.Browse("browse", texts::kBrowseDots, kBrowse, "commandLine",
           [this](std::string_view chosen) { BrowseResult(chosen); });
}

bool CComIPExtra::CheckParams() {
  return CheckFits(commandLine.text, kCommandLine, "command line");
}

void CComIPExtra::Write(CommandLine& line) const {
  auto p = line.Get<scenario::LaunchAppParams>();
  CopyText(p.szCommandLine, commandLine.text);
  line.Set(p);
}

void CComIPExtra::LoadParams(const CommandLine& line) {
  // Reading and copying happen in one full expression, so a temporary block returned by Get still
  // exists while its text is copied.
  commandLine.text.assign(FieldText(line.Get<scenario::LaunchAppParams>().szCommandLine));
}

// --- CComDownRemote -------------------------------------------------------------

void CComDownRemote::DoCreate() {
  // The port is plain text of limited length rather than a CMyEdit, so its range is first tested
  // in CheckParams.
  port = TextField{"", scenario::EntryDigits(kDownloadPort)};
  sourceFile = TextField{};
  remoteAddress = TextField{"", kDownloadAddress.typing};
  localFile = TextField{};
  deleteRemote = CheckBox{};
}

void CComDownRemote::BindFields(FieldBinder& b) {
  b.Group("port", texts::kDownloadPortGroup).Text("port", texts::kDownloadPort, port);
  b.Group("download", texts::kDownloadGroup);
  b.Text("sourceFile", texts::kRemoteSource, sourceFile).AlignRight();
  b.Text("remoteAddress", texts::kRemoteAddress, remoteAddress);
  b.Text("localFile", texts::kLocalDestination, localFile).AlignRight();
  b.Browse("browse", texts::kBrowse, kBrowse, "localFile",
           [this](std::string_view chosen) { BrowseResult(chosen); });
  b.Check("deleteRemote", texts::kDeleteRemote, deleteRemote);
}

bool CComDownRemote::CheckParams() {
  bool ok = true;
  if (sourceFile.Empty()) {
    Report(PageMsg::SourceFileMissing);
    ok = false;
  }
  if (localFile.Empty()) {
    Report(PageMsg::DestinationFileMissing);
    ok = false;
  }
  if (!scenario::WithinLimits(kDownloadPort, LeadingInt(port.text))) {
    Report(PageMsg::DownloadPortRange);
    // A bad port ends the check at once: messages about empty file names have already gone out,
    // but the remote address and the three lengths are not looked at until the port is right.
    return false;
  }
  if (remoteAddress.Empty()) {
    Report(PageMsg::RemoteAddressMissing);
    ok = false;
  }
  ok = CheckFits(sourceFile.text, FieldNamed(blocks::kDownloadRemote, "szSourceFile"), "remote source filename") && ok;
  ok = CheckFits(localFile.text, FieldNamed(blocks::kDownloadRemote, "szLocalFile"), "local destination filename") && ok;
  ok = CheckFits(remoteAddress.text, kDownloadAddress, "remote IP address") && ok;
  return ok;
}

void CComDownRemote::Write(CommandLine& line) const {
  auto p = line.Get<scenario::DownloadRemoteParams>();
  CopyText(p.szSourceFile, sourceFile.text);
  CopyText(p.szRemoteAddress, remoteAddress.text);
  // Reads the digits at the start, just as the check did: 8080x is stored as 8080.
  p.nRemotePort = ToInt32(LeadingInt(port.text));
  CopyText(p.szLocalFile, localFile.text);
  p.wDeleteRemote = deleteRemote.checked ? 1 : 0;
  line.Set(p);
}

void CComDownRemote::LoadParams(const CommandLine& line) {
  const auto p = line.Get<scenario::DownloadRemoteParams>();
  sourceFile.text.assign(FieldText(p.szSourceFile));
  remoteAddress.text.assign(FieldText(p.szRemoteAddress));
  port.text = Decimal(p.nRemotePort);
  localFile.text.assign(FieldText(p.szLocalFile));
  // Any nonzero value counts as checked and is written back as 1.
  deleteRemote.checked = p.wDeleteRemote != 0;
}

// --- CComNoParameters -----------------------------------------------------------

void CComNoParameters::BindFields(FieldBinder& b) {
  // A note has no setter, so this page offers nothing to edit.
  b.Note("text", [] { return std::string(kText); });
}

}  // namespace orc::editor
