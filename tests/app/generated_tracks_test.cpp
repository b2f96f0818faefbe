// Every generated track of both games keeps its cars on their road: the attract's demo race on
// each, and three whole laps of a player's race on each, watched tick by tick. No car rises more
// than two car heights above the ground under it (a raised road's edge it fell from, a block it
// drove up onto) and none goes faster than any car runs on the flat, as cars of a demo grid
// standing too close together, or a solid block whose face throws a car, would make them.
#include "app/application.hpp"
#include "cgm/attract_sequence.hpp"
#include "cgm/attract_state.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/race_state.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "neov/demo_race.hpp"
#include "neov/game_modes.hpp"
#include "support/car_watch.hpp"
#include "support/cgm_race_start.hpp"
#include "support/game_data/track_data.hpp"
#include "support/game_runner.hpp"
#include "support/newer_game_attract.hpp"
#include "support/ring_drive.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace tvl::test {
namespace {

struct TrackCase {
  int game;
  int track;
  // The gas held down all the way, as a new player holds it, instead of braking for the bends.
  bool flat_out = false;
};

void PrintTo(const TrackCase& c, std::ostream* os) {
  *os << (c.game == 1 ? "older" : "newer") << " game, track " << c.track + 1
      << (c.flat_out ? ", flat out" : "");
}

std::string case_name(const ::testing::TestParamInfo<TrackCase>& info) {
  return fmt::format("{}_track_{}{}", info.param.game == 1 ? "older" : "newer", info.param.track + 1,
                     info.param.flat_out ? "_flat_out" : "");
}

class GeneratedTrackDemo : public ::testing::TestWithParam<TrackCase> {};

// The attract's demo race on the track, held on its step for 40 s: seven computer cars from the
// demo grid, on the track's paths.
TEST_P(GeneratedTrackDemo, KeepsItsCarsOnTheRoad) {
  const TrackCase& c = GetParam();
  GameRunner runner({.game = static_cast<std::uint8_t>(c.game)});
  Application& app = runner.app();
  if (c.game == 2) {
    ASSERT_TRUE(run_until_cabinet_numbered(runner));
    // The next demo race takes the track after the last one's.
    neov::demo_race_state.first_track_drawn = 1;
    neov::demo_race_state.last_track = c.track - 1;
    neov::pending_attract_step = 13;
    ASSERT_TRUE(
        runner.run_until([] { return game::demo_race == 1 && game::race_simulation_running == 1; }, 4000));
  } else {
    constexpr std::int32_t demo_step = 26;
    ASSERT_TRUE(runner.run_until([] { return cgm::shown_attract_step >= 0; }, 2000));
    cgm::switch_attract_screen(app, cgm::shown_attract_step, false);
    cgm::attract_step = demo_step;
    game::set_countdown(60000);
    // The first demo race draws its track; the next one takes the track after the counter's.
    cgm::switch_attract_screen(app, demo_step, true);
    cgm::switch_attract_screen(app, demo_step, false);
    cgm::demo_track_counter = c.track - 1;
    cgm::switch_attract_screen(app, demo_step, true);
    ASSERT_TRUE(runner.run_until([] { return !cgm::demo_race_loading() && game::demo_race == 1; }, 1000));
  }
  ASSERT_EQ(game::current_track, c.track);
  CarWatch watch;
  runner.set_after_tick([&](std::uint64_t) {
    game::set_countdown(30000);
    watch.watch();
  });
  const std::uint64_t ticks_per_second = c.game == 1 ? 200 : 250;
  runner.run_ticks(10 * ticks_per_second);
  runner.draw_frame(fmt::format("{}-demo-track-{}", c.game == 1 ? "older" : "newer", c.track + 1));
  runner.run_ticks(30 * ticks_per_second);
  runner.set_after_tick({});
  EXPECT_EQ(game::demo_race, 1);
  watch.expect_on_the_road();
  EXPECT_GT(watch.moving_ticks(), 5 * 30 * ticks_per_second) << "the demo's cars race";
}

INSTANTIATE_TEST_SUITE_P(EveryTrack, GeneratedTrackDemo,
                         ::testing::Values(TrackCase{1, 0}, TrackCase{1, 1}, TrackCase{1, 2}, TrackCase{1, 3},
                                           TrackCase{1, 4}, TrackCase{1, 5}, TrackCase{1, 6}, TrackCase{2, 0},
                                           TrackCase{2, 1}, TrackCase{2, 2}, TrackCase{2, 3}, TrackCase{2, 4},
                                           TrackCase{2, 5}, TrackCase{2, 6}),
                         case_name);

class GeneratedTrackLaps : public ::testing::TestWithParam<TrackCase> {};

// A player's race of three laps on the track among the computer cars, driven as fast as the road
// allows (the gas held down wherever the car holds the road ahead at its speed, the brake before a
// bend it could not), from the countdown to the finish, every car watched every tick; and on the
// newer game's first track, whose road climbs to a bridge, with the gas held down all the way. The
// race's clock is kept from running out: the laps are what is watched.
TEST_P(GeneratedTrackLaps, KeepItsCarsOnTheRoad) {
  const TrackCase& c = GetParam();
  const game_data::TrackShape road = game_data::track_shape(c.game, c.track);
  const InputScript script = [&](std::uint64_t) {
    const game::CarSimRecord& car = game::car_sim_records[0];
    const Pedals pedals = c.flat_out ? Pedals{1.0f, 0.0f} : pedals_for_the_road(car, road);
    return TickInput{.steering = steering_along_the_road(car, road),
                     .accelerator = pedals.accelerator,
                     .brake = pedals.brake};
  };
  std::unique_ptr<GameRunner> runner;
  if (c.game == 2) {
    runner = std::make_unique<GameRunner>(GameRunnerOptions{.game = 2});
    ASSERT_NO_FATAL_FAILURE(load_track_race(*runner, c.track, 3));
    ASSERT_TRUE(runner->run_until([] { return game::game_mode == neov::mode_race; }, 2000, script));
  } else {
    runner = std::make_unique<GameRunner>(GameRunnerOptions{.game = 1});
    Application& app = runner->app();
    app.config->cgm_gameplay.tracks[static_cast<std::size_t>(c.track)].laps = 3;
    runner->run_ticks(20);
    game::current_track = c.track;
    set_solo_race_entries(app);
    for (std::uint8_t i = 1; i < 8; ++i) {
      game::RaceEntry& e = game::race_entries[i];
      e.track = static_cast<std::uint8_t>(c.track);
      e.car_model = i;
      e.grid_position = i;
      e.simulating_cabinet = 0;
    }
    ASSERT_TRUE(start_race_from_car_select(*runner));
    ASSERT_TRUE(runner->run_until([] { return game::game_mode == cgm::race; }, 4000, script));
  }
  ASSERT_EQ(game::current_track, c.track);
  CarWatch watch;
  runner->set_after_tick([&](std::uint64_t) {
    if (game::countdown_remaining() < 15000) game::add_countdown_time(15000);
    watch.watch();
  });
  const std::uint64_t ticks_per_second = c.game == 1 ? 200 : 250;
  runner->run_ticks(15 * ticks_per_second, script);
  runner->draw_frame(fmt::format("{}-laps-track-{}", c.game == 1 ? "older" : "newer", c.track + 1));
  // Three laps take under seven minutes on every track (the older game's longest lap about a minute
  // and a half).
  ASSERT_TRUE(runner->run_until([] { return game::car_race_records[0].finished == 1; },
                                420 * ticks_per_second, script))
      << "the player's car finished its laps";
  runner->set_after_tick({});
  watch.expect_on_the_road();
  EXPECT_GT(watch.moving_ticks(), 7 * 30 * ticks_per_second) << "the field races";
  EXPECT_EQ(runner->validation_errors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryTrack, GeneratedTrackLaps,
                         ::testing::Values(TrackCase{1, 0}, TrackCase{1, 1}, TrackCase{1, 2}, TrackCase{1, 3},
                                           TrackCase{1, 4}, TrackCase{1, 5}, TrackCase{1, 6}, TrackCase{2, 0},
                                           TrackCase{2, 1}, TrackCase{2, 2}, TrackCase{2, 3}, TrackCase{2, 4},
                                           TrackCase{2, 5}, TrackCase{2, 6}, TrackCase{2, 0, true}),
                         case_name);

} // namespace
} // namespace tvl::test
