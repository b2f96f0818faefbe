// A race with its window minimised: nothing is drawn, the simulation ticks on, and the game's
// frames follow it. When the window comes back no computer car is taken for one that jumped along
// the track and put back (the newer game's check of how far a car went in a frame), and a car that
// drove through a checkpoint meanwhile has passed it (the older game looks for its cars inside a
// checkpoint's circle frame by frame).
#include "game/car_records.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "support/game_runner.hpp"
#include "support/newer_game_attract.hpp"
#include "support/older_game_race.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace tvl::test {
namespace {

bool being_put_back(std::size_t c) {
  const game::CarSimRecord& sim = game::car_sim_records[c];
  const game::CarRaceRecord& race = game::car_race_records[c];
  return sim.reset_countdown >= 0 || sim.off_path != 0 || race.restart_request != 0 || race.resetting != 0;
}

// How far car c has to go to its next checkpoint, across the ground; infinite without one.
float to_next_checkpoint(std::size_t c) {
  const std::int16_t next = game::car_sim_records[c].next_checkpoint;
  if (next < 0 || next >= game::race_checkpoints.count) return INFINITY;
  const game::Vec3 d = game::car_race_records[c].position - game::race_checkpoints.checkpoints[next].position;
  return std::sqrt(d.x * d.x + d.z * d.z);
}

class MinimisedWindow : public ::testing::TestWithParam<std::uint8_t> {};

TEST_P(MinimisedWindow, TheRaceGoesOnAsTheSimulationDroveItThroughFiveSecondsWithNothingDrawn) {
  const std::uint8_t game_id = GetParam();
  const bool older = game_id == 1;
  GameRunner runner({.game = game_id});
  if (older) {
    const char* missed = reach_older_race(runner);
    ASSERT_EQ(missed, nullptr) << missed;
  } else {
    ASSERT_NO_FATAL_FAILURE(start_first_track_race(runner));
  }
  const std::uint64_t ticks_per_second = older ? 200 : 250;
  // The computer cars get going; the player's car waits on the grid.
  runner.run_ticks(2 * ticks_per_second);

  std::array<bool, game::race_car_count> computer_car{};
  int computer_cars = 0;
  for (std::size_t c = 1; c < game::race_car_count; ++c) {
    computer_car[c] =
        game::car_sim_records[c].active == 1 && game::car_sim_records[c].speed > 20.0f && !being_put_back(c);
    computer_cars += computer_car[c] ? 1 : 0;
  }
  ASSERT_GE(computer_cars, 3) << "computer cars under way";

  // The older game's window goes while a computer car is two seconds short of its next checkpoint.
  std::size_t through = 0;
  std::int16_t checkpoint = -1;
  if (older) {
    ASSERT_TRUE(runner.run_until(
        [&] {
          for (std::size_t c = 1; c < game::race_car_count; ++c)
            if (computer_car[c] && to_next_checkpoint(c) < 2.0f * game::car_sim_records[c].speed) through = c;
          return through != 0;
        },
        30 * ticks_per_second))
        << "a computer car nears a checkpoint";
    checkpoint = game::car_sim_records[through].next_checkpoint;
  }

  std::array<std::uint64_t, game::race_car_count> put_back_at{};
  runner.set_after_tick([&](std::uint64_t tick) {
    for (std::size_t c = 1; c < game::race_car_count; ++c)
      if (computer_car[c] && put_back_at[c] == 0 && being_put_back(c)) put_back_at[c] = tick;
  });
  std::array<float, game::race_car_count> distance_before{};
  for (std::size_t c = 0; c < game::race_car_count; ++c)
    distance_before[c] = game::car_race_records[c].track_distance;

  runner.minimise_window(true);
  runner.run_ticks(5 * ticks_per_second);
  ASSERT_THROW(runner.draw_frame("minimised"), std::runtime_error) << "nothing to draw on";
  for (std::size_t c = 1; c < game::race_car_count; ++c) {
    // Five seconds at the 20 ft/s they were past at the least.
    if (computer_car[c] && put_back_at[c] == 0)
      EXPECT_GT(game::car_race_records[c].track_distance, distance_before[c] + 100.0f)
          << "car " << c << ": the race the frames see stood still";
  }
  runner.minimise_window(false);
  runner.run_ticks(ticks_per_second / 2);
  runner.draw_frame(older ? "minimised-older-race-back" : "minimised-newer-race-back");
  ASSERT_EQ(game::game_mode, 8) << "still racing";

  for (std::size_t c = 1; c < game::race_car_count; ++c)
    EXPECT_EQ(put_back_at[c], 0u) << "car " << c << " was put back at tick " << put_back_at[c];
  if (older) {
    EXPECT_EQ(game::car_sim_records[through].last_checkpoint, checkpoint)
        << "car " << through << " drove through checkpoint " << checkpoint;
  }
  EXPECT_EQ(runner.validation_errors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothGames, MinimisedWindow, ::testing::Values(std::uint8_t{1}, std::uint8_t{2}),
                         [](const auto& info) { return info.param == 1 ? "OlderGame" : "NewerGame"; });

} // namespace
} // namespace tvl::test
