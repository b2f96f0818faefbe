// A newer-game car that rolled off the generated first track's bridge ramp, put back on the ramp:
// it drives on from where it is released, on the road, and is not thrown up off it by the speed it
// had while it rolled. The ramps, up to the deck and down from it, are the track's only slopes; the
// car comes back on the track's reference line, or without one on the computer cars' path, whose
// pose is level. A screenshot of the car a second after its release on the ramp down.
#include "app/application.hpp"
#include "game/car_records.hpp"
#include "game/car_setup.hpp"
#include "game/game_clock.hpp"
#include "neov/ghost_replay.hpp"
#include "neov/track_progress.hpp"
#include "support/car_watch.hpp"
#include "support/game_data/track_data.hpp"
#include "support/game_runner.hpp"
#include "support/newer_game_attract.hpp"
#include "support/ring_drive.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

namespace tvl::test {
namespace {

struct RampCase {
  const char* name;
  // The way the lap runs over the ramp: down from the deck, or up to it.
  bool down;
  // The track's reference line unloaded: the car comes back on the computer cars' path.
  bool without_line;
};

void PrintTo(const RampCase& c, std::ostream* os) { *os << c.name; }

// The centre point where the road climbs, or falls, the steepest the way the lap runs.
int steepest_point(const game_data::TrackShape& road, bool down) {
  int steepest = 0;
  float best = 0.0f;
  for (int i = 0; i < road.segments; ++i) {
    const game::Vec3 a = road.centre(i), b = road.centre(i + 1);
    const float climb = (a.z - b.z) / std::hypot(b.x - a.x, b.y - a.y) * (down ? -1.0f : 1.0f);
    if (climb > best) {
      best = climb;
      steepest = i;
    }
  }
  return steepest;
}

class NewerGamePutBack : public ::testing::TestWithParam<RampCase> {};

TEST_P(NewerGamePutBack, OnTheBridgeRampKeepsTheCarOnTheRoad) {
  const RampCase& c = GetParam();
  GameRunner runner({.game = 2});
  ASSERT_NO_FATAL_FAILURE(start_first_track_race(runner));
  const game_data::TrackShape road = game_data::track_shape(2, 0);
  const InputScript script = [&road](std::uint64_t) {
    return TickInput{.steering = steering_along_the_road(game::car_sim_records[0], road),
                     .accelerator = 1.0f};
  };
  // The race's first five seconds put back no car.
  runner.run_ticks(250 * 6, script);
  const game::Vec3 on_ramp = road.centre(steepest_point(road, c.down));
  ASSERT_GT(-on_ramp.z, game_data::first_track_ground + 5.0f) << "a ramp, not the ground";
  ASSERT_LT(-on_ramp.z, game_data::first_track_deck - 5.0f) << "a ramp, not the deck";
  if (c.without_line) neov::set_up_reference_paths(0, nullptr);

  // The car last drove cleanly on the ramp and is now just over it, rolled onto its side, with the
  // speed across and through its body of a car that left the ramp flat out and rolled on the grass
  // below (as one such roll measured it); off the track, it is to be put back.
  game::CarSimRecord& car = game::car_sim_records[0];
  car.respawn_state.recorded_point = game::to_scene(on_ramp);
  car.respawn_time = game::now_ms();
  car.position = on_ramp - game::Vec3{0.0f, 0.0f, 6.0f};
  constexpr float roll = 1.0f;
  car.orientation.matrix = {1.0f, 0.0f,           0.0f,          0.0f, std::cos(roll), -std::sin(roll),
                            0.0f, std::sin(roll), std::cos(roll)};
  car.orientation.refresh_fixed_point();
  game::update_car_body_frame(car);
  car.velocity = {54.1f, 167.6f, 96.2f};
  neov::request_off_track_reset(0);
  ASSERT_TRUE(runner.run_until([&car] { return car.reset_countdown >= 0; }, 100));
  ASSERT_TRUE(runner.run_until([&car] { return car.reset_countdown == -1; }, 1000));
  EXPECT_LT(std::hypot(car.position.x - on_ramp.x, car.position.y - on_ramp.y), 80.0f)
      << "released on the ramp, by where the car last drove cleanly";

  // Driven on along the road for three seconds from its release, watched every tick.
  float highest = -1e30f, fastest_up = -1e30f;
  runner.set_after_tick([&](std::uint64_t) {
    if (car.reset_countdown != -1) return;
    highest = std::max(highest, rise_over_the_ground(car.position));
    fastest_up = std::max(fastest_up, -car.world_velocity.z);
  });
  runner.run_ticks(250, script);
  if (c.down && !c.without_line) runner.draw_frame("newer-put-back-on-the-ramp");
  runner.run_ticks(500, script);
  runner.set_after_tick({});
  EXPECT_EQ(car.reset_countdown, -1) << "not put back again";
  EXPECT_EQ(car.crashed, 0);
  EXPECT_LT(highest, 4.0f) << "ft over the road";
  // Driven up the ramp the car climbs with the road, at about 12 ft/s.
  EXPECT_LT(fastest_up, 20.0f) << "ft/s upwards";
}

INSTANTIATE_TEST_SUITE_P(
    DownAndUp, NewerGamePutBack,
    ::testing::Values(RampCase{"down_from_the_deck", true, false}, RampCase{"up_to_the_deck", false, false},
                      RampCase{"up_to_the_deck_without_the_reference_line", false, true}),
    [](const ::testing::TestParamInfo<RampCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tvl::test
