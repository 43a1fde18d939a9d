// The loop of a headless run: what the workers add last still counts.
#include <gtest/gtest.h>

#include "cli/run_command.h"
#include "execution_test_util.h"

namespace orc::execution {
namespace {

using namespace orc::scenario;
using namespace orc::execution::testing;

constexpr PartId kGen = PartId::Generator;

TEST(CliDrive, APartFailureAsTheRunEndsFailsTheRun) {
  // Only reply code 2 makes the run fail; code 1 still ends as kRunOk, like 0.
  struct Case {
    const char* code;
    int status;
  } cases[] = {{"2", cli::kRunFailed}, {"1", cli::kRunOk}, {"0", cli::kRunOk}};
  for (const Case& c : cases) {
    BasicRig<cli::ConsoleEvents> rig;
    // The canned reply answers the generator's only line, so its result arrives just as that part
    // has nothing left to run.
    rig.link.replies[G_STOP_ALL_CONNECTIONS] = FakeLink::Reply{c.code, "reply", 0};
    Add(rig.sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
    Add(rig.sc.answering, Line(A_STOP_RECEIVER, false));
    Engine& e = rig.Make();
    cli::RunConsole console(false, false, rig.clock, 1001, kPollLimitMs);
    std::atomic<int> interrupts{0};
    bool workers_ended = false;
    // e.Run() is an argument, so the run is started before DriveRun begins its loop. The interrupt
    // count stays 0, which leaves the reply code as the only difference between the rows.
    EXPECT_EQ(cli::DriveRun(e, rig.host, console, e.Run(), interrupts, 10000, &workers_ended), c.status) << c.code;
    EXPECT_TRUE(workers_ended);
    EXPECT_EQ(e.Flags().State(), RS_IDLE);
    EXPECT_EQ(e.PartFailed(kGen), c.status == cli::kRunFailed) << c.code;
  }
}

TEST(CliDrive, RefusalsAndGivingUpEndTheLoop) {
  struct Case {
    // Link states and version for one row. The last row moves from 3 to 4 and still counts as
    // unreachable, while 4 from the start is a refusal.
    std::deque<int32_t> states;
    int32_t version;
    int status;
  } cases[] = {{{4}, 608, cli::kRunRefused}, {{0}, 607, cli::kRunRefused}, {{3}, 608, cli::kRunUnreachable},
               {{3, 4}, 608, cli::kRunUnreachable}};  // never ready within the wait: given up
  for (const Case& c : cases) {
    BasicRig<cli::ConsoleEvents> rig;
    rig.link.states = c.states;
    rig.link.version = c.version;
    Add(rig.sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
    Engine& e = rig.Make();
    cli::RunConsole console(true, false, rig.clock, 1001, kPollLimitMs);
    std::atomic<int> interrupts{0};
    bool workers_ended = false;
    EXPECT_EQ(cli::DriveRun(e, rig.host, console, e.Run(), interrupts, 10000, &workers_ended), c.status);
    // The scenario does hold a command, so an empty list proves that the loop ended before
    // anything was sent.
    EXPECT_TRUE(rig.link.Sent().empty());
    EXPECT_EQ(e.Flags().State(), RS_IDLE);
  }
}

}  // namespace
}  // namespace orc::execution
