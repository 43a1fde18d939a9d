/*
 * Drives the trace saving dialog by calling its methods and reading its controls. Open copies a
 * TraceSettings into the controls, the selecting and typing calls change them, and Commit either
 * refuses with one warning in the RecordingSink or writes the settings into the Scenario. The
 * tests follow that path from enabling rules to refusals to storing, and the last one also sends
 * the stored settings through serialized bytes and back into the dialog.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/trace_options.h"
#include "editor_test_util.h"
#include "scenario/scenario_file.h"

namespace orc::editor {
namespace {

using namespace scenario;
using test::Msg;
using test::RecordingSink;
using Focus = CTraceOptions::Focus;

// Enabling of every control but the check box, in a fixed order.
struct Enabling {
  bool radios, period, traceFile, generatorFiles;
  bool operator==(const Enabling&) const = default;
};

// The returned struct holds one control of each group, and the expectations tie the group's other
// controls to it. A browse button out of step with its field thus fails the test even when the
// returned struct matches.
Enabling EnablingOf(const CTraceOptions& d) {
  EXPECT_EQ(d.oneFileRadio.enabled, d.twoFilesRadio.enabled);
  EXPECT_EQ(d.traceFile.enabled, d.browseTrace.enabled);
  EXPECT_EQ(d.generatorFile.enabled, d.browseGenerator.enabled);
  EXPECT_EQ(d.generatorFile.enabled, d.answeringFile.enabled);
  EXPECT_EQ(d.answeringFile.enabled, d.browseAnswering.enabled);
  return {d.oneFileRadio.enabled, d.period.enabled, d.traceFile.enabled, d.generatorFile.enabled};
}

// All three names differ, so a name that lands in the wrong field shows up. The one-file name is
// filled although bOneFile is false.
TraceSettings TwoFiles() {
  TraceSettings t;
  t.bAutoSave = true;
  t.bOneFile = false;
  t.nSavePeriod = 30;
  t.szTraceFile = "/t/both.txt";
  t.szGeneratorTraceFile = "/t/gen.txt";
  t.szAnsweringTraceFile = "/t/ans.txt";
  return t;
}

TEST(TraceOptions, OpeningTickingAndChoosingFollowTheRules) {
  CTraceOptions d;
  EXPECT_EQ(d.title, "Automation Tool for \"Packetron\" - Trace Saving Options");
  // The stored two-file choice and the period of 30 are not shown while saving is off: the dialog
  // opens on the one-file radio with period 1.
  TraceSettings off = TwoFiles();
  off.bAutoSave = false;
  d.Open(off);
  EXPECT_FALSE(d.autoSave.checked);
  EXPECT_TRUE(d.oneFileRadio.checked);
  EXPECT_FALSE(d.twoFilesRadio.checked);
  EXPECT_EQ(d.period.text, "1");
  EXPECT_EQ(EnablingOf(d), (Enabling{false, false, false, false}));

  d.Open(TwoFiles());
  EXPECT_TRUE(d.autoSave.checked);
  EXPECT_TRUE(d.twoFilesRadio.checked);
  EXPECT_EQ(d.period.text, "30");
  EXPECT_EQ(d.generatorFile.text, "/t/gen.txt");
  EXPECT_EQ(d.answeringFile.text, "/t/ans.txt");
  // In the order radios, period, traceFile, generatorFiles: with two files chosen only the single
  // trace file is disabled.
  EXPECT_EQ(EnablingOf(d), (Enabling{true, true, false, true}));

  d.SelectOneFile(true);
  EXPECT_EQ(EnablingOf(d), (Enabling{true, true, true, false}));
  d.SelectOneFile(false);
  // Unticking also moves the choice back to one file. The next SelectOneFile(false) must then be
  // ignored, and ticking again starts from one file rather than the earlier two.
  d.SetAutoSave(false);
  EXPECT_EQ(EnablingOf(d), (Enabling{false, false, false, false}));
  EXPECT_TRUE(d.oneFileRadio.checked);
  d.SelectOneFile(false);
  EXPECT_TRUE(d.oneFileRadio.checked) << "the radios are disabled";
  d.SetAutoSave(true);
  EXPECT_TRUE(d.oneFileRadio.checked) << "ticking selects the one-file radio";
  EXPECT_EQ(EnablingOf(d), (Enabling{true, true, true, false}));

  // Typing replaces the old text: 7 is kept, x is dropped, 4 fills the second place and 5 finds no
  // room, which leaves 74.
  d.TypePeriod("7x45");
  EXPECT_EQ(d.period.text, "74") << "digits only, at most two";

  const FileChooserSetup chooser = d.BrowseSetup(TraceFile::Answering);
  EXPECT_STREQ(chooser.title, "Trace Options - File for save IP Answering Part Trace");
  EXPECT_STREQ(chooser.filter, "Packetron Scenario results(*.txt)|*.txt||");
  EXPECT_STREQ(chooser.defaultExt, ".txt");
  EXPECT_STREQ(d.BrowseSetup(TraceFile::One).title, "Trace Options - File for save Trace");
  EXPECT_STREQ(d.BrowseSetup(TraceFile::Generator).title, "Trace Options - File for save IP Generator Part Trace");
  d.BrowseResult(TraceFile::One, "/chosen.txt");
  EXPECT_EQ(d.traceFile.text, "/chosen.txt");
}

// Each refusal: its warning, the focus, nothing stored, the scenario not modified.
TEST(TraceOptions, OkChecks) {
  struct Case {
    const char* what;
    bool oneFile;
    std::string period, one, gen, ans;
    Msg msg;
    Focus focus;
  };
  const Msg period{61242, "The number of seconds must be greater than 0."};
  const Msg oneName{61241, "You must specify a Filename to save the Trace of the Scenario."};
  const Msg twoNames{61240, "You must specify two Filenames to save the IP Generator and IP Answering Part Trace."};
  // One character more than the 259 that the refusal text allows.
  const std::string longName(260, 'x');
  // Each row leaves one thing wrong for the chosen mode. Names of the other mode do not help: "no
  // trace file" has both part names filled and is still refused. "00" is two valid digits but
  // counts as zero.
  const std::vector<Case> cases = {
      {"empty period", true, "", "/a", "", "", period, Focus::Period},
      {"zero period", false, "00", "", "/g", "/a", period, Focus::Period},
      {"no trace file", true, "5", "", "/g", "/a", oneName, Focus::TraceFile},
      {"no generator file", false, "5", "/a", "", "/a", twoNames, Focus::GeneratorFile},
      {"no answering file", false, "5", "/a", "/g", "", twoNames, Focus::AnsweringFile},
      {"chosen name too long", true, "5", longName, "", "", {0, "The trace file name is too long: at most 259 characters can be stored."}, Focus::TraceFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Scenario, sink and dialog are new for each row, so exactly one message is expected and the
    // trace settings can be compared with default ones.
    Scenario s;
    RecordingSink sink;
    CTraceOptions d;
    d.Open(s.trace);
    d.SetAutoSave(true);
    d.SelectOneFile(c.oneFile);
    // The period and the one-file name are put straight into the controls, without TypePeriod,
    // while the two part names arrive as file chooser results.
    d.period.text = c.period;
    d.traceFile.text = c.one;
    d.BrowseResult(TraceFile::Generator, c.gen);
    d.BrowseResult(TraceFile::Answering, c.ans);
    EXPECT_FALSE(d.Commit(s, &sink));
    // A refusal leaves the dialog open, with the focus on the field to correct.
    EXPECT_EQ(d.GetState(), CTraceOptions::State::Shown);
    EXPECT_EQ(sink.Messages(), std::vector<Msg>{c.msg});
    EXPECT_EQ(sink.all[0].icon, MessageIcon::Warning);
    EXPECT_EQ(d.FocusAfterRefusal(), c.focus);
    EXPECT_EQ(s.trace, TraceSettings{});
    EXPECT_FALSE(s.bGeneratorModified || s.bAnsweringModified);
  }
}

// A successful OK stores into the scenario, marks it modified, and the options go through a
// saved and reopened file.
TEST(TraceOptions, OkStoresAndTheFileKeepsIt) {
  Scenario s;
  RecordingSink sink;
  CTraceOptions d;
  d.Open(s.trace);
  d.SetAutoSave(true);
  d.SelectOneFile(false);
  d.TypePeriod("15");
  d.BrowseResult(TraceFile::Generator, "/t/gen.txt");
  // Typing after browsing replaces the chosen path, so g2.txt is stored and not gen.txt.
  d.generatorFile.Type("/t/g2.txt");
  d.BrowseResult(TraceFile::Answering, "/t/ans.txt");
  ASSERT_TRUE(d.Commit(s, &sink));
  EXPECT_TRUE(sink.all.empty());
  EXPECT_TRUE(s.bGeneratorModified && s.bAnsweringModified);
  EXPECT_TRUE(s.trace.bAutoSave);
  EXPECT_FALSE(s.trace.bOneFile);
  EXPECT_EQ(s.trace.nSavePeriod, 15);
  EXPECT_EQ(s.trace.szGeneratorTraceFile, "/t/g2.txt");
  EXPECT_EQ(s.trace.szAnsweringTraceFile, "/t/ans.txt");

  // The round trip runs in memory, and comparing the whole trace struct covers its fields
  // together.
  const std::string bytes = SerializeScenario(s);
  MemorySource source(bytes.data(), bytes.size());
  Scenario reopened;
  ASSERT_TRUE(ReadScenario(source, reopened, &sink));
  EXPECT_EQ(reopened.trace, s.trace);
  d.Open(reopened.trace);
  EXPECT_EQ(EnablingOf(d), (Enabling{true, true, false, true}));
  EXPECT_EQ(d.period.text, "15");

  // Unticked: only the switch is stored; the names stay for a later tick.
  s.bGeneratorModified = s.bAnsweringModified = false;
  // The dialog was last opened on the reopened copy, whose trace equals that of s, so committing
  // into s changes only the switch.
  d.SetAutoSave(false);
  ASSERT_TRUE(d.Commit(s, &sink));
  EXPECT_FALSE(s.trace.bAutoSave);
  EXPECT_EQ(s.trace.szAnsweringTraceFile, "/t/ans.txt");
  EXPECT_TRUE(s.bGeneratorModified && s.bAnsweringModified);

  // Cancel stores nothing.
  s.bGeneratorModified = false;
  // Only the generator flag was cleared; the answering flag is still set from the commit before,
  // so the generator flag alone tells whether Cancel left the scenario unmarked.
  d.Open(s.trace);
  d.SetAutoSave(true);
  d.Cancel();
  EXPECT_FALSE(d.Commit(s, &sink));
  EXPECT_FALSE(s.trace.bAutoSave);
  EXPECT_FALSE(s.bGeneratorModified);
}

}  // namespace
}  // namespace orc::editor
