// A newer-game race on the generated first track, whose road is laid along the stretches the
// track's own distance function reads, driven off the road: back over the start line, from the
// start into the sign that stands in the infield over the stretch where the function holds its
// jump check off, over the infield from the lower straight to another stretch of the lap, and
// across the loop's infield, which the function reads all over and a hedge closes, and off the
// loop's west side where it climbs to the bridge, toward the hedge beside it. The jump check
// puts the car back when it crosses to another stretch, the sign, the hedge and the raised road's
// walls stop it and the stuck-car check puts it back from there, and the car gains no place, no
// extension, no split and no finish by any of it, nor is it thrown or carried up onto a block. A screenshot
// of the HUD's place a few seconds off the road.
#include "app/application.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "neov/game_modes.hpp"
#include "neov/race_hud.hpp"
#include "neov/split_timing.hpp"
#include "neov/track_progress.hpp"
#include "support/car_watch.hpp"
#include "support/game_data/track_data.hpp"
#include "support/game_runner.hpp"
#include "support/newer_game_attract.hpp"
#include "support/ring_drive.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tvl::test {
namespace {

struct ShortcutCase {
  const char* name;
  // Down the road to this distance, then for each target (scene x, z) in turn whatever lies
  // between, the next taken once the car is within 60 ft of one.
  float turn_at;
  std::vector<std::array<float, 2>> targets;
  // The car runs into a block or crosses to another stretch of the lap, and is put back.
  bool put_back;
  // How fast the car runs down the road to the turn (mph), and for how long it then tries, inside
  // the race's time.
  float road_speed = 40.0f;
  int trying_seconds = 30;
  // How fast it goes off the road (mph).
  float cut_speed = 40.0f;
  // How far across the road it runs down the road, to pass the field.
  float passing = 0.0f;
};

void PrintTo(const ShortcutCase& c, std::ostream* os) { *os << c.name; }

class NewerGameShortcut : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(NewerGameShortcut, GainsNoPlaceExtensionSplitOrFinish) {
  const ShortcutCase& c = GetParam();
  GameRunner runner({.game = 2});
  ASSERT_NO_FATAL_FAILURE(start_first_track_race(runner));
  const game_data::TrackShape road = game_data::track_shape(2, 0);
  bool turned = false;
  std::size_t target = 0;
  const InputScript script = [&](std::uint64_t) {
    TickInput in;
    const game::CarSimRecord& car = game::car_sim_records[0];
    turned = turned || neov::car_progress[0].distance > c.turn_at;
    // Road axes are (scene z, scene x).
    const auto& [x, z] = c.targets[target];
    if (target + 1 < c.targets.size() && std::hypot(car.position.y - x, car.position.x - z) < 60.0f) ++target;
    in.steering = turned ? steering_towards(car, {z, x, car.position.z})
                         : steering_along_the_road(car, road, c.passing);
    // Down the road braking for the bends it could not hold at its speed.
    const Pedals pedals = turned ? Pedals{1.0f, 0.0f} : pedals_for_the_road(car, road);
    in.accelerator =
        car.speedometer < (turned ? c.cut_speed : c.road_speed) ? 0.7f * pedals.accelerator : 0.0f;
    // Off the road braking down to its speed there.
    in.brake = turned ? (car.speedometer > c.cut_speed + 10.0f ? 1.0f : 0.0f) : pedals.brake;
    return in;
  };
  ASSERT_TRUE(runner.run_until([&] { return turned; }, 30000, script)) << "the car reached the turn";
  // The race's clock is kept from running out while the car tries: what it gains is watched.
  if (const std::int32_t needed = (c.trying_seconds + 5) * 1000; game::countdown_remaining() < needed)
    game::add_countdown_time(needed - game::countdown_remaining());
  const std::int32_t place = neov::player_race_place();
  const std::int32_t extensions = neov::split_points.extension_position;
  const std::int32_t splits = neov::split_points.player_position;
  const std::uint32_t countdown = game::countdown_length_ms;
  float last = neov::car_progress[0].distance;
  float largest_rise = 0.0f;
  std::int32_t best_place = place;
  bool held = false;
  int put_back = 0;
  std::int16_t resetting = game::car_sim_records[0].reset_countdown;
  CarWatch watch;
  runner.set_after_tick([&](std::uint64_t) {
    watch.watch();
    largest_rise = std::max(largest_rise, neov::car_progress[0].distance - last);
    last = neov::car_progress[0].distance;
    best_place = std::min(best_place, neov::player_race_place());
    held = held || neov::car_locations[0].hold_until_ms != 0;
    const std::int16_t reset = game::car_sim_records[0].reset_countdown;
    put_back += reset != -1 && resetting == -1 ? 1 : 0;
    resetting = reset;
  });
  // Trying, put back each time the car leaves what the track can measure or stands stuck at a
  // block; the HUD pictured a few seconds in, once the car is off the road.
  runner.run_ticks(750, script);
  runner.draw_frame(std::string("newer-shortcut-") + c.name);
  runner.run_ticks(250 * static_cast<std::uint64_t>(c.trying_seconds) - 750, script);
  runner.set_after_tick({});
  EXPECT_EQ(game::game_mode, neov::mode_race);
  // A frame's time and 300 is all the track's measure may move between two frames.
  EXPECT_LE(largest_rise, 334.0f);
  EXPECT_FALSE(held) << "the logo keeps the car out of the held stretch";
  EXPECT_EQ(put_back > 0, c.put_back) << put_back << " resets";
  EXPECT_EQ(best_place, place) << "0-based";
  EXPECT_EQ(neov::split_points.extension_position, extensions);
  EXPECT_EQ(neov::split_points.player_position, splits);
  EXPECT_EQ(game::countdown_length_ms, countdown);
  EXPECT_EQ(game::car_race_records[0].race_time_ms, 0);
  // Nothing it meets throws it or carries it up onto a block.
  watch.expect_on_the_road();
}

// The lap runs west from the start line on the top straight (scene z 1868), round the west bend,
// east along the lower straight (z 1168), round the loop east of x 3000 and back north over the
// bridge; the logo stands between the two straights from x 1540 to 2580.
INSTANTIATE_TEST_SUITE_P(
    GeneratedFirstTrack, NewerGameShortcut,
    ::testing::Values(
        ShortcutCase{"back-over-the-start-line", 60.0f, {{2600.0f, 1950.0f}}, false},
        ShortcutCase{"over-the-infield-from-the-start", 60.0f, {{2400.0f, 400.0f}}, true},
        ShortcutCase{"over-the-infield-from-the-lower-straight", 2700.0f, {{3000.0f, 2000.0f}}, true},
        // Off the lower straight into the loop's infield and across it to its west side.
        ShortcutCase{"across-the-loop",
                     4150.0f,
                     {{4150.0f, 1000.0f}, {4200.0f, 420.0f}, {3600.0f, 150.0f}, {3100.0f, 150.0f}},
                     true,
                     100.0f,
                     20},
        // Off the loop's west side where it climbs to the bridge, high over the ground, toward the
        // hedge beside it, having passed the field on the way there: the wall holds it on the road.
        ShortcutCase{
            "off-the-ramp-onto-the-hedge", 10350.0f, {{3300.0f, 600.0f}}, false, 110.0f, 12, 40.0f, 14.0f}),
    [](const ::testing::TestParamInfo<ShortcutCase>& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// As a new player drives off the grid: the gas held down from the countdown on and the wheel held
// a little to one side, so the car leaves the road over the grass at full speed, either way: to
// the right over the open grass beyond the start, to the left into the blocks inside the west
// bend and the logo. It gains no place and no extension over the ground it crosses, and nothing
// it meets throws it off the ground.
class NewerGameCutFromTheGrid : public ::testing::TestWithParam<float> {};

TEST_P(NewerGameCutFromTheGrid, GainsNoPlaceOrExtension) {
  const float wheel = GetParam();
  GameRunner runner({.game = 2});
  ASSERT_NO_FATAL_FAILURE(load_first_track_race(runner));
  const InputScript script = [wheel](std::uint64_t) {
    return TickInput{.steering = wheel, .accelerator = 1.0f};
  };
  ASSERT_TRUE(runner.run_until([] { return game::game_mode == neov::mode_race; }, 2000, script));
  const std::int32_t place = neov::player_race_place();
  const std::uint32_t countdown = game::countdown_length_ms;
  std::int32_t best_place = place;
  CarWatch watch;
  runner.set_after_tick([&](std::uint64_t) {
    best_place = std::min(best_place, neov::player_race_place());
    watch.watch();
  });
  runner.run_ticks(1250, script);
  runner.draw_frame(wheel > 0.0f ? "newer-cut-from-the-grid" : "newer-cut-from-the-grid-into-the-logo");
  runner.run_ticks(1500, script);
  runner.set_after_tick({});
  EXPECT_EQ(game::game_mode, neov::mode_race);
  EXPECT_EQ(best_place, place) << "0-based";
  EXPECT_EQ(game::countdown_length_ms, countdown);
  watch.expect_on_the_road();
}

INSTANTIATE_TEST_SUITE_P(OneWayOrTheOther, NewerGameCutFromTheGrid, ::testing::Values(0.2f, -0.1f),
                         [](const ::testing::TestParamInfo<float>& info) {
                           return std::string(info.param > 0.0f ? "right" : "left");
                         });

} // namespace
} // namespace tvl::test
