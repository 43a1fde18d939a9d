/*
 * Routes user messages to a sink or to the debug trace.
 */
#include "scenario/messages.h"

#include "diag/debug_trace.h"

namespace orc {

void Report(MessageSink* sink, const UserMessage& message) {
  if (sink != nullptr) sink->Show(message);
}

void SilentSink::Show(const UserMessage& message) {
  if (message.bEvenSilent) {
    if (shown_ != nullptr) shown_->Show(message);
    // Returns even when shown_ is null, so such a message is dropped, not traced.
    return;
  }
  diag::Trace(diag::TRACE_MAJOR, "%s", message.text.c_str());
}

}  // namespace orc
