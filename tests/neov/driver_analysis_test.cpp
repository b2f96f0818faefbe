// The newer game's driver analysis from scripted pedals, shifter and car poses: dead pedals judged
// per race and over three races, the clutch habit and its gear-change stamp, the spin count, and
// the remembered player's fade.
#include "neov/driver_analysis.hpp"

#include "core/settings_records.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/tick_inputs.hpp"
#include "neov/car_dynamics.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tvl::neov {
namespace {

class DriverAnalysis : public ::testing::Test {
protected:
  void SetUp() override {
    reset_driver_analysis();
    game::millisecond_clock = 100000;
    game::countdown_started_at_ms = 100000;
    game::game_mode = 0;
    game::selected_gear = 0;
    shift_release_time = 0;
    pedals(0, 0, 0);
    game::car_sim_records[0] = {};
    game::car_race_records[0] = {};
  }
  void TearDown() override {
    reset_driver_analysis();
    game::game_mode = 0;
    shift_release_time = 0;
    pedals(0, 0, 0);
  }

  static void pedals(float accelerator, float brake, float clutch) {
    game::accelerator_pedal = accelerator;
    game::clutch_pedal = clutch;
    game::accelerator_fixed = game::pedal_fixed(accelerator);
    game::brake_fixed = game::pedal_fixed(brake);
    game::clutch_fixed = game::pedal_fixed(clutch);
    game::frame_pedals[0] = accelerator;
    game::frame_pedals[1] = brake;
    game::frame_pedals[2] = clutch;
  }
  // One frame `ms` later.
  static void frame(std::int64_t ms = 16) {
    game::millisecond_clock += ms;
    update_driver_analysis();
  }
  // Track select, then a race of `ms` with the pedals as set, then race over.
  static void race(float accelerator, float brake, float clutch, std::int64_t ms = 6000) {
    game::game_mode = 4;
    pedals(0.0f, 0.5f, 0.5f);
    frame();
    game::game_mode = 8;
    game::countdown_started_at_ms = static_cast<std::uint32_t>(game::millisecond_clock.load());
    pedals(accelerator, brake, clutch);
    for (std::int64_t t = 0; t < ms; t += 100) frame(100);
    game::game_mode = 9;
    frame();
  }
};

TEST_F(DriverAnalysis, AStillAcceleratorIsReplacedFiveSecondsIntoTheRaceUntilItMoves) {
  game::game_mode = 4;
  pedals(0.3f, 0.5f, 0.5f);
  frame();
  game::game_mode = 8;
  // The brake and clutch rest at 0, which shows they are there; the accelerator stays at 0.3.
  pedals(0.3f, 0.0f, 0.0f);
  for (int t = 0; t < 49; ++t) frame(100);
  EXPECT_EQ(race_missing_pedals.load(), 0) << "not before 5 s";
  frame(200);
  EXPECT_EQ(race_missing_pedals.load(), pedal_accelerator);
  // Pressed on through more than 256 of its 4096: it works again at once.
  pedals(0.3f + 260.0f / 4096.0f, 0.0f, 0.0f);
  frame();
  EXPECT_EQ(race_missing_pedals.load(), 0);
}

TEST_F(DriverAnalysis, ADeadClutchIsJudgedMissingAfterThreeRacesAndOneGoodRaceClearsIt) {
  // A clutch stuck half way (never 0, never moving) and a brake stuck the same way.
  for (int r = 0; r < 2; ++r) race(1.0f, 0.5f, 0.5f);
  EXPECT_EQ(missing_pedals(), 0);
  race(1.0f, 0.5f, 0.5f);
  EXPECT_EQ(missing_pedals(), pedal_brake | pedal_clutch);
  // From then on missing from the start of the next race.
  game::game_mode = 4;
  frame();
  EXPECT_EQ(race_missing_pedals.load(), pedal_brake | pedal_clutch);
  game::game_mode = 8;
  // The clutch released to 0 in this race: it works, and at race over its judgement goes.
  pedals(1.0f, 0.5f, 0.0f);
  for (int t = 0; t < 60; ++t) frame(100);
  EXPECT_EQ(race_missing_pedals.load(), pedal_brake);
  game::game_mode = 9;
  frame();
  EXPECT_EQ(missing_pedals(), pedal_brake);
}

TEST_F(DriverAnalysis, AMissingPedalMovedInTheAttractModeIsClearedThere) {
  for (int r = 0; r < 3; ++r) race(1.0f, 0.0f, 0.5f);
  ASSERT_EQ(missing_pedals(), pedal_clutch);
  game::game_mode = 0;
  pedals(0.0f, 0.0f, 0.5f);
  frame();
  pedals(0.0f, 0.0f, 0.5f + 200.0f / 4096.0f);
  frame();
  EXPECT_EQ(missing_pedals(), pedal_clutch) << "200 of 4096 is not enough";
  pedals(0.0f, 0.0f, 0.5f + 300.0f / 4096.0f);
  frame();
  EXPECT_EQ(missing_pedals(), 0);
}

TEST_F(DriverAnalysis, ClutchHabitAndTheGearChangeStamp) {
  game::game_mode = 8;
  game::countdown_started_at_ms = 0;
  pedals(0.8f, 0.0f, 0.0f);
  frame();
  EXPECT_EQ(driver_analysis_flags, analysis_pressed_accelerator);
  game::selected_gear = 1;
  frame();
  EXPECT_EQ(driver_analysis_flags, analysis_pressed_accelerator | analysis_changed_gear);

  // Each row: the gear, the clutch pressed, then the tally, the clutch flag and whether the gear
  // change stamps the eased clutch.
  struct Step {
    std::uint8_t gear;
    bool clutch;
    std::int32_t tally;
    bool uses_clutch;
    bool stamped;
  };
  const Step steps[] = {
      {2, false, -1, false, true},  // tally 0 -> -1 into a new gear: stamped
      {3, false, -2, false, false}, // -2: nothing
      {2, true, -1, false, true},   // back to -1 with the clutch: still stamped
      {3, true, 0, false, false},   //
      {4, true, 1, true, false},    // the clutch flag
      {0, false, 1, true, false},   // neutral is no change
  };
  for (const Step& s : steps) {
    shift_release_time = 0;
    game::selected_gear = s.gear;
    pedals(0.8f, 0.0f, s.clutch ? 1.0f : 0.0f);
    frame();
    EXPECT_EQ(clutch_tally, s.tally) << int(s.gear);
    EXPECT_EQ((driver_analysis_flags & analysis_uses_clutch) != 0, s.uses_clutch) << int(s.gear);
    EXPECT_EQ(shift_release_time != 0, s.stamped) << int(s.gear);
  }
  reset_driver_hints();
  EXPECT_EQ(driver_analysis_flags, 0u);
  EXPECT_EQ(clutch_tally, 0);
}

TEST_F(DriverAnalysis, ASpinCountsAtMostOnceEveryTwoSecondsAndNotRightAfterAReset) {
  game::game_mode = 8;
  game::CarSimRecord& car = game::car_sim_records[0];
  car.active = 1;
  car.reset_countdown = -1;
  car.sim_time = 10.0f;
  car.airborne_time = 0.0f;
  // The car turns about its vertical axis by 40 degrees every 210 ms sample, upright.
  float heading = 0.0f;
  const auto sample = [&] {
    heading += 0.7f;
    car.orientation.matrix = {
        std::cos(heading), -std::sin(heading), 0, std::sin(heading), std::cos(heading), 0, 0, 0, 1};
    frame(210);
  };
  // Not racing first: the analysis resets and the clock of its last spin starts now.
  car.reset_countdown = 0;
  frame(210);
  car.reset_countdown = -1;
  for (int i = 0; i < 9; ++i) sample();
  EXPECT_EQ(spin_count, 0) << "no spin within 2 s of the reset";
  sample();
  EXPECT_EQ(spin_count, 1);
  for (int i = 0; i < 9; ++i) sample();
  EXPECT_EQ(spin_count, 1) << "once per 2 s";
  sample();
  EXPECT_EQ(spin_count, 2);
}

TEST_F(DriverAnalysis, TheRememberedPlayerFadesOverAMinute) {
  GameplaySettings settings;
  settings.remember_last_player_profile = 1;
  settings.last_player_profile_pin.fill(0);
  EXPECT_EQ(remembered_profile_fade(settings, 0), 0.0f) << "disarmed";
  stamp_profile_activity_time();
  game::millisecond_clock += 30000;
  EXPECT_FLOAT_EQ(remembered_profile_fade(settings, 0), 0.5f);
  game::millisecond_clock += 31000;
  EXPECT_EQ(remembered_profile_fade(settings, 0), 0.0f);
  EXPECT_EQ(profile_activity_time, 0u) << "disarmed once run out";

  // A remembered login holds it; the forget flag clears the login and marks the record changed.
  settings.last_player_profile_pin[0] = '5';
  EXPECT_EQ(remembered_profile_fade(settings, 0), 1.0f);
  EXPECT_EQ(remembered_profile_fade(settings, 0x20000000), 0.0f);
  EXPECT_EQ(settings.last_player_profile_pin[0], 0);
  EXPECT_EQ(settings.changed, 1);
}

} // namespace
} // namespace tvl::neov
