// The tests' hang guards: they count the time the program had to run, so a starved program that
// moves on goes on however long it takes, and a stuck one fails, spinning or asleep.
#include "support/chance_clock.hpp"
#include "support/eventually.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace tvl::test {
namespace {

using namespace std::chrono_literals;

// A program seen through made-up readings: each look moves the wall on by `step`, and its one
// thread waited `waited_per_step` of it for a core. With `ages`, the test's process started at
// the first look and ages with the wall; without, it stays young, whatever the looks say.
struct Program {
  std::chrono::nanoseconds step;
  std::chrono::nanoseconds waited_per_step;
  bool ages = false;
  // Counted by the reading thread, read by the test's.
  std::atomic<int> looks{0};
  // Set by the guard's on_hang, once the run has ended: the looks after it see the last one's
  // time again, as a guard whose run ended at once would see no more time pass.
  std::atomic<bool> ended{false};
  ChanceClock clock() {
    return ChanceClock([this] {
      const int n = ended ? looks.load() - 1 : looks++;
      ChanceClock::Reading reading;
      reading.wall = n * step;
      reading.waited[1] = n * waited_per_step;
      if (ages) reading.age = reading.wall;
      return reading;
    });
  }
};

TEST(ChanceClock, AStretchCountsItsWallTimeLessTheLongestThatAThreadWaited) {
  struct Case {
    const char* what;
    ChanceClock::Reading before, after;
    std::chrono::nanoseconds chance;
  };
  const Case cases[] = {
      {"no thread waited", {10s, {{1, 2s}, {2, 3s}}}, {20s, {{1, 2s}, {2, 3s}}}, 10s},
      {"the longest wait counts", {10s, {{1, 2s}, {2, 3s}}}, {20s, {{1, 6s}, {2, 4s}}}, 6s},
      {"a new thread's whole wait is in the stretch", {10s, {{1, 2s}}}, {20s, {{1, 2s}, {7, 5s}}}, 5s},
      {"an ended thread counts no more", {10s, {{1, 2s}, {2, 9s}}}, {20s, {{1, 3s}}}, 9s},
      {"no more than the stretch waited", {10s, {{1, 0s}}}, {20s, {{1, 15s}}}, 0s},
      {"no thread shown: wall time", {10s, {}}, {25s, {}}, 15s},
  };
  for (const Case& c : cases) {
    int looks = 0;
    ChanceClock clock([&] { return looks++ == 0 ? c.before : c.after; });
    EXPECT_EQ(clock.now(), c.chance) << c.what;
    EXPECT_EQ(clock.wall(), c.after.wall - c.before.wall) << c.what;
  }
}

// The wait that a busy machine failed: one step of a minute's quiet limit taking three minutes
// of wall time, in which the program ran for a tenth of it. Counted in wall time, as before,
// the wait gave up after one minute.
TEST(ChanceClock, AStarvedProgramThatMovesKeepsItsWaitGoing) {
  Program starved{1s, 900ms};
  const bool held = eventually_while_moving([&] { return starved.looks >= 600; },
                                            [&] { return starved.looks / 180; }, 60s, starved.clock());
  EXPECT_TRUE(held) << "given up after " << starved.looks << " s of wall time";
}

// A program that hangs has every chance to run, whether it spins (a thread on a core, none
// waiting) or sleeps on a lock (no thread even ready): the wait gives up once it has had the
// quiet limit, as it would on a quiet machine.
TEST(ChanceClock, AStuckProgramFailsItsWaitOnceItHadTheQuietLimit) {
  Program stuck{1s, 0s};
  EXPECT_FALSE(eventually_while_moving([] { return false; }, [] { return 0; }, 60s, stuck.clock()));
  EXPECT_GE(stuck.looks, 60);
  EXPECT_LE(stuck.looks, 62);
}

TEST(ChanceClock, AHangGuardEndsAStuckRunAndNotAStarvedOne) {
  // A twentieth of the wall time to run: 600 s of it, and half the minute.
  Program starved{20s, 19s};
  {
    HangGuard guard(
        "The starved run", 60s, [] { ADD_FAILURE() << "a starved run was ended"; }, starved.clock());
    guard.progress("the start");
    ASSERT_TRUE(eventually([&] { return starved.looks >= 30; }));
    guard.stop();
    EXPECT_FALSE(guard.fired());
  }
  Program stuck{20s, 0s};
  HangGuard guard(
      "The stuck run", 60s, [&] { stuck.ended = true; }, stuck.clock());
  guard.progress("the start");
  ASSERT_TRUE(eventually([&] { return stuck.ended.load(); }));
  EXPECT_LE(stuck.looks, 6);
  EXPECT_NONFATAL_FAILURE(guard.stop(), "The stuck run: no progress while it had 60 s to run (60 s of wall "
                                        "time) after 1 steps (the last finished: "
                                        "the start)");
}

// Where the program gets a fifth of a core, two minutes it had to run take all of the test's time:
// the guard ends the run once the process is out of time, in words that say the machine starved
// it, and leaves the test the rest to fail in.
TEST(ChanceClock, AGuardEndsAStarvedRunBeforeTheTestsTimeLimit) {
  Program starved{.step = 20s, .waited_per_step = 16s, .ages = true};
  HangGuard guard(
      "The starved run", 2min, [&] { starved.ended = true; }, starved.clock());
  guard.progress("the start");
  ASSERT_TRUE(eventually([&] { return starved.ended.load(); }));
  const std::chrono::nanoseconds ended_at = (starved.looks - 1) * starved.step;
  EXPECT_GE(ended_at, out_of_time_at());
  EXPECT_LT(ended_at, out_of_time_at() + starved.step);
  EXPECT_NONFATAL_FAILURE(
      guard.stop(), "The starved run: the test's time is nearly up (the process has run " +
                        whole_seconds(ended_at) + " s of its " + whole_seconds(test_time_limit()) + " s)");
}

// A run the guard cannot end (its thread stuck on a lock a spinning one holds) ends with the
// process, in the guard's words, before ctest's kill could end it without any.
[[noreturn]] void starve_a_run_the_guard_cannot_end(std::chrono::nanoseconds step) {
  Program starved{.step = step, .waited_per_step = step * 4 / 5, .ages = true};
  HangGuard guard(
      "The starved run", 2min, [] {}, starved.clock());
  for (;;) std::this_thread::sleep_for(1s);
}

TEST(HangGuardDeathTest, AStarvedRunThatCannotBeEndedEndsTheProcessBeforeTheTestsTimeLimit) {
  // A new process runs the guard: fork would copy this one's threads half-way.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::chrono::nanoseconds step = 20s;
  const std::chrono::nanoseconds ended_at = (hard_stop_at() + step - 1ns) / step * step;
  EXPECT_EXIT(
      starve_a_run_the_guard_cannot_end(step), ::testing::ExitedWithCode(hung_test_status),
      "HangGuardDeathTest.*The starved run: the test's time is nearly up .*the hang guard ends the run.*"
      "The starved run: .*the process " +
          whole_seconds(ended_at) + " s into the test's " + whole_seconds(test_time_limit()) +
          " s: the hang guard ends the process");
}

// The scheduler's own counts: two threads spinning on one core each wait about half the time,
// so the process had about half the wall time to run.
TEST(ChanceClock, ThreadsSharingOneCoreGiveTheProcessLessThanTheWallTime) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int core = 0;
  while (core < CPU_SETSIZE && !CPU_ISSET(core, &allowed)) ++core;
  std::atomic<bool> stop{false};
  std::atomic<int> pinned{0};
  std::vector<std::thread> spinners;
  for (int i = 0; i < 2; ++i)
    spinners.emplace_back([&] {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(core, &one);
      if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0) ++pinned;
      while (!stop) {
      }
    });
  std::this_thread::sleep_for(50ms);
  ChanceClock clock;
  std::this_thread::sleep_for(400ms);
  const std::chrono::nanoseconds chance = clock.now();
  const std::chrono::nanoseconds wall = clock.wall();
  stop = true;
  for (std::thread& t : spinners) t.join();
  if (pinned != 2) GTEST_SKIP() << "threads cannot be pinned to a core here";
  EXPECT_GE(wall, 400ms);
  EXPECT_LT(chance, wall * 3 / 4);
}

TEST(ChanceClock, AnIdleProcessHasItsWallTimeToRun) {
  ChanceClock clock;
  std::this_thread::sleep_for(400ms);
  const std::chrono::nanoseconds chance = clock.now();
  EXPECT_GE(clock.wall(), 400ms);
  EXPECT_GT(chance, clock.wall() / 2);
  // The process's age counts from its start, a little before the tests began.
  const std::chrono::milliseconds tests_ran(::testing::UnitTest::GetInstance()->elapsed_time());
  EXPECT_GE(clock.age(), tests_ran);
  EXPECT_LT(clock.age(), tests_ran + 30s);
}

} // namespace
} // namespace tvl::test
