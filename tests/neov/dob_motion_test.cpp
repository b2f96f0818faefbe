// The dob motion profile stepped tick by tick: constant and accelerated passes, once, segments,
// reversing, and the profiles that would divide by zero or loop for ever.
#include "neov/dob_motion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tvl::neov {
namespace {

constexpr double pi = std::numbers::pi;

DobMotion spin(double deg_per_s, double degrees, double deg_per_s2 = 0.0) {
  const DobMotionUnits u = spin_units();
  DobMotion m;
  m.build(deg_per_s * u.speed_per_tick, degrees * u.distance, deg_per_s2 * u.acceleration_per_tick2);
  return m;
}

TEST(DobMotion, ProfilesFromTokenUnits) {
  const DobMotion back = spin(-90.0, 360.0);
  EXPECT_EQ(back.state, DobMotion::backward);
  EXPECT_NEAR(back.speed, 0.5 * pi / 100000.0, 1e-12);
  EXPECT_NEAR(back.pass_ticks, 400000, 1);

  // followz 60 100 10: sqrt(A x D) caps the speed, half the distance accelerates, no cruise.
  const DobMotionUnits f = follow_units();
  DobMotion follow;
  follow.build(60.0 * f.speed_per_tick, 100.0, 10.0 * f.acceleration_per_tick2);
  EXPECT_EQ(follow.state, DobMotion::accelerate_out);
  EXPECT_NEAR(follow.acceleration, 1.4666667e-9, 1e-15);
  EXPECT_NEAR(follow.speed, 0.000383, 1e-6);
  EXPECT_NEAR(follow.acceleration_distance, 50.0, 0.01);
  EXPECT_EQ(follow.pass_ticks, 0);

  // The follow defaults: 120 feet a second over 1800 feet.
  DobMotion defaults;
  defaults.build(0.0012f, 1800.0, 0.0);
  EXPECT_EQ(defaults.pass_ticks, 1499999);
}

TEST(DobMotion, ConstantSpinWithOnceStopsAtItsDistanceAfterOnePass) {
  DobMotion m = spin(90.0, 90.0); // a quarter turn in one second
  std::uint8_t running = 1;
  std::uint32_t passes = 0;
  float value = 0.0f;
  for (int tick = 0; tick < 400 && running; ++tick) {
    const DobMotion::Step s = m.advance(400, 1, running);
    passes += s.passes_ended;
    value = s.value;
    EXPECT_LE(value, float(pi / 2) + 1e-5f);
  }
  EXPECT_EQ(running, 0);
  EXPECT_EQ(passes, 1u);
  EXPECT_NEAR(value, pi / 2, 1e-4);
  // Stopped at the end: further steps change nothing.
  EXPECT_NEAR(m.advance(0, 1, running).value, pi / 2, 1e-4);
}

TEST(DobMotion, ConstantSpeedRepeatsForward) {
  DobMotion m = spin(360.0, 360.0);
  std::uint8_t running = 1;
  EXPECT_NEAR(m.advance(50000, 0, running).value, pi, 1e-3);
  const DobMotion::Step s = m.advance(75000, 0, running);
  EXPECT_EQ(s.passes_ended, 1u);
  EXPECT_NEAR(s.value, pi / 2, 1e-3);
  EXPECT_EQ(running, 1);
}

TEST(DobMotion, AcceleratedProfileGoesOutAndBackSmoothly) {
  const DobMotionUnits f = follow_units();
  DobMotion m;
  m.build(60.0 * f.speed_per_tick, 500.0, 30.0 * f.acceleration_per_tick2);
  ASSERT_GT(m.pass_ticks, 0);
  const std::uint32_t cycle = 2u * (2u * std::uint32_t(m.acceleration_ticks) + std::uint32_t(m.pass_ticks));
  std::uint8_t running = 1;
  float previous = 0.0f, peak = 0.0f;
  std::uint32_t passes = 0;
  const std::uint32_t step = 400;
  for (std::uint32_t t = 0; t < cycle + step; t += step) {
    const DobMotion::Step s = m.advance(t == 0 ? 0 : step, 0, running);
    passes += s.passes_ended;
    EXPECT_LE(std::fabs(s.value - previous), m.speed * step * 1.01f + 1e-3f) << "jump at tick " << t;
    previous = s.value;
    peak = std::max(peak, s.value);
  }
  EXPECT_NEAR(peak, 500.0f, 0.5f);
  EXPECT_EQ(passes, 2u);
  EXPECT_NEAR(previous, 0.0f, 0.5f);
}

TEST(DobMotion, OnceStopsAnAcceleratedProfileAtTheFarEnd) {
  const DobMotionUnits f = follow_units();
  DobMotion m;
  m.build(60.0 * f.speed_per_tick, 500.0, 30.0 * f.acceleration_per_tick2);
  std::uint8_t running = 1;
  float value = 0.0f;
  for (int i = 0; i < 10000 && running; ++i) value = m.advance(400, 1, running).value;
  EXPECT_EQ(running, 0);
  EXPECT_EQ(m.state, DobMotion::accelerate_back);
  EXPECT_EQ(m.elapsed, 0u);
  EXPECT_NEAR(value, 500.0f, 0.5f);
}

TEST(DobMotion, ReversingInTheCruiseKeepsThePosition) {
  const DobMotionUnits f = follow_units();
  DobMotion m;
  m.build(60.0 * f.speed_per_tick, 500.0, 30.0 * f.acceleration_per_tick2);
  std::uint8_t running = 1;
  const std::uint32_t into_cruise = std::uint32_t(m.acceleration_ticks) + std::uint32_t(m.pass_ticks) / 2;
  const float before = m.advance(into_cruise, 0, running).value;
  ASSERT_EQ(m.state, DobMotion::cruise_out);
  m.reverse();
  EXPECT_EQ(m.state, DobMotion::cruise_back);
  EXPECT_NEAR(m.advance(0, 0, running).value, before, 0.01f);
  EXPECT_LT(m.advance(1000, 0, running).value, before);
}

TEST(DobMotion, SegmentsPauseBetweenParts) {
  DobMotion m = spin(360.0, 360.0);
  m.split(4, 0.5); // four quarter turns, half a second apart
  EXPECT_EQ(m.pass_ticks, 25000);
  EXPECT_NEAR(m.pause_ticks, 50000.0f, 0.0f);
  std::uint8_t running = 1;
  EXPECT_NEAR(m.advance(25000, 0, running).value, pi / 2, 1e-3); // end of the first quarter
  EXPECT_NEAR(m.advance(40000, 0, running).value, pi / 2, 1e-3); // pausing
  EXPECT_EQ(m.advance(20000, 0, running).passes_ended, 1u);
  EXPECT_EQ(m.segment, 2);
  EXPECT_NEAR(m.advance(25000, 0, running).value, pi, 1e-3); // end of the second quarter
}

TEST(DobMotion, APauseBelowZeroCountsAsNone) {
  for (std::uint8_t once : {0, 1}) {
    SCOPED_TRACE(int(once));
    DobMotion m = spin(90.0, 360.0);
    m.split(2, -5.0); // -500000 ticks, longer than the 200000-tick pass
    EXPECT_EQ(m.pause_ticks, 0.0f);
    std::uint8_t running = 1;
    EXPECT_NEAR(m.advance(0, once, running).value, 0.0, 1e-6);
    EXPECT_NEAR(m.advance(100000, once, running).value, pi / 2, 1e-3);
    if (once) {
      EXPECT_EQ(m.advance(150000, once, running).passes_ended, 1u);
      EXPECT_EQ(running, 0);
    } else {
      EXPECT_NEAR(m.advance(150000, once, running).value, 5 * pi / 4, 1e-3); // 50000 into the second
      EXPECT_EQ(m.segment, 2);
    }
  }
  // Set by hand, such a pause (or a pass of no length) still lets every step return.
  for (std::uint8_t once : {0, 1}) {
    for (std::int32_t state : {0, 1, 2, 5}) {
      DobMotion m = spin(90.0, 360.0, state >= 2 ? 90.0 : 0.0);
      m.state = state;
      m.pause_ticks = -500000.0f;
      m.segment_count = 2;
      m.segment = 1;
      std::uint8_t running = 1;
      EXPECT_TRUE(std::isfinite(m.advance(300000, once, running).value));
      m.pass_ticks = -7;
      m.acceleration_ticks = -7;
      EXPECT_TRUE(std::isfinite(m.advance(0xFFFFFFFF, once, running).value));
    }
  }
}

TEST(DobMotion, ExtremeProfilesStayFiniteAndReturn) {
  std::uint8_t running = 1;
  // A stationary spin: the pass never ends.
  DobMotion still = spin(0.0, 90.0);
  EXPECT_GT(still.pass_ticks, 1000000);
  EXPECT_EQ(still.advance(100000, 0, running).value, 0.0f);

  // Faster than one pass a tick, and with an acceleration so high that no phase lasts a tick:
  // a huge step must come back at once.
  DobMotion fast = spin(1e9, 1.0);
  EXPECT_GE(fast.pass_ticks, 1);
  EXPECT_TRUE(std::isfinite(fast.advance(0x7FFFFFFF, 0, running).value));
  DobMotion sharp = spin(1e9, 1.0, 1e12);
  EXPECT_TRUE(std::isfinite(sharp.advance(0x7FFFFFFF, 0, running).value));
  EXPECT_TRUE(std::isfinite(sharp.advance(0xFFFFFFFF, 0, running).value));
}

} // namespace
} // namespace tvl::neov
