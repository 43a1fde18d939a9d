#pragma once
// A fixture with a private settings store in a temporary folder, for tests that store the
// time reference; the working reference goes back to local time afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "diag/time_reference.h"
#include "tests/temp_folder.h"

namespace orc::editor::test {

inline const std::string kUserSettingsKey = "[HKEY_CURRENT_USER\\SOFTWARE\\Quillon\\Packetron\\Settings]\n";

class PrivateRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = orc::test::MakeTempFolder("orc_timeref");
    ASSERT_FALSE(dir_.empty());
    ::setenv("ORCHELON_REGISTRY_ROOT", dir_.c_str(), 1);
    ::setenv("ORCHELON_DEBUG_OUTPUT", (dir_ / "debug.txt").c_str(), 1);
  }
  void TearDown() override {
    settings::SetUseLocalTime(true);
    ::unsetenv("ORCHELON_DEBUG_OUTPUT");
    ::unsetenv("ORCHELON_REGISTRY_ROOT");
    std::filesystem::remove_all(dir_);
  }
  void PutUserHive(const std::string& text) { std::ofstream(dir_ / "HKEY_CURRENT_USER.reg") << text; }

  std::filesystem::path dir_;
};

}  // namespace orc::editor::test
