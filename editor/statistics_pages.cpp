/*
 * Three parameter pages: the statistics export, the choice and order of shown columns, and the
 * refresh or sampling period. In each, DoCreate puts the controls in their starting state,
 * LoadParams fills them from a command line, CheckParams reports what is not acceptable and Write
 * puts the values back into the line's parameter block. DoCreate must run before LoadParams, which
 * adds to the fresh state rather than resetting it. The first two pages depend on generator_,
 * which selects the statistic table, and they show the table names as StatPageName gives them.
 */
#include "editor/statistics_pages.h"

#include <algorithm>
#include <cctype>

#include "editor/page_texts.h"
#include "platform/text.h"

namespace orc::editor {

using scenario::CopyText;
using scenario::FieldText;

namespace {

using scenario::FieldNamed;
namespace blocks = scenario::fields;

constexpr const scenario::ParamField& kStatsFile = FieldNamed(blocks::kRegisterStats, "szStatsFile");
constexpr const scenario::ParamField& kRefreshTime = FieldNamed(blocks::kSpecific, "nRefreshTime");
constexpr const scenario::ParamField& kSamplingPeriod = FieldNamed(blocks::kSpecific, "nSamplingPeriod");
constexpr MyEditConfig kRefreshConfig = DecimalConfig(kRefreshTime, false);
constexpr MyEditConfig kSamplingConfig = DecimalConfig(kSamplingPeriod, false);
constexpr int kMaxColumns = 255;

// Case-insensitive order of the available list; ties keep a fixed order.
bool ListLess(const std::string& a, const std::string& b) {
  const int order = platform::CompareNoCase(a, b);
  return order != 0 ? order < 0 : a < b;
}

}  // namespace

// Turns a table entry with line breaks into one line: "\nA\nB" becomes "A B". Only a single
// leading break is dropped; the others become spaces. TableIndexOf compares against this form, so
// names to be looked up must come from here too.
std::string StatPageName(const char* entry) {
  std::string name(entry);
  if (!name.empty() && name[0] == '\n') name.erase(0, 1);
  std::replace(name.begin(), name.end(), '\n', ' ');
  return name;
}

// --- Register Statistics ----------------------------------------------------------

CComRegStats::CComRegStats(MessageSink* sink, bool generator)
    : ParameterPage(sink), generator_(generator) {}

int CComRegStats::StatCount() const {
  return generator_ ? scenario::kGeneratorStatCount : scenario::kAnsweringStatCount;
}

void CComRegStats::DoCreate() {
  fileName = TextField{"", kStatsFile.typing};
  connections = ConnectionBoxes{};
  // Emptied first because a page can be created again, as the scenario check does for each line it
  // loads, and push_back would otherwise double the labels.
  statLabels.clear();
  const char* const* table =
      generator_ ? scenario::kGeneratorStatNames : scenario::kAnsweringStatNames;
  for (int i = 0; i < StatCount(); ++i) statLabels.push_back(StatPageName(table[i]));
  stats.assign(static_cast<size_t>(StatCount()), false);
  rttSummary = CheckBox{};
  // The answering part has no RTT summary; ColumnCount, Write and LoadParams leave it out there as
  // well.
  rttSummary.visible = generator_;
  rttLabel = Label{"Include the RTT summary of all connections."};
  rttLabel.visible = generator_;
  activity = CheckBox{};
  activityLabel = Label{generator_ ? "Include the IP Generator Activity statistics."
                                   : "Include the IP Answering Activity statistics."};
}

void CComRegStats::BindFields(FieldBinder& b) {
  b.Text("fileName", texts::kFilename, fileName).ScrollEndOnLeave(ScrollFileNameOnLeave());
  b.Browse("browse", texts::kBrowseDots, BrowseSetup(), "fileName",
           [this](std::string_view chosen) { BrowseResult(chosen); });
  b.Group("connections", texts::kConnectionsToExport).Connections("connections", connections, true);
  const char* const* table =
      generator_ ? scenario::kGeneratorStatNames : scenario::kAnsweringStatNames;
  // Groups open by position: items 0 to 3 are transmitting, 4 to 7 receiving and the rest other.
  // The name tables must keep that order.
  for (int i = 0; i < StatCount(); ++i) {
    if (i == 0) b.Group("transmitting", texts::kTransmitting);
    if (i == 4) b.Group("receiving", texts::kReceiving);
    if (i == 8) b.Group("other", texts::kOther);
    const auto at = static_cast<size_t>(i);
    b.Flag(
        "stat." + std::to_string(i), StatPageName(table[i]),
        [this, at] { return at < stats.size() && stats[at]; },
        [this, at](bool on) {
          if (at < stats.size()) stats[at] = on;
        });
  }
  b.InGroup({});
  b.Check("rttSummary", {}, rttSummary).CaptionFrom(rttLabel);
  b.Check("activity", {}, activity).CaptionFrom(activityLabel);
}

// One fixed column, then for each connection one column plus one per ticked statistic, then 3 for
// the RTT summary and 2 for the activity. With 4 connections and 3 statistics that is 1 + 4 * 4 =
// 17, or 22 with both extras.
int CComRegStats::ColumnCount() const {
  const int c = connections.Count();
  const int s = static_cast<int>(std::count(stats.begin(), stats.end(), true));
  int columns = 1 + c * (1 + s);
  if (generator_ && rttSummary.checked) columns += 3;
  if (activity.checked) columns += 2;
  return columns;
}

bool CComRegStats::CheckParams() {
  bool ok = true;
  const bool anyStat = std::find(stats.begin(), stats.end(), true) != stats.end();
  if (fileName.Empty() || connections.Count() == 0 || !anyStat) {
    Report(PageMsg::StatsExportIncomplete);
    ok = false;
  }
  if (ColumnCount() > kMaxColumns) {
    Report(PageMsg::TooManyColumns);
    return false;
  }
  // CheckFits stands first so that it runs, and can report, even when `ok` is already false.
  return CheckFits(fileName.text, kStatsFile, "statistics file name") && ok;
}

void CComRegStats::Write(CommandLine& line) const {
  // Starts from the block in the line, so what the page does not handle, such as wRttSummary in
  // the answering part, is kept.
  auto p = line.Get<scenario::RegisterStatsParams>();
  CopyText(p.szStatsFile, fileName.text);
  const size_t count = std::min(static_cast<size_t>(StatCount()), stats.size());
  for (size_t i = 0; i < count; ++i) p.aStatItems[i] = stats[i] ? 1 : 0;
  connections.Store(p.aConnections);
  if (generator_) p.wRttSummary = rttSummary.checked ? 1 : 0;
  p.wActivity = activity.checked ? 1 : 0;
  line.Set(p);
}

void CComRegStats::LoadParams(const CommandLine& line) {
  const auto p = line.Get<scenario::RegisterStatsParams>();
  const size_t count = std::min(static_cast<size_t>(StatCount()), stats.size());
  for (size_t i = 0; i < count; ++i) {
    // Only 1 ticks a statistic, whereas any nonzero value ticks the two boxes below. Nothing is
    // unticked here; that is DoCreate's work.
    if (p.aStatItems[i] == 1) stats[i] = true;
  }
  connections.Load(p.aConnections);
  if (generator_) rttSummary.checked = p.wRttSummary != 0;
  activity.checked = p.wActivity != 0;
  fileName.text.assign(FieldText(p.szStatsFile));
}

// --- Select Columns -------------------------------------------------------------

int CComSelectColumns::TableSize() const {
  return generator_ ? scenario::kGeneratorStatCount : scenario::kAnsweringStatCount;
}

const char* CComSelectColumns::TableEntry(int index) const {
  return generator_ ? scenario::kGeneratorStatNames[index] : scenario::kAnsweringStatNames[index];
}

// Compares page names, not raw entries. Names in `chosen` come from the same table, so Write gets
// a real index for them; -1 is for a name not found.
int CComSelectColumns::TableIndexOf(const std::string& name) const {
  for (int i = 0; i < TableSize(); ++i) {
    if (StatPageName(TableEntry(i)) == name) return i;
  }
  return -1;
}

void CComSelectColumns::InsertAvailable(const std::string& name) {
  available.insert(std::upper_bound(available.begin(), available.end(), name, ListLess), name);
}

void CComSelectColumns::DoCreate() {
  available.clear();
  chosen.clear();
  // Inserting one by one sorts the list. A row number is therefore not a table index, and Write
  // has to go back through TableIndexOf.
  for (int i = 0; i < TableSize(); ++i) InsertAvailable(StatPageName(TableEntry(i)));
  availableSel = -1;
  chosenSel = -1;
  addEnabled = removeEnabled = upEnabled = downEnabled = false;
  if (generator_) {
    noteStringId = kStrNoteGenerator;
    note = "Up to 7 columns can be selected in the \"IP Generator Traffic + Statistics\" tab.";
  } else {
    noteStringId = kStrNoteAnswering;
    note = "Up to 5 columns can be selected in the \"IP Answering Traffic + Statistics\" tab.";
  }
}

void CComSelectColumns::BindFields(FieldBinder& b) {
  b.Group("available", texts::kAvailableColumns).Coloured(kGroupTitleColour);
  b.ListBox(
      "available", {}, [this] { return available; }, [this] { return availableSel; },
      [this](int i) { return SelectAvailable(i); });
  b.Group("chosen", texts::kShownColumns).Coloured(kGroupTitleColour);
  b.ListBox(
      "chosen", {}, [this] { return chosen; }, [this] { return chosenSel; },
      [this](int i) { return SelectChosen(i); });
  b.Red([this] { return ChosenListRed(); });
  b.Button("add", texts::kAdd, [this] { return Add(); }, [this] { return addEnabled; });
  b.Button("remove", texts::kRemove, [this] { return Remove(); }, [this] { return removeEnabled; });
  b.Button("moveDown", texts::kMoveDown, [this] { return MoveDown(); }, [this] { return downEnabled; });
  b.Button("moveUp", texts::kMoveUp, [this] { return MoveUp(); }, [this] { return upEnabled; });
  b.Group("note", texts::kNote).Coloured(kGroupTitleColour);
  b.Note("note", [this] { return note; });
}

// Of 3 chosen columns, row 0 can only move down, row 2 only up and row 1 both ways; with no
// selection all three buttons are off.
void CComSelectColumns::RefreshChosenButtons() {
  const int n = static_cast<int>(chosen.size());
  const bool sel = chosenSel >= 0 && chosenSel < n;
  removeEnabled = sel;
  upEnabled = sel && chosenSel > 0;
  downEnabled = sel && chosenSel < n - 1;
}

// -1 clears the selection; an index out of range returns false and changes nothing. At most one of
// the two lists has a selection, so selecting here drops the one in `chosen` and turns its buttons
// off.
bool CComSelectColumns::SelectAvailable(int index) {
  if (index < -1 || index >= static_cast<int>(available.size())) return false;
  availableSel = index;
  chosenSel = -1;
  removeEnabled = upEnabled = downEnabled = false;
  addEnabled = index >= 0;
  return true;
}

bool CComSelectColumns::SelectChosen(int index) {
  if (index < -1 || index >= static_cast<int>(chosen.size())) return false;
  chosenSel = index;
  availableSel = -1;
  addEnabled = false;
  RefreshChosenButtons();
  return true;
}

bool CComSelectColumns::Add() {
  if (!addEnabled || availableSel < 0 || availableSel >= static_cast<int>(available.size())) {
    return false;
  }
  chosen.push_back(available[static_cast<size_t>(availableSel)]);
  available.erase(available.begin() + availableSel);
  availableSel = -1;
  addEnabled = false;
  // Going over the limit is allowed, with OK switched off until Remove brings the count back: with
  // a Limit() of 7 the eighth column does this.
  if (static_cast<int>(chosen.size()) > Limit()) ok_.SetEnabled(false);
  return true;
}

bool CComSelectColumns::Remove() {
  if (!removeEnabled || chosenSel < 0 || chosenSel >= static_cast<int>(chosen.size())) {
    return false;
  }
  InsertAvailable(chosen[static_cast<size_t>(chosenSel)]);
  chosen.erase(chosen.begin() + chosenSel);
  // Nothing stays selected in the chosen list, so none of its buttons has anything to act on.
  chosenSel = -1;
  RefreshChosenButtons();
  if (static_cast<int>(chosen.size()) <= Limit()) ok_.SetEnabled(true);
  return true;
}

bool CComSelectColumns::MoveUp() {
  if (!upEnabled || chosenSel <= 0 || chosenSel >= static_cast<int>(chosen.size())) return false;
  std::swap(chosen[static_cast<size_t>(chosenSel)], chosen[static_cast<size_t>(chosenSel - 1)]);
  // The selection follows the moved column, so pressing again moves it further.
  --chosenSel;
  RefreshChosenButtons();
  return true;
}

bool CComSelectColumns::MoveDown() {
  if (!downEnabled || chosenSel < 0 || chosenSel >= static_cast<int>(chosen.size()) - 1) {
    return false;
  }
  std::swap(chosen[static_cast<size_t>(chosenSel)], chosen[static_cast<size_t>(chosenSel + 1)]);
  ++chosenSel;
  RefreshChosenButtons();
  return true;
}

bool CComSelectColumns::CheckParams() {
  // Tested again here because a caller such as the scenario check does not go through the OK
  // button. LoadParams takes at most Limit() slots, so only Add can exceed it.
  if (static_cast<int>(chosen.size()) <= Limit()) return true;
  Report(generator_ ? PageMsg::TooManyItems7 : PageMsg::TooManyItems5);
  return false;
}

void CComSelectColumns::Write(CommandLine& line) const {
  auto p = line.Get<scenario::SelectColumnsParams>();
  // -1 marks an unused slot. All are cleared first, so a shorter choice leaves none of the old
  // columns behind: chosen indexes 4 and 0 give 4, 0, -1 and so on.
  for (int32_t& slot : p.aColumns) slot = -1;
  for (size_t i = 0; i < chosen.size() && i < std::size(p.aColumns); ++i) {
    p.aColumns[i] = TableIndexOf(chosen[i]);
  }
  line.Set(p);
}

// Slots outside the table, and a column already shown, count as unused.
void CComSelectColumns::LoadParams(const CommandLine& line) {
  const auto p = line.Get<scenario::SelectColumnsParams>();
  for (int i = 0; i < Limit(); ++i) {
    const int32_t index = p.aColumns[i];
    if (index < 0 || index >= TableSize()) continue;
    const std::string name = StatPageName(TableEntry(index));
    // A column already taken is no longer in `available`, which is how a repeat is noticed. Slots
    // 3, -1, 3, 5 thus show columns 3 and 5 without a gap.
    const auto it = std::find(available.begin(), available.end(), name);
    if (it == available.end()) continue;
    available.erase(it);
    chosen.push_back(name);
  }
}

// --- Set Specific Parameters ----------------------------------------------------------

void CComSetDelay::DoCreate() {
  sampling = false;
  refreshTime.Create(kRefreshConfig, &ok_);
  samplingPeriod.Create(kSamplingConfig, &ok_);
  Apply();
}

void CComSetDelay::BindFields(FieldBinder& b) {
  b.Radio(
      "period", {}, {texts::kRefreshTime, texts::kSamplingPeriod},
      [this] { return sampling ? 1 : 0; },
      [this](int i) {
        if (i == 0) ChooseRefreshTime();
        if (i == 1) ChooseSamplingPeriod();
        return true;
      });
  b.Number("refreshTime", {}, refreshTime).Number("samplingPeriod", {}, samplingPeriod);
  b.Note("note", [] { return std::string(texts::kSetDelayNote); });
}

void CComSetDelay::Apply() {
  refreshTime.enabled = !sampling;
  samplingPeriod.enabled = sampling;
}

void CComSetDelay::ChooseRefreshTime() {
  sampling = false;
  Apply();
}

void CComSetDelay::ChooseSamplingPeriod() {
  sampling = true;
  Apply();
}

bool CComSetDelay::CheckParams() {
  bool ok = true;
  // Only the chosen field is checked, so a bad number left in the disabled one does not make the
  // page refuse.
  if (!sampling && !scenario::WithinLimits(kRefreshTime, refreshTime.Value())) {
    Report(PageMsg::RefreshTimeRange);
    ok = false;
  }
  if (sampling && !scenario::WithinLimits(kSamplingPeriod, samplingPeriod.Value())) {
    Report(PageMsg::SamplingPeriodRange);
    ok = false;
  }
  return ok;
}

void CComSetDelay::Write(CommandLine& line) const {
  auto p = line.Get<scenario::SpecificParams>();
  if (sampling) {
    p.nSamplingPeriod = ToInt32(samplingPeriod.Value());
  } else {
    p.nRefreshTime = ToInt32(refreshTime.Value());
  }
  line.Set(p);
}

void CComSetDelay::LoadParams(const CommandLine& line) {
  const auto p = line.Get<scenario::SpecificParams>();
  // A positive refresh time wins when both are set. With neither positive the page stays as
  // DoCreate left it, on the refresh time.
  if (p.nRefreshTime > 0) {
    ChooseRefreshTime();
    refreshTime.SetText(Decimal(p.nRefreshTime));
  } else if (p.nSamplingPeriod > 0) {
    ChooseSamplingPeriod();
    samplingPeriod.SetText(Decimal(p.nSamplingPeriod));
  }
}

}  // namespace orc::editor
