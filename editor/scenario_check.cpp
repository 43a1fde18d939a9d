#include "editor/scenario_check.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "editor/page_set.h"
#include "scenario/command_text.h"
#include "scenario/yaml_form.h"

namespace orc::editor {

using namespace orc::scenario;

namespace {

// What a page says while it loads and checks a line: its refusals.
struct CollectSink : MessageSink {
  std::vector<std::string> texts;
  void Show(const UserMessage& m) override { texts.push_back(m.text); }
};

const char* PartTitle(bool generator) { return generator ? "IP Generator Part" : "IP Answering Part"; }

std::string Two(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%2.2d", v);
  return buf;
}

// Loads the line into its page and asks for OK, as the Insert/Modify dialog does; the
// page's refusals land in `sink`.
bool PageTakes(ParameterPage& page, const CommandLine& line, CollectSink& sink) {
  sink.texts.clear();
  page.Create();
  page.LoadParams(line);
  return page.CheckParams();
}

void CheckPart(const ScenarioPart& part, bool local_time, const Clock& clock, PageSet& pages,
               CollectSink& sink, std::vector<Finding>& out) {
  const bool generator = part.IsGenerator();
  auto add = [&](size_t index, bool error, std::string text, std::string field = {}) {
    out.push_back(Finding{generator, static_cast<int32_t>(index + 1), error, std::move(text), std::move(field)});
  };
  std::vector<size_t> open_repeats;
  const DateTime now = local_time ? clock.LocalNow() : clock.UtcNow();
  for (size_t i = 0; i < part.LineCount(); ++i) {
    const CommandLine& line = part.At(i);
    const int32_t code = line.nCommand;
    if (IsCommentCode(code)) continue;
    if ((line.bGenerator != 0) != generator || !CodeBelongsToPart(code, generator)) {
      add(i, true,
          "code " + std::to_string(code) + (line.bGenerator != 0 ? " (IP Generator Part flag)" : " (IP Answering Part flag)") +
              " is not a command of the " + PartTitle(generator) + "; the run passes over this line");
      continue;
    }
    if (code == G_REPEAT || code == A_REPEAT) open_repeats.push_back(i);
    if (code == G_END_REPEAT || code == A_END_REPEAT) {
      if (open_repeats.empty()) {
        add(i, true, "End Repeat without a Repeat before it");
      } else {
        open_repeats.pop_back();
      }
    }

    // The editor's own page: what it refuses on loading the line and on OK.
    ParameterPage& page = pages.PageForCode(code);
    if (PageTakes(page, line, sink)) {
      // What the page accepts it stores again as the Modify dialog would: a field that comes
      // out different holds a value the page cannot show (a count of 0 shown as 1).
      CommandLine stored = MakeLine(code, generator);
      page.StoreParams(stored);
      std::string fields, first;
      for (const std::string& field : DifferingFields(line, stored, generator)) {
        // A time-of-day Wait keeps whatever date the page showed: today's, on a new OK.
        const bool date = field == "year" || field == "month" || field == "day";
        if (date && line.Get<WaitParams>().nWaitKind == WAIT_TIME_OF_DAY) continue;
        fields += (fields.empty() ? "" : ", ") + field;
        if (first.empty()) first = field;
      }
      if (!fields.empty())
        add(i, false, "the editor's page cannot show what this line holds in " + fields +
                          "; modifying the line would change it", first);
    }
    for (const std::string& text : sink.texts) add(i, true, text);

    for (const std::string& text : UnnamedValues(line, generator)) {
      // Bytes outside every field change nothing the texts show, but they travel to Packetron.
      const bool bytes_only = text.rfind("record bytes ", 0) == 0;
      // The texts start with the field they concern ("lpt_port 7 is none of ...").
      const std::string first_word = text.substr(0, text.find(' '));
      add(i, !bytes_only, text, bytes_only ? "raw" : first_word == "column" ? "columns" : first_word);
    }

    if (code == G_WAIT || code == A_WAIT) {
      const WaitParams p = line.Get<WaitParams>();
      if (p.nWaitKind == WAIT_DATE_TIME &&
          std::tie(p.nYear, p.nMonth, p.nDay, p.nHour, p.nMinute, p.nSecond) <
              std::tie(now.year, now.month, now.day, now.hour, now.minute, now.second)) {
        add(i, false,
            "the Wait until " + Two(p.nMonth) + "/" + Two(p.nDay) + "/" + Two(p.nYear) + " " + Two(p.nHour) + ":" +
                Two(p.nMinute) + ":" + Two(p.nSecond) + (local_time ? " (Local Time)" : " (UTC Time)") +
                " is already past: the run does not wait there",
            "kind");
      }
    }
  }
  for (size_t i : open_repeats) add(i, true, "Repeat without an End Repeat after it");
}

}  // namespace

std::vector<Finding> CheckScenario(const Scenario& scenario, bool local_time, const Clock& clock) {
  CollectSink sink;
  PageSet pages(&sink, clock);
  std::vector<Finding> out;
  CheckPart(scenario.generator, local_time, clock, pages, sink, out);
  CheckPart(scenario.answering, local_time, clock, pages, sink, out);
  // Unclosed Repeats are found at the end of their part: back into line order.
  std::stable_sort(out.begin(), out.end(), [](const Finding& a, const Finding& b) {
    if (a.generator != b.generator) return a.generator;
    return a.line < b.line;
  });
  return out;
}

std::vector<std::string> EditorRefusals(const CommandLine& line, const Clock& clock) {
  CollectSink sink;
  PageSet pages(&sink, clock);
  if (IsCommentCode(line.nCommand) || !CodeBelongsToPart(line.nCommand, line.bGenerator != 0)) return {};
  PageTakes(pages.PageForCode(line.nCommand), line, sink);
  return sink.texts;
}

}  // namespace orc::editor
