#pragma once
// The working time reference: whether the tool shows, saves and waits on local time or on
// UTC. One value for the whole process; start-up takes it from the settings key
// ("UseLocalTime") and the Time Reference Options dialog changes it and stores it back into
// that same value, so that the choice made there is the one the next start reads.

#include <string>

namespace orc::settings {

// True = local time, false = UTC. Local until start-up has read the settings. Any thread.
bool UseLocalTime();
void SetUseLocalTime(bool bLocal);

struct TimeReferenceStore {
  enum class Outcome {
    Stored,
    KeyMissing,   // the settings key does not exist: nothing stored, nothing to show
    WriteFailed,  // traced as "Set UseLocalTime failed cause %s"; show szError to the user
  };
  Outcome outcome = Outcome::Stored;
  std::string szError;  // the system's error text of a failed write
};

// Stores the reference as "UseLocalTime" (DWORD, 1 local, 0 UTC) in the user settings key,
// where start-up reads it. The key is never created. The process-wide value is not touched:
// the caller sets it whatever the store gives.
TimeReferenceStore StoreUseLocalTime(bool bLocal);

}  // namespace orc::settings
