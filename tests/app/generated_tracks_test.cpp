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
#include <vector>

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

// A player's race of that many laps on the track among the seven computer cars, run on from its
// countdown until it starts, the script driving.
void start_player_race(std::unique_ptr<GameRunner>& runner, int game, int track, std::int32_t laps,
                       const InputScript& script) {
  if (game == 2) {
    runner = std::make_unique<GameRunner>(GameRunnerOptions{.game = 2});
    ASSERT_NO_FATAL_FAILURE(load_track_race(*runner, track, laps));
    ASSERT_TRUE(runner->run_until([] { return game::game_mode == neov::mode_race; }, 2000, script));
  } else {
    runner = std::make_unique<GameRunner>(GameRunnerOptions{.game = 1});
    Application& app = runner->app();
    app.config->cgm_gameplay.tracks[static_cast<std::size_t>(track)].laps = static_cast<std::uint8_t>(laps);
    runner->run_ticks(20);
    game::current_track = track;
    set_solo_race_entries(app);
    for (std::uint8_t i = 1; i < 8; ++i) {
      game::RaceEntry& e = game::race_entries[i];
      e.track = static_cast<std::uint8_t>(track);
      e.car_model = i;
      e.grid_position = i;
      e.simulating_cabinet = 0;
    }
    ASSERT_TRUE(start_race_from_car_select(*runner));
    ASSERT_TRUE(runner->run_until([] { return game::game_mode == cgm::race; }, 4000, script));
  }
  ASSERT_EQ(game::current_track, track);
}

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
  ASSERT_NO_FATAL_FAILURE(start_player_race(runner, c.game, c.track, 3, script));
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

// A driver's line for one lap: aimed this far to the right of the road's centre line, as the driver
// sees it (left where negative); or, on the first track, on the grass just outside the walls of its
// raised road, on that side, from a little before they begin to a little after they end.
struct LapLine {
  float right = 0.0f;
  bool beside_the_walls = false;
};

struct SidesCase {
  int game;
  int track;
  // One a lap, the race as long.
  std::vector<LapLine> laps;
};

std::string line_name(const LapLine& line) {
  const char* side = line.right < 0.0f ? "left" : "right";
  if (line.beside_the_walls) return fmt::format("grass_{}", side);
  return line.right == 0.0f ? std::string("centre")
                            : fmt::format("{}_{}", side, static_cast<int>(std::fabs(line.right)));
}

void PrintTo(const SidesCase& c, std::ostream* os) {
  *os << (c.game == 1 ? "older" : "newer") << " game, track " << c.track + 1 << ":";
  for (const LapLine& line : c.laps) *os << " " << line_name(line);
}

std::string sides_case_name(const ::testing::TestParamInfo<SidesCase>& info) {
  std::string name =
      fmt::format("{}_track_{}", info.param.game == 1 ? "older" : "newer", info.param.track + 1);
  for (const LapLine& line : info.param.laps) name += "_" + line_name(line);
  return name;
}

class GeneratedTrackSides : public ::testing::TestWithParam<SidesCase> {};

// A player's race among the computer cars, each lap on a line of its own across the road or, on the
// newer game's first track, on the grass outside its raised road's walls: on that track with the
// gas held down all the way, pressing the field against the walls and into them; elsewhere as fast
// as the road allows, hugging each edge. Every car watched every tick: none rises above its ground
// or is thrown, by a wall, a block or the road's edge.
TEST_P(GeneratedTrackSides, KeepItsCarsOnTheRoad) {
  const SidesCase& c = GetParam();
  const game_data::TrackShape road = game_data::track_shape(c.game, c.track);
  const bool walled = c.game == 2 && c.track == 0;
  // Near the walls: from eight centre points (about 400 ft) before the first raised one to two
  // after the last.
  const auto near_the_walls = [&](int i) {
    if (!walled) return false;
    for (int k = i - 2; k <= i + 8; ++k)
      if (road.raised(k)) return true;
    return false;
  };
  // Outside the walls, clear of them by a car's width.
  const float beside = road.half_width + 2.0f * game_data::wall_half_width + 6.0f;
  // The track's across points to the driver's right or left, as the road turns.
  const game::Vec3 ahead = road.centre(1) - road.centre(0);
  const float to_the_right = dot(road.across(0), game::Vec3{-ahead.y, ahead.x, 0.0f}) > 0.0f ? 1.0f : -1.0f;
  RoadFollower follower(road);
  const InputScript script = [&](std::uint64_t) {
    const game::CarSimRecord& car = game::car_sim_records[0];
    const int at = follower.follow(car.position);
    const LapLine& line =
        c.laps[static_cast<std::size_t>(std::min<int>(follower.laps(), int(c.laps.size()) - 1))];
    float across = line.right * to_the_right;
    if (line.beside_the_walls) across = near_the_walls(at) ? std::copysign(beside, across) : 0.0f;
    const Pedals pedals = walled ? Pedals{1.0f, 0.0f} : pedals_for_the_road(car, road);
    return TickInput{.steering = steering_along_the_road_from(car, road, at, across),
                     .accelerator = pedals.accelerator,
                     .brake = pedals.brake};
  };
  const auto laps = static_cast<std::int32_t>(c.laps.size());
  std::unique_ptr<GameRunner> runner;
  ASSERT_NO_FATAL_FAILURE(start_player_race(runner, c.game, c.track, laps, script));
  CarWatch watch;
  runner->set_after_tick([&](std::uint64_t) {
    if (game::countdown_remaining() < 15000) game::add_countdown_time(15000);
    watch.watch();
  });
  const std::uint64_t ticks_per_second = c.game == 1 ? 200 : 250;
  // A look at the first lap's line: on the first track where its walls stand.
  if (walled)
    runner->run_until([&] { return follower.index() >= 0 && road.raised(follower.index()); },
                      120 * ticks_per_second, script);
  else
    runner->run_ticks(15 * ticks_per_second, script);
  runner->draw_frame(sides_case_name({GetParam(), 0}));
  // Each lap at most two and a half minutes (the older game's longest about a minute and a half).
  ASSERT_TRUE(runner->run_until([] { return game::car_race_records[0].finished == 1; },
                                static_cast<std::uint64_t>(laps) * 150 * ticks_per_second, script))
      << "the player's car finished its laps";
  runner->set_after_tick({});
  EXPECT_GE(follower.laps(), laps - 1) << "each lap on its line";
  watch.expect_on_the_road();
  EXPECT_EQ(runner->validation_errors(), 0u);
}

// Across the first track's road every 2 ft from 24 ft left of its centre line to 24 ft right (past
// the road's edges at 20 ft, into its walls), and on the grass outside them; an edge hugged each lap
// on every other track.
std::vector<SidesCase> sides_cases() {
  std::vector<LapLine> lines;
  for (int right = -24; right <= 24; right += 2) lines.push_back({static_cast<float>(right)});
  lines.push_back({-1.0f, true});
  lines.push_back({1.0f, true});
  std::vector<SidesCase> cases;
  for (std::size_t i = 0; i < lines.size(); i += 3)
    cases.push_back({2,
                     0,
                     {lines.begin() + static_cast<std::ptrdiff_t>(i),
                      lines.begin() + static_cast<std::ptrdiff_t>(std::min(i + 3, lines.size()))}});
  constexpr float hug = 17.0f;
  for (int game = 1; game <= 2; ++game)
    for (int track = game == 2 ? 1 : 0; track < 7; ++track) cases.push_back({game, track, {{-hug}, {hug}}});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryTrack, GeneratedTrackSides, ::testing::ValuesIn(sides_cases()),
                         sides_case_name);

} // namespace
} // namespace tvl::test
