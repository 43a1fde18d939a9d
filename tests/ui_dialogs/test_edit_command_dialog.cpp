// The Insert/Modify dialog on real widgets (offscreen): every command of both parts filled
// through its widgets stores what the page model stores for the same inputs; refused values
// keep the dialog open with the model's messages; Cancel changes nothing; OK and Enter follow
// the page's OK state; every control can be named and reached from the keyboard; the pages
// keep their typing limits and forms, and the dialog stays on the screen.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editor/edit_command.h"
#include "editor/flow_pages.h"
#include "editor/page_messages.h"
#include "scenario/scenario.h"
#include "ui/dialogs/edit_command_dialog.h"
#include "ui/dialogs/page_widget.h"

namespace orc::ui {
namespace {

using namespace scenario;
using editor::CEditCommand;
using editor::EditMode;
using editor::FieldValue;
using editor::EDIT_INSERT_AFTER;
using editor::EDIT_INSERT_BEFORE;
using editor::EDIT_MODIFY;

// What one message box showed. The defaulted equality lets a test compare a whole vector at once,
// so the number and order of the boxes count as well as their text, icon and title.
struct Shown {
  std::string text;
  QMessageBox::Icon icon;
  std::string title;
  bool operator==(const Shown&) const = default;
};

// Closes every message box that opens while it lives and records it. Message boxes run
// their own loop, so the watcher polls from a timer.
class MessageBoxWatcher {
 public:
  // Watching starts with construction, so the watcher must exist before the click that may open a
  // box: that click does not return until the box is closed.
  MessageBoxWatcher() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // The active modal widget may be something other than a message box, or nothing at all. The
      // cast gives null in both cases and the tick does nothing.
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      // The box is recorded before the click, because the click ends it. If a second box follows,
      // a later tick finds it, so the entries stand in the order of appearance.
      shown.push_back({box->text().toStdString(), box->icon(), box->windowTitle().toStdString()});
      box->button(QMessageBox::Ok)->click();
    });
    timer_.start();
  }
  // Public so that a test can empty it between two attempts on the same dialog.
  std::vector<Shown> shown;

 private:
  QTimer timer_;
};

// Keeps the messages sent while a model or dialog applies its edit. A test declares it before the
// dialog that holds its address, so it is destroyed after the dialog.
class RecordingSink : public MessageSink {
 public:
  void Show(const UserMessage& m) override { all.push_back(m); }
  std::vector<UserMessage> all;
};

// One user action, given once and run both on the widgets and on the model.
struct Step {
  // kType replaces a field's text, kOn switches a box or radio button on, kPick chooses by index,
  // kPut sets a date or time, kPress pushes a page button, and kLeave makes a field run its check
  // for losing the focus.
  enum Op { kType, kOn, kPick, kPut, kPress, kLeave } op;
  // The same string is the widget's object name and the page model's control id, which is what
  // lets one script drive both.
  std::string id;
  // The text to type for kType; for kPress, the path the file chooser is to answer.
  std::string text;
  int index = 0;
  // Read for kPut only, where it holds either a date or a time.
  FieldValue value;
};
Step Type(std::string id, std::string text) { return {Step::kType, std::move(id), std::move(text)}; }
Step On(std::string id) { return {Step::kOn, std::move(id)}; }
Step Pick(std::string id, int i) { return {Step::kPick, std::move(id), {}, i}; }
Step Put(std::string id, FieldValue v) { return {Step::kPut, std::move(id), {}, 0, v}; }
// `chosen` stays empty for buttons that ask for no file, such as "add" or "all".
Step Press(std::string id, std::string chosen = {}) {
  return {Step::kPress, std::move(id), std::move(chosen)};
}
Step Leave(std::string id) { return {Step::kLeave, std::move(id)}; }
using Script = std::vector<Step>;

// A global because the chooser is installed once for the suite as a function without captures;
// each press sets it just before the key goes out.
std::string g_chosen;  // what the file chooser answers

// Searches all levels below `root` by object name and gives null when no child has both that name
// and the type W.
template <typename W>
W* Child(QWidget& root, const std::string& name) {
  return root.findChild<W*>(QString::fromStdString(name));
}

