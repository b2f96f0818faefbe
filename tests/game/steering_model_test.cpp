// The steering model: the estimator's and the damping filter's step responses (worked in Python
// from the same recurrences), the wheel forces and the menu functions.
#include "core/app_globals.hpp"
#include "input/force_feedback.hpp"
#include "game/game_clock.hpp"
#include "neov/race_state.hpp"
#include "game/steering_model.hpp"
#include "game/tick_inputs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tvl::game {
namespace {

class SteeringModel : public ::testing::Test {
protected:
  void SetUp() override { start(1); }
  void TearDown() override {
    active_game = 0;
    neov::mirror_track = 0;
    steering_position = 0;
    steering_input = 0.0f;
    steering_changed = false;
    steering_not_gamepad = false;
  }

  static void start(std::uint8_t game) {
    active_game = game;
    steering_input = 0.0f;
    steering_changed = false;
    reset_steering_model();
  }

  // One tick as the games run it: the latch's input, then the position read.
  static std::int32_t tick(float input) {
    steering_changed = input != steering_input;
    steering_input = input;
    const std::int32_t position = read_steering_position();
    steering_position = static_cast<std::int16_t>(position);
    return position;
  }
};

TEST_F(SteeringModel, EstimatorStepResponseForWheelAndGamepad) {
  // Three still ticks, then the input steps to 0.5 and stays. Python (double precision): the
  // estimate jumps to 352.6 with a velocity of 13043/s; with the input unchanged five of six
  // measurements are dropped, so a wheel is carried on by the estimate (past 1024) while a gamepad
  // keeps its own value.
  const struct {
    std::int32_t wheel;
    double estimate;
    double velocity;
  } expected[] = {
      {0, 0.0, 0.0},
      {0, 0.0, 0.0},
      {0, 0.0, 0.0},
      {1024, 352.6236, 13043.3197},
      {418, 417.8402, 13043.3197},
      {483, 483.0568, 13043.3197},
      {548, 548.2733, 13043.3197},
      {613, 613.4899, 13043.3197},
      {679, 678.7065, 13043.3197},
      {950, 949.8146, 18222.7006},
      {1041, 1040.9281, 18222.7006},
      {1132, 1132.0416, 18222.7006},
      {1223, 1223.1551, 18222.7006},
      {1314, 1314.2686, 18222.7006},
      {1405, 1405.3821, 18222.7006},
      {1155, 1154.5437, 12238.7357},
  };
  for (bool wheel : {true, false}) {
    start(1);
    steering_not_gamepad = wheel;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
      const std::int32_t position = tick(i < 3 ? 0.0f : 0.5f);
      EXPECT_EQ(position, wheel ? expected[i].wheel : (i < 3 ? 0 : 1024)) << "tick " << i;
      EXPECT_NEAR(steering_estimator.x[0], expected[i].estimate, 0.05) << "tick " << i;
      EXPECT_NEAR(steering_velocity, expected[i].velocity, 2.0) << "tick " << i;
    }
    // It settles on the wheel's real position.
    for (int i = 0; i < 200; ++i) tick(0.5f);
    EXPECT_EQ(tick(0.5f), 1024);
  }
}

TEST_F(SteeringModel, MeasurementRoundingMirrorAndTickLength) {
  const struct {
    float input;
    std::int32_t position;
  } cases[] = {{0.5f, 1024},          {-1.0f, -2048},   {1.0f, 2048},
               {0.00024414f, 0},      {-0.000245f, -1}, {0.000244140625f, 1}, // halves away from 0
               {-0.000244140625f, -1}};
  for (const auto& c : cases) {
    start(1);
    EXPECT_EQ(tick(c.input), c.position) << c.input;
  }
  start(2);
  EXPECT_EQ(steering_estimator.dt, 0.004f);
  neov::mirror_track = 1;
  EXPECT_EQ(tick(0.5f), -1024);
  start(1);
  EXPECT_EQ(steering_estimator.dt, 0.005f);
  EXPECT_EQ(tick(0.5f), 1024); // the older game ignores the newer game's mirror flag
}

