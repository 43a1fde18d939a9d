// The pages as a generic widget sees them: descriptions that hold together, input only where
// the page shows an enabled field, a revision that follows what is shown, and a Commit that
// writes nothing when it refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <typeinfo>
#include <string>
#include <vector>

#include "editor/edit_command.h"
#include "editor_test_util.h"

namespace orc::editor {
namespace {

using namespace scenario;
using test::RecordingSink;

const FixedClock kClock({2026, 12, 15, 10, 20, 30}, {2026, 12, 15, 9, 20, 30});

// The pointer leads into the given vector and is valid only as long as that vector; an unknown id
// gives null.
const PageField* Find(const std::vector<PageField>& fields, std::string_view id) {
  for (const PageField& f : fields) {
    if (f.id == id) return &f;
  }
  return nullptr;
}

const FieldGroup* FindGroup(const std::vector<FieldGroup>& groups, std::string_view id) {
  for (const FieldGroup& g : groups) {
    if (g.id == id) return &g;
  }
  return nullptr;
}

// Copies, as the descriptions are built afresh on each call.
PageField FieldOf(ParameterPage& page, std::string_view id) {
  // The vector needs a name here: the pointer found in it would dangle if Fields() were searched
  // as a temporary. An unknown id gives a default PageField.
  const std::vector<PageField> fields = page.Fields();
  const PageField* f = Find(fields, id);
  return f != nullptr ? *f : PageField{};
}

FieldGroup GroupOf(ParameterPage& page, std::string_view id) {
  const std::vector<FieldGroup> groups = page.Groups();
  const FieldGroup* g = FindGroup(groups, id);
  return g != nullptr ? *g : FieldGroup{};
}

// What a generic layout relies on, for every page of both parts.
TEST(PageFieldsTest, EveryPageDescribesItsInputsConsistently) {
  RecordingSink sink;
  PageSet pages(&sink, kClock);
  for (bool generator : {true, false}) {
    // The column page depends on the part being edited, so the flag is set before Create builds
    // the page, and all pages are gone through once for each part.
    pages.selectColumns.SetGenerator(generator);
    for (ParameterPage* page : pages.All()) {
      page->Create();
      const std::vector<PageField> fields = page->Fields();
      const std::vector<FieldGroup> groups = page->Groups();
      const std::string name = typeid(*page).name();
      ASSERT_FALSE(fields.empty()) << name;
      std::set<std::string> ids;
      // Collects the groups that hold at least one field, so that a group with nothing to lay out
      // can be found at the end.
      std::set<std::string> filled;
      for (const PageField& f : fields) {
        // insert reports false for an id that is already in the set, which catches duplicates.
        // Input is addressed by id, so two fields with the same one could not be told apart.
        EXPECT_TRUE(ids.insert(f.id).second) << name << ": " << f.id << " twice";
        if (!f.group.empty()) {
          EXPECT_NE(FindGroup(groups, f.group), nullptr) << name << ": " << f.id;
          filled.insert(f.group);
        }
        if (f.kind == FieldKind::RadioGroup) {
          EXPECT_GE(f.items.size(), 2u) << name << ": " << f.id;
        }
        // A chooser hands its result to another field, so its target must exist on the same page
        // and be a text field. The assertion stops the test before a null target is read.
        if (f.chooser != nullptr) {
          const PageField* target = Find(fields, f.target);
          ASSERT_NE(target, nullptr) << name << ": " << f.id;
          EXPECT_EQ(target->kind, FieldKind::Text) << name << ": " << f.id;
        }
      }
      std::set<std::string> declared;
      for (const FieldGroup& g : groups) {
        // A parent has to be listed before its children, so that a layout can build the groups in
        // one pass.
        EXPECT_TRUE(g.parent.empty() || declared.count(g.parent)) << name << ": " << g.id;
        declared.insert(g.id);
        // A group without fields of its own counts as filled when a child has some.
        if (!g.parent.empty() && filled.count(g.id)) filled.insert(g.parent);
      }
      // This needs a loop of its own, because a parent may be marked as filled only when a later
      // child is reached.
      for (const FieldGroup& g : groups) EXPECT_TRUE(filled.count(g.id)) << name << ": " << g.id;
    }
  }
}

TEST(PageFieldsTest, CaptionsAndTitlesAreThePagesTextsInTheirOrder) {
  CComStartCnx start(nullptr);
  start.Create();
  std::vector<std::string> titles;
  for (const FieldGroup& g : start.Groups()) titles.push_back(g.title);
  EXPECT_EQ(titles, (std::vector<std::string>{
                        "Connections to set and start", "Destination IP Address or Host Name",
                        "Port and Protocol", "TCP or UDP Data Size and Inter Packet Delay (IPD)",
                        "Average throughput per connection (in Kb/s, min. is 8 Kb/s)", "DSCP"}));
  std::vector<std::string> captions;
  for (const PageField& f : start.Fields()) {
    // rfind with position 0 tests for a prefix. The numbered connection boxes are left out of the
    // list, and one of them is checked separately below.
    if (f.id.rfind("connection.", 0) != 0) captions.push_back(f.id + "=" + f.caption);
  }
  EXPECT_EQ(captions,
            (std::vector<std::string>{
                "address=", "port=Port:", "protocol=Protocol: ", "dataSize=Data Size (in bytes): ",
                "interPacketDelay=IPD (in ms): ", "throughput.box=", "throughput.value=Value : ",
                "throughput.adjust=", "dscp=Value : ", "volumeBox=Volume per connection",
                "volume=", "volumeUnit=", "durationBox=Duration", "duration="}));
  EXPECT_EQ(FieldOf(start, "throughput.adjust").items,
            (std::vector<std::string>{"Data Size adjustable", "Inter Packet Delay adjustable"}));
  EXPECT_EQ(FieldOf(start, "connection.16").caption, "16");

  CComSetGPS gps(nullptr);
  gps.Create();
  std::vector<std::string> gpsCaptions;
  // Joining caption and unit keeps them apart in the comparison: "|Second(s)" is a field with a
  // unit and no caption.
  for (const PageField& f : gps.Fields()) gpsCaptions.push_back(f.caption + "|" + f.unit);
  EXPECT_EQ(gpsCaptions,
            (std::vector<std::string>{
                "Time Device used as Time Reference: |",
                "Communication port for the Tyka1 / Tyka2 Time Device:|",
                "Save the GPS position value in data packets each ...|", "|Second(s)",
                "NTP Time Server IP Address:|", "Wait the synchronization with the Time Device|",
                "Wait during: |Second(s)"}));
}

TEST(PageFieldsTest, InputGoesOnlyToShownEnabledFieldsOfTheRightKind) {
  CComSetCnx page(nullptr);
  page.Create();
  EXPECT_FALSE(GroupOf(page, "modeFile").visible);
  EXPECT_FALSE(page.SetValue("modeFile", FieldValue::Text("x"))) << "hidden";
  EXPECT_FALSE(page.SetValue("dataSize", FieldValue::Text("5"))) << "in a hidden group";
  // This port refuses the whole text because of one letter, unlike the remote download page, whose
  // port input accepts 8080x.
  EXPECT_FALSE(page.SetValue("port", FieldValue::Text("8a"))) << "a letter is filtered out";
  EXPECT_FALSE(page.SetValue("receiveMode", FieldValue::Index(7)));
  EXPECT_FALSE(page.SetValue("nothing", FieldValue::Checked(true)));
  // A connection box takes a checked value, not a press.
  EXPECT_FALSE(page.Press("connection.1"));
  EXPECT_FALSE(page.SetValue("all", FieldValue::Checked(true)));

  // The chosen mode decides which groups are shown: index 2 brings up the file group refused
  // above, and index 5 replaces it with size and delay.
  ASSERT_TRUE(page.SetValue("receiveMode", FieldValue::Index(2)));
  const FieldGroup file = GroupOf(page, "modeFile");
  EXPECT_TRUE(file.visible);
  EXPECT_EQ(file.title, "Specify the Absorber File");
  // The press carries the chosen path along, and the path lands in the text field modeFile rather
  // than in the button.
  EXPECT_TRUE(page.Press("modeFile.browse", "/data/in.bin"));
  EXPECT_EQ(FieldOf(page, "modeFile").value.text, "/data/in.bin");
  ASSERT_TRUE(page.SetValue("receiveMode", FieldValue::Index(5)));
  EXPECT_TRUE(GroupOf(page, "sizeDelay").visible);
  EXPECT_FALSE(GroupOf(page, "modeFile").visible);
  EXPECT_FALSE(page.SetValue("throughput.value", FieldValue::Text("8"))) << "box unchecked";
  EXPECT_TRUE(page.SetValue("throughput.box", FieldValue::Checked(true)));
  EXPECT_TRUE(page.SetValue("throughput.value", FieldValue::Text("8")));
  // With the throughput box checked, only the value marked as adjustable takes input. Data size is
  // the default choice, so the delay is refused and the size accepted.
  EXPECT_FALSE(page.SetValue("interPacketDelay", FieldValue::Text("9"))) << "data size adjustable";
  EXPECT_TRUE(page.SetValue("dataSize", FieldValue::Text("9")));

  CComSetGPS gps(nullptr);
  gps.Create();
  // The disabled state belongs to the group, and it is enough to make the field inside it refuse
  // input.
  EXPECT_FALSE(GroupOf(gps, "serial").enabled);
  EXPECT_FALSE(gps.SetValue("comPort", FieldValue::Index(2)));
  ASSERT_TRUE(gps.SetValue("device", FieldValue::Index(3)));
  // 256 is past the highest value of an address part, so it is refused, while the unfinished
  // 10..3. is accepted because an address has to pass through such states while it is typed.
  EXPECT_FALSE(gps.SetValue("ntpAddress", FieldValue::Text("1.2.3.256")));
  EXPECT_TRUE(gps.SetValue("ntpAddress", FieldValue::Text("10..3.")));
  EXPECT_EQ(FieldOf(gps, "ntpAddress").value.text, "10..3.");

  CComStartCnx start(nullptr);
  start.Create();
  EXPECT_TRUE(start.Leave("dscp"));
  EXPECT_EQ(FieldOf(start, "dscp").value.text, "00") << "an empty hexadecimal field";
}

TEST(PageFieldsTest, RevisionFollowsWhatIsShown) {
  RecordingSink sink;
  CComStartCnx page(&sink);
  page.Create();
  uint64_t rev = page.Revision();
  // Compares with the last revision seen and then moves on to the new one, so each call answers
  // only for what happened since the call before. Leaving out a call would blame an earlier change
  // on a later step.
  const auto changed = [&page, &rev] {
    const uint64_t now = page.Revision();
    const bool differs = now != rev;
    rev = now;
    return differs;
  };
  EXPECT_FALSE(changed()) << "reading twice";
  EXPECT_TRUE(page.SetValue("connection.5", FieldValue::Checked(true)));
  EXPECT_TRUE(changed());
  // Accepted input and changed display are separate things: SetValue returns true although nothing
  // looks different.
  EXPECT_TRUE(page.SetValue("connection.5", FieldValue::Checked(true)));
  EXPECT_FALSE(changed()) << "the box was checked already";
  // The volume takes no input until its box is checked, which happens further down.
  EXPECT_FALSE(page.SetValue("volume", FieldValue::Text("5")));
  EXPECT_FALSE(changed()) << "refused input";
  EXPECT_TRUE(page.SetValue("port", FieldValue::Text("0")));
  EXPECT_TRUE(changed());
  // The text stays 0, but leaving the field marks it red and disables OK, and both are part of
  // what is shown.
  EXPECT_TRUE(page.Leave("port"));
  EXPECT_TRUE(changed()) << "red and OK disabled";
  EXPECT_FALSE(page.Ok().Enabled());
  page.SetValue("volumeBox", FieldValue::Checked(true));
  EXPECT_TRUE(changed()) << "value and unit enabled";
  // This goes past SetValue, so the revision cannot depend on counting the input calls alone.
  page.throughput.ClickBox();  // the page's own operation
  EXPECT_TRUE(changed());
  page.Create();
  EXPECT_TRUE(changed());
  EXPECT_TRUE(page.Ok().Enabled());

  CComSelectColumns columns(&sink);
  columns.Create();
  // Moves the first available column over eight times. That is more than the page allows, so the
  // list turns red and OK is disabled until one is removed.
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(columns.SetValue("available", FieldValue::Index(0)));
    ASSERT_TRUE(columns.Press("add"));
  }
  const uint64_t before = columns.Revision();
  ASSERT_TRUE(columns.Ok().Enabled() == false);
  EXPECT_TRUE(FieldOf(columns, "chosen").red);
  ASSERT_TRUE(columns.SetValue("chosen", FieldValue::Index(7)));
  ASSERT_TRUE(columns.Press("remove"));
  EXPECT_NE(columns.Revision(), before);
  EXPECT_FALSE(FieldOf(columns, "chosen").red);
}

// Copies the raw bytes of every line, the end-of-list line included, so a later comparison notices
// a change in any field, even one that no page shows.
std::vector<std::vector<uint8_t>> Records(const ScenarioPart& part) {
  std::vector<std::vector<uint8_t>> out;
  for (size_t i = 0; i < part.Size(); ++i) {
    const auto* p = reinterpret_cast<const uint8_t*>(&part.At(i));
    out.emplace_back(p, p + sizeof(CommandLine));
  }
  return out;
}

// Each case opens the dialog on a part of three Repeat lines and makes OK fail in its own way.
struct RefusalCase {
  const char* name;
  EditMode mode;
  // The three Repeat lines have the indices 0 to 2, so 3 is the end-of-list line.
  int32_t index;
  std::function<void(CEditCommand&)> setup;
};

TEST(PageFieldsTest, ARefusedCommitWritesNothing) {
  // SetText changes the counter without leaving the field, so OK stays enabled and it is Commit
  // that finds the bad value. The last case leaves the field instead and is refused because OK is
  // already disabled.
  const std::vector<RefusalCase> cases = {
      {"page check", EDIT_INSERT_AFTER, 1,
       [](CEditCommand& d) { d.Pages().repeat.counter.SetText(""); }},
      {"page check on the end-of-list line", EDIT_INSERT_BEFORE, 3,
       [](CEditCommand& d) { d.Pages().repeat.counter.SetText("0"); }},
      {"modify", EDIT_MODIFY, 0, [](CEditCommand& d) { d.Pages().repeat.counter.SetText(""); }},
      {"comment", EDIT_INSERT_BEFORE, 0, [](CEditCommand& d) { d.comment.text.assign(255, 'c'); }},
      {"OK disabled", EDIT_INSERT_BEFORE, 0,
       [](CEditCommand& d) {
         d.Page()->SetValue("counter", FieldValue::Text(""));
         d.Page()->Leave("counter");
       }},
  };
  for (const RefusalCase& c : cases) {
    RecordingSink sink;
    CEditCommand dlg(&sink, kClock);
    ScenarioPart part(true);
    CommandLine line = test::ZeroLine();
    line.nCommand = G_REPEAT;
    for (int i = 0; i < 3; ++i) part.AppendLoaded(line);
    // Loading has to be finished before the copy is taken, so that the end-of-list line is part of
    // it.
    part.FinishLoading();
    const auto before = Records(part);
    ASSERT_TRUE(dlg.Open(c.mode, c.index, part)) << c.name;
    // In modify mode the command comes from the line at the given index, so there is nothing to
    // select.
    if (c.mode != EDIT_MODIFY) {
      ASSERT_TRUE(dlg.SelectCommand(G_REPEAT));
    }
    c.setup(dlg);
    // Taken after the setup, so the comparison below shows that a refusal leaves the bad input on
    // the page for the user to correct.
    const std::vector<PageField> inputs = dlg.Page()->Fields();
    const LineEdit edit = dlg.Commit();
    EXPECT_FALSE(edit) << c.name;
    EXPECT_EQ(Records(part), before) << c.name;
    EXPECT_EQ(dlg.GetState(), CEditCommand::State::Shown) << c.name;
    EXPECT_EQ(dlg.Page()->Fields(), inputs) << c.name << ": inputs as typed";
    // Applied, a refused edit only puts the prompt on the end-of-list line.
    EXPECT_FALSE(edit.ApplyTo(part, &sink));
    auto after = Records(part);
    EXPECT_EQ(edit.promptOnEndOfList, c.index == 3) << c.name;
    // The prompt is the one change allowed, so the last record is put back before comparing. Every
    // other line must still match byte for byte.
    if (edit.promptOnEndOfList) after.back() = before.back();
    EXPECT_EQ(after, before) << c.name;
  }

  // A full part: the dialog refuses before anything is inserted.
  RecordingSink sink;
  CEditCommand dlg(&sink, kClock);
  ScenarioPart full(true);
  CommandLine line = test::ZeroLine();
  while (full.Size() < kMaxPartEntries) full.AppendLoaded(line);
  const auto before = Records(full);
  ASSERT_TRUE(dlg.Open(EDIT_INSERT_BEFORE, 0, full));
  ASSERT_TRUE(dlg.SelectCommand(G_END_REPEAT));
  EXPECT_FALSE(dlg.Commit());
  EXPECT_EQ(Records(full), before);
  // One message for the whole attempt: the user is told once that the part is full.
  EXPECT_EQ(sink.Messages().size(), 1u);
}

TEST(PageFieldsTest, EnterInAFieldNamedByItsId) {
  RecordingSink sink;
  CEditCommand dlg(&sink, kClock);
  ScenarioPart part(true);
  ASSERT_TRUE(dlg.Open(EDIT_INSERT_BEFORE, 0, part));
  ASSERT_TRUE(dlg.SelectCommand(G_REPEAT));
  ASSERT_TRUE(dlg.Page()->SetValue("counter", FieldValue::Text("")));
  // Enter runs the check of the field first. With an empty counter it gives an edit that tests as
  // false and disables OK, but sends no message.
  EXPECT_FALSE(dlg.PressEnterIn("counter"));
  EXPECT_FALSE(dlg.OkEnabled());
  EXPECT_TRUE(sink.all.empty());
  ASSERT_TRUE(dlg.Page()->SetValue("counter", FieldValue::Text("12")));
  // With a valid value, Enter goes on to commit. The result describes the insertion, and the part
  // itself changes only when ApplyTo is called.
  const LineEdit edit = dlg.PressEnterIn("counter");
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit.kind, LineEdit::Kind::Insert);
  EXPECT_EQ(edit.line.Get<RepeatParams>().nCount, 12);
  ASSERT_TRUE(edit.ApplyTo(part, &sink));
  EXPECT_EQ(part.At(0).Get<RepeatParams>().nCount, 12);
}

}  // namespace
}  // namespace orc::editor

