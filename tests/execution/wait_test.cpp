// Waits of every kind against a clock whose sleeps only move its own time: lengths, pause,
// Stop, the re-synchronisation of absolute waits and the keep-alive after a wait.
#include <gtest/gtest.h>

#include "execution/part_runner.h"
#include "execution_test_util.h"

namespace orc::execution {
namespace {

using namespace orc::scenario;
using namespace orc::execution::testing;

TEST(WaitLength, ByKind) {
  const int64_t now = CalendarSeconds(2026, 3, 10, 9, 5, 7);
  auto p = [](int kind, int h, int m, int s, int day = 0, int month = 0, int year = 0) {
    return WaitLine(kind, true, h, m, s, day, month, year).Get<WaitParams>();
  };
  EXPECT_EQ(WaitLengthMs(p(WAIT_DURATION, 0, 0, 5), now), 5001);              // counts 5 s
  EXPECT_EQ(WaitLengthMs(p(WAIT_DAYS_TIME, 0, 0, 5, 0), now), 6000);          // counts 6 s
  EXPECT_EQ(WaitLengthMs(p(WAIT_DAYS_TIME, 1, 0, 0, 2), now), (2 * 86400 + 3600 + 1) * 1000);
  EXPECT_EQ(WaitLengthMs(p(WAIT_DATE_TIME, 9, 5, 17, 10, 3, 2026), now), 11000);
  EXPECT_EQ(WaitLengthMs(p(WAIT_DATE_TIME, 9, 5, 6, 10, 3, 2026), now), std::nullopt);  // one second ago
  EXPECT_EQ(WaitLengthMs(p(WAIT_TIME_OF_DAY, 9, 5, 6), now), (86400 - 1 + 1) * 1000);   // tomorrow
  EXPECT_EQ(WaitLengthMs(p(WAIT_TIME_OF_DAY, 9, 5, 7), now), 1000);
  EXPECT_EQ(WaitLengthMs(p(WAIT_DATE_TIME, 9, 5, 6, 30, 2, 2026), now), -1);  // no 30 February
  EXPECT_EQ(WaitLengthMs(p(WAIT_TIME_OF_DAY, 24, 0, 0), now), -1);
  EXPECT_EQ(WaitLengthMs(p(17, 0, 0, 1), now), -1);
  EXPECT_EQ(CalendarSeconds(1899, 12, 31, 23, 59, 59), 0);
}

class WaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    flags_.state = RS_RUNNING;
    flags_.bRunning = true;
    context_.part = PartId::Generator;
    context_.link = &link_;
    context_.reports = &reports_;
    context_.clock = &clock_;
    context_.flags = &flags_;
    context_.part_flags = &part_flags_;
    context_.trace = &trace_;
    host_.Follow(&trace_, &trace_);
  }
  // Runs one Wait line; returns the outcome and the seconds it took on the clock.
  std::pair<Outcome, int64_t> RunWait(const CommandLine& line) {
    PartRunner runner(context_);
    const int64_t start = clock_.TickMs();
    Outcome o = runner.Wait(line, 0, result_);
    return {o, (clock_.TickMs() - start) / 1000};
  }

  FakeLink link_;
  FakeClock clock_;
  TestHost host_;
  HostReports reports_{host_};
  RunFlags flags_;
  PartFlags part_flags_;
  TraceList trace_;
  RunnerContext context_;
  link::CommandResult result_{};
};

TEST_F(WaitTest, CountsWholeSecondsAndKeepsAlive) {
  auto [o, s] = RunWait(WaitLine(WAIT_DURATION, true, 0, 0, 5));
  EXPECT_EQ(o, Outcome::Handled);
  EXPECT_EQ(s, 5);
  EXPECT_EQ(link_.keep_alives, 1);
  EXPECT_FALSE(part_flags_.bWaiting.load());
  EXPECT_EQ(RunWait(WaitLine(WAIT_DAYS_TIME, true, 0, 0, 5)).second, 6);
}

TEST_F(WaitTest, PausedTimeDoesNotCount) {
  // A 10-second wait paused after 3 seconds for 30 seconds still counts 10 running seconds.
  const int64_t t0 = clock_.TickMs();
  clock_.on_sleep = [&](int64_t now) {
    if (now - t0 == 3000) flags_.state = RS_PAUSED;
    if (now - t0 == 33000) flags_.state = RS_RUNNING;
  };
  auto [o, s] = RunWait(WaitLine(WAIT_DURATION, true, 0, 0, 10));
  EXPECT_EQ(o, Outcome::Handled);
  EXPECT_GE(s, 40);
  EXPECT_LE(s, 41);
}

TEST_F(WaitTest, StopEndsItWithinOnePass) {
  const int64_t t0 = clock_.TickMs();
  clock_.on_sleep = [&](int64_t now) {
    if (now - t0 == 4000) {
      flags_.bRunning = false;
      flags_.state = RS_IDLE;
    }
  };
  auto [o, s] = RunWait(WaitLine(WAIT_DURATION, true, 1, 0, 0));
  EXPECT_EQ(o, Outcome::WaitAborted);
  EXPECT_LE(s, 5);
  EXPECT_EQ(link_.keep_alives, 0);
}

TEST_F(WaitTest, AbsoluteWaitFollowsAChangedClock) {
  // Target 120 s ahead; after 10 s the system clock moves 50 s forward. The wait notices it
  // at its 60th pass and ends at the target instead of counting the full 121 s.
  const int64_t t0 = clock_.TickMs();
  clock_.on_sleep = [&](int64_t now) {
    if (now - t0 == 10000) clock_.JumpWallClock(50);
  };
  SystemTime target = FromCalendarSeconds(CalendarSeconds(clock_.UtcNow()) + 120);
  auto [o, s] = RunWait(WaitLine(WAIT_DATE_TIME, true, target.wHour, target.wMinute, target.wSecond, target.wDay,
                                 target.wMonth, target.wYear));
  EXPECT_EQ(o, Outcome::Handled);
  EXPECT_GE(s, 70);
  EXPECT_LE(s, 72);

  // A target one second in the past is reported, not waited for.
  target = FromCalendarSeconds(CalendarSeconds(clock_.UtcNow()) - 1);
  EXPECT_EQ(RunWait(WaitLine(WAIT_DATE_TIME, true, target.wHour, target.wMinute, target.wSecond, target.wDay,
                             target.wMonth, target.wYear))
                .first,
            Outcome::TimePast);
}

TEST_F(WaitTest, KeepAliveFailureFailsTheWait) {
  link_.keep_alive_fails = true;
  auto [o, s] = RunWait(WaitLine(WAIT_DURATION, true, 0, 0, 1));
  EXPECT_EQ(o, Outcome::Handled);
  EXPECT_STREQ(result_.szCode, "2");
  EXPECT_STREQ(result_.szText, "RPC connection with Packetron failed. Can't send a command. Return code 1727");
}

TEST_F(WaitTest, OutOfRangeFieldsFailTheLine) {
  auto [o, s] = RunWait(WaitLine(WAIT_TIME_OF_DAY, true, 25, 0, 0));
  EXPECT_EQ(o, Outcome::Handled);
  EXPECT_STREQ(result_.szCode, "2");
  EXPECT_EQ(s, 0);
}

}  // namespace
}  // namespace orc::execution
