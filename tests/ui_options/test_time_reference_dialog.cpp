/*
 * Opens the time reference dialog modally and checks that the radio chosen there reaches both the
 * setting in effect and the value ReadSettings gives. Each test loads a registry hive first and
 * builds its ModalDriver before the blocking Run call, because the driver's timer acts from inside
 * the dialog's event loop. The results are checked once that call has returned.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "diag/settings.h"
#include "diag/time_reference.h"
#include "modal_driver.h"
#include "tests/editor/private_registry.h"
#include "ui/dialogs/message_box_sink.h"
#include "ui/options/time_reference_dialog.h"

namespace orc::ui {
namespace {

using test::ModalDriver;
using test::ReadBox;
using test::SeenBox;

const std::string& kUserKey = editor::test::kUserSettingsKey;

class TimeReferenceDialogTest : public editor::test::PrivateRegistryTest {
 protected:
  MessageBoxSink sink{nullptr};
};

// The radio chosen from the keyboard is in effect at once and is what a fresh settings load
// reads; Cancel changes neither.
TEST_F(TimeReferenceDialogTest, ChoiceIsWhatAFreshStartReads) {
  PutUserHive("Windows Registry Editor Version 5.00\n\n" + kUserKey + "\"UseLocalTime\"=dword:00000001\n");
  // Puts the stored value into effect, so that both start as local time and the later checks for
  // false depend on the dialog.
  settings::SetUseLocalTime(settings::ReadSettings().bUseLocalTime);
  ModalDriver driver({[&](QWidget* d) {
    auto* local = d->findChild<QRadioButton*>("local");
    auto* utc = d->findChild<QRadioButton*>("utc");
    EXPECT_TRUE(local->isChecked());
    EXPECT_FALSE(utc->isChecked());
    EXPECT_TRUE(local->hasFocus());
    // In an exclusive group an arrow key moves the check along with the focus, so this one key
    // selects utc.
    QTest::keyClick(local, Qt::Key_Up);
    EXPECT_TRUE(utc->isChecked());
    EXPECT_FALSE(local->isChecked());
    QTest::keyClick(d, Qt::Key_Return);
    return true;
  }});
  EXPECT_TRUE(RunTimeReferenceDialog(nullptr, sink));
  EXPECT_TRUE(driver.AllDone());
  EXPECT_FALSE(settings::UseLocalTime());
  EXPECT_FALSE(settings::ReadSettings().bUseLocalTime);

  // The first driver's only step is spent, so this one supplies the step for the second dialog.
  ModalDriver cancel({[&](QWidget* d) {
    EXPECT_TRUE(d->findChild<QRadioButton*>("utc")->isChecked());
    d->findChild<QRadioButton*>("local")->click();
    d->findChild<QPushButton*>("cancel")->click();
    return true;
  }});
  EXPECT_FALSE(RunTimeReferenceDialog(nullptr, sink));
  EXPECT_TRUE(cancel.AllDone());
  EXPECT_FALSE(settings::UseLocalTime());
  EXPECT_FALSE(settings::ReadSettings().bUseLocalTime);
}

// A failed write shows the system's error in an error box; the choice holds all the same.
TEST_F(TimeReferenceDialogTest, FailedStoreIsShown) {
  PutUserHive("damaged\n" + kUserKey + "\"UseLocalTime\"=dword:00000001\n");
  SeenBox seen;
  // Two steps for two modal widgets: ReadBox turns down anything but a QMessageBox until the error
  // box is up.
  ModalDriver driver({[&](QWidget* d) {
                        d->findChild<QRadioButton*>("utc")->click();
                        ModalDriver::ClickLater(d->findChild<QPushButton*>("ok"));
                        return true;
                      },
                      ReadBox(seen)});
  EXPECT_TRUE(RunTimeReferenceDialog(nullptr, sink));
  EXPECT_TRUE(driver.AllDone());
  EXPECT_FALSE(seen.text.empty());
  EXPECT_EQ(seen.caption, kAppCaption);
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_FALSE(settings::UseLocalTime());
}

}  // namespace
}  // namespace orc::ui
