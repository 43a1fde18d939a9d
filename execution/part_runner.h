#pragma once
// The part runner: walks the lines of one part on its own worker, hands Packetron's lines
// to dispatch, performs the tool's own lines, and traces each executed line.

#include <atomic>
#include <cstdint>

#include "execution/clock.h"
#include "execution/dispatch.h"
#include "execution/run_events.h"
#include "execution/run_state.h"
#include "execution/scenario_lines.h"
#include "execution/trace.h"
#include "link/packetron_link.h"
#include "scenario/scenario.h"

namespace orc::execution {

struct RunnerContext {
  PartId part = PartId::Generator;
  // Where the part's lines are copied from, one at a time as the runner comes to them.
  const ScenarioLines* lines = nullptr;
  link::PacketronLink* link = nullptr;
  RunReports* reports = nullptr;
  Clock* clock = nullptr;
  RunFlags* flags = nullptr;
  PartFlags* part_flags = nullptr;
  TraceList* trace = nullptr;
  bool local_time = false;  // the working time reference, for absolute Waits
  // The run this runner belongs to: it goes on only while bRunning is set and no later run
  // has been started, so a runner left over from a stopped run never joins the next one.
  const std::atomic<uint64_t>* current_run = nullptr;
  uint64_t run = 0;
};

class PartRunner {
 public:
  explicit PartRunner(const RunnerContext& context);

  void RunMode();
  void StepMode();

  // The line fetched last (line `index`) through dispatch; `index` may be moved back (End
  // Repeat).
  Outcome Dispatch(int32_t& index, link::CommandResult& result, link::RpcStatus* link_status);
  // The Wait of a line; on completion the keep-alive is made (its failure fails the line).
  Outcome Wait(const scenario::CommandLine& line, int32_t index, link::CommandResult& result);
  const RepeatStack& Repeats() const { return repeats_; }

 private:
  bool Running() const;
  // This runner's run is still the current one (no later run has been started).
  bool Current() const;
  // The runner may touch the windows and the part's displays: its run is current and the
  // main window is not closing.
  bool MayShow() const;
  // Copies line `i` into line_ (and whether it carries a breakpoint) while the run goes on;
  // false once it is over.
  bool Fetch(int32_t i);
  // Before command line `i` of a continuous run: true when the part must hold here, at a
  // breakpoint or the Run to Here line, as a step-by-step run holds before its next line.
  bool BreakHere(int32_t i);
  // The step-by-step walk from line `i` (the start of a step-by-step run, or where a
  // continuous run has met a breakpoint).
  void Steps(int32_t i, int32_t n, link::CommandResult& r);
  void Mark(int32_t line, bool ok);
  // The Wait display of line `index`.
  void ShowWait(int32_t index, bool waiting, int64_t elapsed_ms, int64_t remaining_ms);
  void EmitWait(int32_t index);
  void AddTrace(const link::CommandResult& result, const scenario::CommandLine* line, int32_t index);
  // Acts on an outcome; false when the part must end.
  bool Handle(Outcome outcome, int32_t index, link::CommandResult& result, link::RpcStatus link_status);
  void End(int32_t n, const link::CommandResult& result);
  Outcome EndRepeat(bool generator, int32_t& index);
  Outcome Launch(const scenario::CommandLine& line);
  Outcome Send(const scenario::CommandLine& line, int32_t index, link::CommandResult& result,
               link::RpcStatus* link_status);

  RunnerContext c_;
  scenario::CommandLine line_{};  // the line being run: the runner's own copy
  bool breakpoint_ = false;       // line_ carried a breakpoint when it was copied
  int32_t held_at_ = -1;          // the line the part last held before (it runs when let go)
  RepeatStack repeats_;
  bool side_generator_;
  int external_status_ = 0;
};

// The entry of a link failure that ended a part: the data-link wording on one line.
std::string DataLinkText(link::RpcStatus status, const SystemTime& local);

}  // namespace orc::execution
