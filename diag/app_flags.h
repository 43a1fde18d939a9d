#pragma once
#include <atomic>

namespace orc::app {

// Application flags set from the command line. Written by the user-interface thread,
// read by workers, hence atomics. bSilent is read where messages are shown: whoever shows
// them then passes a SilentSink (scenario/messages.h) to the code that reports.
inline std::atomic<bool> bSilent{false};
inline std::atomic<bool> bOpenScenario{false};
inline std::atomic<bool> bStartScenario{false};

}  // namespace orc::app