// Through the widgets, as a user does it (keys and clicks; drop-downs, lists, dates and
// times by their own setters, which fire the same signals).
::testing::AssertionResult RunOnWidgets(QWidget& dlg, const Step& s) {
  // May be null without being an error: a group of radio buttons is found by its members' names
  // below, so the check for null comes after the kPick case.
  QWidget* w = Child<QWidget>(dlg, s.id);
  if (s.op == Step::kPick) {
    // The buttons of a radio group are named by id and index, so Pick("protocol", 1) first looks
    // for "protocol.1". Without such a button the step goes on to the drop-down or list named by
    // the plain id.
    if (auto* radio = Child<QRadioButton>(dlg, s.id + "." + std::to_string(s.index))) {
      QTest::keyClick(radio, Qt::Key_Space);
      return ::testing::AssertionSuccess();
    }
  }
  if (w == nullptr) return ::testing::AssertionFailure() << "no widget " << s.id;
  // A user could not work a disabled or hidden control, so the step fails here. This also makes
  // the order of a script matter: a step that enables a control must come before the one that uses
  // it.
  if (!w->isEnabled() || !w->isVisibleTo(&dlg)) {
    return ::testing::AssertionFailure() << s.id << " cannot take input";
  }
  switch (s.op) {
    case Step::kType: {
      auto* edit = qobject_cast<QLineEdit*>(w);
      if (edit == nullptr) return ::testing::AssertionFailure() << s.id << " is no line edit";
      edit->setFocus();
      // Select all and Delete empty the field by key events, so the page hears of the change as it
      // would from a user and the new text replaces the old one.
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(edit, Qt::Key_Delete);
      // Sent character by character, so the field's filter and length limit apply to each one.
      QTest::keyClicks(edit, QString::fromStdString(s.text));
      break;
    }
    // Space toggles a check box, selects a radio button and pushes a push button, so both steps
    // share it. On a check box kOn therefore switches a set box off, while the model's kOn always
    // stores true; scripts use it on boxes that are still clear.
    case Step::kOn:
    case Step::kPress:
      // Must be set before the key click, since the page asks the chooser while the click is being
      // handled.
      g_chosen = s.text;
      QTest::keyClick(w, Qt::Key_Space);
      break;
    case Step::kPick:
      if (auto* combo = qobject_cast<QComboBox*>(w)) {
        combo->setCurrentIndex(s.index);
      } else if (auto* list = qobject_cast<QListWidget*>(w)) {
        list->setCurrentRow(s.index);
      } else {
        return ::testing::AssertionFailure() << s.id << " is no list";
      }
      break;
    case Step::kPut:
      if (auto* date = qobject_cast<QDateEdit*>(w)) {
        date->setDate(QDate(s.value.year, s.value.month, s.value.day));
      } else if (auto* time = qobject_cast<QTimeEdit*>(w)) {
        time->setTime(QTime(s.value.hour, s.value.minute, s.value.second));
      } else {
        return ::testing::AssertionFailure() << s.id << " is no date or time";
      }
      break;
    case Step::kLeave: {
      // The event is sent straight to the widget, so its check on leaving runs at once and no
      // other widget has to take the focus.
      QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
      QApplication::sendEvent(w, &out);
      break;
    }
  }
  return ::testing::AssertionSuccess();
}

// The model's side of RunOnWidgets: the same step as one call on the page. Text arrives whole
// rather than by keys. The result is the page's own answer, and the comparing test stops at the
// first false.
bool RunOnModel(editor::ParameterPage& page, const Step& s) {
  switch (s.op) {
    case Step::kType: return page.SetValue(s.id, FieldValue::Text(s.text));
    case Step::kOn: return page.SetValue(s.id, FieldValue::Checked(true));
    case Step::kPick: return page.SetValue(s.id, FieldValue::Index(s.index));
    case Step::kPut: return page.SetValue(s.id, s.value);
    case Step::kPress: return page.Press(s.id, s.text);
    case Step::kLeave: return page.Leave(s.id);
  }
  return false;
}

// Builds a script that moves `limit` columns over, starting from the end of the available list.
// With 20 names and a limit of 7 it picks rows 19, 18 and so on down to 13; counting down keeps
// the row valid when an added name leaves the list.
Script Columns(int available, int limit) {
  Script s;
  for (int i = 0; i < limit; ++i) {
    s.push_back(Pick("available", available - 1 - i));
    s.push_back(Press("add"));
  }
  // Moving the third chosen column up makes the stored order differ from the order of adding, so
  // the order is compared too. This needs a limit of at least 3.
  s.push_back(Pick("chosen", 2));
  s.push_back(Press("moveUp"));
  return s;
}

// These scripts serve the generator and the answering command alike, so both pages must use the
// same control names.
const Script kDownload = {Type("port", "2121"), Type("sourceFile", "/remote/data.bin"),
                          Type("remoteAddress", "10.1.2.3"), Press("browse", "/tmp/dl/file.bin"),
                          On("deleteRemote")};
const Script kContext = {Pick("mode", 1), Type("path", "/ctx/base.Ctx")};
const Script kInterface = {On("connection.7"), Pick("ipVersion", 1), Type("localAddress", "fe80::1")};
const Script kLaunch = {Type("commandLine", "/usr/bin/logger run")};
const Script kSniffer = {Press("browse", "cap.Trc"), On("headersOnly")};

