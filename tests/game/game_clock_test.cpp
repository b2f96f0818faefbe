// Game clock, frame-time statistics and the countdown.
#include "game/clock_thread.hpp"
#include "game/game_clock.hpp"
#include "support/eventually.hpp"
#include "support/manual_game_clock.hpp"
#include "support/thread_wakeups.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tvl::game {
namespace {

TEST(GameClock, ResetStartsAt65536AndAdvancesInWholeMilliseconds) {
  test::ManualGameClock time;
  reset_clocks();
  EXPECT_EQ(millisecond_clock.load(), 65536);
  EXPECT_EQ(real_time_ms.load(), 65536.0);
  EXPECT_EQ(clock_ticks(), 0);
  set_clock_tick_offset(1000);
  EXPECT_EQ(clock_ticks(), 1000);
  set_clock_tick_offset(0);

  time.advance_us(30400);
  advance_clocks();
  EXPECT_EQ(millisecond_clock.load(), 65536 + 30);
  EXPECT_DOUBLE_EQ(real_time_ms.load(), 65536.0 + 30.4);
  EXPECT_EQ(clock_ticks(), 3040);
  // The 0.4 ms left over is carried: 0.7 ms more makes one whole millisecond.
  time.advance_us(700);
  advance_clocks();
  EXPECT_EQ(millisecond_clock.load(), 65536 + 31);
  advance_clocks();
  EXPECT_EQ(millisecond_clock.load(), 65536 + 31);
}

TEST(GameClock, ClockThreadAdvancesTheMillisecondClock) {
  test::ManualGameClock time;
  reset_clocks();
  ClockThread clock;
  clock.start();
  clock.start(); // no effect while it runs
  time.advance_ms(200.0);
  // However late the thread runs on a busy machine, it counts exactly the time that passed.
  test::eventually([] { return millisecond_clock.load() == 65536 + 200; });
  clock.request_stop();
  clock.join();
  EXPECT_EQ(millisecond_clock.load(), 65536 + 200);
  EXPECT_FALSE(clock.is_running());
}

// Readers see the time that has passed the moment it has passed, and the thread wakes for
// displayed frames rather than to step the clocks: idle, it sleeps through a span in which a
// thread stepping them every 100 µs would wake hundreds of times.
TEST(GameClock, ClockThreadKeepsTheClocksCurrentWithoutPolling) {
  test::ManualGameClock time;
  reset_clocks();
  ClockThread clock;
  clock.start();
  time.advance_ms(5.0);
  ASSERT_TRUE(test::eventually([] { return millisecond_clock.load() == 65536 + 5; }));
  ASSERT_TRUE(test::eventually([] { return test::thread_wakeups("TvlGameClock") >= 0; }));

  const std::int64_t before = test::thread_wakeups("TvlGameClock");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_LE(test::thread_wakeups("TvlGameClock") - before, 20) << "the clock thread woke with nothing to do";

  time.advance_us(2500);
  EXPECT_EQ(millisecond_clock.load(), 65536 + 7);
  EXPECT_DOUBLE_EQ(real_time_ms.load(), 65536.0 + 7.5);

  // A counted frame wakes the thread, which takes its time from the reset.
  time.advance_ms(10.0);
  count_displayed_frame();
  EXPECT_TRUE(test::eventually([] { return frame_time_ms.load() == 17.5; }));

  // Once the thread has gone, the clocks stand where it left them.
  clock.request_stop();
  clock.join();
  time.advance_ms(10.0);
  EXPECT_EQ(millisecond_clock.load(), 65536 + 17);
  EXPECT_DOUBLE_EQ(real_time_ms.load(), 65536.0 + 17.5);
}

TEST(GameClock, FrameTimesAreClampedAndSurviveReset) {
  test::ManualGameClock time;
  reset_clocks();
  advance_clocks();
  // A frame seen after a long pause counts as one arcade frame.
  time.advance_ms(50.0);
  ++frame_counter;
  advance_clocks();
  EXPECT_DOUBLE_EQ(frame_time_ms.load(), arcade_frame_ms);
  EXPECT_GT(average_frame_time(), 0.0);

  // After a reset the first sample is measured from the reset, never negative.
  time.advance_ms(5.0);
  reset_clocks();
  time.advance_ms(2.0);
  ++frame_counter;
  advance_clocks();
  EXPECT_DOUBLE_EQ(frame_time_ms.load(), 2.0);
  EXPECT_GT(average_frame_time(), 0.0);
  EXPECT_GT(display_frames_per_arcade_frame.load(), 0.0);
  EXPECT_GT(arcade_frames_per_display_frame.load(), 0.0);
}

// 60 displayed frames a second: once the window holds only them, the factors are 2 display
// frames per arcade frame and 0.5 arcade frames per display frame.
TEST(GameClock, SixtyFramesASecondGiveTwoDisplayFramesPerArcadeFrame) {
  test::ManualGameClock time;
  reset_clocks();
  for (int i = 0; i < 600; ++i) {
    time.advance_ns(16'666'667);
    ++frame_counter;
    advance_clocks();
  }
  EXPECT_EQ(frame_time_sample_count(), frame_time_window_capacity);
  EXPECT_NEAR(average_frame_time(), 16.666667, 1e-5);
  EXPECT_NEAR(display_frames_per_arcade_frame.load(), 2.0, 1e-5);
  EXPECT_NEAR(arcade_frames_per_display_frame.load(), 0.5, 1e-5);
}

TEST(Countdown, CarrySkipAndExpiry) {
  test::ManualGameClock time;
  reset_clocks();
  set_countdown(2500);
  EXPECT_EQ(countdown_remaining(), 2500);
  time.advance_ms(500.0);
  advance_clocks();
  set_countdown_with_carry(10000);
  EXPECT_EQ(countdown_remaining(), 11000);
  EXPECT_EQ(countdown_elapsed(), 0) << "the race time starts at the carry";

  set_countdown(1000);
  set_countdown_skipped(255);
  EXPECT_EQ(countdown_remaining(), 745);
  increment_countdown_skipped();
  EXPECT_EQ(countdown_skipped(), 0);
  EXPECT_EQ(countdown_remaining(), 1000);

  set_countdown_remaining(0);
  EXPECT_TRUE(countdown_expired());
  add_countdown_time(1);
  EXPECT_FALSE(countdown_expired());
  EXPECT_EQ(countdown_duration(), 1u + static_cast<std::uint32_t>(countdown_elapsed()));
}

} // namespace
} // namespace tvl::game
