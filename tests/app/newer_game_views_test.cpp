// The newer game's race views through the program on the generated data: from inside the car
// (view 1) and from on it (view 2) the eye sees none of the car's body around it, in a race and
// in a demo race that watches a computer car; standing still for seconds and crawling off, every
// frame draws the car where the simulation has it, solid unless it was just put back on the road,
// with the camera upright above it. Screenshots of both views in the race and in the demo, and of
// the car standing and crawling.
#include "app/application.hpp"
#include "core/game_action.hpp"
#include "game/camera_control.hpp"
#include "game/car_records.hpp"
#include "game/race_state.hpp"
#include "game/game_clock.hpp"
#include "game/object_tree.hpp"
#include "game/shared_math.hpp"
#include "neov/car_models.hpp"
#include "neov/player_table.hpp"
#include "neov/race_camera.hpp"
#include "render/view_state.hpp"
#include "support/game_data/track_data.hpp"
#include "support/game_runner.hpp"
#include "support/newer_game_attract.hpp"
#include "support/own_car_view.hpp"
#include "support/ring_drive.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tvl::test {
namespace {

TickInput view_button(GameAction view) { return TickInput{.actions = action_bit(view)}; }

std::int32_t viewed_body() { return neov::car_object_table[game::viewed_car][neov::car_object_body]; }

// Where each displayed frame drew the player's car and its camera, against where the simulation
// had the car: the first few frames that went wrong.
struct FrameWatch {
  std::vector<std::string> faults;
  std::uint64_t frames_seen = 0;
  std::uint64_t frames_checked = 0;
  std::uint64_t last_reset_frame = 0;