// Every command code with the inputs its page is given (none for the commands without
// parameters).
const std::vector<std::pair<int32_t, Script>>& Commands() {
  // Built on the first call and then shared by reference. Each code may appear once only and none
  // may be left out: the test that walks the table expects 48 different codes, 25 for the
  // generator and 23 for the answering part.
  static const std::vector<std::pair<int32_t, Script>> table = {
      {G_COMMENT, {}},
      {G_DOWNLOAD_REMOTE, kDownload},
      {G_END_REPEAT, {}},
      {G_LOAD_CONTEXT, kContext},
      {G_REGISTER_STATS,
       {Type("fileName", "gen.csv"), On("connection.4"), On("connection.9"), On("stat.0"),
        On("stat.10"), On("stat.14"), On("rttSummary"), On("activity")}},
      {G_REPEAT, {Type("counter", "250"), Leave("counter")}},
      {G_SELECT_COLUMNS, Columns(kGeneratorStatCount, 7)},
      {G_SELECT_INTERFACE, kInterface},
      {G_SET_FILE_MODE, {Pick("fileMode", 1)}},
      {G_SET_TIME_DEVICE,
       {Pick("device", 1), Pick("comPort", 5), On("savePosition"), Type("positionPeriod", "99"),
        On("waitSynchro"), Type("waitValue", "15")}},
      {G_SET_SNIFFER, kSniffer},
      {G_SET_SPECIFIC, {Pick("period", 1), Type("samplingPeriod", "30")}},
      {G_SET_KAIRO, {Pick("lptPort", 2)}},
      {G_SET_AND_START,
       {On("connection.1"), On("connection.16"), Type("address", "host.example"),
        Type("port", "65535"), Pick("protocol", 1), On("volumeBox"), Type("volume", "5"),
        Pick("volumeUnit", 4), On("throughput.box"), Type("throughput.value", "999999"),
        Type("dataSize", "1500"), Type("dscp", "3f"), Leave("dscp")}},
      {G_START_AUTOMATIC, {}},
      {G_STOP_AUTOMATIC, {}},
      {G_ENABLE_STATS_EXPORT, {}},
      {G_START_SNIFFER, {}},
      {G_STOP_ALL_CONNECTIONS, {}},
      {G_STOP_CONNECTIONS, {Press("all")}},
      {G_DISABLE_STATS_EXPORT, {}},
      {G_STOP_SCENARIO, {}},
      {G_STOP_SNIFFER, {}},
      {G_WAIT, {Put("date", FieldValue::Date(2030, 2, 28)), Put("time", FieldValue::Time(23, 0, 1))}},
      {G_LAUNCH_APPLICATION, kLaunch},
      {A_COMMENT, {}},
      {A_DOWNLOAD_REMOTE, kDownload},
      {A_END_REPEAT, {}},
      {A_LOAD_CONTEXT, kContext},
      {A_REGISTER_STATS,
       {Type("fileName", "ans.csv"), Press("all"), On("stat.12"), On("activity")}},
      {A_REPEAT, {Type("counter", "7")}},
      {A_SELECT_COLUMNS, Columns(kAnsweringStatCount, 5)},
      {A_SELECT_INTERFACE, kInterface},
      {A_SET_CONNECTIONS,
       {On("connection.3"), Type("address", "peer.example"), Type("port", "9"),
        Pick("protocol", 2), Pick("receiveMode", 5), On("throughput.box"),
        Type("throughput.value", "8"), Type("dataSize", "65535")}},
      {A_SET_FILE_MODE, {Pick("fileMode", 0)}},
      {A_SET_TIME_DEVICE, {Pick("device", 3), Type("ntpAddress", "10.20.30.40")}},
      {A_SET_SNIFFER, kSniffer},
      {A_SET_SPECIFIC, {Type("refreshTime", "60")}},
      {A_SET_KAIRO, {Pick("lptPort", 3)}},
      {A_START_RECEIVER, {}},
      {A_ENABLE_STATS_EXPORT, {}},
      {A_START_SNIFFER, {}},
      {A_STOP_RECEIVER, {}},
      {A_DISABLE_STATS_EXPORT, {}},
      {A_STOP_SCENARIO, {}},
      {A_STOP_SNIFFER, {}},
      {A_WAIT, {Pick("kind", 1), Type("days", "99"), Put("periodTime", FieldValue::Time(0, 0, 1))}},
      {A_LAUNCH_APPLICATION, kLaunch},
  };
  return table;
}

// The row of a code in the command list. A generator code is its own row; an answering code counts
// from kAnsweringCodeBase, so base + 10 is row 10.
int ListIndex(int32_t code) { return IsGeneratorCode(code) ? code : code - kAnsweringCodeBase; }

::testing::AssertionResult SameBytes(const CommandLine& a, const CommandLine& e) {
  // Compares the complete record, including padding and whatever follows the end of a string, so
  // leftover bytes count as a difference even when all values read the same.
  if (std::memcmp(&a, &e, sizeof a) == 0) return ::testing::AssertionSuccess();
  auto r = ::testing::AssertionFailure() << "bytes differ at";
  const auto* pa = reinterpret_cast<const uint8_t*>(&a);
  const auto* pe = reinterpret_cast<const uint8_t*>(&e);
  // At most ten differing bytes are listed, which keeps the failure message readable when whole
  // records differ.
  int shown = 0;
  for (size_t i = 0; i < sizeof a && shown < 10; ++i) {
    if (pa[i] != pe[i]) {
      r << " @" << i << ": " << int(pa[i]) << " expected " << int(pe[i]) << ";";
      ++shown;
    }
  }
  return r;
}

// A snapshot of all lines one after another, the end-of-list line included. Comparing two
// snapshots shows a changed byte as well as an added or removed line.
std::vector<uint8_t> Bytes(const ScenarioPart& part) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < part.Size(); ++i) {
    const auto* p = reinterpret_cast<const uint8_t*>(&part.At(i));
    out.insert(out.end(), p, p + sizeof(CommandLine));
  }
  return out;
}

// A part of three Repeat lines, the second one indented.
ScenarioPart RepeatPart(bool generator) {
  ScenarioPart part(generator);
  for (int i = 0; i < 3; ++i) {
    CommandLine line;
    // Clears the whole record, parameters and padding included, so that every byte has a known
    // value when the tests compare records byte by byte.
    std::memset(&line, 0, sizeof line);
    line.nCommand = generator ? G_REPEAT : A_REPEAT;
    line.bGenerator = generator ? 1 : 0;
    line.nIndent = i == 1 ? 2 : 0;
    // `p` is a copy of the parameters; without the Set below, the count would never reach the
    // line.
    auto p = line.Get<RepeatParams>();
    p.nCount = 10 + i;
    line.Set(p);
    CopyText(line.szComment, "line " + std::to_string(i));
    part.AppendLoaded(line);
  }
  part.FinishLoading();
  return part;
}

