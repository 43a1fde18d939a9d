// The HTML run report: one page that holds everything it shows (style and the one small
// script inline, the timeline as inline SVG), readable without the script and on paper.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "report/html_text.h"
#include "report/report.h"
#include "report/run_streams.h"

namespace orc::report {
namespace {

// The timeline's drawing, in SVG units: the figure is as wide as the page's column (about
// 1200 px at a 1280-pixel window), so a unit is about a pixel there.
constexpr int kWidth = 1200;
// Width in units of the column left of the lanes; lane names are right-aligned to end 8 units
// before it, at x = 162.
constexpr int kGutter = 170;  // the lanes' names
// 1200 - 170 - 14 gives 1016 units for the time axis. The 14 units on the right leave room for a
// tick label centred near the end of the axis and for warning triangles, which reach 4.5 units to
// each side of their centre.
constexpr int kPlot = kWidth - kGutter - 14;
// Height of the axis strip, which is also the y of the first lane: tick labels have their baseline
// at 16, and that lane's triangles begin at 19.
constexpr int kAxis = 26;
constexpr int kLane = 22;
// The gap serves two lanes. An iteration label under a lane has its baseline at y + 31, and the
// triangles of the next lane, 40 units further down, begin at y + 33. A smaller gap makes the two
// collide.
constexpr int kLaneGap = 18;

// The trace table of one scenario run keeps its first and last entries and every warning
// and error (up to a bound); what lies between is told in one row. A page of 100,000 rows
// takes a browser many seconds to lay out, and the stream and the trace file hold them all.
constexpr size_t kTableHead = 1000;
constexpr size_t kTableTail = 1000;
// Bounds only the warnings and errors between head and tail; those inside the head or tail do not
// use it up.
constexpr size_t kTableMarked = 10000;

// Indexed by part number, in the same order as ScenarioRun::parts and ScenarioRun::entries.
const char* kPartTitle[kParts] = {"IP Generator Part", "IP Answering Part"};
const char* kPartShort[kParts] = {"Generator", "Answering"};

// The page is built by joining strings of raw markup, so text taken from the streams has to be
// escaped where it is inserted. Helpers such as StationName and OutcomeWord return plain text and
// leave this to their callers.
std::string E(const std::string& text) { return HtmlEscape(text); }

// hh:mm:ss.mmm of a UTC time.
std::string ClockTime(int64_t ms) {
  if (ms < 0) return "?";
  // Only the time within the day is kept, so a run over midnight goes from 23:59 to 00:00. For
  // 45296789 ms the parts are 12 h, 34 min, 56 s and 789 ms, shown as "12:34:56.789".
  const int64_t day = ms % 86400000;
  char out[16];
  std::snprintf(out, sizeof out, "%02d:%02d:%02d.%03d", static_cast<int>(day / 3600000),
                static_cast<int>(day / 60000 % 60), static_cast<int>(day / 1000 % 60), static_cast<int>(day % 1000));
  return out;
}

// A duration as people read it: "850 ms", "12.345 s", "3 min 04.5 s", "2 h 03 min".
std::string Duration(int64_t ms) {
  char out[48];
  if (ms < 0) return "?";
  if (ms < 1000) {
    std::snprintf(out, sizeof out, "%d ms", static_cast<int>(ms));
  } else if (ms < 60000) {
    std::snprintf(out, sizeof out, "%.3f s", static_cast<double>(ms) / 1000.0);
  } else if (ms < 3600000) {
    std::snprintf(out, sizeof out, "%d min %04.1f s", static_cast<int>(ms / 60000),
                  static_cast<double>(ms % 60000) / 1000.0);
  } else {
    // Both divisions truncate, so the seconds are dropped, not rounded: 7439999 ms is 2 h and 123
    // % 60 = 3 min, shown as "2 h 03 min".
    std::snprintf(out, sizeof out, "%d h %02d min", static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60));
  }
  return out;
}

// An axis label: the shortest that tells the tick.
std::string TickLabel(int64_t ms, int64_t step) {
  // The format depends on the step and not only on the tick, so the labels along one axis carry
  // the same unit and the same number of decimals. With a step of 200 ms the ticks read "0.0 s",
  // "0.2 s", "0.4 s".
  char out[32];
  // Steps of 15 and 30 seconds stay in seconds, as their ticks do not all fall on whole minutes.
  // Hours are also told in minutes: a tick at 3600000 reads "60 min".
  if (step >= 60000 && ms % 60000 == 0) {
    std::snprintf(out, sizeof out, "%d min", static_cast<int>(ms / 60000));
  } else if (step >= 1000) {
    std::snprintf(out, sizeof out, "%d s", static_cast<int>(ms / 1000));
  } else if (step >= 100) {
    std::snprintf(out, sizeof out, "%.1f s", static_cast<double>(ms) / 1000.0);
  } else if (step >= 10) {
    std::snprintf(out, sizeof out, "%.2f s", static_cast<double>(ms) / 1000.0);
  } else {
    std::snprintf(out, sizeof out, "%.3f s", static_cast<double>(ms) / 1000.0);
  }
  return out;
}

// Picks the smallest round step that gives at most nine ticks, the one at zero included. For a
// span of 12345 ms, 1000 gives 12 and is too fine, while 2000 gives 6 and is taken, with ticks
// from 0 to 12000.
int64_t TickStep(int64_t span) {
  const int64_t steps[] = {1,     2,     5,      10,     20,     50,      100,     200,     500,     1000,
                           2000,  5000,  10000,  15000,  30000,  60000,   120000,  300000,  600000,  900000,
                           1800000, 3600000, 7200000, 10800000, 21600000, 43200000, 86400000};
  for (const int64_t s : steps)
    if (span / s <= 8) return s;
  // Reached from a span of nine days on; the step is then a whole number of days. Twenty days give
  // 20 / 8 + 1 = 3, a tick every third day.
  return 86400000 * ((span / 86400000) / 8 + 1);
}

// Formats a coordinate with at most two decimals and no idle zeros, which keeps a page with
// thousands of bars smaller: 12.50 becomes "12.5" and 170.00 becomes "170".
std::string Num(double v) {
  char out[32];
  std::snprintf(out, sizeof out, "%.2f", v);
  // Two decimals are printed even for whole numbers, so the trimming of zeros stops at the point
  // at the latest and 100.00 keeps the zeros of its 100.
  std::string s = out;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A tiny negative value such as -0.001 prints as "-0.00" and is trimmed to "-0", which is turned
  // into a plain zero.
  return s.empty() || s == "-0" ? "0" : s;
}

// Keeps its three decimals, unlike Duration, so the values in the right-aligned "From start"
// column line up.
std::string Seconds3(int64_t ms) {
  char out[32];
  std::snprintf(out, sizeof out, "%.3f s", static_cast<double>(ms) / 1000.0);
  return out;
}

// The returned word is a class name in kStyle and also part of the hatch pattern ids, so renaming
// one means changing all three places. Codes above 2 count as errors.
const char* CodeClass(int code) { return code >= 2 ? "err" : code == 1 ? "warn" : "ok"; }

// The flags outrank the entry's own code: an error flag gives 2, then a warning flag gives 1
// whatever the code says. Without flags the code passes through, so a 3 stays 3 and still counts
// as worse than a warning in comparisons.
int CodeOf(const StreamEntry& e) { return e.error ? 2 : (e.warning || e.code == 1) ? 1 : e.code; }

// Outcomes other than these two are passed on as the stream has them, so the result still needs
// escaping.
std::string OutcomeWord(const std::string& outcome) {
  if (outcome == "not_run") return "not run";
  if (outcome == "cut_short") return "cut short";
  return outcome;
}

// The order of the tests decides mixed cases. A stopped part with errors shows as an error, while
// a stopped part with only warnings is muted, since its being incomplete is tested before its
// warnings.
std::string OutcomeClass(const PartResult& r) {
  if (r.outcome == "failed" || r.errors > 0) return "err";
  if (r.outcome == "stopped" || r.outcome == "cut_short" || r.outcome == "not_run") return "muted";
  if (r.warnings > 0) return "warn";
  return "good";
}

// "(Repeat - 02/05) ..." gives 2 and 5.
bool RepeatOf(const std::string& text, int* iteration, int* count) {
  if (text.rfind("(Repeat - ", 0) != 0) return false;
  // The offset 10 is the length of the prefix tested above. %d reads "08" as decimal 8 where %i
  // would take it as octal. If this returns false, the outputs may be unset or half set and must
  // not be used.
  return std::sscanf(text.c_str() + 10, "%d/%d", iteration, count) == 2;
}

// Lines drawn together in one pixel column of a crowded lane.
struct Gathered {
  // A count of 0 marks an empty bucket; the other fields mean something only once Add has run.
  size_t count = 0;
  int worst = 0;
  // The line numbers of the first and last entry added, as they came, not the smallest and
  // largest.
  int64_t first_line = 0, last_line = 0;
  int64_t from = 0, to = 0;
  double x0 = 0, x1 = 0;
  int64_t warnings = 0, errors = 0;

