#pragma once
// What orchelon-cli run tells on stderr besides the trace: how to get Packetron found, that
// the run started Packetron, and one summary line per part at the end, with RPC status
// numbers put into words.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "scenario/scenario.h"

namespace orc::cli {

// The lines that follow "can't find the Packetron software": where "PACKETRONPATH" is read
// from and the way round it.
std::string NotInstalledHelp();

// The words for an RPC status the link reports (1722, 1726, 1727); empty for others.
const char* RpcStatusWords(int32_t status);

// The RPC status quoted in a trace or message text ("RPC error code is N", "Return error
// code : N"), or 0.
int32_t RpcStatusIn(const std::string& text);

// Counts a run's trace entries per part (0 Generator, 1 Answering); fed from the workers.
class RunReport {
 public:
  // One trace entry: `line` is the command line's index (-1 for a notice), `code` 0, 1, 2.
  void Entry(int part, int32_t line, int32_t code, const std::string& text);
  // A message shown during the run (its RPC status, if any, is kept for the summary).
  void Message(const std::string& text);

  // The summary line of a part (no line end): "IP Generator Part: finished, 4 lines run,
  // 1 warning, 0 errors", or "failed on line 3 (STOP RECEIVER:) ..." with the RPC status
  // in words. `failed`: the part ended on a failure; `finished`: its runner reached its end.
  std::string Summary(int part, const scenario::ScenarioPart& lines, bool failed, bool finished) const;

  struct Counts {
    int64_t lines_run = 0;
    int64_t warnings = 0;
    int64_t errors = 0;
    int32_t failed_line = -1;  // index of the last line traced with an error
    int32_t rpc_status = 0;    // RPC status quoted by that entry
  };
  // The part's counts so far (the summary line's figures).
  Counts Of(int part) const;

 private:
  mutable std::mutex mutex_;
  std::array<Counts, 2> parts_{};
  int32_t message_rpc_status_ = 0;
};

}  // namespace orc::cli