// Common ground of the dialog tests: it replaces the file chooser for the whole suite and offers
// the helpers that show a dialog and press its keys.
class DialogTest : public ::testing::Test {
 protected:
  // Runs once before the first test. From then on a browse button gets the answer in g_chosen at
  // once instead of opening a window that would wait for a user.
  static void SetUpTestSuite() {
    PageWidget::SetFileChooser([](QWidget*, const editor::FileChooserSetup&, const QString&) {
      return QString::fromStdString(g_chosen);
    });
  }
  // The window must be active and exposed before keys and focus behave as on a screen. A failed
  // assertion in here ends only this helper, not the test that called it.
  static void Show(EditCommandDialog& dlg) {
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  }
  static QPushButton* Ok(EditCommandDialog& dlg) { return Child<QPushButton>(dlg, "okButton"); }
  static void Enter(QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }
};

// Runs each script twice on empty parts, once on CEditCommand alone and once through the dialog,
// then compares the two resulting parts byte by byte. The model's result is the expectation, so
// the test shows that the widgets add or lose nothing, not that the model's values are right.
TEST_F(DialogTest, EveryCommandFilledThroughItsWidgetsStoresWhatThePageModelStores) {
  std::set<int32_t> seen;
  for (const auto& [code, script] : Commands()) {
    const bool generator = IsGeneratorCode(code);
    const std::string label = "code " + std::to_string(code);
    const std::string comment = "note " + std::to_string(code);

    // The model alone.
    RecordingSink modelSink;
    CEditCommand model(&modelSink);
    ScenarioPart expected(generator);
    ASSERT_TRUE(model.Open(EDIT_INSERT_BEFORE, 0, expected));
    ASSERT_TRUE(model.SelectCommand(ListIndex(code))) << label;
    // An assertion rather than an expectation, since later steps build on earlier ones and the
    // rest of the script would mean little after a failure.
    for (const Step& s : script) ASSERT_TRUE(RunOnModel(*model.Page(), s)) << label << ": " << s.id;
    ASSERT_TRUE(model.Commit(comment).ApplyTo(expected, &modelSink)) << label;
    // The streamed text is evaluated only when the assertion fails, so front() is never called on
    // an empty vector.
    ASSERT_TRUE(modelSink.all.empty()) << label << ": " << modelSink.all.front().text;

    // The same through the dialog's widgets.
    MessageBoxWatcher boxes;
    RecordingSink applySink;
    ScenarioPart part(generator);
    EditCommandDialog dlg(nullptr, part, EDIT_INSERT_BEFORE, 0, &applySink);
    ASSERT_TRUE(dlg.IsOpen());
    Show(dlg);
    auto* list = Child<QComboBox>(dlg, "commandList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), generator ? 25 : 23);
    // Choosing the row brings up that command's page, so it must come before the steps, which look
    // up their widgets by name.
    list->setCurrentIndex(ListIndex(code));
    EXPECT_EQ(list->currentText().toStdString(), model.Commands()[ListIndex(code)]);
    for (const Step& s : script) ASSERT_TRUE(RunOnWidgets(dlg, s)) << label;
    // The comment field belongs to the dialog, not to the page, so it is no script step; the model
    // gets the same text through Commit.
    QTest::keyClicks(Child<QLineEdit>(dlg, "comment"), QString::fromStdString(comment));
    ASSERT_TRUE(Ok(dlg)->isEnabled()) << label;
    QTest::mouseClick(Ok(dlg), Qt::LeftButton);

    EXPECT_TRUE(boxes.shown.empty()) << label << ": " << boxes.shown.front().text;
    EXPECT_EQ(dlg.result(), QDialog::Accepted) << label;
    EXPECT_TRUE(dlg.Changed()) << label;
    // The inserted line and the end-of-list line that every part keeps.
    ASSERT_EQ(part.Size(), 2u) << label;
    EXPECT_TRUE(SameBytes(part.At(0), expected.At(0))) << label;
    EXPECT_TRUE(SameBytes(part.At(1), expected.At(1))) << label << ": end-of-list line";
    EXPECT_EQ(part.At(0).nCommand, code);
    seen.insert(code);
  }
  // The set drops duplicates, so a code listed twice in place of another shows up here as 47.
  EXPECT_EQ(seen.size(), 48u);
}

// One input that OK must refuse: the script that leads to it, the messages expected in order, and
// the smallest change that makes the same dialog acceptable.
struct RefusalCase {
  const char* name;
  bool generator;
  int32_t code;
  Script script;
  std::vector<editor::PageMsg> messages;
  // Shared by all the boxes of a case.
  QMessageBox::Icon icon;
  Script fix;  // after which OK goes through
};

TEST_F(DialogTest, ARefusedValueKeepsTheDialogOpenWithTheModelsMessages) {
  // The largest choice the page offers: all connections, every statistic and both extra boxes.
  Script allStats = {Type("fileName", "all.csv"), Press("all"), On("rttSummary"), On("activity")};
  for (int i = 0; i < kGeneratorStatCount; ++i) allStats.push_back(On("stat." + std::to_string(i)));
  const std::vector<RefusalCase> cases = {
      {"no connection", true, G_SET_AND_START, {Type("port", "80")},
       {editor::PageMsg::SelectConnection}, QMessageBox::Warning, {On("connection.2")}},
      {"set connections without anything", false, A_SET_CONNECTIONS, {},
       {editor::PageMsg::SelectConnection, editor::PageMsg::NoSetCnxParameter},
       QMessageBox::Warning, {On("connection.1"), Pick("protocol", 1)}},
      {"too many columns for a spreadsheet", true, G_REGISTER_STATS, allStats,
       {editor::PageMsg::TooManyColumns}, QMessageBox::Critical, {Press("none"), On("connection.1")}},
  };
  for (const RefusalCase& c : cases) {
    ScenarioPart part = RepeatPart(c.generator);
    const size_t end = part.LineCount();
    // Blanked so that the long prompt found there after the refusal must have been written since
    // then.
    CopyText(part.At(end).szComment, "");
    ScenarioPart before = part;

    MessageBoxWatcher boxes;
    RecordingSink applySink;
    // The position is that of the end-of-list line, so the new command goes behind the last Repeat
    // line.
    EditCommandDialog dlg(nullptr, part, EDIT_INSERT_BEFORE, static_cast<int32_t>(end), &applySink);
    Show(dlg);
    Child<QComboBox>(dlg, "commandList")->setCurrentIndex(ListIndex(c.code));
    for (const Step& s : c.script) ASSERT_TRUE(RunOnWidgets(dlg, s)) << c.name;
    QTest::mouseClick(Ok(dlg), Qt::LeftButton);

    std::vector<Shown> expected;
    for (editor::PageMsg m : c.messages) {
      expected.push_back({editor::MessageFor(m).text, c.icon, kAppCaption});
    }
    // One box per message, in the listed order; an extra or missing box fails too.
    EXPECT_EQ(boxes.shown, expected) << c.name;
    EXPECT_TRUE(dlg.isVisible()) << c.name;
    EXPECT_FALSE(dlg.Changed()) << c.name;
    EXPECT_EQ(part.Size(), before.Size()) << c.name;
    // Only the end-of-list line took its long prompt.
    EXPECT_STREQ(part.At(end).szComment, kPromptPartWithLines) << c.name;
    // Stops before `end`, because the end-of-list line is the one that was allowed to change.
    for (size_t i = 0; i < end; ++i) EXPECT_TRUE(SameBytes(part.At(i), before.At(i))) << c.name;

    // The inputs stay as typed: the fix alone lets OK through.
    boxes.shown.clear();
    // The spreadsheet case keeps all its statistics; going down to one connection is enough to get
    // below the limit.
    for (const Step& s : c.fix) ASSERT_TRUE(RunOnWidgets(dlg, s)) << c.name;
    QTest::mouseClick(Ok(dlg), Qt::LeftButton);
    EXPECT_TRUE(boxes.shown.empty()) << c.name;
    EXPECT_FALSE(dlg.isVisible()) << c.name;
    EXPECT_TRUE(dlg.Changed()) << c.name;
    // The part had three Repeat lines and the end-of-list line, four in all. The new command takes
    // index 3, the old `end`, and the end-of-list line moves on to index 4.
    EXPECT_EQ(part.Size(), before.Size() + 1) << c.name;
    EXPECT_EQ(part.At(end).nCommand, c.code) << c.name;
  }
}

TEST_F(DialogTest, CancelAndEscapeChangeNothing) {
  for (bool escape : {false, true}) {
    ScenarioPart part = RepeatPart(true);
    // Taken before the dialog is made, so a change made by merely opening it would show as well.
    const std::vector<uint8_t> before = Bytes(part);
    MessageBoxWatcher boxes;
    RecordingSink applySink;
    EditCommandDialog dlg(nullptr, part, EDIT_MODIFY, 1, &applySink);
    Show(dlg);
    // Both a page field and the dialog's own comment are edited, so there is something to throw
    // away in each.
    ASSERT_TRUE(RunOnWidgets(dlg, Type("counter", "99")));
    QTest::keyClicks(Child<QLineEdit>(dlg, "comment"), "x");
    if (escape) {
      // The key goes to a field of the page, where a user's focus would be, so the field has to
      // let Escape through to the dialog.
      QTest::keyClick(Child<QLineEdit>(dlg, "counter"), Qt::Key_Escape);
    } else {
      QTest::mouseClick(Child<QPushButton>(dlg, "cancelButton"), Qt::LeftButton);
    }
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.Changed());
    EXPECT_EQ(dlg.Model().GetState(), CEditCommand::State::Cancelled);
    EXPECT_EQ(Bytes(part), before) << (escape ? "Escape" : "Cancel");
    EXPECT_TRUE(boxes.shown.empty());
  }
}

