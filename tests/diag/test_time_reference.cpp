/*
 * Tests that a UseLocalTime choice stored in the user hive is the one read back, and what happens
 * when it cannot be stored. StoreUseLocalTime returns an outcome and an error text, and
 * ReadSettings plays the part of the next start. A missing key is reported by the outcome alone,
 * while a failed write also gives an error text and a trace line.
 */
#include <regex>

#include "diag/settings.h"
#include "diag/time_reference.h"
#include "diag_fixture.h"

using namespace orc;
using Outcome = settings::TimeReferenceStore::Outcome;

namespace {

const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";
const std::string kUserKey = "[HKEY_CURRENT_USER\\SOFTWARE\\Quillon\\Packetron\\Settings]\n";

class TimeReferenceTest : public DiagTest {
 protected:
  std::filesystem::path UserHive() const { return dir_ / "HKEY_CURRENT_USER.reg"; }
};

// The choice stored is what the next start reads, whatever the value held before.
TEST_F(TimeReferenceTest, StoredChoiceIsWhatAFreshLoadReads) {
  // Starts at 1, so that storing false has to overwrite a value.
  Put(UserHive(), kHeader + kUserKey + "\"RPCPORT\"=dword:00000074\n\"UseLocalTime\"=dword:00000001\n");
  EXPECT_EQ(settings::StoreUseLocalTime(false).outcome, Outcome::Stored);
  EXPECT_FALSE(settings::ReadSettings().bUseLocalTime);
  EXPECT_EQ(settings::StoreUseLocalTime(true).outcome, Outcome::Stored);
  EXPECT_TRUE(settings::ReadSettings().bUseLocalTime);
  // Back at 1, the hive equals the text it started with: the value was replaced where it stood,
  // and RPCPORT was not touched.
  EXPECT_EQ(Read(UserHive()), kHeader + kUserKey + "\"RPCPORT\"=dword:00000074\n\"UseLocalTime\"=dword:00000001\n");

  // Without the value, it is added beside the others.
  Put(UserHive(), kHeader + kUserKey + "\"RPCPORT\"=dword:00000074\n");
  EXPECT_EQ(settings::StoreUseLocalTime(false).outcome, Outcome::Stored);
  EXPECT_FALSE(settings::ReadSettings().bUseLocalTime);
  EXPECT_EQ(settings::ReadSettings().nRpcPort, 0x74);
}

TEST_F(TimeReferenceTest, MissingKeyStoresNothingAndFailedWriteIsTraced) {
  const settings::TimeReferenceStore missing = settings::StoreUseLocalTime(false);
  EXPECT_EQ(missing.outcome, Outcome::KeyMissing);
  // A missing key is no error, so there is neither a text nor a trace line.
  EXPECT_TRUE(missing.szError.empty());
  EXPECT_FALSE(std::filesystem::exists(UserHive())) << "the key is never created";
  EXPECT_EQ(DebugText(), "");

  // A hive that is not in the registry file syntax is read but never written.
  const std::string damaged = "not a registry file\n" + kUserKey + "\"UseLocalTime\"=dword:00000001\n";
  // The key and the value are well formed here; only the first line breaks the syntax.
  Put(UserHive(), damaged);
  const settings::TimeReferenceStore failed = settings::StoreUseLocalTime(false);
  EXPECT_EQ(failed.outcome, Outcome::WriteFailed);
  EXPECT_FALSE(failed.szError.empty());
  EXPECT_EQ(Read(UserHive()), damaged);
  // The debug output was empty up to this store, so the line comes from it. A search, not a full
  // match, allows for text in front of the line.
  EXPECT_TRUE(std::regex_search(DebugText(), std::regex("Set UseLocalTime failed cause .+\n")))
      << DebugText();
}

}  // namespace
