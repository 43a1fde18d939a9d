/*
 * Carries the choice between UTC and local time from the settings into two radios and back on OK.
 */
#include "editor/time_reference_options.h"

#include "diag/time_reference.h"

namespace orc::editor {

void CEditionOptions::Open() {
  SelectLocal(settings::UseLocalTime());
  state_ = State::Shown;
}

void CEditionOptions::SelectLocal(bool local) {
  localRadio.checked = local;
  utcRadio.checked = !local;
}

bool CEditionOptions::Commit(MessageSink* sink) {
  // Without a preceding Open, or once OK or Cancel has closed the dialog, nothing is stored.
  if (state_ != State::Shown) return false;
  // Reading one radio is enough, as SelectLocal keeps utcRadio its opposite.
  const bool local = localRadio.checked;
  settings::SetUseLocalTime(local);
  const settings::TimeReferenceStore store = settings::StoreUseLocalTime(local);
  if (store.outcome == settings::TimeReferenceStore::Outcome::WriteFailed) {
    Report(sink, UserMessage{0, store.szError, MessageIcon::Error});
  }
  state_ = State::Ok;
  return true;
}

void CEditionOptions::Cancel() {
  if (state_ == State::Shown) state_ = State::Cancelled;
}

}  // namespace orc::editor
