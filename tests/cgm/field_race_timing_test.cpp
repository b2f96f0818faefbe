// A race of the older game with seven computer cars on the generated data set, run by the game
// runner through the real frame loop: the field starts on the grid facing down the road, races
// the track at speed, passes its checkpoints in order (the time bonus extends the countdown),
// finishes, and the race ends once the player crosses the line; screenshots of the grid, the
// field racing and the race over are kept.
#include "app/application.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/race_screens.hpp"
#include "cgm/race_state.hpp"
#include "core/config.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_route.hpp"
#include "game/race_route_data.hpp"
#include "game/race_state.hpp"
#include "support/cgm_race_start.hpp"
#include "support/game_data.hpp"
#include "support/game_data/track_data.hpp"
#include "support/game_runner.hpp"
#include "support/ring_drive.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tvl::test {
namespace {

// The older game's generated first track: a ring about the origin, raced with decreasing angle.
const game_data::TrackShape& first_track() {
  static const game_data::TrackShape ring = game_data::track_shape(1, 0);
  return ring;
}

// Round the generated first track at a steady pace; braking once the race time is out.
TickInput drive_round_the_ring(std::uint64_t) {
  TickInput input;
  const game::CarSimRecord& car = game::car_sim_records[0];
  input.steering = steering_round_the_ring(car, first_track());
  input.accelerator = car.speedometer < 60.0f ? 1.0f : 0.3f;
  if (game::time_out_coasting) {
    input.accelerator = 0.0f;
    input.brake = 1.0f;
  }
  return input;
}

// How well the car's heading agrees with the way the race runs round the ring (1 straight down
// the road, -1 facing back).
float heading_along_the_road(const game::CarSimRecord& car) {
  const float angle = std::atan2(car.position.y, car.position.x);
  const float along_x = std::sin(angle), along_y = -std::cos(angle);
  const game::Matrix3& m = car.orientation.matrix;
  return m[0] * along_x + m[3] * along_y;
}

float distance_from_centre_line(const game::CarSimRecord& car) {
  return std::abs(std::hypot(car.position.x, car.position.y) - first_track().radius);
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
    set_solo_race_entries(app);
    for (std::uint8_t i = 1; i < 8; ++i) {
      game::RaceEntry& e = game::race_entries[i];
      e.track = 0;
      e.car_model = i;
      e.grid_position = i;
      e.simulating_cabinet = 0;
    }
    loaded_ = start_race_from_car_select(*runner_);
  }

  bool loaded() const { return loaded_; }
  GameRunner& runner() { return *runner_; }

  // A drawn frame kept as a screenshot. The drawn frame's UI pass can leave the program's UI
  // holding the controls (the race would then lose the wheel); the race goes on driven.
  void picture(const std::string& name) {
    runner_->draw_frame(name);
    runner_->app().input.set_ui_focus(0);
  }

  // Runs ticks with the ring script, 20 at a time, calling `each` after every 20, until `done`
  // holds; at most `limit` ticks.
  bool run_until(const std::function<bool()>& done, std::uint64_t limit,
                 const std::function<void()>& each = {}) {
    for (std::uint64_t n = 0; n < limit; n += 20) {
      if (done()) return true;
      runner_->run_ticks(20, drive_round_the_ring);
      if (each) each();
    }
    return done();
  }

private:
  TempDir data_{"cgm-field-data"};
  std::unique_ptr<GameRunner> runner_;
  bool loaded_ = false;
};

