/*
 * Holds the process-wide choice between local time and UTC in an atomic, and writes a choice to
 * the user settings key on request. Setting and storing are separate steps: SetUseLocalTime alone
 * lasts only as long as the process.
 */
#include "diag/time_reference.h"

#include <atomic>

#include "diag/debug_trace.h"
#include "diag/settings.h"
#include "platform/registry.h"

namespace orc::settings {
namespace {

// Read by the part runners and the trace savers while the windows may change it.
std::atomic<bool> g_bUseLocalTime{true};

}  // namespace

bool UseLocalTime() { return g_bUseLocalTime.load(); }

void SetUseLocalTime(bool bLocal) { g_bUseLocalTime.store(bLocal); }

TimeReferenceStore StoreUseLocalTime(bool bLocal) {
  // The outcome starts as Stored, so only the two failing paths below set it.
  TimeReferenceStore store;
  platform::RegKey key;
  if (!platform::RegKey::Open(platform::RegHive::CURRENT_USER, kSettingsKey, key).Ok()) {
    store.outcome = TimeReferenceStore::Outcome::KeyMissing;
    return store;
  }
  const platform::RegResult written = key.SetDword("UseLocalTime", bLocal ? 1u : 0u);
  if (!written.Ok()) {
    store.outcome = TimeReferenceStore::Outcome::WriteFailed;
    store.szError = written.Text();
    diag::Trace(diag::TRACE_MAJOR, "Set UseLocalTime failed cause %s", store.szError.c_str());
  }
  return store;
}

}  // namespace orc::settings
