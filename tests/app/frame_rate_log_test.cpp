#include "app/frame_rate_log.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tvl::FrameRateLog;
using tvl::FrameRateSecond;

// Ends a frame at each time (milliseconds from an arbitrary start) and keeps the seconds reported.
std::vector<FrameRateSecond> seconds_of(const std::vector<int>& ends_ms) {
  FrameRateLog log;
  std::vector<FrameRateSecond> seconds;
  const FrameRateLog::Clock::time_point zero{};
  for (const int ms : ends_ms)
    if (const std::optional<FrameRateSecond> s = log.frame_ended(zero + std::chrono::milliseconds(ms)))
      seconds.push_back(*s);
  return seconds;
}

std::vector<int> every(int step_ms, int from_ms, int to_ms) {
  std::vector<int> ends;
  for (int t = from_ms; t <= to_ms; t += step_ms) ends.push_back(t);
  return ends;
}

TEST(FrameRateLog, CountsTheFramesOfEachSecondFromTheFirstFramesEnd) {
  // 20 ms frames after a launch that took 5 s: the launch is no frame, 50 frames fill each second.
  std::vector<int> ends{5000};
  for (const int t : every(20, 5020, 7000)) ends.push_back(t);
  const std::vector<FrameRateSecond> seconds = seconds_of(ends);
  ASSERT_EQ(seconds.size(), 2u);
  for (const FrameRateSecond& s : seconds) {
    EXPECT_EQ(s.frames, 50);
    EXPECT_EQ(s.span, 1s);
    EXPECT_EQ(s.longest, 20ms);
    EXPECT_DOUBLE_EQ(s.frames_per_second(), 50.0);
  }
}

TEST(FrameRateLog, ASlowFrameEndsItsSecondLateAndShowsAsTheLongest) {
  // Ten 50 ms frames, one of 700 ms, then 25 ms frames: the second ends with the frame that
  // crosses it, its rate over the whole stretch; the next second counts from that frame's end.
  std::vector<int> ends = every(50, 0, 500);
  ends.push_back(1200);
  for (const int t : every(25, 1225, 2200)) ends.push_back(t);
  const std::vector<FrameRateSecond> seconds = seconds_of(ends);
  ASSERT_EQ(seconds.size(), 2u);
  EXPECT_EQ(seconds[0].frames, 11);
  EXPECT_EQ(seconds[0].span, 1200ms);
  EXPECT_EQ(seconds[0].longest, 700ms);
  EXPECT_NEAR(seconds[0].frames_per_second(), 11 / 1.2, 1e-9);
  EXPECT_EQ(seconds[1].frames, 40);
  EXPECT_EQ(seconds[1].longest, 25ms);
}

TEST(FrameRateLog, TheLineNamesTheRateAndTheScene) {
  const FrameRateSecond s{.frames = 49, .span = 1010ms, .longest = 31ms};
  EXPECT_EQ(tvl::describe_frame_rate(s, 1, 3, true),
            "Frame rate: 48.5 frames a second, 49 in 1.010 s, longest 31.0 ms; game 1 mode 3 demo race 1");
}

} // namespace
