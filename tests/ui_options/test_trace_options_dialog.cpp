/*
 * Drives the trace options dialog through real key and mouse events and compares the outcome with
 * the scenario it edits, with a saved and reloaded file, and with the window-free CTraceOptions.
 * Controls are found by object name, so those names are part of what the tests rely on. The modal
 * tests build a ModalDriver before the dialog starts its loop; its steps fill in the fields and
 * queue the click on OK, and the checks on the scenario come after the loop has ended. The tab
 * order test needs no loop and walks the focus chain directly.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>

#include "modal_driver.h"
#include "scenario/scenario_file.h"
#include "tests/temp_folder.h"
#include "ui/dialogs/message_box_sink.h"
#include "ui/options/trace_options_dialog.h"

namespace orc::ui {
namespace {

using editor::CTraceOptions;
using test::ModalDriver;
using test::ReadBox;
using test::SeenBox;

// Finds a control by object name and type; the default type serves checks that need only a
// QWidget, such as isEnabled. ASSERT_NE cannot be used in a function that returns a value, so a
// missing control is recorded by name and the null is handed back.
template <typename W = QWidget>
W* Child(QWidget* dialog, const char* name) {
  W* w = dialog->findChild<W*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// A click on the box or the text of a check box or radio (the widget itself is wider).
void ClickBox(QWidget* dialog, const char* name) {
  // The point is in the widget's own coordinates: at a height of 24 the click goes to (6, 12). The
  // centre, which mouseClick takes by default, could fall beside the text.
  QWidget* w = Child(dialog, name);
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(6, w->height() / 2));
}

// Replaces the text by key events, not setText, so that input limits act as they do for a user.
// Select and Delete come first, so an empty text leaves the field blank. A disabled field ignores
// the keys and keeps what it had.
void Type(QWidget* dialog, const char* name, const QString& text) {
  auto* edit = Child<QLineEdit>(dialog, name);
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

class TraceOptionsDialogTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so saved.scn is never written relative
  // to an empty folder path.
  void SetUp() override {
    dir_ = orc::test::MakeTempFolder("orc_ui_trace");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
  MessageBoxSink sink{nullptr};
};

// Options chosen with the keyboard, the mouse and the file chooser reach the scenario, mark
// both parts modified, survive a saved and reopened file and are shown again on reopening.
TEST_F(TraceOptionsDialogTest, RoundTripThroughTheScenarioFile) {
  scenario::Scenario scn;
  std::vector<std::pair<std::string, std::string>> asked;  // chooser title, start
  const QString chosen = QString::fromStdString((dir_ / "answering.txt").string());
  {
    // The block ends the first dialog and its driver before the scenario is checked and the later
    // drivers start.
    TraceOptionsDialog dialog(scn, sink);
    // This chooser notes what the dialog asks for and returns a path at once, so no further modal
    // window opens for the driver to deal with.
    dialog.SetFileChooser([&](QWidget*, const editor::FileChooserSetup& setup, const QString& start) {
      asked.emplace_back(setup.title, start.toStdString());
      EXPECT_STREQ(setup.defaultExt, ".txt");
      return chosen;
    });
    ModalDriver driver({[&](QWidget* d) {
      // Closed options: everything but the check box is disabled, one file chosen, period "1".
      auto* autoSave = Child<QCheckBox>(d, "autoSave");
      EXPECT_FALSE(autoSave->isChecked());
      EXPECT_TRUE(autoSave->hasFocus());
      EXPECT_FALSE(Child(d, "oneFile")->isEnabled());
      EXPECT_TRUE(Child<QRadioButton>(d, "oneFile")->isChecked());
      EXPECT_FALSE(Child(d, "traceFile")->isEnabled());
      EXPECT_FALSE(Child(d, "period")->isEnabled());
      EXPECT_EQ(Child<QLineEdit>(d, "period")->text(), "1");

      // Ticking the box enables just the side of the chosen radio: traceFile now, and the two part
      // files once twoFiles is clicked.
      QTest::keyClick(autoSave, Qt::Key_Space);
      EXPECT_TRUE(Child(d, "traceFile")->isEnabled());
      EXPECT_FALSE(Child(d, "generatorFile")->isEnabled());
      ClickBox(d, "twoFiles");
      EXPECT_FALSE(Child(d, "traceFile")->isEnabled());
      EXPECT_FALSE(Child(d, "traceFileBrowse")->isEnabled());
      EXPECT_TRUE(Child(d, "generatorFile")->isEnabled());
      EXPECT_TRUE(Child(d, "answeringFileBrowse")->isEnabled());
      Type(d, "generatorFile", "gen trace.txt");
      // Gives the browse button a start value to pass on; it is checked below as asked[0].second,
      // while the chooser's answer replaces it in the field.
      Type(d, "answeringFile", "start.txt");
      Child<QPushButton>(d, "answeringFileBrowse")->click();
      EXPECT_EQ(Child<QLineEdit>(d, "answeringFile")->text(), chosen);
      // Digits only, two at most.
      Type(d, "period", "4x57");
      // Of the keys 4, x, 5 and 7 the x is refused and the 7 finds no room, which leaves 45.
      EXPECT_EQ(Child<QLineEdit>(d, "period")->text(), "45");
      ModalDriver::ClickLater(Child<QPushButton>(d, "ok"));
      return true;
    }});
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(driver.AllDone());
  }
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, "Trace Options - File for save IP Answering Part Trace");
  EXPECT_EQ(asked[0].second, "start.txt");
  // In order: the period as a number, saving on, not one file, no trace file because none was
  // typed, then the generator and answering files.
  const scenario::TraceSettings expected{45, true, false, "", "gen trace.txt", chosen.toStdString()};
  EXPECT_EQ(scn.trace, expected);
  EXPECT_TRUE(scn.bGeneratorModified);
  EXPECT_TRUE(scn.bAnsweringModified);

  const std::string path = (dir_ / "saved.scn").string();
  ASSERT_EQ(scenario::SaveScenarioFile(path, scn).status, scenario::FileStatus::Ok);
  // A fresh Scenario, so the comparison can hold only if the values came through the file. Both
  // dialogs below use it in turn: its modified flag must still be false after Cancel before OK may
  // set it.
  scenario::Scenario reopened;
  ASSERT_EQ(scenario::LoadScenarioFile(path, reopened, &sink).status, scenario::FileStatus::Ok);
  EXPECT_EQ(reopened.trace, expected);

  // Reopened on the file's options; Cancel keeps them and marks nothing.
  ModalDriver driver({[&](QWidget* d) {
    EXPECT_TRUE(Child<QCheckBox>(d, "autoSave")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(d, "twoFiles")->isChecked());
    EXPECT_FALSE(Child(d, "traceFile")->isEnabled());
    EXPECT_EQ(Child<QLineEdit>(d, "generatorFile")->text(), "gen trace.txt");
    EXPECT_EQ(Child<QLineEdit>(d, "answeringFile")->text(), chosen);
    EXPECT_EQ(Child<QLineEdit>(d, "period")->text(), "45");
    // Gives Cancel a changed value to discard; without it the comparison with expected would prove
    // nothing.
    Type(d, "period", "9");
    QTest::keyClick(d, Qt::Key_Escape);
    return true;
  }});
  EXPECT_FALSE(RunTraceOptionsDialog(nullptr, reopened, sink));
  EXPECT_TRUE(driver.AllDone());
  EXPECT_EQ(reopened.trace, expected);
  EXPECT_FALSE(reopened.bGeneratorModified);

  // Unticking and OK switches saving off, and that too is a change of the scenario.
  ModalDriver off({[&](QWidget* d) {
    ClickBox(d, "autoSave");
    EXPECT_FALSE(Child(d, "twoFiles")->isEnabled());
    ModalDriver::ClickLater(Child<QPushButton>(d, "ok"));
    return true;
  }});
  EXPECT_TRUE(RunTraceOptionsDialog(nullptr, reopened, sink));
  EXPECT_FALSE(reopened.trace.bAutoSave);
  EXPECT_TRUE(reopened.bGeneratorModified);
  EXPECT_TRUE(reopened.bAnsweringModified);
}

// Each refusal of OK shows the model's warning in a message box, keeps the dialog open with
// the focus on the field to mend, and changes nothing; the mended input then goes through.
TEST_F(TraceOptionsDialogTest, RefusedValuesKeepTheDialogOpen) {
  struct Case {
    const char* what;
    bool oneFile;
    QString traceFile, generatorFile, answeringFile, period;
    const char* focus;
  };
  const QString tooLong(300, 'x');
  // Some cases fill the side that is not chosen, to show that it does not count: "no trace file"
  // has both part files and is still refused, and "no answering file" is refused although a trace
  // file is given. The last entry is the object name of the field that must have the focus after
  // the refusal.
  const Case cases[] = {
      {"empty period", true, "t.txt", "", "", "", "period"},
      {"zero period", true, "t.txt", "", "", "00", "period"},
      {"no trace file", true, "", "g.txt", "a.txt", "5", "traceFile"},
      {"no answering file", false, "t.txt", "g.txt", "", "5", "answeringFile"},
      {"no generator file", false, "", "", "a.txt", "5", "generatorFile"},
      {"path longer than the file's field", true, tooLong, "", "", "5", "traceFile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same input through the window-free model gives the message to expect.
    scenario::Scenario reference;
    struct : MessageSink {
      void Show(const UserMessage& m) override { text = m.text; }
      std::string text;
    } recorded;
    CTraceOptions model;
    model.Open(reference.trace);
    model.SetAutoSave(true);
    model.SelectOneFile(c.oneFile);
    model.traceFile.text = c.traceFile.toStdString();
    model.generatorFile.text = c.generatorFile.toStdString();
    model.answeringFile.text = c.answeringFile.toStdString();
    model.TypePeriod(c.period.toStdString());
    // The test ends here if the model accepts the input, since there would then be no message to
    // compare with the dialog's.
    ASSERT_FALSE(model.Commit(reference, &recorded));

    scenario::Scenario scn;
    SeenBox seen;
    std::string focused;
    bool stillOpen = false;
    // The steps follow the modal widgets in turn: the dialog with the bad input, the warning box,
    // then the same dialog again.
    ModalDriver driver({[&](QWidget* d) {
                          QTest::keyClick(Child(d, "autoSave"), Qt::Key_Space);
                          Child<QRadioButton>(d, c.oneFile ? "oneFile" : "twoFiles")->click();
                          Type(d, "traceFile", c.traceFile);
                          Type(d, "generatorFile", c.generatorFile);
                          Type(d, "answeringFile", c.answeringFile);
                          Type(d, "period", c.period);
                          ModalDriver::ClickLater(Child<QPushButton>(d, "ok"));
                          return true;
                        },
                        ReadBox(seen),
                        [&](QWidget* d) {
                          // ReadBox only queues the click that closes the box, so a poll may still
                          // find the box on top; the name check waits for the dialog itself.
                          if (d->objectName() != "traceOptionsDialog") return false;
                          stillOpen = d->isVisible();
                          // Read before the Type calls below, which move the focus themselves.
                          // With no focus widget the string stays empty and the comparison with
                          // c.focus fails without a null being used.
                          if (QApplication::focusWidget() != nullptr)
                            focused = QApplication::focusWidget()->objectName().toStdString();
                          // Mended, it is accepted.
                          Type(d, "traceFile", "t.txt");
                          // One sequence mends every case, because fields on the side that is not
                          // chosen are disabled and ignore the keys.
                          Type(d, "generatorFile", "g.txt");
                          Type(d, "answeringFile", "a.txt");
                          Type(d, "period", "5");
                          ModalDriver::ClickLater(Child<QPushButton>(d, "ok"));
                          return true;
                        }});
    // True is reached only through the third step, as the first OK was refused.
    EXPECT_TRUE(RunTraceOptionsDialog(nullptr, scn, sink));
    EXPECT_TRUE(driver.AllDone()) << "steps done: " << driver.StepsDone();
    EXPECT_EQ(seen.text, recorded.text);
    EXPECT_EQ(seen.caption, kAppCaption);
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(focused, c.focus);
    EXPECT_TRUE(scn.trace.bAutoSave);
    EXPECT_EQ(scn.trace.nSavePeriod, 5);
    EXPECT_EQ(scn.trace.bOneFile, c.oneFile);
  }
}

// Every control is named for tools and screen readers, and Tab walks the inputs in their order.
TEST_F(TraceOptionsDialogTest, NamedControlsInTabOrder) {
  scenario::Scenario scn;
  TraceOptionsDialog dialog(scn, sink);
  const std::vector<std::string> order = {"autoSave",      "oneFile",       "traceFile",           "traceFileBrowse",
                                          "twoFiles",      "generatorFile", "generatorFileBrowse", "answeringFile",
                                          "answeringFileBrowse", "period",  "ok",                  "cancel"};
  std::vector<std::string> chain;
  QWidget* w = dialog.findChild<QWidget*>("autoSave");
  for (size_t i = 0; i < order.size() && w != nullptr; ++i) {
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    chain.push_back(w->objectName().toStdString());
    // The focus chain is a ring that also holds labels and other widgets without a focus policy,
    // which are passed over here; it comes back to w at the latest, so the loop ends. The enabled
    // state is not looked at, so generatorFile is part of the walk although it starts disabled.
    // The outer loop stops after the twelve expected names.
    do {
      w = w->nextInFocusChain();
    } while (w->focusPolicy() == Qt::NoFocus);
  }
  EXPECT_EQ(chain, order);
}

}  // namespace
}  // namespace orc::ui
