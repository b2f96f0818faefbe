// Game clock, frame-time statistics and the countdown.
#include "game/clock_thread.hpp"
#include "game/game_clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tvl::game {
namespace {

TEST(GameClock, ResetStartsAt65536AndAdvancesInWholeMilliseconds) {
  reset_clocks();
  EXPECT_EQ(millisecond_clock.load(), 65536);
  EXPECT_EQ(real_time_ms.load(), 65536.0);
  EXPECT_LT(clock_ticks(), 100); // under a millisecond since the new epoch
  set_clock_tick_offset(1000);
  EXPECT_GE(clock_ticks(), 1000);
  set_clock_tick_offset(0);

  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  advance_clocks();
  const auto first = millisecond_clock.load();
  EXPECT_GE(first, 65536 + 30);
  EXPECT_LT(first, 65536 + 1000);
  EXPECT_GE(real_time_ms.load(), 65536.0 + 30.0);
  // The rest of a millisecond is carried: two quick advances never lose time.
  advance_clocks();
  EXPECT_GE(millisecond_clock.load(), first);
}

TEST(GameClock, ClockThreadAdvancesAboutEvery100Microseconds) {
  reset_clocks();
  ClockThread clock;
  clock.start();
  clock.start(); // no effect while it runs
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  clock.request_stop();
  clock.join();
  const auto ms = millisecond_clock.load() - 65536;
  EXPECT_GE(ms, 190);
  EXPECT_LE(ms, 2000);
  EXPECT_FALSE(clock.is_running());
}

TEST(GameClock, FrameTimesAreClampedAndSurviveReset) {
  reset_clocks();
  advance_clocks();
  // A frame seen after a long pause counts as one arcade frame.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ++frame_counter;
  advance_clocks();
  EXPECT_DOUBLE_EQ(frame_time_ms.load(), arcade_frame_ms);
  EXPECT_GT(average_frame_time(), 0.0);

  // After a reset the first sample must not be negative (the mark goes back with the clock).
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  reset_clocks();
  ++frame_counter;
  advance_clocks();
  EXPECT_GE(frame_time_ms.load(), 0.0);
  EXPECT_LE(frame_time_ms.load(), 5.0);
  EXPECT_GT(average_frame_time(), 0.0);
  EXPECT_GT(display_frames_per_arcade_frame.load(), 0.0);
  EXPECT_GT(arcade_frames_per_display_frame.load(), 0.0);
}

TEST(GameClock, WindowHoldsAtMost501Samples) {
  for (int i = 0; i < 600; ++i) {
    ++frame_counter;
    advance_clocks();
  }
  EXPECT_EQ(frame_time_sample_count(), frame_time_window_capacity);
  EXPECT_GE(average_frame_time(), 0.0);
}

TEST(Countdown, CarrySkipAndExpiry) {
  reset_clocks();
  set_countdown(2500);
  EXPECT_EQ(countdown_remaining(), 2500);
  set_countdown_with_carry(10000);
  EXPECT_EQ(countdown_remaining(), 11500);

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
