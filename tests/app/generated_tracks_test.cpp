// Every generated track of both games keeps its cars on their road: the attract's demo race on
// each, and a player's race driven flat out on each of the newer game's, watched tick by tick. No
// car rises more than two car heights above the road under it and none goes faster than any car
// runs on the flat, as cars of a demo grid standing too close together, or a solid block whose
// face throws a car, would make them.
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
#include "support/game_data/track_data.hpp"
#include "support/game_runner.hpp"
#include "support/newer_game_attract.hpp"
#include "support/ring_drive.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

namespace tvl::test {
namespace {

struct TrackCase {
  int game;
  int track;
};

void PrintTo(const TrackCase& c, std::ostream* os) {
  *os << (c.game == 1 ? "older" : "newer") << " game, track " << c.track + 1;
}

std::string case_name(const ::testing::TestParamInfo<TrackCase>& info) {
  return fmt::format("{}_track_{}", info.param.game == 1 ? "older" : "newer", info.param.track + 1);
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
  CarWatch watch(c.game, c.track);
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

class GeneratedTrackFlatOut : public ::testing::TestWithParam<TrackCase> {};

// A player's race on the newer game's track, the gas held down from the countdown on and the
// wheel on the road ahead, among the computer cars, for 45 s.
TEST_P(GeneratedTrackFlatOut, KeepsItsCarsOnTheRoad) {
  const TrackCase& c = GetParam();
  GameRunner runner({.game = 2});
  ASSERT_NO_FATAL_FAILURE(load_track_race(runner, c.track, 3));
  const game_data::TrackShape road = game_data::track_shape(2, c.track);
  const InputScript script = [&](std::uint64_t) {
    return TickInput{.steering = steering_along_the_road(game::car_sim_records[0], road),
                     .accelerator = 1.0f};
  };
  ASSERT_TRUE(runner.run_until([] { return game::game_mode == neov::mode_race; }, 2000, script));
  CarWatch watch(2, c.track);
  runner.set_after_tick([&](std::uint64_t) { watch.watch(); });
  runner.run_ticks(250 * 15, script);
  runner.draw_frame(fmt::format("newer-flat-out-track-{}", c.track + 1));
  runner.run_ticks(250 * 30, script);
  runner.set_after_tick({});
  EXPECT_EQ(game::game_mode, neov::mode_race);
  watch.expect_on_the_road();
}

INSTANTIATE_TEST_SUITE_P(EveryNewerTrack, GeneratedTrackFlatOut,
                         ::testing::Values(TrackCase{2, 0}, TrackCase{2, 1}, TrackCase{2, 2}, TrackCase{2, 3},
                                           TrackCase{2, 4}, TrackCase{2, 5}, TrackCase{2, 6}),
                         case_name);

} // namespace
} // namespace tvl::test
