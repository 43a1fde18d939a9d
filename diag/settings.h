#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/registry.h"

namespace orc::settings {

// The per-user key the tool shares with Packetron. The tool reads it and adds values to it,
// but never creates it.
inline constexpr const char* kSettingsKey = "SOFTWARE\\Quillon\\Packetron\\Settings";
// The machine key: Packetron's installation value and the time reference chosen in the
// options dialog.
inline constexpr const char* kMachineKey = "SOFTWARE\\Quillon\\Packetron";

inline constexpr int32_t kDefaultRpcPort = 1001;

struct Settings {
  bool bKeyFound = false;            // the settings key could be opened
  bool bLevelFound = false;          // it holds a non-empty "OrchelonDebugLevel"
  std::string szDebugFileName;       // "OrchelonDebugFileName", empty when not given
  uint32_t nDebugLevel = 0x101;      // "OrchelonDebugLevel": the trace mask
  bool bUseLocalTime = true;         // "UseLocalTime": non-zero means local time
  int32_t nRpcPort = kDefaultRpcPort;  // "RPCPORT"
};

// Reads the settings key and nothing more: no file is opened, no mask set, no value
// created (start-up applies the trace part, shell/startup.h). Without the key every default
// stays; a key without a level reads as level 0, the value start-up then creates.
Settings ReadSettings();

// Packetron's executable path: the last non-empty "PACKETRONPATH" of the user settings key,
// else of the machine key. Empty when neither holds one.
std::string ReadPacketronPath();

// Creates "OrchelonDebugLevel" as the DWORD 0 when the settings key exists. Returns false
// when the key is missing or the value could not be written.
bool CreateDebugLevel();

// Stores the tool's own path as "OrchelonPath" when the settings key exists. Returns false
// when the key is missing or the value could not be written.
bool WriteOrchelonPath(const std::string& path);

// The time reference kept under the machine key: nullopt when the key or the value is
// missing, else whether its first four bytes are non-zero.
std::optional<bool> ReadMachineUseLocalTime();

// Stores the time reference under the machine key (1 local, 0 UTC). nullopt when the key
// cannot be opened (nothing is stored and there is nothing to show); otherwise the result
// of the write, whose Text() is what the user is shown when it failed.
std::optional<platform::RegResult> WriteMachineUseLocalTime(bool bLocal);

}  // namespace orc::settings
