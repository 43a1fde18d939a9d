/*
 * Gives each test a registry root and a debugger output of its own, kept in one temporary folder.
 * DiagTest first points the environment variables into that folder and then resets the output and
 * the trace, and TearDown undoes this before it deletes the folder. SettingsTest adds the paths of
 * the two hive files, which tests fill through Put and compare through Read.
 */
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/debug_output.h"
#include "diag/debug_trace.h"
#include "tests/temp_folder.h"

// Private temp folder as registry root, debugger output captured in a file, trace state reset.
class DiagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = orc::test::MakeTempFolder("orc_diag");
    // A fatal failure here leaves SetUp before the environment is changed, and the test body does
    // not run.
    ASSERT_FALSE(dir_.empty());
    ::setenv("ORCHELON_REGISTRY_ROOT", dir_.c_str(), 1);
    ::setenv("ORCHELON_DEBUG_OUTPUT", DebugPath().c_str(), 1);
    orc::platform::ResetDebugOutput();
    orc::diag::CloseTraceFile();
    // The mask outlives a test, so one left by an earlier test would decide what this one traces.
    orc::diag::SetTraceMask(orc::diag::TRACE_MASK_DEFAULT);
  }
  void TearDown() override {
    // Closed first, because the trace file may lie in the folder that remove_all deletes.
    orc::diag::CloseTraceFile();
    ::unsetenv("ORCHELON_DEBUG_OUTPUT");
    ::unsetenv("ORCHELON_REGISTRY_ROOT");
    orc::platform::ResetDebugOutput();
    std::filesystem::remove_all(dir_);
  }

  std::string DebugPath() const { return (dir_ / "debug_output.txt").string(); }
  // Binary mode keeps "\r\n" as written. A file that cannot be opened reads as an empty string,
  // just like an empty file.
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string DebugText() const { return Read(DebugPath()); }
  // Replaces the whole file. The temporary stream closes at the end of the statement, so the next
  // read sees the full text.
  void Put(const std::filesystem::path& path, const std::string& text) const {
    std::ofstream(path, std::ios::binary) << text;
  }

  std::filesystem::path dir_;
};

// "hh:mm:ss-mmm:" as the trace writes it.
inline constexpr const char* kTimePrefix = "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]-[0-9][0-9][0-9]:";
// "--- Starting session dd-mm-yyyy at hh:mm:ss---\r\n"
inline constexpr const char* kSessionHeader =
    "--- Starting session [0-3][0-9]-[01][0-9]-[0-9]{4} at [0-2][0-9]:[0-5][0-9]:[0-6][0-9]---\r\n";

// The settings hives of the private registry root, and the texts that make them up.
inline const std::string kRegHeader = "Windows Registry Editor Version 5.00\n\n";
inline const std::string kRegUserKey = "[HKEY_CURRENT_USER\\SOFTWARE\\Quillon\\Packetron\\Settings]\n";
inline const std::string kRegMachineKey = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillon\\Packetron]\n";

class SettingsTest : public DiagTest {
 protected:
  std::filesystem::path UserHive() const { return dir_ / "HKEY_CURRENT_USER.reg"; }
  std::filesystem::path MachineHive() const { return dir_ / "HKEY_LOCAL_MACHINE.reg"; }
};