namespace orc::editor {
namespace {

using namespace scenario;

// A number input of a page and the record field it fills, with what makes it take input.
struct LimitCase {
  const char* name;
  // Chooses the kind of part, which decides what listIndex means, as the list of commands is
  // looked up for that part.
  bool generator;
  int listIndex;
  const char* id;
  // A reference, so the entry it names must live as long as the case.
  const ParamField& field;
  // Applied in the given order, which matters where one input enables the next: the device has to
  // be chosen before savePosition can be checked.
  std::vector<std::pair<const char*, FieldValue>> setup;
};

int64_t StoredValue(const CommandLine& line, const ParamField& f) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&line);
  // The qualifier is needed because the pages have a FieldKind of their own, used in the tests
  // above.
  if (f.kind == scenario::FieldKind::Int16) {
    int16_t v;
    // Copying the bytes avoids reading through a pointer of the wrong type or alignment. The
    // signed value is then widened, so a negative one stays negative.
    std::memcpy(&v, bytes + f.offset, sizeof v);
    return v;
  }
  // Every kind other than Int16 is read as 32 bits, so a case may name only fields of these two
  // sizes.
  int32_t v;
  std::memcpy(&v, bytes + f.offset, sizeof v);
  return v;
}

// What the number inputs of the pages take follows the limits of their block fields: the
// highest value is stored in the field, one past either end is refused (or cannot be typed).
TEST(PageFieldsTest, NumberInputsTakeTheLimitsOfTheirBlockFields) {
  const auto on = FieldValue::Checked(true);
  const std::pair<const char*, FieldValue> connection{"connection.1", on};
  const std::vector<LimitCase> cases = {
      {"start port", true, 13, "port", FieldNamed(fields::kStartCnx, "nPort"), {connection}},
      {"start data size", true, 13, "dataSize", FieldNamed(fields::kStartCnx, "nPacketSize"), {connection}},
      {"start delay", true, 13, "interPacketDelay", FieldNamed(fields::kStartCnx, "nInterPacketDelay"), {connection}},
      {"start throughput", true, 13, "throughput.value", FieldNamed(fields::kStartCnx, "nThroughput"),
       {connection, {"throughput.box", on}}},
      {"start volume", true, 13, "volume", FieldNamed(fields::kStartCnx, "nVolume"), {connection, {"volumeBox", on}}},
      {"set port", false, 8, "port", FieldNamed(fields::kSetCnx, "nPort"), {connection}},
      {"repeat", true, 5, "counter", FieldNamed(fields::kRepeat, "nCount"), {}},
      {"wait days", true, 23, "days", FieldNamed(fields::kWait, "nDay"), {{"kind", FieldValue::Index(1)}}},
      {"refresh time", true, 11, "refreshTime", FieldNamed(fields::kSpecific, "nRefreshTime"), {}},
      {"sampling period", true, 11, "samplingPeriod", FieldNamed(fields::kSpecific, "nSamplingPeriod"),
       {{"period", FieldValue::Index(1)}}},
      {"position period", true, 9, "positionPeriod", FieldNamed(fields::kTimeDevice, "nPositionPeriod"),
       {{"device", FieldValue::Index(1)}, {"savePosition", on}}},
      {"synchro timeout", true, 9, "waitValue", FieldNamed(fields::kTimeDevice, "nSynchroTimeout"),
       {{"device", FieldValue::Index(1)}, {"waitSynchro", on}}},
      {"download port", true, 1, "port", FieldNamed(fields::kDownloadRemote, "nRemotePort"),
       {{"sourceFile", FieldValue::Text("a")}, {"localFile", FieldValue::Text("b")},
        {"remoteAddress", FieldValue::Text("10.0.0.1")}}},
  };
  for (const LimitCase& c : cases) {
    // Typed on a fresh page: whether OK stores the line, and the line.
    const auto commit = [&c](int64_t value, CommandLine* stored) {
      // Dialog, part and sink are new for each value, so a refused value cannot leave a red field
      // or a disabled OK behind for the next.
      RecordingSink sink;
      CEditCommand dlg(&sink, kClock);
      ScenarioPart part(c.generator);
      EXPECT_TRUE(dlg.Open(EDIT_INSERT_BEFORE, 0, part)) << c.name;
      EXPECT_TRUE(dlg.SelectCommand(c.listIndex)) << c.name;
      for (const auto& [id, v] : c.setup) EXPECT_TRUE(dlg.Page()->SetValue(id, v)) << c.name << ": " << id;
      // The input may take only as many characters as the highest value needs, which ties the
      // typing limit to the same field description as the range.
      EXPECT_EQ(FieldOf(*dlg.Page(), c.id).maxChars, EntryDigits(c.field)) << c.name;
      const std::string text = std::to_string(value);
      // Not typed as given: the input does not take it.
      if (!dlg.Page()->SetValue(c.id, FieldValue::Text(text)) || FieldOf(*dlg.Page(), c.id).value.text != text)
        return false;
      // Leaving the field runs its range check, as moving to OK would, so a value out of range may
      // already have disabled OK when Commit is called.
      dlg.Page()->Leave(c.id);
      const LineEdit edit = dlg.Commit();
      // The line is handed out only for a successful edit; callers that want just the answer pass
      // null.
      if (edit && stored != nullptr) *stored = edit.line;
      return static_cast<bool>(edit);
    };
    CommandLine stored{};
    // Asserted rather than expected, since the next line reads a record that is filled only on
    // success.
    ASSERT_TRUE(commit(EntryHigh(c.field), &stored)) << c.name;
    EXPECT_EQ(StoredValue(stored, c.field), EntryHigh(c.field)) << c.name;
    EXPECT_TRUE(commit(EntryLow(c.field), nullptr)) << c.name;
    // One past the highest value and one below the lowest must both fail, whether at the input or
    // at Commit. Together with the two accepted ends this fixes the range exactly.
    EXPECT_FALSE(commit(EntryHigh(c.field) + 1, nullptr)) << c.name;
    EXPECT_FALSE(commit(EntryLow(c.field) - 1, nullptr)) << c.name;
  }
}

}  // namespace
}  // namespace orc::editor