// Closing moves the focus out of a page field, which then tells its page: the page must
// still exist at that moment.
TEST_F(DialogTest, ADialogClosedWithTheFocusInAFieldEndsCleanly) {
  for (const char* field : {"port", "address", "dscp"}) {
    ScenarioPart part(true);
    // Held by pointer so that the test can destroy the dialog while it is still open, without OK
    // or Cancel.
    auto dlg = std::make_unique<EditCommandDialog>(nullptr, part, EDIT_INSERT_BEFORE, 0);
    Show(*dlg);
    QLineEdit* edit = Child<QLineEdit>(*dlg, field);
    edit->setFocus();
    QTest::keyClicks(edit, "7");
    // Without the real focus in the field, destroying the dialog would move no focus and the test
    // would prove nothing.
    ASSERT_TRUE(edit->hasFocus()) << field;
    dlg.reset();
    // Only the end-of-list line is there: a dialog that is destroyed inserts nothing.
    EXPECT_EQ(part.Size(), 1u);
  }
}

TEST_F(DialogTest, ModifyShowsTheLineAndKeepsItsCodeIndentAndPart) {
  ScenarioPart part = RepeatPart(false);
  RecordingSink applySink;
  EditCommandDialog dlg(nullptr, part, EDIT_MODIFY, 1, &applySink);
  Show(dlg);
  EXPECT_EQ(dlg.windowTitle().toStdString(), editor::kModifyTitle);
  auto* list = Child<QComboBox>(dlg, "commandList");
  // Modify keeps the command as it is; only its parameters and its comment can be edited.
  EXPECT_FALSE(list->isEnabled());
  EXPECT_EQ(list->currentText(), "Repeat");
  EXPECT_FALSE(Child<QLabel>(dlg, "listLabel")->isEnabled());
  EXPECT_EQ(Child<QGroupBox>(dlg, "commandGroup")->title(), "Selected Command");
  EXPECT_EQ(Child<QGroupBox>(dlg, "paramGroup")->title(), "Step 1: Define parameters");
  EXPECT_EQ(Child<QGroupBox>(dlg, "commentGroup")->title(),
            "Step 2: Add comments at the end of the line (optional)");
  EXPECT_EQ(Child<QLineEdit>(dlg, "comment")->text(), "line 1");
  EXPECT_EQ(Child<QLineEdit>(dlg, "counter")->text(), "11");
  ASSERT_TRUE(RunOnWidgets(dlg, Type("counter", "42")));
  // 254 characters go in; a 255th cannot be typed.
  auto* comment = Child<QLineEdit>(dlg, "comment");
  comment->selectAll();
  QTest::keyClicks(comment, QString(255, 'c'));
  EXPECT_EQ(comment->text(), QString(254, 'c'));
  QTest::mouseClick(Ok(dlg), Qt::LeftButton);
  ASSERT_TRUE(dlg.Changed());
  // Code, indent and part have no field in the dialog, so they must come through from the original
  // line.
  EXPECT_EQ(part.At(1).nCommand, A_REPEAT);
  EXPECT_EQ(part.At(1).nIndent, 2);
  EXPECT_EQ(part.At(1).bGenerator, 0);
  EXPECT_EQ(part.At(1).Get<RepeatParams>().nCount, 42);
  EXPECT_EQ(std::string(part.At(1).szComment), std::string(254, 'c'));
}