TEST_F(SteeringModel, DampingFilterStepResponses) {
  // Python, the same recurrence in double precision for a step of 1.
  const struct {
    std::uint8_t game;
    std::vector<std::pair<int, double>> samples;
  } games[] = {
      {1,
       {{0, 0.00024135904904198073},
        {1, 0.0011960736515355692},
        {2, 0.003073581330795166},
        {99, 0.9774957734032788},
        {141, 1.043230740584608},
        {1999, 0.999999999999963}}},
      {2, {{0, 0.0001551484234756991}, {1, 0.0007702282324260961}, {249, 1.0146680612502799}}},
  };
  for (const auto& g : games) {
    start(g.game);
    std::size_t next = 0;
    for (int n = 0; next < g.samples.size(); ++n) {
      const double y = filter_wheel_damping(1.0);
      if (n == g.samples[next].first) {
        EXPECT_NEAR(y, g.samples[next].second, 1e-13) << "game " << int{g.game} << " sample " << n;
        ++next;
      }
    }
  }
  wheel_damping_filter.enabled = false;
  EXPECT_EQ(filter_wheel_damping(0.75), 0.75);
}

TEST_F(SteeringModel, WheelForceLevelReachesTheInputDevices) {
  const std::pair<float, float> levels[] = {
      {254.0f, 1.0f}, {-63.5f, -0.5f}, {127.0f, 1.0f}, {-1000.0f, -1.0f}, {0.0f, 0.0f}};
  for (const auto& [force, level] : levels) {
    EXPECT_EQ(set_wheel_force(force), level) << force;
    // The joystick devices apply this level.
    EXPECT_EQ(force_feedback_level.load(), level);
  }
  set_wheel_force(50.0f);
  zero_wheel_force();
  EXPECT_EQ(force_feedback_level.load(), 0.0f);
}

TEST_F(SteeringModel, SpringsDeadBandAndCarForce) {
  // A spring toward 0 from 800: (0 - 800) >> 3 = -100, damping 0, limited to 80.
  steering_position = 800;
  apply_wheel_spring(0, 3, 10, 80);
  EXPECT_FLOAT_EQ(force_feedback_level.load(), -80.0f / 127.0f);
  steering_position = -100;
  steering_velocity_lowpass = 2048.0f; // 2048 / 2^11 = 1
  apply_wheel_spring(0, 4, 11, 80);    // 100 >> 4 = 6, less the damping 1
  EXPECT_FLOAT_EQ(force_feedback_level.load(), (static_cast<float>(100 >> 4) - 1.0f) / 127.0f);
  steering_velocity_lowpass = 0.0f;

  // Race force: the centre latched at 0 with a band of 32; wheel_force_gains 100 %.
  wheel_force_gains = {50.0f, 100.0f, 100.0f};
  force_level_option = 1;
  steering_position = 0;
  EXPECT_EQ(latch_wheel_centre(), 0);
  EXPECT_EQ(wheel_dead_band, 32.0f);
  steering_velocity = 0.0f;
  steering_damping_term = 0.0f;

  const struct {
    std::int16_t position;
    float centre_after;
    float force;
  } band[] = {
      {20, 0.0f, -20.0f * 0.25f},    // inside the band: pulled to the centre
      {100, 68.0f, -32.0f * 0.25f},  // beyond it: the centre follows to 32 behind
      {50, 68.0f, 18.0f * 0.25f},    // back inside
      {-100, -68.0f, 32.0f * 0.25f}, // beyond the other side
  };
  for (const auto& b : band) {
    steering_position = b.position;
    update_wheel_force();
    EXPECT_FLOAT_EQ(wheel_centre, b.centre_after) << b.position;
    EXPECT_FLOAT_EQ(force_feedback_level.load(), b.force / 127.0f) << b.position;
  }

  // The car's force is low-passed by 1/8 a tick, scaled by 1/8 and limited to 360, and the option's
  // gain limits the whole force to 127 x gain.
  steering_position = -68; // at the centre
  wheel_force_target = 8000.0f;
  update_wheel_force();
  EXPECT_FLOAT_EQ(wheel_force_lowpass, 1000.0f);
  EXPECT_FLOAT_EQ(force_feedback_level.load(), 125.0f * 0.25f / 127.0f);
  for (int i = 0; i < 40; ++i) update_wheel_force();
  EXPECT_FLOAT_EQ(force_feedback_level.load(), 90.0f / 127.0f); // 360 x 0.25
  force_level_option = 0;
  update_wheel_force();
  EXPECT_FLOAT_EQ(force_feedback_level.load(), 45.0f / 127.0f);

  // Centring overrides everything with the race-start spring.
  wheel_centring = 1;
  steering_position = 400;
  update_wheel_force();
  EXPECT_FLOAT_EQ(force_feedback_level.load(), -50.0f / 127.0f);
  wheel_centring = 0;

  reset_wheel_force_state();
  EXPECT_EQ(wheel_dead_band, 0.0f);
  EXPECT_EQ(wheel_force_target, 0.0f);
  force_level_option = 1;
  wheel_force_gains = {100.0f, 100.0f, 100.0f};
}