  // Widens the bucket by one entry. The left edge, the start time and the first line are fixed by
  // the first call, while the right edge, the end time and the last line are overwritten by each
  // call, so entries have to be added in time order.
  void Add(const StreamEntry& e, int code, int64_t from_ms, int64_t to_ms, double left, double right) {
    if (count == 0) {
      x0 = left;
      first_line = e.line;
      from = from_ms;
    }
    ++count;
    worst = std::max(worst, code);
    last_line = e.line;
    to = to_ms;
    x1 = right;
    warnings += e.warning ? 1 : 0;
    errors += e.error ? 1 : 0;
  }
};

// Where the Repeat loops of a lane begin a new turn: a line across the lane, and the turn's
// number under it where there is room.
struct IterationMarks {
  // -1 means that the entry before was not in a Repeat loop, so the next one starts a loop and
  // gets no separator.
  int last_iteration = -1;
  // Both start far enough left of the plot, which begins at 170, that the minimum distances cannot
  // hold back the first separator or label.
  double last_separator = -10, last_label = -100;

  void Note(const StreamEntry& e, double x0, double y, std::string& marked);
};

// Points into the stations passed to Page and owns nothing, so that vector must neither change nor
// go away while the page is built.
struct RunRef {
  const StationStream* station;
  const ScenarioRun* run;
  int repeat;  // 1 for the first run of the scenario on the station, 2 for the next...
};

// One section of the page: the runs of one scenario on whichever stations ran it, in the order of
// the streams.
struct Group {
  std::string scenario;
  std::vector<RunRef> runs;
};

// Builds the page front to back by appending to out_. The constructor sorts the runs into groups_,
// and Html then writes the head, the summary, one section per group and the tail. The sections
// rely on merged_ and the group numbers, and the tail closes what the head opened, so the order of
// the calls matters.
class Page {
 public:
  Page(const std::vector<StationStream>& stations) : stations_(stations) {
    // Maps a scenario name to its place in groups_. The groups themselves stay in the order in
    // which the scenarios first appear, not in the map's alphabetical order.
    std::map<std::string, size_t> index;
    for (const StationStream& s : stations_) {
      // Starts afresh for each station, so the first run of a scenario on a second station is
      // again number 1 and gets no "(2)" after its name.
      std::map<std::string, int> seen;
      for (const ScenarioRun& r : s.runs) {
        // The size before the push is the index the new group will get. For a scenario already
        // known, emplace changes nothing and returns the existing place.
        auto [it, fresh] = index.emplace(r.scenario, groups_.size());
        if (fresh) groups_.push_back({r.scenario, {}});
        groups_[it->second].runs.push_back({&s, &r, ++seen[r.scenario]});
      }
    }
    // With one station its name would repeat itself in each row, so lanes and trace rows name it
    // only if there are several stations or the group has several runs.
    merged_ = stations_.size() > 1;
  }