TEST_F(DialogTest, InsertShowsTheStepsAndTheDefaultCommandOfEachPart) {
  for (bool generator : {true, false}) {
    ScenarioPart part(generator);
    // The part is empty, so row 0 is its end-of-list line. No message sink is passed because
    // nothing is committed here.
    EditCommandDialog dlg(nullptr, part, EDIT_INSERT_AFTER, 0);
    Show(dlg);
    EXPECT_EQ(dlg.windowTitle().toStdString(), editor::kInsertTitle);
    EXPECT_EQ(Child<QComboBox>(dlg, "commandList")->currentText(),
              generator ? "Set and Start Connection(s)" : "Set Connection(s)");
    EXPECT_EQ(Child<QGroupBox>(dlg, "commandGroup")->title().toStdString(), editor::kStep1Title);
    EXPECT_EQ(Child<QGroupBox>(dlg, "paramGroup")->title().toStdString(), editor::kStep2Title);
    EXPECT_EQ(Child<QGroupBox>(dlg, "commentGroup")->title().toStdString(), editor::kStep3Title);
    EXPECT_EQ(Child<QLabel>(dlg, "listLabel")->text().toStdString(), editor::kListLabel);
    EXPECT_EQ(Child<QLabel>(dlg, "commentLabel")->text().toStdString(), editor::kCommentLabel);
    if (!generator) {
      auto* list = Child<QComboBox>(dlg, "commandList");
      EXPECT_EQ(list->itemText(10), "Set Time Device Parametes");
    }
  }
}

