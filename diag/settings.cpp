/*
 * Reads and writes the tool's registry values, opening the key afresh on each call and keeping
 * nothing in between. A key that cannot be opened is an expected outcome, answered with defaults,
 * an empty string, false or nullopt. The user key and the machine key each have their own
 * UseLocalTime, and nothing here reconciles the two.
 */
#include "diag/settings.h"

#include "platform/text.h"


namespace orc::settings {
namespace {

using platform::RegHive;
using platform::RegKey;
using platform::RegValue;

bool NameIs(const RegValue& value, const char* name) { return platform::EqualNoCase(value.name, name); }

// The last non-empty "PACKETRONPATH" of a key, or empty.
std::string PathIn(RegHive hive, const char* keyPath) {
  RegKey key;
  if (!RegKey::Open(hive, keyPath, key).Ok()) return {};
  std::string path;
  for (const RegValue& v : key.Values()) {
    if (!v.Empty() && NameIs(v, "PACKETRONPATH")) path = v.Text();
  }
  return path;
}

}  // namespace

Settings ReadSettings() {
  Settings s;
  RegKey key;
  if (!RegKey::Open(RegHive::CURRENT_USER, kSettingsKey, key).Ok()) return s;
  s.bKeyFound = true;
  for (const RegValue& v : key.Values()) {
    // An empty value counts as absent: an empty OrchelonDebugLevel leaves bLevelFound false and so
    // ends as level 0 below.
    if (v.Empty()) continue;
    if (NameIs(v, "OrchelonDebugFileName")) {
      s.szDebugFileName = v.Text();
    } else if (NameIs(v, "OrchelonDebugLevel")) {
      s.nDebugLevel = v.FirstDword();
      s.bLevelFound = true;
    } else if (NameIs(v, "UseLocalTime")) {
      s.bUseLocalTime = static_cast<int32_t>(v.FirstDword()) != 0;
    } else if (NameIs(v, "RPCPORT")) {
      s.nRpcPort = static_cast<int32_t>(v.FirstDword());
    }
  }
  // The default 0x101 is meant for a missing key; here the key was opened.
  if (!s.bLevelFound) s.nDebugLevel = 0;
  return s;
}

// Sets 0 without looking for an existing level; bLevelFound from ReadSettings tells a caller
// whether there is one.
bool CreateDebugLevel() {
  RegKey key;
  if (!RegKey::Open(RegHive::CURRENT_USER, kSettingsKey, key).Ok()) return false;
  return key.SetDword("OrchelonDebugLevel", 0).Ok();
}

std::string ReadPacketronPath() {
  std::string path = PathIn(RegHive::CURRENT_USER, kSettingsKey);
  if (path.empty()) path = PathIn(RegHive::LOCAL_MACHINE, kMachineKey);
  return path;
}

bool WriteOrchelonPath(const std::string& path) {
  RegKey key;
  if (!RegKey::Open(RegHive::CURRENT_USER, kSettingsKey, key).Ok()) return false;
  return key.SetString("OrchelonPath", path).Ok();
}

std::optional<bool> ReadMachineUseLocalTime() {
  RegKey key;
  if (!RegKey::Open(RegHive::LOCAL_MACHINE, kMachineKey, key).Ok()) return std::nullopt;
  const RegValue* v = key.Find("UseLocalTime");
  if (v == nullptr || v->Empty()) return std::nullopt;
  return v->FirstDword() != 0;
}

// A failed write still gives a filled optional, so a caller has to test the result inside as well.
std::optional<platform::RegResult> WriteMachineUseLocalTime(bool bLocal) {
  RegKey key;
  if (!RegKey::Open(RegHive::LOCAL_MACHINE, kMachineKey, key).Ok()) return std::nullopt;
  return key.SetDword("UseLocalTime", bLocal ? 1u : 0u);
}

}  // namespace orc::settings