  // Can be called once per Page, as the finished text is moved out at the end. The sections are
  // numbered from 1 in the order of groups_; Summary counts the same way, and its links to
  // "#scenario-N" depend on that.
  std::string Html() {
    Head();
    Summary();
    for (size_t g = 0; g < groups_.size(); ++g) Scenario(groups_[g], g + 1);
    Tail();
    return std::move(out_);
  }

 private:
  std::string StationName(const RunRef& r) const {
    std::string name = r.station->station;
    if (r.repeat > 1) name += " (" + std::to_string(r.repeat) + ")";
    return name;
  }

  void Head();
  void Summary();
  void Scenario(const Group& g, size_t number);
  void Timeline(const Group& g, size_t number);
  // A triangle above the lane; one in a few pixels is enough where they crowd.
  void Mark(std::string& out, double x, double y, int code, const std::string& title) {
    // A triangle is 9 units wide, so one closer than that to the last would overlap it. It is left
    // out only if the last one is at least as severe: after a warning at x = 300, a warning at 305
    // is dropped but an error at 305 is drawn. A dropped mark does not move the reference point,
    // so a warning at 309 is drawn again.
    if (x - last_mark_x_ < 9 && last_mark_code_ >= code && last_mark_y_ == y) return;
    last_mark_x_ = x;
    last_mark_y_ = y;
    last_mark_code_ = code;
    // The triangle points down, with its tip one unit above the lane. The title is inserted as
    // finished markup, so the caller must have escaped the text inside it.
    out += std::string("<polygon class=\"mark ") + CodeClass(code) + "\" points=\"" + Num(x - 4.5) + "," + Num(y - 7) +
           " " + Num(x + 4.5) + "," + Num(y - 7) + " " + Num(x) + "," + Num(y - 1) + "\">" + title + "</polygon>\n";
  }
  void Lane(const RunRef& ref, int part, int64_t span, double y, size_t number, size_t* bars);
  void GatheredBar(Gathered& g, int part, double y, std::string& marked, size_t* bars);
  void Table(const Group& g);
  void Tail();