TEST(CgmFieldRace, SevenComputerCarsRaceTheTrackPassTheirCheckpointsAndFinishWithThePlayer) {
  FieldRace race;
  ASSERT_TRUE(race.loaded());
  GameRunner& runner = race.runner();
  ASSERT_EQ(game::game_mode, cgm::pre_race);
  EXPECT_EQ(game::car_count, 8);
  EXPECT_EQ(cgm::local_drone_count, 7);
  ASSERT_EQ(game::race_route.laps, 1);
  const std::int16_t lap_checkpoint = game::race_route.lap_checkpoint;

  // The grid: every car on the road, facing down it.
  runner.run_ticks(200);
  for (std::size_t c = 0; c < 8; ++c) {
    const game::CarSimRecord& car = game::car_sim_records[c];
    EXPECT_GT(heading_along_the_road(car), 0.95f) << "car " << c << " faces down the road";
    EXPECT_LT(distance_from_centre_line(car), first_track().half_width) << "car " << c << " on the road";
  }
  race.picture("cgm-field-grid");
  ASSERT_TRUE(race.run_until([] { return game::game_mode == cgm::race; }, 2500));

  // The checkpoints each car passes, in order, and the race distances as they grow.
  std::array<std::vector<std::int16_t>, 8> passed;
  std::array<float, 8> distance{};
  for (std::size_t c = 0; c < 8; ++c) distance[c] = game::car_race_records[c].track_distance;
  std::array<bool, 8> distance_fell{};
  std::uint32_t extensions = 0;
  std::uint32_t countdown_length = game::countdown_length_ms;
  float fastest_computer_car = 0.0f;
  const auto watch = [&] {
    for (std::size_t c = 0; c < 8; ++c) {
      const game::CarSimRecord& car = game::car_sim_records[c];
      if (passed[c].empty() ? car.last_checkpoint != 0 : car.last_checkpoint != passed[c].back())
        passed[c].push_back(car.last_checkpoint);
      const float d = game::car_race_records[c].track_distance;
      if (d < distance[c] - 5.0f) distance_fell[c] = true;
      distance[c] = d;
      if (c != 0) fastest_computer_car = std::max(fastest_computer_car, car.speed);
    }
    if (game::countdown_length_ms > countdown_length) ++extensions;
    countdown_length = game::countdown_length_ms;
  };

  race.run_until([] { return false; }, 1000, watch);
  for (std::size_t c = 1; c < 8; ++c) {
    const game::CarSimRecord& car = game::car_sim_records[c];
    EXPECT_GT(heading_along_the_road(car), 0.8f) << "car " << c << " races down the road";
    EXPECT_LT(distance_from_centre_line(car), first_track().half_width) << "car " << c << " on the road";
  }
  // The race positions follow the distances.
  for (std::size_t a = 0; a < 8; ++a)
    for (std::size_t b = 0; b < 8; ++b)
      if (game::car_race_records[a].track_distance > game::car_race_records[b].track_distance + 1.0f)
        EXPECT_LT(game::car_race_records[a].race_position, game::car_race_records[b].race_position)
            << a << " ahead of " << b;
  race.picture("cgm-field-mid-race");

  // The computer cars finish ahead of the player, who ends the race on crossing the line.
  ASSERT_TRUE(race.run_until([] { return game::car_race_records[0].finished == 1; }, 24000, watch));
  EXPECT_EQ(cgm::race_screens.race_over_shown, 1);
  const std::vector<std::int16_t> route{1, 2, 3, lap_checkpoint};
  std::size_t finishers = 0;
  for (std::size_t c = 0; c < 8; ++c) {
    EXPECT_FALSE(distance_fell[c]) << "car " << c;
    // In route order; a car held up in the pile at the line may not have reached it yet.
    ASSERT_LE(passed[c].size(), route.size()) << "car " << c;
    EXPECT_TRUE(std::equal(passed[c].begin(), passed[c].end(), route.begin())) << "car " << c;
    if (game::car_race_records[c].finished != 1) continue;
    ++finishers;
    EXPECT_EQ(passed[c], route) << "car " << c;
    EXPECT_EQ(game::car_sim_records[c].checkpoint_lap, 1) << "car " << c;
  }
  EXPECT_GE(finishers, 7u);
  EXPECT_GT(fastest_computer_car, 95.0f);
  EXPECT_GE(extensions, 2u);
  EXPECT_GT(game::race_time_budget.awarded, 0);
  // The finishers hold the first places in the order they crossed the line.
  for (std::size_t a = 0; a < 8; ++a)
    for (std::size_t b = 0; b < 8; ++b) {
      const game::CarRaceRecord& x = game::car_race_records[a];
      const game::CarRaceRecord& y = game::car_race_records[b];
      if (x.finished == 1 && (y.finished != 1 || x.finish_value < y.finish_value))
        EXPECT_LT(x.race_position, y.race_position) << a << " finished before " << b;
    }

  // The player's finish leaves five seconds on the clock; the field stops and the race is over.
  EXPECT_LE(game::countdown_remaining(), 5000);
  ASSERT_TRUE(race.run_until([] { return game::game_mode == cgm::race_over_wait; }, 3000));
  race.picture("cgm-field-race-over");
  EXPECT_EQ(runner.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
