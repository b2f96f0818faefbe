// The stereo compressor on test signals: its soft-knee curve, the look-ahead delay, a step's
// attack and sines above and below the threshold.
#include "audio/stereo_compressor.hpp"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using tvl::StereoCompressor;

constexpr float input_gain = 1.2589254f;
constexpr double pi = 3.141592653589793;

// Runs blocks of a signal (same on both channels) and returns the left output of all of them.
std::vector<float> run_blocks(StereoCompressor& c, std::size_t blocks,
                              const std::function<float(std::size_t)>& signal) {
  std::vector<float> out;
  std::vector<float> in(512), block(512);
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::size_t n = 0; n < 256; ++n) in[2 * n] = in[2 * n + 1] = signal(b * 256 + n);
    c.process(in.data(), block.data());
    for (std::size_t n = 0; n < 256; ++n) {
      EXPECT_EQ(block[2 * n], block[2 * n + 1]);
      out.push_back(block[2 * n]);
    }
  }
  return out;
}

TEST(StereoCompressor, CurveHasASoftKneeBetweenItsTwoSegments) {
  StereoCompressor c;
  EXPECT_FLOAT_EQ(c.curve(0.05f), 0.05f) << "below the knee start the level passes";
  // A full-scale peak after the input gain lies inside the knee:
  // (1 - e^(-1.9370363 x (1.2589254 - 0.06309572))) / 1.9370363 + 0.06309572.
  EXPECT_NEAR(c.curve(input_gain), 0.5284296f, 1e-6f);
  // Above the knee end: 10^(((20 log10 4 + 24 - 30) x 0.083333336 - 4.926532) / 20).
  EXPECT_NEAR(c.curve(4.0f), 0.6009593f, 1e-6f);
  // The two segments meet at the knee end.
  EXPECT_NEAR(c.curve(1.9952624f), 0.5671180f, 1e-6f);
  EXPECT_NEAR(c.curve(1.99526f), c.curve(1.99527f), 1e-5f);
}

TEST(StereoCompressor, StepRisesWithTheAttackRateAndComesOutLate) {
  StereoCompressor c;
  EXPECT_EQ(c.latency(), 186u);
  // Target gain 0.41974654 (the knee's output over its input); from gain 0 it rises by
  // r = 10^(7.5402574 x 0.0128 / 20) - 1 = 0.0111737 of the distance each frame.
  const std::vector<float> out = run_blocks(c, 1, [](std::size_t) { return 1.0f; });
  EXPECT_NEAR(c.gain(), 0.3961032f, 2e-5f);
  EXPECT_EQ(out[185], 0.0f) << "the delay line starts silent";
  EXPECT_GT(out[186], 0.0f);
  run_blocks(c, 40, [](std::size_t) { return 1.0f; });
  EXPECT_NEAR(c.gain(), 0.4197465f, 1e-5f);
}

TEST(StereoCompressor, QuietSinePassesWithMakeUpGainAndLoudSineIsHeldAtTheCurve) {
  // Below the knee start the target stays 1: the output settles at the input x input gain x
  // output gain B (1.2589254 x 1.5243901 = 1.9190934), 186 frames late.
  StereoCompressor quiet;
  const auto small_sine = [](std::size_t n) { return 0.04f * float(std::sin(2 * pi * double(n) / 64)); };
  const std::vector<float> out = run_blocks(quiet, 60, small_sine);
  for (std::size_t n = out.size() - 64; n < out.size(); ++n)
    EXPECT_NEAR(out[n], 1.9190934f * small_sine(n - 186), 1e-5f) << n;
  // Single-precision steps stall the gain a few ulps short of 1.
  EXPECT_NEAR(quiet.gain(), 1.0f, 2e-5f);
  EXPECT_NEAR(quiet.envelope(), 1.0f, 5e-3f);

  // A full-scale sine whose peak is the last frame of each block: there the gain falls at once
  // to the curve's ratio, and between peaks it only creeps up again.
  StereoCompressor loud;
  const auto big_sine = [](std::size_t n) { return float(std::cos(2 * pi * (double(n % 64) - 63) / 64)); };
  const std::vector<float> loud_out = run_blocks(loud, 60, big_sine);
  EXPECT_NEAR(loud.gain(), 0.4197465f, 1e-5f);
  float peak_out = 0.0f;
  for (std::size_t n = loud_out.size() - 256; n < loud_out.size(); ++n)
    peak_out = std::max(peak_out, loud_out[n]);
  EXPECT_LT(peak_out, 1.0f) << "compressed below the quiet path's 1.919 x 1.0";
  EXPECT_GT(peak_out, 0.7f);
}

} // namespace