  // A reference, not a copy; the caller's vector has to outlive the Page, as do the pointers into
  // it held in groups_.
  const std::vector<StationStream>& stations_;
  std::vector<Group> groups_;
  bool merged_ = false;
  std::string out_;
  double last_mark_x_ = -100, last_mark_y_ = -1;
  int last_mark_code_ = 0;
};

// The selectors must match the class names the code writes, among them "ok", "warn" and "err" from
// CodeClass. The colours --ok, --warn and --err are repeated as plain values in the hatch patterns
// of Timeline, so a change of colour has to be made in both places.
constexpr const char* kStyle = R"css(
:root{--ok:#4f7cba;--ok2:#8aaad8;--warn:#ff8040;--err:#ff0000;--ink:#1d232b;--muted:#66707c;--rule:#d5dae1;--band:#f4f6f9}
*{box-sizing:border-box}
html{-webkit-print-color-adjust:exact;print-color-adjust:exact}
body{margin:0;font:14px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif;color:var(--ink);background:#fff}
header,main{max-width:1240px;margin:0 auto;padding:0 20px}
header{padding-top:18px;border-bottom:1px solid var(--rule)}
h1{font-size:22px;margin:0 0 4px}
h2{font-size:18px;margin:28px 0 8px}
h3{font-size:15px;margin:18px 0 6px}
p{margin:4px 0 8px}
.meta{color:var(--muted);font-size:13px}
.meta code{font-size:12px}
table{border-collapse:collapse;width:100%;font-size:13px}
th,td{text-align:left;padding:4px 8px;border-bottom:1px solid var(--rule);vertical-align:top}
th{background:var(--band);font-weight:600;white-space:nowrap}
td.n,th.n{text-align:right;font-variant-numeric:tabular-nums}
.good{color:#17752f;font-weight:600}
.warn-t,td.warn-o{color:#c2500f;font-weight:600}
td.err-o,.err-t{color:#d40000;font-weight:600}
td.muted{color:var(--muted);font-style:italic}
.problems{border-left:4px solid var(--warn);background:#fff5ef;padding:8px 12px;margin:12px 0}
.problems ul{margin:4px 0;padding-left:20px}
figure.timeline{margin:8px 0 4px}
svg.tl{display:block;width:100%;height:auto;font:12px system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif}
svg.tl .lane{fill:var(--band)}
svg.tl .name{fill:var(--ink);font-size:13px}
svg.tl .tick{stroke:var(--rule);stroke-width:1}
svg.tl .ticklabel{fill:var(--muted);font-size:11px}
svg.tl .bar.ok,svg.tl .agg.ok{fill:var(--ok)}
svg.tl .bar.ok.alt{fill:var(--ok2)}
svg.tl .bar.warn,svg.tl .agg.warn{fill:var(--warn)}
svg.tl .bar.err,svg.tl .agg.err{fill:var(--err)}
svg.tl .mark.warn{fill:var(--warn)}
svg.tl .mark.err{fill:var(--err)}
svg.tl .iter{stroke:var(--ink);stroke-width:1.5;stroke-dasharray:3 2}
svg.tl .iterlabel{fill:var(--ink);font-size:10px}
svg.tl .end{stroke:var(--muted);stroke-width:1}
svg.tl rect:hover{stroke:var(--ink);stroke-width:1}
figcaption{font-size:12px;color:var(--muted);display:flex;flex-wrap:wrap;gap:4px 14px;margin-top:4px}
.key{display:inline-block;width:14px;height:10px;margin-right:4px;vertical-align:-1px;border:1px solid rgba(0,0,0,.15)}
.key.ok{background:var(--ok)}.key.warn{background:var(--warn)}.key.err{background:var(--err)}
.key.wait{background:repeating-linear-gradient(135deg,var(--ok) 0 2px,#dce6f4 2px 5px)}
.key.iter{border:0;border-left:2px dashed var(--ink);width:2px}
.key.agg{background:linear-gradient(90deg,var(--ok) 0 40%,var(--warn) 40% 70%,var(--ok) 70%)}
.filter{margin:10px 0;font-size:13px}
.filter input{vertical-align:-2px;margin-right:6px}
table.trace td{font-variant-numeric:tabular-nums}
table.trace td.t{white-space:nowrap}
table.trace td.x{word-break:break-word}
table.trace tr.warn td.x{color:#c2500f}
table.trace tr.err td.x{color:#d40000;font-weight:600}
table.trace tr.warn td:first-child{box-shadow:inset 4px 0 var(--warn)}
table.trace tr.err td:first-child{box-shadow:inset 4px 0 var(--err)}
table.trace tr.notice td{color:var(--muted)}
table.trace tr.gap td{text-align:center;color:var(--muted);font-style:italic;background:var(--band)}
body.only-marked table.trace tr.ok{display:none}
body:has(#only-marked:checked) table.trace tr.ok{display:none}
.status{font-size:13px}
@media (max-width:900px){
header,main{padding:0 10px}
th,td{padding:3px 5px}
table{font-size:12px}
table.trace .rel{display:none}
svg.tl .name{font-size:19px}
svg.tl .ticklabel{font-size:16px}
svg.tl .iterlabel{font-size:13px}
}
@media print{
@page{size:A4 landscape;margin:12mm}
body{font-size:10pt}
header,main{max-width:none;padding:0}
.filter,.screen{display:none}
h2{break-after:avoid}
figure.timeline,tr{break-inside:avoid}
table{font-size:8.5pt}
svg.tl rect:hover{stroke:none}
}
)css";

// Does the same as the :has() rule in kStyle, for browsers without that selector. The box is
// missing on a page without scenarios, hence the early return. apply() also runs once at the start
// because a browser may restore a ticked box on reload without a change event.
constexpr const char* kScript = R"js(
(function(){var box=document.getElementById('only-marked');if(!box)return;
function apply(){document.body.classList.toggle('only-marked',box.checked);}
box.addEventListener('change',apply);apply();})();
)js";

void Page::Head() {
  std::string title = "Run report";
  if (groups_.size() == 1) title += ": " + groups_[0].scenario;
  out_ += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
          "<meta name=\"generator\" content=\"orchelon-cli " ORC_VERSION "\">\n<title>" +
          E(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<header>\n<h1>" + E(title) +
          "</h1>\n<p class=\"meta\">";
  size_t runs = 0;
  for (const Group& g : groups_) runs += g.runs.size();
  out_ += std::to_string(groups_.size()) + (groups_.size() == 1 ? " scenario" : " scenarios");
  // The number of runs is told only if it says something new: two scenarios on three stations read
  // "2 scenarios, 6 runs", while one run each leaves it out.
  if (runs != groups_.size()) out_ += ", " + std::to_string(runs) + " runs";
  out_ += " on " + std::to_string(stations_.size()) + (stations_.size() == 1 ? " station" : " stations") + ". From ";
  for (size_t i = 0; i < stations_.size(); ++i) {
    if (i > 0) out_ += ", ";
    // An empty path stands for a live run whose descriptor name was cleared by WriteHtmlReport;
    // "-" is the usual sign for standard input.
    if (stations_[i].path.empty()) {
      out_ += "the run's own events";
    } else {
      out_ += "<code>" + E(stations_[i].path == "-" ? "standard input" : stations_[i].path) + "</code>";
    }
  }
  out_ += ". Times are UTC.</p>\n</header>\n<main>\n";
  bool any = false;
  for (const StationStream& s : stations_) any = any || !s.problems.empty();
  // Returns with <main> still open on purpose; the sections follow inside it and Tail closes it.
  if (!any) return;
  out_ += "<section class=\"problems\" id=\"problems\">\n<h2>What the streams lack</h2>\n";
  for (const StationStream& s : stations_) {
    if (s.problems.empty()) continue;
    out_ += "<p><code>" + E(s.path.empty() ? std::string("the run's own events") : s.path) + "</code> (" + E(s.station) + "):</p>\n<ul>\n";
    for (const std::string& p : s.problems) out_ += "<li>" + E(p) + "</li>\n";
    out_ += "</ul>\n";
  }
  out_ += "</section>\n";
}

void Page::Summary() {
  out_ += "<section id=\"summary\">\n<h2>Summary</h2>\n<table class=\"summary\">\n<thead><tr><th>Station</th>"
          "<th class=\"n\">Port</th><th>Scenario</th><th>Part</th><th>Outcome</th><th class=\"n\">Duration</th>"
          "<th class=\"n\">Lines run</th><th class=\"n\">Warnings</th><th class=\"n\">Errors</th></tr></thead>\n"
          "<tbody>\n";
  // Has to count the groups as Html does, from 1 and in the same order, or the links lead to the
  // wrong section.
  size_t number = 0;
  for (const Group& g : groups_) {
    ++number;
    for (const RunRef& r : g.runs) {
      for (int p = 0; p < kParts; ++p) {
        // Each run gives one row per part. A port that is not positive shows as "?", and the
        // duration stays blank if it is zero and the part's result was not told, so that it does
        // not read as a measured 0 ms.
        const PartResult& o = r.run->parts[static_cast<size_t>(p)];
        const std::string cls = OutcomeClass(o);
        out_ += "<tr><td>" + E(StationName(r)) + "</td><td class=\"n\">" +
                (r.station->port > 0 ? std::to_string(r.station->port) : std::string("?")) +
                "</td><td><a href=\"#scenario-" + std::to_string(number) + "\">" + E(g.scenario) + "</a></td><td>" +
                kPartTitle[p] + "</td><td class=\"" + cls + (cls == "good" ? "" : "-o") + "\">" +
                E(OutcomeWord(o.outcome)) + "</td><td class=\"n\">" + (o.told || o.duration_ms > 0 ? Duration(o.duration_ms) : "") +
                "</td><td class=\"n\">" + std::to_string(o.lines_run) + "</td><td class=\"n" +
                (o.warnings > 0 ? " warn-t" : "") + "\">" + std::to_string(o.warnings) + "</td><td class=\"n" +
                (o.errors > 0 ? " err-t" : "") + "\">" + std::to_string(o.errors) + "</td></tr>\n";
      }
    }
  }
  out_ += "</tbody>\n</table>\n</section>\n";
}

void Page::Scenario(const Group& g, size_t number) {
  out_ += "<section class=\"scenario\" id=\"scenario-" + std::to_string(number) + "\">\n<h2>" + E(g.scenario) +
          "</h2>\n";
  for (const RunRef& r : g.runs) {
    out_ += "<p class=\"status\">";
    if (merged_ || g.runs.size() > 1) out_ += "<strong>" + E(StationName(r)) + "</strong>: ";
    out_ += r.run->started ? "started " + E(r.run->time.empty() ? "?" : r.run->time) : std::string("never started");
    if (r.run->started) out_ += ", " + Duration(r.run->SpanMs());
    // A negative status means that the stream holds no end record for the run, which is told in
    // words instead of as a number.
    if (r.run->status >= 0) out_ += ", exit status " + std::to_string(r.run->status);
    else out_ += ", <span class=\"warn-t\">no end record</span>";
    if (!r.run->version.empty()) out_ += ", orchelon-cli " + E(r.run->version);
    out_ += ".";
    for (const std::string& m : r.run->messages) out_ += " " + E(m) + ".";
    out_ += "</p>\n";
  }
  Timeline(g, number);
  Table(g);
  out_ += "</section>\n";
}

void IterationMarks::Note(const StreamEntry& e, double x0, double y, std::string& marked) {
  int iteration = 0, count = 0;
  // A line outside a loop ends the current one, so a later loop starts without a separator. The
  // end_repeat entry is the exception: it stands between two turns, and resetting there would lose
  // the change from one iteration to the next.
  if (!RepeatOf(e.text, &iteration, &count)) {
    if (e.command != "end_repeat") last_iteration = -1;
    return;
  }
  // Draws only where the number changes within a loop: for entries of iterations 1, 1, 2, 2 the
  // line stands at the third entry. Separators less than 2 units apart are skipped, as they would
  // merge into a solid block.
  if (last_iteration >= 0 && iteration != last_iteration && x0 - last_separator >= 2) {
    marked += "<line class=\"iter\" x1=\"" + Num(x0) + "\" x2=\"" + Num(x0) + "\" y1=\"" + Num(y - 3) + "\" y2=\"" +
              Num(y + kLane + 3) + "\"><title>Repeat: iteration " + std::to_string(iteration) + " of " +
              std::to_string(count) + " begins at line " + std::to_string(e.line) + "</title></line>\n";
    // A label needs 40 units from the last one and 30 units before the plot's right edge at 1186,
    // so none is written beyond x = 1156. The separator is drawn even if its label is not.
    if (x0 - last_label >= 40 && x0 + 30 <= kGutter + kPlot) {
      marked += "<text class=\"iterlabel\" x=\"" + Num(x0 + 2) + "\" y=\"" + Num(y + kLane + 9) + "\">" +
                std::to_string(iteration) + "/" + std::to_string(count) + "</text>\n";
      last_label = x0;
    }
    last_separator = x0;
  }
  // Updated even if no separator was drawn; otherwise a skipped turn would be marked later, at a
  // line in its middle.
  last_iteration = iteration;
}

void Page::GatheredBar(Gathered& g, int part, double y, std::string& marked, size_t* bars) {
  // Makes flushing an empty bucket harmless, so Lane can flush before each single bar and once at
  // the end without checking.
  if (g.count == 0) return;
  const double w = std::max(1.0, g.x1 - g.x0);
  out_ += "<rect class=\"agg " + std::string(CodeClass(g.worst)) + "\" data-count=\"" + std::to_string(g.count) +
          "\" x=\"" + Num(g.x0) + "\" y=\"" + Num(y) + "\" width=\"" + Num(w) + "\" height=\"" +
          std::to_string(kLane) + "\"><title>" + std::to_string(g.count) + " lines (" + std::to_string(g.first_line) +
          "\u2013" + std::to_string(g.last_line) + " of the " + kPartTitle[part] + "), " + ClockTime(g.from) +
          " \u2013 " + ClockTime(g.to) + ": " + std::to_string(g.warnings) + " warnings, " +
          std::to_string(g.errors) + " errors</title></rect>\n";
  // The mark gets no title of its own, as the bar below it already carries the counts.
  if (g.worst > 0) Mark(marked, g.x0 + w / 2, y, g.worst, "");
  ++*bars;
  // Empties the bucket; the next Add then takes its left edge and start time afresh.
  g = Gathered{};
}

// One part's lane. An entry is written when its line is done, so a line's bar runs from
// the previous line's entry (the run's start for the first) to its own. Where a lane holds
// more lines than the plot has pixel columns, the lines narrower than a column are drawn
// together, one bar per column, in the colour of the worst of them.
void Page::Lane(const RunRef& ref, int part, int64_t span, double y, size_t number, size_t* bars) {
  const ScenarioRun& run = *ref.run;
  const auto& entries = run.entries[static_cast<size_t>(part)];
  const int64_t start = run.start_ms;
  // Units per millisecond. A span of 10160 ms gives 0.1, so an entry 5080 ms after the start lies
  // at 170 + 508 = 678. The lower bound of 1 avoids a division by zero.
  const double scale = static_cast<double>(kPlot) / static_cast<double>(std::max<int64_t>(span, 1));
  // Times outside the span are held at the edges of the plot, so nothing is drawn over the names
  // or past the right end.
  auto X = [&](int64_t t) { return kGutter + std::clamp(static_cast<double>(t - start) * scale, 0.0, double(kPlot)); };
  size_t lines = 0;
  for (const StreamEntry& e : entries) lines += e.line > 0 ? 1 : 0;
  // Decided once for the lane: above 1016 lines there cannot be a column for each.
  const bool gather = lines > static_cast<size_t>(kPlot);
  // Ids hold for the whole page, so the hatch patterns carry the scenario's number and each figure
  // refers to its own.
  const std::string n = std::to_string(number);

  std::string marked;  // warnings and errors, drawn last so that nothing hides them
  Gathered bucket;
  auto flush = [&] { GatheredBar(bucket, part, y, marked, bars); };

  int64_t previous = start;
  IterationMarks iterations;
  bool alt = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const StreamEntry& e = entries[i];
    // Notices without a line number and entries without a time get no bar and do not move the
    // start of the next one.
    if (e.line <= 0 || e.time_ms < 0) continue;
    const int64_t from = std::max(previous, start);
    // An entry stamped earlier than the one before gets an empty bar and not a negative width:
    // after 5000, a time of 4990 gives 5000 to 5000.
    const int64_t to = std::max(e.time_ms, from);
    previous = to;
    const double x0 = X(from), x1 = X(to);
    const int code = CodeOf(e);
    // Comes before the gathering below, so new turns are marked even where their lines are drawn
    // together.
    iterations.Note(e, x0, y, marked);
    // Wide lines keep a bar of their own even in a crowded lane; only those narrower than one unit
    // go into the bucket.
    if (gather && x1 - x0 < 1.0) {
      const int column = static_cast<int>(x0);
      // The bucket belongs to the column in which its first line began; a line that begins in
      // another column closes it first.
      if (bucket.count > 0 && static_cast<int>(bucket.x0) != column) flush();
      bucket.Add(e, code, from, to, x0, x1);
      continue;
    }
    // Writes what was gathered so far before this line's own bar, which keeps the bars in time
    // order.
    flush();
    const bool wait = e.command == "wait" || (e.command.empty() && e.label == "WAIT");
    std::string cls = std::string("bar ") + CodeClass(code);
    // The assignment inside the condition is meant: it flips the shade for each plain line, so
    // neighbours can be told apart. Waits and marked lines are tested first and leave the shade as
    // it was.
    if (code == 0 && !wait && (alt = !alt)) cls += " alt";
    if (wait) cls += " wait";
    // The style attribute, as the page's rules would win over a fill attribute.
    const std::string fill = wait ? " style=\"fill:url(#hatch-" + std::string(CodeClass(code)) + "-" + n + ")\"" : "";
    // A line done within the same millisecond still shows; a warning or an error wider,
    // drawn over its neighbours, and marked above the lane.
    const double w = std::max(code > 0 ? 4.0 : gather ? 1.0 : 2.0, x1 - x0);
    // A bar widened to its minimum at the very end is moved left to stay in the plot: with w = 2
    // and x0 = 1186 it starts at 1184.
    const double x = std::min(x0, kGutter + kPlot - w);
    const std::string title = "<title>line " + std::to_string(e.line) + " of the " + kPartTitle[part] + ", " +
                              ClockTime(from) + " \u2013 " + ClockTime(to) + " (" + Duration(to - from) + ")\n" +
                              E(e.text) + "</title>";
    // SVG paints later elements over earlier ones, so bars with warnings or errors wait in marked,
    // which is appended after the plain ones.
    std::string& into = code > 0 ? marked : out_;
    into += "<rect class=\"" + cls + "\"" + fill + " data-line=\"" + std::to_string(e.line) + "\" x=\"" + Num(x) +
            "\" y=\"" + Num(y) + "\" width=\"" + Num(w) + "\" height=\"" + std::to_string(kLane) + "\">" + title +
            "</rect>\n";
    if (code > 0) Mark(marked, x + w / 2, y, code, title);
    ++*bars;
  }
  flush();
  out_ += marked;
  const PartResult& r = run.parts[static_cast<size_t>(part)];
  if (r.told && r.duration_ms > 0) {
    const double x = X(start + r.duration_ms);
    out_ += "<line class=\"end\" x1=\"" + Num(x) + "\" x2=\"" + Num(x) + "\" y1=\"" + Num(y) + "\" y2=\"" +
            Num(y + kLane) + "\"><title>" + kPartTitle[part] + " " + E(OutcomeWord(r.outcome)) + " after " +
            Duration(r.duration_ms) + "</title></line>\n";
  }
}

void Page::Timeline(const Group& g, size_t number) {
  // The longest run of the group sets one axis for all its lanes, each drawn from its own run's
  // start, so that runs can be compared. Starting at 1 keeps the scale below from dividing by
  // zero.
  int64_t span = 1;
  for (const RunRef& r : g.runs) span = std::max(span, r.run->SpanMs());
  const size_t lanes = g.runs.size() * kParts;
  // Must agree with how y advances below: one run with its two parts needs 26 + 2 * 40 + 6 = 112
  // units.
  const int height = kAxis + static_cast<int>(lanes) * (kLane + kLaneGap) + 6;
  const std::string n = std::to_string(number);
  out_ += "<h3>Timeline</h3>\n<figure class=\"timeline\">\n<svg class=\"tl\" xmlns=\"http://www.w3.org/2000/svg\" "
          "viewBox=\"0 0 " + std::to_string(kWidth) + " " + std::to_string(height) + "\" width=\"" +
          std::to_string(kWidth) + "\" height=\"" + std::to_string(height) + "\" role=\"img\" aria-label=\"Timeline of " +
          E(g.scenario) + "\">\n<defs>\n";
  // The colours are written out since the ink and paper of a pattern are set as fill attributes
  // here; the ink values repeat those of kStyle.
  const struct {
    const char* cls;
    const char* ink;
    const char* paper;
  } hatches[] = {{"ok", "#4f7cba", "#dce6f4"}, {"warn", "#ff8040", "#ffe3d4"}, {"err", "#ff0000", "#ffd6d6"}};
  for (const auto& h : hatches)
    out_ += std::string("<pattern id=\"hatch-") + h.cls + "-" + n +
            "\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(45)\">"
            "<rect width=\"6\" height=\"6\" fill=\"" + h.paper + "\"/><rect width=\"2.5\" height=\"6\" fill=\"" + h.ink +
            "\"/></pattern>\n";
  out_ += "</defs>\n";
  const int64_t step = TickStep(span);
  const double scale = static_cast<double>(kPlot) / static_cast<double>(span);
  for (int64_t t = 0; t <= span; t += step) {
    const double x = kGutter + static_cast<double>(t) * scale;
    // The label at zero starts at its tick instead of being centred on it, so it does not reach
    // into the column of names.
    out_ += "<line class=\"tick\" x1=\"" + Num(x) + "\" x2=\"" + Num(x) + "\" y1=\"" + std::to_string(kAxis - 6) +
            "\" y2=\"" + std::to_string(height - 4) + "\"/>\n<text class=\"ticklabel\" x=\"" + Num(x) + "\" y=\"" +
            std::to_string(kAxis - 10) + "\" text-anchor=\"" + (t == 0 ? "start" : "middle") + "\">" +
            TickLabel(t, step) + "</text>\n";
  }
  size_t bars = 0;
  double y = kAxis;
  for (const RunRef& r : g.runs) {
    for (int p = 0; p < kParts; ++p) {
      std::string name = kPartShort[p];
      // Keeps the station's whole name for the tooltip, while the visible name may be shortened to
      // fit the gutter.
      std::string full = kPartTitle[p];
      if (merged_ || g.runs.size() > 1) {
        std::string station = StationName(r);
        full = station + ", " + full;
        if (station.size() > 14) station = station.substr(0, 13) + "\u2026";
        name = station + " \u00b7 " + name;
      }
      out_ += "<rect class=\"lane\" x=\"" + std::to_string(kGutter) + "\" y=\"" + Num(y) + "\" width=\"" +
              std::to_string(kPlot) + "\" height=\"" + std::to_string(kLane) + "\"/>\n<text class=\"name\" x=\"" +
              std::to_string(kGutter - 8) + "\" y=\"" + Num(y + kLane / 2.0 + 4.5) + "\" text-anchor=\"end\">" +
              HtmlEscape(name) + "<title>" + E(full) + "</title></text>\n";
      // Called after the lane's background has been written, so the bars are painted over it.
      Lane(r, p, span, y, number, &bars);
      y += kLane + kLaneGap;
    }
  }
  out_ += "</svg>\n<figcaption><span><span class=\"key ok\"></span>line done</span><span><span class=\"key warn\">"
          "</span>warning</span><span><span class=\"key err\"></span>error</span><span><span class=\"key wait\">"
          "</span>Wait</span><span><span class=\"key iter\"></span>next Repeat iteration</span>";
  out_ += "<span>Each bar runs from the end of the line before to the end of its own line<span class=\"screen\">; "
          "hover for its text</span>.";
  size_t lines = 0;
  for (const RunRef& r : g.runs)
    for (const auto& part : r.run->entries)
      for (const StreamEntry& e : part) lines += e.line > 0 ? 1 : 0;
  if (bars < lines)
    out_ += " <span class=\"key agg\"></span>Where a lane has more lines than pixels, lines shorter than a pixel are "
            "drawn together, one bar per pixel, in the colour of the worst of them (" + std::to_string(lines) +
            " lines in " + std::to_string(bars) + " bars).";
  out_ += "</span></figcaption>\n</figure>\n";
}

void Page::Table(const Group& g) {
  out_ += "<h3>Trace</h3>\n";
  // The box acts on the whole page through the body, and its id may occur only once, so it is
  // written with the first group alone.
  if (&g == &groups_.front())
    out_ += "<p class=\"filter\"><label><input type=\"checkbox\" id=\"only-marked\">Show only warnings and errors in "
            "the trace tables</label></p>\n";
  out_ += "<table class=\"trace\">\n<thead><tr><th>Time</th><th class=\"n rel\">From start</th>";
  if (merged_ || g.runs.size() > 1) out_ += "<th>Station</th>";
  out_ += "<th>Part</th><th class=\"n\">Line</th><th>Text</th></tr></thead>\n<tbody>\n";
  for (const RunRef& r : g.runs) {
    // Both parts' entries in time order, as the trace file has them.
    struct Row {
      const StreamEntry* e;
      int part;
    };
    std::vector<Row> rows;
    for (int p = 0; p < kParts; ++p)
      for (const StreamEntry& e : r.run->entries[static_cast<size_t>(p)]) rows.push_back({&e, p});
    // The sort is stable, so entries with equal times keep their order within a part, and the
    // generator's come before the answering part's.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.e->time_ms < b.e->time_ms; });
    size_t marked = 0, left_out = 0;
    auto gap = [&] {
      if (left_out == 0) return;
      // The cell spans the whole table: six columns with the station, five without. A column added
      // to the head has to be counted here as well.
      out_ += "<tr class=\"gap\"><td colspan=\"" + std::to_string(merged_ || g.runs.size() > 1 ? 6 : 5) + "\">" +
              std::to_string(left_out) +
              (left_out == 1 ? " entry" : " entries") +
              " left out here (the event stream and the trace file hold them all)</td></tr>\n";
      left_out = 0;
    };
    for (size_t i = 0; i < rows.size(); ++i) {
      const StreamEntry& e = *rows[i].e;
      const int code = CodeOf(e);
      // For 5000 rows, those from 0 to 999 and from 4000 on are kept, and between them only
      // warnings and errors up to the bound; up to 2000 rows nothing is left out. Adding
      // kTableTail to i, and not subtracting it from the size, avoids an unsigned underflow in
      // short tables.
      const bool keep = i < kTableHead || i + kTableTail >= rows.size() || (code > 0 && marked < kTableMarked);
      if (!keep) {
        ++left_out;
        continue;
      }
      if (code > 0 && i >= kTableHead && i + kTableTail < rows.size()) ++marked;
      // Tells what was left out just before the next row that is kept, so the note stands where
      // the rows are missing.
      gap();
      // Entries without a line number get "notice" besides the class of their severity, so a
      // notice with severity "ok" is also hidden by the filter.
      out_ += std::string("<tr class=\"") + CodeClass(code) + (e.line <= 0 ? " notice" : "") + "\"><td class=\"t\">" +
              ClockTime(e.time_ms) + "</td><td class=\"n rel\">" +
              (r.run->start_ms >= 0 && e.time_ms >= 0 ? Seconds3(e.time_ms - r.run->start_ms)
                                                      : std::string()) +
              "</td>";
      if (merged_ || g.runs.size() > 1) out_ += "<td>" + E(StationName(r)) + "</td>";
      out_ += std::string("<td>") + kPartShort[rows[i].part] + "</td><td class=\"n\">" +
              (e.line > 0 ? std::to_string(e.line) : std::string()) + "</td><td class=\"x\">" +
              (e.error ? "ERROR: " : e.warning ? "WARNING: " : "") + E(e.text) + "</td></tr>\n";
    }
    gap();
  }
  out_ += "</tbody>\n</table>\n";
}

void Page::Tail() { out_ += std::string("</main>\n<script>") + kScript + "</script>\n</body>\n</html>\n"; }

}  // namespace

// The temporary Page lives until the end of this expression, and the text is moved out of it, so
// no reference to stations remains afterwards.
std::string HtmlReportOf(const std::vector<StationStream>& stations) { return Page(stations).Html(); }

bool WriteHtmlReport(const std::vector<std::string>& stream_paths, const std::string& html_path,
                     std::string* problem) {
  std::vector<StationStream> stations;
  // If the streams cannot be read, this ends before anything is written to html_path.
  if (!ReadRunStreams(stream_paths, &stations, problem)) return false;
  // A live run's copy is read through its descriptor, a name that means nothing to a reader.
  for (StationStream& station : stations) {
    // An empty path makes Head write "the run's own events" in place of the file name.
    if (station.path.rfind("/proc/self/fd/", 0) == 0) station.path.clear();
  }
  return WriteReportFile(html_path, HtmlReportOf(stations), problem);
}

}  // namespace orc::report
