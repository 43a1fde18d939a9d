#pragma once
// orchelon-cli run: a scenario run without windows, its trace on the console.
#include <string>
#include <vector>

namespace orc::cli {

inline constexpr const char* kRunUsageText =
    "  run FILE.scn [--port N] [--trace FILE] [--attach] [--json]\n"
    "                           run both parts of a scenario against Packetron and print each\n"
    "                           trace entry as it is added; --attach: do not locate or launch\n"
    "                           Packetron; --trace: also save the trace there; --json: one JSON\n"
    "                           object per entry. Ctrl-C stops the run.\n"
    "                           exit status: 0 both parts finished without failure, 1 a part\n"
    "                           ended on a failure (or the run was stopped), 3 the run was\n"
    "                           refused, 2 usage or file error\n";

// Exit status of a run.
inline constexpr int kRunOk = 0;
inline constexpr int kRunFailed = 1;
inline constexpr int kRunUsage = 2;
inline constexpr int kRunRefused = 3;

int RunScenario(const std::vector<std::string>& args);

// One trace entry as a JSON object (no line end). `line` < 0: none.
std::string TraceEntryJson(const char* part, const std::string& utc_iso, int line, int code, const std::string& text,
                           bool error, bool warning);

}  // namespace orc::cli
