#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "diag/settings.h"
#include "diag/time_reference.h"
#include "editor/time_reference_options.h"
#include "editor_test_util.h"
#include "private_registry.h"

namespace orc::editor {
namespace {

using test::RecordingSink;

const std::string& kUserKey = test::kUserSettingsKey;

class TimeReferenceOptionsTest : public test::PrivateRegistryTest {
 protected:
  RecordingSink sink;
  CEditionOptions dlg;
};

// The choice made in the dialog is in effect at once and is what the next start reads.
TEST_F(TimeReferenceOptionsTest, ChoiceIsWhatTheNextStartUses) {
  PutUserHive("Windows Registry Editor Version 5.00\n\n" + kUserKey + "\"UseLocalTime\"=dword:00000001\n");
  settings::SetUseLocalTime(settings::ReadSettings().bUseLocalTime);
  dlg.Open();
  EXPECT_TRUE(dlg.localRadio.checked);
  EXPECT_FALSE(dlg.utcRadio.checked);
  dlg.SelectLocal(false);
  EXPECT_TRUE(dlg.utcRadio.checked);
  EXPECT_FALSE(dlg.localRadio.checked);
  ASSERT_TRUE(dlg.Commit(&sink));
  EXPECT_FALSE(settings::UseLocalTime());
  EXPECT_FALSE(settings::ReadSettings().bUseLocalTime);
  EXPECT_TRUE(sink.all.empty());

  dlg.Open();
  EXPECT_TRUE(dlg.utcRadio.checked);
  dlg.SelectLocal(true);
  dlg.Cancel();
  EXPECT_FALSE(dlg.Commit(&sink));
  EXPECT_FALSE(settings::UseLocalTime()) << "Cancel changes nothing";
  EXPECT_FALSE(settings::ReadSettings().bUseLocalTime);
}

// A failed write shows the system's error text; the choice holds until the program ends.
// Without the settings key nothing is stored and nothing shown.
TEST_F(TimeReferenceOptionsTest, StoreFailures) {
  PutUserHive("damaged\n" + kUserKey + "\"UseLocalTime\"=dword:00000001\n");
  dlg.Open();
  dlg.SelectLocal(false);
  ASSERT_TRUE(dlg.Commit(&sink));
  ASSERT_EQ(sink.all.size(), 1u);
  EXPECT_EQ(sink.all[0].icon, MessageIcon::Error);
  EXPECT_FALSE(sink.all[0].text.empty());
  EXPECT_FALSE(settings::UseLocalTime());

  std::filesystem::remove(dir_ / "HKEY_CURRENT_USER.reg");
  sink.Clear();
  dlg.Open();
  dlg.SelectLocal(true);
  ASSERT_TRUE(dlg.Commit(&sink));
  EXPECT_TRUE(sink.all.empty());
  EXPECT_TRUE(settings::UseLocalTime());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "HKEY_CURRENT_USER.reg"));
}

}  // namespace
}  // namespace orc::editor