// Walks one dialog through refused keys, two fields out of range and their repair, then checks a
// page that decides the OK state itself and Enter pressed on a page button.
TEST_F(DialogTest, OkAndEnterFollowThePagesOkState) {
  ScenarioPart part(true);
  MessageBoxWatcher boxes;
  RecordingSink applySink;
  EditCommandDialog dlg(nullptr, part, EDIT_INSERT_BEFORE, 0, &applySink);
  Show(dlg);
  Child<QComboBox>(dlg, "commandList")->setCurrentIndex(G_SET_AND_START);
  auto* port = Child<QLineEdit>(dlg, "port");
  auto* dataSize = Child<QLineEdit>(dlg, "dataSize");

  // The model filters what is typed; pasting is not offered.
  port->setFocus();
  // The letter and the minus sign are dropped, which leaves "80".
  QTest::keyClicks(port, "8a0-");
  EXPECT_EQ(port->text(), "80");
  QApplication::clipboard()->setText("123");
  QTest::keyClick(port, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(port->text(), "80");
  // "80" and four zeros would make six characters; the last zero is refused.
  QTest::keyClicks(port, "0000");
  EXPECT_EQ(port->text(), "80000") << "five characters at most";

  // Out of range on leaving: red, OK disabled; Enter in the field commits nothing.
  ASSERT_TRUE(RunOnWidgets(dlg, Leave("port")));
  // 80000 is five characters long but above the highest port number, 65535, so only the check on
  // leaving the field can catch it.
  EXPECT_FALSE(Ok(dlg)->isEnabled());
  EXPECT_EQ(port->palette().color(QPalette::Text), QColor(Qt::red));
  // A second field goes out of range, so that repairing the port alone must not bring OK back.
  ASSERT_TRUE(RunOnWidgets(dlg, Type("dataSize", "0")));
  ASSERT_TRUE(RunOnWidgets(dlg, Leave("dataSize")));
  Enter(dataSize);
  EXPECT_TRUE(dlg.isVisible());
  ASSERT_TRUE(RunOnWidgets(dlg, Type("port", "8080")));
  EXPECT_NE(port->palette().color(QPalette::Text), QColor(Qt::red)) << "typing clears the mark";
  ASSERT_TRUE(RunOnWidgets(dlg, Leave("port")));
  EXPECT_FALSE(Ok(dlg)->isEnabled()) << "data size is still out of range";
  ASSERT_TRUE(RunOnWidgets(dlg, Type("dataSize", "64")));
  // Needed for the commit: this command is refused without a connection.
  ASSERT_TRUE(RunOnWidgets(dlg, On("connection.5")));
  // Enter in the field: its check first, then OK.
  Enter(dataSize);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_FALSE(dlg.isVisible());
  ASSERT_TRUE(dlg.Changed());
  EXPECT_EQ(part.At(0).Get<StartCnxParams>().nPort, 8080);
  EXPECT_EQ(part.At(0).Get<StartCnxParams>().nPacketSize, 64);

  // A page that sets OK itself: an eighth column disables it and turns the list red.
  ScenarioPart columnsPart(true);
  EditCommandDialog columns(nullptr, columnsPart, EDIT_INSERT_BEFORE, 0, &applySink);
  Show(columns);
  Child<QComboBox>(columns, "commandList")->setCurrentIndex(G_SELECT_COLUMNS);
  auto* chosen = Child<QListWidget>(columns, "chosen");
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(RunOnWidgets(columns, Pick("available", 0)));
    ASSERT_TRUE(RunOnWidgets(columns, Press("add")));
    // Pass i adds column number i + 1, so OK stays enabled up to the seventh column (i = 6) and
    // goes off with the eighth (i = 7).
    EXPECT_EQ(Ok(columns)->isEnabled(), i < 7) << i;
  }
  EXPECT_EQ(chosen->count(), 8);
  EXPECT_EQ(chosen->palette().color(QPalette::Text), QColor(Qt::red));
  // Row 7 is the eighth column; taking it out returns to the limit of seven.
  ASSERT_TRUE(RunOnWidgets(columns, Pick("chosen", 7)));
  ASSERT_TRUE(RunOnWidgets(columns, Press("remove")));
  EXPECT_TRUE(Ok(columns)->isEnabled());
  EXPECT_NE(chosen->palette().color(QPalette::Text), QColor(Qt::red));

  // Enter on a page button presses OK, not the button.
  ScenarioPart answering(false);
  EditCommandDialog stop(nullptr, answering, EDIT_INSERT_BEFORE, 0, &applySink);
  Show(stop);
  Child<QComboBox>(stop, "commandList")->setCurrentIndex(A_SELECT_INTERFACE - kAnsweringCodeBase);
  ASSERT_TRUE(RunOnWidgets(stop, On("connection.2")));
  Enter(Child<QPushButton>(stop, "all"));
  ASSERT_TRUE(stop.Changed());
  const auto p = answering.At(0).Get<SelectInterfaceParams>();
  // Control names count connections from 1 and the array from 0, so "connection.2" is element 1.
  // Had the button been pressed, element 0 would be set as well.
  EXPECT_EQ(p.aConnections[0], 0) << "All was not pressed";
  EXPECT_EQ(p.aConnections[1], 1);
}

// Every control of every page is named for tests and for screen readers, and Tab walks the
// list, the page's inputs in their order, the comment and the buttons.
TEST_F(DialogTest, EveryControlIsNamedAndTabFollowsTheInputs) {
  for (bool generator : {true, false}) {
    ScenarioPart part(generator);
    EditCommandDialog dlg(nullptr, part, EDIT_INSERT_BEFORE, 0);
    Show(dlg);
    auto* list = Child<QComboBox>(dlg, "commandList");
    for (int i = 0; i < list->count(); ++i) {
      list->setCurrentIndex(i);
      const std::string label = list->itemText(i).toStdString();
      for (QWidget* w : dlg.findChildren<QWidget*>()) {
        // A control is whatever can take the focus, and also a group box, whose title a screen
        // reader announces.
        const bool control = w->focusPolicy() != Qt::NoFocus || qobject_cast<QGroupBox*>(w);
        // Names that start with "qt_" belong to helper widgets made by Qt itself, which the pages
        // cannot name.
        if (!control || w->objectName().startsWith("qt_")) continue;
        if (w->parentWidget() != nullptr && qobject_cast<QAbstractSpinBox*>(w->parentWidget())) {
          continue;  // the line edit inside a date or time field
        }
        // Skips the inner parts of a drop-down, such as the container of its popup list.
        if (qobject_cast<QComboBox*>(w->parentWidget()) != nullptr) continue;
        EXPECT_FALSE(w->objectName().isEmpty()) << label << ": " << w->metaObject()->className();
        EXPECT_FALSE(w->accessibleName().isEmpty())
            << label << ": " << w->objectName().toStdString();
      }
      // The tab chain from the list reaches the comment through the page's inputs in order.
      std::vector<QWidget*> inputs = dlg.Page()->Inputs();
      std::vector<QWidget*> walked;
      // The focus chain is a ring, so coming back to the list ends the walk if the comment is
      // never met.
      for (QWidget* w = list->nextInFocusChain(); w != nullptr && w != list; w = w->nextInFocusChain()) {
        if (std::find(inputs.begin(), inputs.end(), w) != inputs.end()) walked.push_back(w);
        // Stopping at the comment means an input placed behind it is missing from `walked`, and
        // the comparison below fails.
        if (w->objectName() == "comment") break;
      }
      // Vector equality checks that every input was met as well as the order.
      EXPECT_EQ(walked, inputs) << label;
    }
  }
}