TEST_F(SteeringModel, MenuChoicesFromTheWheel) {
  // wheel_choice (4, 1): q 2048, step 512, half-steps 0..7. From far left, position 0 is
  // half-step 4, choice 2; a move of one half-step and back keeps the choice, two move it.
  const struct {
    std::int16_t position;
    std::int32_t choice;
  } moves[] = {{-5000, 0}, {0, 2}, {-1, 2}, {-513, 1}, {-1, 1}, {511, 2}, {2047, 3}, {5000, 3}};
  for (const auto& m : moves) {
    steering_position = m.position;
    EXPECT_EQ(wheel_choice(4, 1), m.choice) << "position " << m.position;
  }

  const std::pair<std::int16_t, std::int32_t> quarters[] = {
      {-2048, 0}, {-1025, 0}, {-1024, 1}, {-1, 1}, {0, 2}, {1023, 2}, {1024, 3}, {2048, 3}, {-3000, 0}};
  for (const auto& [position, quarter] : quarters) {
    steering_position = position;
    EXPECT_EQ(wheel_quarter(), quarter) << position;
  }

  const struct {
    std::int16_t position;
    float fraction;
    std::int32_t index, slot;
  } spans[] = {
      {2048, 4.99f, 4, 4},      {-2048, 0.0f, 0, 0}, {0, 2.5f, 2, 2},
      {-1884, 0.000212f, 0, 0}, {1884, 4.99f, 4, 4},
  };
  for (const auto& s : spans) {
    steering_position = s.position;
    EXPECT_NEAR(wheel_fraction(5), s.fraction, 1e-4f) << s.position;
    EXPECT_EQ(wheel_index(5), s.index) << s.position;
    EXPECT_EQ(wheel_slot(5), s.slot) << s.position;
  }
  steering_position = 0;
  EXPECT_EQ(wheel_slot(0), 0);
  EXPECT_EQ(wheel_fraction(0), 0.0f);
  EXPECT_EQ(wheel_choice(0, 0), 0);
}

TEST_F(SteeringModel, DetentsKickPauseThenPull) {
  reset_clocks();
  steering_velocity_lowpass = -1280.0f; // a kick of 1280 / 64 = 20
  steering_position = 0;
  wheel_choice(3, 1); // settle the half-step memory on this position
  // Settling: the choice reads 0 until the wheel reads 0 or 2 s pass.
  wheel_select_with_detents(0, 3, 60, 1);
  const float kick = 20.0f / 127.0f;
  // Choice 0 was the last one; now a real choice of 1 appears once settling ends.
  wheel_select_with_detents(2, 3, 60, 1);
  EXPECT_FLOAT_EQ(force_feedback_level.load(), kick);
  // Two frames of no force, then the pull toward choice 1's detent at 0.
  wheel_select_with_detents(1, 3, 60, 1);
  EXPECT_EQ(force_feedback_level.load(), 0.0f);
  wheel_select_with_detents(1, 3, 60, 1);
  EXPECT_EQ(force_feedback_level.load(), 0.0f);
  steering_velocity_lowpass = 0.0f;
  steering_position = 320; // the spring: (0 - 320) >> 5 = -10
  wheel_choice(3, 1);
  wheel_select_with_detents(1, 3, 60, 1);
  EXPECT_FLOAT_EQ(force_feedback_level.load(), -10.0f / 127.0f);
  wheel_select_with_detents(1, 3, 4, 1); // limited by the caller's limit
  EXPECT_FLOAT_EQ(force_feedback_level.load(), -4.0f / 127.0f);

  // A settling period reads choice 0 until more than 2000 ms have passed.
  steering_velocity_lowpass = -1280.0f;
  steering_position = 2047; // choice 2
  millisecond_clock = 100000;
  wheel_select_with_detents(0, 3, 60, 1); // reads 0: a change from 1, so a kick
  EXPECT_FLOAT_EQ(force_feedback_level.load(), kick);
  millisecond_clock = 102000;
  wheel_select_with_detents(1, 3, 60, 1); // still 0, the pause
  EXPECT_EQ(force_feedback_level.load(), 0.0f);
  millisecond_clock = 102001;
  wheel_select_with_detents(1, 3, 60, 1); // settled: choice 2 kicks
  EXPECT_FLOAT_EQ(force_feedback_level.load(), kick);
  steering_velocity_lowpass = 0.0f;
  reset_clocks();
}

} // namespace
} // namespace tvl::game
