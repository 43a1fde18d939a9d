// The loop of a headless run: what the workers post last still counts.
#include <gtest/gtest.h>

#include "cli/run_command.h"
#include "execution_test_util.h"

namespace orc::execution {
namespace {

using namespace orc::scenario;
using namespace orc::execution::testing;

constexpr PartId kGen = PartId::Generator;
constexpr PartId kAns = PartId::Answering;

// The notifications the test host recorded, in order. The first look is held until both
// parts have ended and finds nothing: the runners' last posts are then still unread when
// the loop sees both parts finished.
class LateQueue : public cli::RunQueue {
 public:
  LateQueue(TestHost& host, Engine& engine) : host_(host), engine_(engine) {}
  std::deque<std::pair<PartId, Notification>> Take(int) override {
    if (first_) {
      first_ = false;
      WaitFor([&] { return engine_.Finished(kGen) && engine_.Finished(kAns); }, 10000);
      return {};
    }
    auto posted = host_.Posted();
    std::deque<std::pair<PartId, Notification>> out(posted.begin() + static_cast<std::ptrdiff_t>(seen_), posted.end());
    seen_ = posted.size();
    return out;
  }
  int64_t SavePeriodMs() const override { return 0; }

 private:
  TestHost& host_;
  Engine& engine_;
  bool first_ = true;
  size_t seen_ = 0;
};

TEST(CliDrive, APartFailurePostedAsTheRunEndsFailsTheRun) {
  struct Case {
    const char* code;
    int status;
  } cases[] = {{"2", cli::kRunFailed}, {"1", cli::kRunOk}, {"0", cli::kRunOk}};
  for (const Case& c : cases) {
    Rig rig;
    rig.link.replies[G_STOP_ALL_CONNECTIONS] = FakeLink::Reply{c.code, "reply", 0};
    Add(rig.sc.generator, Line(G_STOP_ALL_CONNECTIONS, true));
    Add(rig.sc.answering, Line(A_STOP_RECEIVER, false));
    Engine& e = rig.Make();
    ASSERT_EQ(e.Run(), StartResult::Started);
    LateQueue queue(rig.host, e);
    std::atomic<bool> interrupted{false};
    bool workers_ended = false;
    EXPECT_EQ(cli::DriveRun(e, queue, interrupted, 10000, &workers_ended), c.status) << c.code;
    EXPECT_TRUE(workers_ended);
    EXPECT_EQ(e.Flags().State(), RS_IDLE);
    EXPECT_EQ(e.PartFailed(kGen), c.status == cli::kRunFailed) << c.code;
  }
}

}  // namespace
}  // namespace orc::execution