// A part of one line of `code`, made as Insert makes it.
ScenarioPart OneLinePart(int32_t code) {
  const bool generator = IsGeneratorCode(code);
  ScenarioPart part(generator);
  part.AppendLoaded(MakeLine(code, generator));
  part.FinishLoading();
  return part;
}

// What a new user met on the pages: a port field that took more than its five characters, a
// date without its day and month names, a one-line note broken in two, and a dialog that
// grew off the screen when a larger page came.
TEST_F(DialogTest, PagesKeepTheirLimitsTheirFormsAndTheDialogStaysOnTheScreen) {
  {
    ScenarioPart part = OneLinePart(G_DOWNLOAD_REMOTE);
    EditCommandDialog dlg(nullptr, part, EDIT_MODIFY, 0);
    Show(dlg);
    auto* port = Child<QLineEdit>(dlg, "port");
    ASSERT_NE(port, nullptr);
    port->setFocus();
    port->selectAll();
    // This port field accepts letters, so "x" becomes the fifth character and only the 9 is
    // refused; the limit is on length, not on digits.
    QTest::keyClicks(port, "8080x9");
    EXPECT_EQ(port->text().toStdString(), "8080x");
  }
  {
    ScenarioPart part = OneLinePart(G_WAIT);
    EditCommandDialog dlg(nullptr, part, EDIT_MODIFY, 0);
    Show(dlg);
    auto* date = Child<QDateEdit>(dlg, "date");
    ASSERT_NE(date, nullptr);
    date->setDate(QDate(2031, 3, 4));
    // The expected format and names come from the widget's own locale, so the test holds whatever
    // language the machine uses.
    EXPECT_EQ(date->displayFormat(), date->locale().dateFormat(QLocale::LongFormat));
    const QString shown = date->text();
    EXPECT_TRUE(shown.contains(date->locale().monthName(3, QLocale::LongFormat))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(date->locale().dayName(QDate(2031, 3, 4).dayOfWeek(), QLocale::LongFormat)))
        << shown.toStdString();
  }
  {
    ScenarioPart part = OneLinePart(G_END_REPEAT);
    EditCommandDialog dlg(nullptr, part, EDIT_MODIFY, 0);
    Show(dlg);
    auto* note = Child<QLabel>(dlg, "text");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text().toStdString(), editor::CComNoParameters::kText);
    // One line: the label is as wide as its text, and as high as one line of it.
    EXPECT_GE(note->width(), note->fontMetrics().horizontalAdvance(note->text()));
    EXPECT_LT(note->height(), 2 * note->fontMetrics().lineSpacing());
  }
  {
    // From a small page at the screen's bottom right corner to the largest pages.
    ScenarioPart part = OneLinePart(G_END_REPEAT);
    EditCommandDialog dlg(nullptr, part, EDIT_MODIFY, 0);
    Show(dlg);
    const QRect available = dlg.screen()->availableGeometry();
    auto* list = Child<QComboBox>(dlg, "commandList");
    for (int i = 0; i < list->count(); ++i) {
      // QRect::bottomRight is the last point inside the area, hence the added (1, 1). On an area
      // from 0 to 799 a frame 300 wide goes to 799 - 300 + 1 = 500 and covers 500 to 799, so any
      // growth would push it off the screen.
      dlg.move(available.bottomRight() - QPoint(dlg.frameGeometry().width(), dlg.frameGeometry().height()) +
               QPoint(1, 1));
      // The list is disabled in Modify, but that stops only the user; setting the index from code
      // still changes the page.
      list->setCurrentIndex(i);
      // Lets the pending layout, resize and move events run before the frame is measured.
      QApplication::processEvents();
      const QRect frame = dlg.frameGeometry();
      // A page too large for the screen cannot fit whatever the position. Then the frame must
      // start at the top edge and not begin left of the area, so that the title bar stays in
      // reach.
      EXPECT_TRUE(available.contains(frame) || (frame.top() == available.top() && frame.left() >= available.left()))
          << list->itemText(i).toStdString() << ": " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
          << frame.height();
    }
  }
}

}  // namespace
}  // namespace orc::ui

// The program has its own main because a QApplication must exist before any test makes a widget.
// The platform variable is set before that object is built, since Qt reads it during construction,
// and a value already present is kept.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Test discovery runs the program without the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
