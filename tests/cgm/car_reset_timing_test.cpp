// The older game's attract demo race on the generated data set, run by the game runner from the
// boot: the field starts together at a random point of the route, on its path, already rolling;
// a computer car that crashes there comes back onto the road ahead of its crash, carried along
// the route by the way it would have driven meanwhile, facing down the road, and drives on.
#include "app/application.hpp"
#include "cgm/attract_sequence.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/race_route.hpp"
#include "game/car_records.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "game/random_numbers.hpp"
#include "game/road_data.hpp"
#include "support/game_data.hpp"
#include "support/game_data/track_data.hpp"
#include "support/game_runner.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <numbers>

namespace tvl::test {
namespace {

// Where a point stands on the loaded road: the centre-line stretch nearest it (from section
// `section` to the next), how far it lies from the centre line, and the road's direction there.
struct RoadPlace {
  std::size_t section = 0;
  float off_centre = 0.0f;
  game::Vec3 forward{};
};

RoadPlace place_on_road(game::Vec3 p) {
  const std::vector<RoadSection>& sections = game::current_road_block->sections;
  RoadPlace best{0, 1e9f, {}};
  for (std::size_t k = 0; k < sections.size(); ++k) {
    const game::Vec3 a = sections[k].position, b = sections[(k + 1) % sections.size()].position;
    game::Vec3 ab{b.x - a.x, b.y - a.y, 0.0f};
    const float l = std::hypot(ab.x, ab.y);
    ab = ab * (1.0f / l);
    const float t = std::clamp((p.x - a.x) * ab.x + (p.y - a.y) * ab.y, 0.0f, l);
    const float off = std::hypot(p.x - a.x - ab.x * t, p.y - a.y - ab.y * t);
    if (off < best.off_centre) best = {k, off, ab};
  }
  return best;
}

// The car's forward axis against the road's direction (1: straight down the road).
float heading_along_road(game::Vec3 p, const game::Matrix3& m) {
  const game::Vec3 f = place_on_road(p).forward;
  return m[0] * f.x + m[3] * f.y;
}

// How far the road runs from the stretch nearest a to the one nearest b, the way the race runs.
float road_ahead(game::Vec3 a, game::Vec3 b) {
  const std::vector<RoadSection>& sections = game::current_road_block->sections;
  float sum = 0.0f;
  for (std::size_t k = place_on_road(a).section, end = place_on_road(b).section; k != end;
       k = (k + 1) % sections.size()) {
    const game::Vec3 d = sections[(k + 1) % sections.size()].position - sections[k].position;
    sum += std::hypot(d.x, d.y);
  }
  return sum;
}

TEST(CgmDemoRace, TheFieldStartsRollingAtARandomPointAndAWreckedCarReentersAheadAlongTheRoute) {
  TempDir data{"cgm-demo-data"};
  write_game_data(data.path(), GameDataGames::cgm);
  GameRunner runner({.game = 1, .data_root = data.path()});
  // A seed whose demo race runs on the second track.
  game::seed_random_uniform(5);

  // The attract sequence reaches its demo race with the HUD about 11 s after the boot. The first
  // tick of the race once its groups are in shows where and how fast the field starts.
  std::array<game::Vec3, 8> start{};
  std::array<float, 8> start_speed{};
  bool started = false;
  std::uint64_t start_tick = 0;
  runner.set_after_tick([&](std::uint64_t tick) {
    if (game::demo_race == 0 || cgm::demo_race_running == 0 || cgm::demo_race_loading()) return;
    if (!started) {
      started = true;
      start_tick = tick;
      for (std::size_t c = 0; c < 8; ++c) start[c] = game::car_sim_records[c].position;
    }
    // Computer cars are stepped in turn: after two rounds each has its speed.
    if (tick == start_tick + 8)
      for (std::size_t c = 0; c < 8; ++c) start_speed[c] = game::car_sim_records[c].speed;
  });
  for (int n = 0; n < 200 && !started; ++n) runner.run_ticks(20);
  ASSERT_TRUE(started);
  runner.run_ticks(20);
  runner.set_after_tick({});

  const game_data::TrackShape shape = game_data::track_shape(1, game::current_track);
  const std::int16_t step = cgm::demo_start_node;
  ASSERT_GE(step, 0);
  const RoadSection* section = game::road_section_at(game::route_steps.section[std::size_t(step)]);
  ASSERT_NE(section, nullptr);
  for (std::size_t c = 1; c < 8; ++c) {
    const game::CarSimRecord& car = game::car_sim_records[c];
    // Within the grid's 60 ft of the chosen step, on the road (the grid's outer lanes, 17 ft
    // out, reach the edge of the generated 40 ft road where it bends), facing down it, at 0.4 of
    // the path's 100 ft/s on the ring.
    const game::Vec3 d = start[c] - section->position;
    EXPECT_LT(std::hypot(d.x, d.y), 65.0f) << "car " << c;
    EXPECT_LT(place_on_road(start[c]).off_centre, shape.half_width + 5.0f) << "car " << c;
    EXPECT_GT(heading_along_road(car.position, car.orientation.matrix), 0.9f) << "car " << c;
    EXPECT_NEAR(start_speed[c], 40.0f, 8.0f) << "car " << c;
    EXPECT_EQ(car.last_checkpoint, cgm::demo_start_checkpoint) << "car " << c;
  }

  runner.draw_frame("cgm-demo-race-start");

  // A computer car crashes after a few seconds of racing.
  runner.run_ticks(600);
  const std::size_t wrecked = game::viewed_car == 3 ? 4 : 3;
  game::CarSimRecord& car = game::car_sim_records[wrecked];
  ASSERT_EQ(car.reset_countdown, -1);
  const float before = game::car_race_records[wrecked].track_distance;
  const game::Vec3 crash_point = car.position;
  runner.set_after_tick([&](std::uint64_t) {
    if (game::car_race_records[wrecked].crash_started == 0) car.crashed = 1;
  });
  runner.run_ticks(20);
  runner.set_after_tick({});
  ASSERT_EQ(game::car_race_records[wrecked].crash_started, 1);

  // It glides back once the recovery delay is over, to a point on the road ahead of the crash:
  // carried on by 1.1 x the path's 100 ft/s over the 3.5 s delay and the 1.5 s glide.
  for (int n = 0; n < 300 && car.reset_countdown < 0; ++n) runner.run_ticks(4);
  ASSERT_GE(car.reset_countdown, 0);
  const game::Vec3 back = car.respawn_position;
  EXPECT_NEAR(road_ahead(crash_point, back), 550.0f, 120.0f);
  EXPECT_LT(place_on_road(back).off_centre, shape.half_width);
  EXPECT_GT(heading_along_road(back, car.respawn_state.orientation), 0.95f);

  // Released after the glide at 0.4 of the path's speed, it drives on down the road.
  for (int n = 0; n < 200 && car.reset_countdown != -1; ++n) runner.run_ticks(4);
  ASSERT_EQ(car.reset_countdown, -1);
  runner.run_ticks(200);
  EXPECT_GT(car.speed, 30.0f);
  EXPECT_GT(heading_along_road(car.position, car.orientation.matrix), 0.8f);
  EXPECT_LT(place_on_road(car.position).off_centre, shape.half_width);
  // Its race distance jumps ahead with it.
  EXPECT_GT(game::car_race_records[wrecked].track_distance, before + 400.0f);
  runner.draw_frame("cgm-demo-race-after-reset");

  // The next demo race, on the fourth track, runs on a road laid through its checkpoint route.
  cgm::run_demo_race(runner.app(), false, false, -1);
  cgm::run_demo_race(runner.app(), true, false, 3);
  ASSERT_EQ(game::current_track, 3);
  // Once its groups and road are in, the race runs for 1000 ticks.
  ASSERT_TRUE(runner.run_until_loaded(
      cgm::demo_race_loading, [] { return !cgm::demo_race_loading(); }, 400));
  runner.run_ticks(1000);
  for (std::size_t c = 1; c < 8; ++c) {
    const game::CarSimRecord& racer = game::car_sim_records[c];
    // Seven cars in three lanes jostle: one pushed out of the outer lane rides the kerb (its
    // centre a car's half width past the edge), its inner wheels still on the road.
    EXPECT_LT(place_on_road(racer.position).off_centre, shape.half_width + 3.0f) << "car " << c;
    EXPECT_TRUE(
        std::any_of(racer.surface_kind.begin(), racer.surface_kind.end(), [](auto k) { return k == 2; }))
        << "car " << c;
    EXPECT_GT(heading_along_road(racer.position, racer.orientation.matrix), 0.8f) << "car " << c;
    EXPECT_GT(racer.speed, 30.0f) << "car " << c;
  }
  runner.draw_frame("cgm-demo-race-fourth-track");
}

} // namespace
} // namespace tvl::test
