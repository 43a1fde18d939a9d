#pragma once
// The scenario a run acts on, as the engine's threads reach it. Nothing is copied when a run
// starts: a runner copies each line as it comes to it, and the command worker copies the
// trace options a save needs, each under the shared lock. The engine takes the lock alone
// whenever the scenario may change or go (another scenario set, the end of a run, closing),
// so a worker never reads a scenario being edited or erased, and a runner of a run that is
// over reads nothing more.

#include <cstddef>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "execution/run_state.h"
#include "scenario/scenario.h"

namespace orc::execution {

class ScenarioLines {
 public:
  // The scenario from now on (null: none); waits for a copy under way.
  void Set(const scenario::Scenario* scenario) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    scenario_ = scenario;
  }
  // `change` with no copy under way and none starting until it returns.
  template <typename F>
  void Exclusive(F&& change) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    change();
  }

  bool Present() const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return scenario_ != nullptr;
  }
  // Command lines of the part (the end-of-list line not counted); 0 without a scenario.
  size_t Count(PartId part) const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return scenario_ != nullptr ? Of(part).LineCount() : 0;
  }
  std::optional<scenario::TraceSettings> Trace() const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    if (scenario_ == nullptr) return std::nullopt;
    return scenario_->trace;
  }
  // Copies line `i` of the part (the end-of-list line included) into *out when `go_on`,
  // asked under the lock, holds; with `breakpoint`, also whether the line carries one now.
  template <typename Pred>
  bool Copy(PartId part, size_t i, scenario::CommandLine* out, Pred&& go_on, bool* breakpoint = nullptr) const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    if (scenario_ == nullptr || !go_on()) return false;
    const scenario::ScenarioPart& p = Of(part);
    if (i >= p.Size()) return false;
    *out = p.At(i);
    if (breakpoint != nullptr) *breakpoint = p.Breakpoint(i);
    return true;
  }

 private:
  const scenario::ScenarioPart& Of(PartId part) const {
    return part == PartId::Generator ? scenario_->generator : scenario_->answering;
  }

  mutable std::shared_mutex mutex_;
  const scenario::Scenario* scenario_ = nullptr;  // guarded by mutex_
};

}  // namespace orc::execution