  void check(std::uint64_t frame) {
    if (frame == frames_seen) return;
    frames_seen = frame;
    ++frames_checked;
    const game::CarRaceRecord& race = game::car_race_records[0];
    const game::Vec3 simulated = game::to_scene(game::car_sim_records[0].position);
    const auto& m = game::camera_matrix.matrix;
    const game::Vec3 eye{m[12], m[13], m[14]};
    const float drawn_off = game::length(race.position - simulated);
    bool finite = true;
    for (const float f : m) finite = finite && std::isfinite(f);
    // The chase camera looks down on the car from behind: its up axis leans no more than the
    // road does, and the eye stands above the car.
    const bool upright = m[5] > 0.5f;
    const bool above = eye.y > race.position.y;
    const game::CarSimRecord& sim = game::car_sim_records[0];
    if (sim.reset_countdown != -1 || sim.crashed != 0) last_reset_frame = frame;
    const std::int32_t body = neov::car_object_table[0][neov::car_object_body];
    const bool see_through = body > 0 &&
                             (game::object_tree.node(body).flags & game::node_translucency_applies) != 0 &&
                             game::object_tree.node(body).translucency != 255;
    // A car put back on the road blinks as a ghost for five seconds, about 310 frames.
    if (see_through && frame > last_reset_frame + 400 && faults.size() < 5)
      faults.push_back(fmt::format(
          "frame {}: the car's body is drawn translucent ({}) with no reset since frame {} flags {:x}", frame,
          game::object_tree.node(body).translucency, last_reset_frame, race.flags));
    if ((drawn_off > 2.0f || !finite || !upright || !above) && faults.size() < 5)
      faults.push_back(fmt::format("frame {} at {:.1f} mph: car drawn {:.1f} ft from its simulated place, "
                                   "camera up ({:.2f}, {:.2f}, {:.2f}), eye {:.1f} ft over the car",
                                   frame, game::car_sim_records[0].speedometer, drawn_off, m[4], m[5], m[6],
                                   eye.y - race.position.y));
  }
};

TEST(NewerGameViews, TheCarStandingOrCrawlingIsDrawnWhereItIsWithTheCameraUprightAboveIt) {
  GameRunner runner({.game = 2});
  ASSERT_NO_FATAL_FAILURE(start_first_track_race(runner));
  ASSERT_EQ(neov::camera_view, neov::view_chase);
  FrameWatch watch;
  runner.set_after_tick([&](std::uint64_t) { watch.check(runner.frames()); });
  // Six seconds on the grid with the brake held, then a crawl of 5 to 8 mph round the ring, and
  // a stop.
  const InputScript stand = [](std::uint64_t) { return TickInput{.brake = 1.0f}; };
  runner.run_ticks(1500, stand);
  runner.draw_frame("newer-views-standing");
  const InputScript crawl = [](std::uint64_t) {
    TickInput in;
    const game::CarSimRecord& car = game::car_sim_records[0];
    in.steering = steering_round_the_ring(car, game_data::track_shape(2, 0));
    in.accelerator = car.speedometer < 5.0f ? 0.4f : 0.0f;
    in.brake = car.speedometer > 8.0f ? 0.3f : 0.0f;
    return in;
  };
  runner.run_ticks(3000, crawl);
  EXPECT_GT(game::car_sim_records[0].speedometer, 3.0f);
  runner.draw_frame("newer-views-crawling");
  runner.run_ticks(1500, stand);
  runner.set_after_tick({});
  EXPECT_GT(watch.frames_checked, 1000u);
  EXPECT_EQ(watch.faults, std::vector<std::string>{});
  EXPECT_EQ(runner.validation_errors(), 0u);
}

// A signed-in player's race starts in the view they drove most on the track last time: the race
// set-up puts the camera there, a guest's (the other races here) in the chase view.
TEST(NewerGameViews, APlayersRaceStartsInTheirStoredViewOfTheTrack) {
  neov::PlayerProfile player{};
  // Car mounted, on the first track.
  player.last_race[0] = 1u << 27;
  GameRunner runner({.game = 2});
  ASSERT_NO_FATAL_FAILURE(load_first_track_race(runner, [&player] { neov::current_profile = &player; }));
  EXPECT_EQ(neov::camera_view, neov::view_car_mounted);
  neov::current_profile = &neov::player_table.guest;
}

TEST(NewerGameViews, FromInsideOrOnTheCarTheEyeSeesNoneOfItsBody) {
  GameRunner runner({.game = 2});
  ASSERT_NO_FATAL_FAILURE(start_first_track_race(runner));
  const InputScript drive = [](std::uint64_t) {
    TickInput in;
    const game::CarSimRecord& car = game::car_sim_records[0];
    in.steering = steering_round_the_ring(car, game_data::track_shape(2, 0));
    in.accelerator = car.speedometer < 40.0f ? 0.8f : 0.2f;
    return in;
  };
  runner.run_ticks(400, drive);
  runner.run_ticks(4, [](std::uint64_t) { return view_button(GameAction::view1); });
  runner.run_ticks(150, drive);
  ASSERT_EQ(neov::camera_view, neov::view_in_car);
  runner.draw_frame("newer-views-in-car");
  EXPECT_EQ(drawn_models_around_eye(viewed_body()), std::vector<std::string>{});
  runner.run_ticks(4, [](std::uint64_t) { return view_button(GameAction::view2); });
  runner.run_ticks(150, drive);
  ASSERT_EQ(neov::camera_view, neov::view_car_mounted);
  runner.draw_frame("newer-views-car-mounted");
  EXPECT_EQ(drawn_models_around_eye(viewed_body()), std::vector<std::string>{});
  // The close-up body shows from on the car, under the eye.
  EXPECT_EQ(game::object_tree.node(viewed_body()).model, neov::car_model_handle(0, neov::car_model_of(0)));
  EXPECT_EQ(runner.validation_errors(), 0u);
}

TEST(NewerGameViews, ADemoRaceSeenFromInsideOrOnAComputerCarSeesNoneOfItsBody) {
  GameRunner runner({.game = 2});
  ASSERT_TRUE(run_until_cabinet_numbered(runner));
  // The radio button walks the attract steps to the demo race.
  for (int k = 0; k < 80 && game::demo_race == 0; ++k) {
    runner.run_ticks(8, [](std::uint64_t) { return view_button(GameAction::radio); });
    runner.run_ticks(8);
  }
  ASSERT_EQ(game::demo_race, 1);
  ASSERT_NE(game::viewed_car, 0) << "a demo watches a computer car";
  // The race is set up once its groups are in; until then the cars are the last race's.
  ASSERT_TRUE(runner.run_until(
      [] {
        return !neov::demo_race_loading() && game::car_sim_records[game::viewed_car].speedometer > 30.0f;
      },
      5000));
  for (const auto& [view, name] :
       {std::pair{neov::view_in_car, "in-car"}, {neov::view_car_mounted, "car-mounted"}}) {
    {
      const std::lock_guard lock(runner.app().simulation_mutex);
      neov::set_camera_view(view);
      // The demo's own choice waits.
      neov::demo_camera_change_ms = game::now_ms() + 4000;
    }
    runner.run_ticks(40);
    ASSERT_EQ(neov::camera_view, view);
    runner.draw_frame(fmt::format("newer-views-demo-{}", name));
    EXPECT_EQ(drawn_models_around_eye(viewed_body()), std::vector<std::string>{}) << name;
  }
  EXPECT_EQ(runner.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
