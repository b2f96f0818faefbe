// The odometers' rolling digits and the coin counter's spin.
#include "neov/race_gauges.hpp"

#include <gtest/gtest.h>

namespace tvl::neov {
namespace {

TEST(Odometers, TheLastDigitAndTheNinesCarryingIntoItRollTogether) {
  const struct {
    std::int32_t whole, digits;
    bool tenths;
    const char* still;
    const char* rolling;
    std::int32_t width;
  } cases[] = {
      {12, 4, true, "01", "2", 4},    {19, 4, true, "0", "19", 4},   {999, 4, true, "", "999", 4},
      {1234, 4, true, "123", "4", 5}, {7, 5, false, "0000", "7", 5}, {199999, 5, false, "", "199999", 6},
      {0, 5, false, "0000", "0", 5},
  };
  for (const auto& c : cases) {
    const OdometerDigits d = odometer_digits(c.whole, c.digits, c.tenths);
    EXPECT_EQ(d.still, c.still) << c.whole;
    EXPECT_EQ(d.rolling, c.rolling) << c.whole;
    EXPECT_EQ(d.width, c.width) << c.whole;
  }
}

TEST(CoinCounter, FoundCoinsSpinItFasterUpToATopSpeedAndAPauseStopsIt) {
  coin_spin = {};
  std::int64_t t = 100000;
  step_coin_spin(0, t);
  EXPECT_EQ(coin_spin.speed, 0.0f) << "first drawn after a long pause";
  for (std::int32_t count = 1; count <= 3; ++count) step_coin_spin(count, ++t);
  EXPECT_NEAR(coin_spin.speed, 0.0377f, 1e-4f);
  EXPECT_GT(coin_spin.angle, 0.0f);
  for (std::int32_t count = 4; count <= 6; ++count) step_coin_spin(count, ++t);
  EXPECT_NEAR(coin_spin.speed, 0.0503f, 1e-4f) << "capped at eight turns a second";
  const float fast = coin_spin.speed;
  step_coin_spin(6, t + 500);
  EXPECT_LT(coin_spin.speed, fast) << "slows down without new coins";
  step_coin_spin(6, t + 2000);
  EXPECT_EQ(coin_spin.speed, 0.0f) << "a second unseen stops it";
  EXPECT_EQ(coin_spin.angle, 0.0f);
  coin_spin = {};
}

} // namespace
} // namespace tvl::neov
