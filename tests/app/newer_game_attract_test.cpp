// The newer game's attract mode through the program on the generated data set: the radio button
// walks the steps to a demo race, where seven computer cars race the track at speed with the
// camera on one of them; the pedal leaves the demo for the track select. Screenshots of the demo.
#include "app/application.hpp"
#include "core/game_action.hpp"
#include "game/car_records.hpp"
#include "game/race_state.hpp"
#include "neov/attract_steps.hpp"
#include "neov/demo_race.hpp"
#include "neov/game_modes.hpp"
#include "support/game_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tvl::test {
namespace {

constexpr std::uint32_t radio = 1u << static_cast<unsigned>(GameAction::radio);

class NewerGameAttract : public ::testing::Test {
protected:
  GameRunner runner_{{.game = 2}};

  // Display frames with these controls (four ticks each).
  void frames(int n, TickInput input = {}) {
    runner_.run_ticks(4 * static_cast<std::uint64_t>(n), [input](std::uint64_t) { return input; });
  }
  // A short press of the radio button ends the step shown.
  void next_step() {
    frames(2, {.actions = radio});
    frames(2);
  }
  void walk_to_step(std::uint8_t step) {
    for (int k = 0; k < 80 && neov::attract_state.shown_step != step; ++k) next_step();
    ASSERT_EQ(neov::attract_state.shown_step, step);
  }
  void shot(const std::string& name) { runner_.draw_frame("newer-attract-" + name); }
};

TEST_F(NewerGameAttract, ADemoRaceRunsItsComputerCarsAtSpeedAndThePedalLeavesIt) {
  frames(4);
  walk_to_step(13);
  ASSERT_EQ(game::demo_race, 1);
  const std::int32_t track = game::current_track;
  EXPECT_GE(track, 0);
  EXPECT_LE(track, 6);
  EXPECT_NE(game::viewed_car, 0) << "car 0 is empty in a demo";
  EXPECT_EQ(game::car_sim_records[0].active, 0);
  for (std::size_t c = 1; c < 8; ++c) EXPECT_EQ(game::car_sim_records[c].active, 1) << c;
  shot("demo-start");

  // The computer cars drive off on their own.
  ASSERT_TRUE(
      runner_.run_until([] { return game::car_sim_records[game::viewed_car].speedometer > 60.0f; }, 5000));
  frames(60);
  shot("demo-at-speed");
  int moving = 0;
  for (std::size_t c = 1; c < 8; ++c) moving += game::car_sim_records[c].speedometer > 30.0f ? 1 : 0;
  EXPECT_GE(moving, 5) << "the field races";
  EXPECT_EQ(game::game_mode, neov::mode_attract);

  // The pedal ends the demo and starts the track select.
  frames(2, {.accelerator = 1.0f});
  frames(2);
  EXPECT_EQ(game::game_mode, neov::mode_track_select);
  EXPECT_EQ(game::demo_race, 0);
  EXPECT_EQ(game::viewed_car, 0);
  EXPECT_EQ(runner_.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
