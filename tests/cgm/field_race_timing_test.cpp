// A race of the older game with seven computer cars on the generated data set, run by the game
// runner through the real frame loop: the field leaves the grid and laps the track, its positions
// following the distances raced, until the race time runs out; screenshots of the grid, the field
// racing and the race over are kept.
#include "app/application.hpp"
#include "cgm/front_end.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/race_state.hpp"
#include "core/config.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "support/game_data.hpp"
#include "support/game_runner.hpp"
#include "support/ring_drive.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace tvl::test {
namespace {

// Round the generated first track at a steady pace.
TickInput drive_round_the_ring(std::uint64_t) {
  TickInput input;
  const game::CarSimRecord& car = game::car_sim_records[0];
  input.steering = steering_round_the_ring(car);
  input.accelerator = car.speedometer < 60.0f ? 1.0f : 0.3f;
  if (game::time_out_coasting) {
    input.accelerator = 0.0f;
    input.brake = 1.0f;
  }
  return input;
}

// The game booted on the generated data set with a one-lap solo race set up on the first track,
// the player on the front of the grid and seven computer cars behind.
class FieldRace {
public:
  FieldRace() {
    write_game_data(data_.path(), GameDataGames::cgm);
    runner_ = std::make_unique<GameRunner>(GameRunnerOptions{.game = 1, .data_root = data_.path()});
    Application& app = runner_->app();
    app.config->cgm_gameplay.tracks[0].laps = 1;
    runner_->run_ticks(20);
    game::current_track = 0;
    cgm::setup_solo_race_entries(app);
    for (std::uint8_t i = 1; i < 8; ++i) {
      game::RaceEntry& e = game::race_entries[i];
      e.track = 0;
      e.car_model = i;
      e.grid_position = i;
      e.simulating_cabinet = 0;
    }
    loaded_ = cgm::load_solo_race_data(app);
    if (loaded_) cgm::start_solo_race(app);
  }

  bool loaded() const { return loaded_; }
  GameRunner& runner() { return *runner_; }

  // Runs ticks with the ring script until `done` holds, at most `limit` ticks.
  bool run_until(const std::function<bool()>& done, std::uint64_t limit) {
    for (std::uint64_t n = 0; n < limit; n += 20) {
      if (done()) return true;
      runner_->run_ticks(20, drive_round_the_ring);
    }
    return done();
  }

private:
  TempDir data_{"cgm-field-data"};
  std::unique_ptr<GameRunner> runner_;
  bool loaded_ = false;
};

TEST(CgmFieldRace, SevenComputerCarsRaceTheTrackWithThePlayerUntilTheTimeRunsOut) {
  FieldRace race;
  ASSERT_TRUE(race.loaded());
  GameRunner& runner = race.runner();
  ASSERT_EQ(game::game_mode, cgm::pre_race);
  EXPECT_EQ(game::car_count, 8);
  EXPECT_EQ(cgm::local_drone_count, 7);
  runner.run_ticks(200);
  runner.draw_frame("cgm-field-grid");
  ASSERT_TRUE(race.run_until([] { return game::game_mode == cgm::race; }, 2500));

  std::array<game::Vec3, 8> grid{};
  for (std::size_t c = 0; c < 8; ++c) grid[c] = game::car_sim_records[c].position;
  runner.run_ticks(1000, drive_round_the_ring);
  std::array<float, 8> distance{};
  for (std::size_t c = 0; c < 8; ++c) {
    const game::Vec3 moved = game::car_sim_records[c].position - grid[c];
    EXPECT_GT(std::sqrt(game::dot(moved, moved)), 50.0f) << "car " << c << " left the grid";
    distance[c] = game::car_race_records[c].track_distance;
  }
  runner.run_ticks(1000, drive_round_the_ring);
  for (std::size_t c = 0; c < 8; ++c)
    EXPECT_GT(game::car_race_records[c].track_distance, distance[c]) << "car " << c << " raced on";
  // The race positions follow the distances.
  for (std::size_t a = 0; a < 8; ++a)
    for (std::size_t b = 0; b < 8; ++b)
      if (game::car_race_records[a].track_distance > game::car_race_records[b].track_distance + 1.0f)
        EXPECT_LT(game::car_race_records[a].race_position, game::car_race_records[b].race_position)
            << a << " ahead of " << b;
  runner.draw_frame("cgm-field-mid-race");

  // Every car drives a whole lap's distance before the race time runs out.
  ASSERT_TRUE(race.run_until(
      [] {
        return std::all_of(game::car_race_records.begin(), game::car_race_records.begin() + 8,
                           [](const game::CarRaceRecord& r) { return r.track_distance > 2600.0f; });
      },
      12000));
  {
    const std::lock_guard lock(runner.app().simulation_mutex);
    game::set_countdown(0);
  }
  ASSERT_TRUE(race.run_until([] { return game::game_mode == cgm::race_over_wait; }, 6000));
  runner.draw_frame("cgm-field-race-over");
  EXPECT_EQ(runner.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
