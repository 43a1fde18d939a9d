#include "scenario/messages.h"

#include "diag/app_flags.h"
#include "diag/debug_trace.h"

namespace orc {

void Report(MessageSink* sink, const UserMessage& message) {
  if (app::bSilent.load()) {
    diag::Trace(diag::TRACE_MAJOR, "%s", message.text.c_str());
    return;
  }
  if (sink != nullptr) sink->Show(message);
}

}  // namespace orc
