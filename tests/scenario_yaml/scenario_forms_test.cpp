// Saving and loading either form by the path's extension: what the YAML form cannot hold is
// refused before anything is written, and whatever it saves its own reader reads back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "scenario/commands.h"
#include "scenario/scenario_forms.h"
#include "tests/temp_folder.h"

namespace orc::scenario {
namespace {

namespace fs = std::filesystem;

// Each test runs in a folder of its own, made before its body and removed with all its contents
// after it. The tests build names with Path, so whatever a save leaves behind can be found by
// looking at dir_ alone.
class ScenarioFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = orc::test::MakeTempFolder("orc-forms");
    // A fatal failure in SetUp keeps the test body from running; with an empty dir_, Path would
    // give bare names in the working directory.
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// One line in each part, so that a line inserted at index 1 of the Generator comes second.
Scenario Sample() {
  Scenario sc;
  sc.generator.AppendLoaded(MakeLine(G_STOP_CONNECTIONS, true));
  sc.answering.AppendLoaded(MakeLine(A_START_RECEIVER, false));
  return sc;
}

TEST_F(ScenarioFormsTest, WhatTheYamlFormCannotHoldIsRefusedWithWhyAndNothingIsWritten) {
  Scenario full = Sample();
  // Sample already holds one Answering line, so 1 + 5000 gives the 5001 of the message.
  for (int i = 0; i < 5000; ++i) full.answering.AppendLoaded(MakeLine(A_START_RECEIVER, false));
  Scenario cut = Sample();
  cut.generator.Insert(1, MakeLine(END_OF_LIST, true), nullptr);
  Scenario nul = Sample();
  nul.trace.bAutoSave = true;
  // The length is given because a plain literal would end at the NUL and leave just "a".
  nul.trace.szAnsweringTraceFile = std::string("a\0b.trc", 7);
  const struct {
    const Scenario& scenario;
    const char* why;
  } cases[] = {
      {full, "the IP Answering Part holds 5001 command lines, more than a part may hold (4999)"},
      {cut, "line 2 of the IP Generator Part holds the end-of-list code -1"},
      {nul, "a trace file name holds a NUL character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(WhyFormCannotHold(c.scenario, ScenarioForm::Yaml), c.why);
    // The capitals matter: the extension has to pick the YAML form whatever its case, or the save
    // would not be refused.
    const std::string yaml = Path("out.YML");
    const FileResult r = SaveScenarioFileAnyForm(yaml, c.scenario);
    EXPECT_EQ(r.status, FileStatus::FormCannotHold);
    EXPECT_EQ(r.Describe(yaml), "cannot write '" + yaml + "': " + c.why);
    // The scenario file holds it all, and loads through the same door.
    EXPECT_EQ(WhyFormCannotHold(c.scenario, ScenarioForm::File), "");
    ASSERT_EQ(SaveScenarioFileAnyForm(Path("out.scn"), c.scenario).status, FileStatus::Ok);
    Scenario back;
    ASSERT_EQ(LoadScenarioFileAnyForm(Path("out.scn"), back, nullptr, nullptr).status, FileStatus::Ok);
    EXPECT_EQ(back.generator.LineCount(), c.scenario.generator.LineCount());
    EXPECT_EQ(back.answering.LineCount(), c.scenario.answering.LineCount());
    // Removed before the check below, which would otherwise find this file instead of only what
    // the refused save left.
    fs::remove(Path("out.scn"));
    EXPECT_TRUE(fs::is_empty(dir_)) << "neither the YAML file nor a temporary one is left";
  }
}

// Random scenarios, lines of any code and bytes included: each one the YAML form says it
// holds is saved, and loads back to the same scenario file bytes.
TEST_F(ScenarioFormsTest, WhatTheYamlFormSavesItsReaderReadsBack) {
  // The fixed seed repeats the same scenarios on every run of a build, so the round number in a
  // failure is enough to find its scenario again.
  std::mt19937 random(20);
  // Gives 0..n-1; n must not be zero.
  auto pick = [&](uint32_t n) { return static_cast<int32_t>(random() % n); };
  int saved = 0;
  for (int round = 0; round < 60; ++round) {
    Scenario sc;
    sc.trace.bAutoSave = pick(2) == 0;
    sc.trace.nSavePeriod = pick(5) - 1;
    // Up to 299 copies of one byte from 0x80..0xff, so the names are never ASCII unless empty.
    sc.trace.szTraceFile = std::string(static_cast<size_t>(pick(300)), static_cast<char>(0x80 + pick(128)));
    if (pick(8) == 0) sc.trace.szGeneratorTraceFile = std::string("x\0y", 3);
    for (ScenarioPart* part : {&sc.generator, &sc.answering}) {
      for (int i = pick(25); i > 0; --i) {
        // About one line in ten draws from -2..197, which takes in the end-of-list code -1 and
        // codes without a command.
        const int32_t code = pick(10) == 0 ? pick(200) - 2 : pick(kCommandCount);
        CommandLine line = MakeLine(code, part->IsGenerator());
        auto* bytes = reinterpret_cast<unsigned char*>(&line);
        // Starts behind the code, so the line keeps the code just drawn while its flag, indent,
        // comment and parameters become noise.
        if (pick(2) == 0)
          for (size_t b = sizeof(int32_t); b < sizeof line; ++b) bytes[b] = static_cast<unsigned char>(random());
        part->AppendLoaded(line);
      }
    }
    const std::string why = WhyFormCannotHold(sc, ScenarioForm::Yaml);
    const FileResult r = SaveScenarioFileAnyForm(Path("s.yaml"), sc);
    SCOPED_TRACE("round " + std::to_string(round) + ": " + r.Describe("s.yaml"));
    ASSERT_EQ(r.status, why.empty() ? FileStatus::Ok : FileStatus::FormCannotHold);
    // A refused save writes nothing, so s.yaml may still hold an earlier round's scenario and must
    // not be compared with this one.
    if (!why.empty()) continue;
    ++saved;
    Scenario back;
    YamlError error;
    ASSERT_EQ(LoadScenarioFileAnyForm(Path("s.yaml"), back, nullptr, &error).status, FileStatus::Ok)
        << error.Describe("s.yaml");
    EXPECT_TRUE(SerializeScenario(back) == SerializeScenario(sc));
  }
  // Without this the test would also pass if the form refused nearly every scenario and the
  // comparison above hardly ran.
  EXPECT_GT(saved, 30) << "most random scenarios fit the YAML form";
}

}  // namespace
}  // namespace orc::scenario
