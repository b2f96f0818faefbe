// A solo race of the older game on the generated data set, booted and stepped by the game runner:
// started through the solo race start, driven round the generated road with scripted pedals and
// wheel for its two laps, passing every checkpoint in order (each bonus extends the countdown),
// finishing on the line, then coasting out the five seconds left into the race-over wait and
// attract mode; the grid, the race at speed, the finish banner showing FINISH on the last lap and
// the race-over wait are kept as screenshots.
#include "app/application.hpp"
#include "cgm/car_objects.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/race_hud.hpp"
#include "cgm/race_screens.hpp"
#include "cgm/road_surface.hpp"
#include "core/config.hpp"
#include "assets/object_loader.hpp"
#include "assets/object_loader_registry.hpp"
#include "game/car_dynamics.hpp"
#include "game/finish_lines.hpp"
#include "game/object_tree.hpp"
#include "game/camera_control.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/hud_sprite.hpp"
#include "game/time_text.hpp"
#include "game/race_route.hpp"
#include "game/race_route_data.hpp"
#include "game/race_state.hpp"
#include "game/road_data.hpp"
#include "game/surface_query.hpp"
#include "support/cgm_race_start.hpp"
#include "support/game_data.hpp"
#include "support/arrow_key_driver.hpp"
#include "support/game_data/track_data.hpp"
#include "support/game_runner.hpp"
#include "support/ring_drive.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace tvl::test {
namespace {

TEST(CgmGeneratedRace, ASoloRaceDrivesTwoLapsPastEveryCheckpointAndFinishes) {
  TempDir data{"cgm-race-data"};
  write_game_data(data.path(), GameDataGames::cgm);
  GameRunner runner({.game = 1, .data_root = data.path()});
  Application& app = runner.app();
  app.config->cgm_gameplay.tracks[0].laps = 2;
  runner.run_ticks(20);
  ASSERT_EQ(game::game_mode, cgm::attract);
  // The drawn frame's UI pass can leave the program's UI holding the controls; the race goes on
  // driven.
  const auto picture = [&](const std::string& name) {
    runner.draw_frame(name);
    app.input.set_ui_focus(0);
  };

  set_solo_race_entries(app);
  ASSERT_TRUE(start_race_from_car_select(runner));
  // The finish banner over the start line is listed with the track's objects.
  ASSERT_EQ(game::finish_lines.count, 1u);
  const game::FinishLineEntry banner = game::finish_lines.entries[0];
  const auto& at = game::object_tree.node(banner.node).matrix;
  const game::Vec3 banner_position{at[14], at[12], -at[13]};
  ASSERT_EQ(game::race_route.laps, 2);
  runner.run_ticks(200);
  picture("cgm-race-grid");
  runner.run_ticks(1820);
  ASSERT_EQ(game::game_mode, cgm::race);

  const game::CarSimRecord& car = game::car_sim_records[0];
  const game_data::TrackShape ring = game_data::track_shape(1, 0);
  const InputScript drive = [&car, &ring](std::uint64_t) {
    return TickInput{.steering = steering_round_the_ring(car, ring),
                     .accelerator = car.speedometer < 100.0f ? 1.0f : 0.3f};
  };
  std::vector<std::int16_t> passed;
  std::uint32_t countdown_length = game::countdown_length_ms;
  std::vector<std::uint32_t> extensions;
  const auto run = [&](std::uint64_t ticks, const InputScript& script) {
    for (std::uint64_t n = 0; n < ticks; n += 10) {
      runner.run_ticks(10, script);
      if (car.last_checkpoint != (passed.empty() ? 0 : passed.back())) passed.push_back(car.last_checkpoint);
      if (game::countdown_length_ms > countdown_length)
        extensions.push_back(game::countdown_length_ms - countdown_length);
      countdown_length = game::countdown_length_ms;
    }
  };

  // Away from the grid, round the first bend, then a touch of the brake.
  const game::Vec3 start = car.position;
  run(1000, drive);
  picture("cgm-race-mid-race");
  const float fast = car.speed;
  EXPECT_GT(fast, 60.0f);
  const game::Vec3 d = car.position - start;
  EXPECT_GT(std::sqrt(game::dot(d, d)), 250.0f);
  EXPECT_EQ(game::surface_query, &cgm::road_surface);
  for (std::size_t w = 0; w < 4; ++w) {
    EXPECT_NE(car.surface_kind[w], 6) << "wheel " << w << " off the road";
    EXPECT_TRUE(game::current_road_block->owns(car.road_cursor[w])) << w;
  }
  run(100, [](std::uint64_t) { return TickInput{.brake = 1.0f}; });
  EXPECT_LT(car.speed, fast);

  // Two laps: the first ends at the lap checkpoint, the second, one loop on, is the finish. The
  // last lap's notice turns the banner to FINISH, kept as the car nears it.
  const auto banner_distance = [&] {
    const game::Vec3 to = banner_position - game::car_race_records[0].world_position;
    return std::sqrt(game::dot(to, to));
  };
  bool banner_shot = false;
  for (int chunk = 0; chunk < 4000 && game::car_race_records[0].finished == 0; ++chunk) {
    run(10, drive);
    if (banner_shot || game::finish_lines.count != 0 || banner_distance() > 150.0f) continue;
    picture("cgm-race-finish-banner");
    banner_shot = true;
  }
  EXPECT_TRUE(banner_shot);
  const auto finish = static_cast<std::uint16_t>(
      get_object_loader(asset_handle_loader(banner.object))->texture_loader().find_texture_index("FINISH"));
  EXPECT_EQ(get_model_by_handle(banner.object)->parts[0].triangles[0].texture, finish);
  const std::int16_t lap = game::race_route.lap_checkpoint;
  const std::int16_t loop = game::race_route.loop_start;
  ASSERT_EQ(game::race_checkpoints.count, 6);
  EXPECT_EQ(passed, (std::vector<std::int16_t>{1, 2, 3, lap, 5, loop, 3, lap}));
  EXPECT_EQ(car.checkpoint_lap, 2);
  ASSERT_EQ(game::car_race_records[0].finished, 1);
  EXPECT_EQ(cgm::race_screens.race_over_shown, 1);
  EXPECT_EQ(game::lap_marker_number, 0);
  // Each checkpoint's bonus extended the countdown, the last one's excepted: the race was over
  // (the track's time-bonus object adds one more).
  EXPECT_GE(extensions.size(), passed.size() - 1);
  EXPECT_GT(game::race_time_budget.awarded, 0);

  // The race timer stops at the finish time and keeps showing it while the car coasts on.
  const auto finish_digits = [] {
    std::array<std::uint8_t, 5> digits{};
    game::split_time_digits(static_cast<std::int32_t>(game::car_race_records[0].finish_value), digits, 2);
    return digits;
  };
  EXPECT_GT(game::car_race_records[0].finish_value, 0u);
  run(200, drive);
  picture("cgm-race-finished-timer");
  EXPECT_EQ(cgm::race_time_digits, finish_digits());
  // The time shown for the finish line under the timer is the same finish time.
  EXPECT_EQ(cgm::checkpoint_time_digits, finish_digits());
  std::vector<int> timer;
  for (const game::HudSprite* sp = cgm::race_hud_sprites.get(); sp != nullptr; sp = sp->next.get())
    if (sp->texture_name == "DIGIT1") timer.push_back(static_cast<int>((sp->state >> 4) & 0xf));
  ASSERT_EQ(timer.size(), 3u);
  for (std::size_t i = 0; i < timer.size(); ++i)
    EXPECT_EQ(timer[i], finish_digits()[i]) << "timer digit " << i;

  // Five seconds left after the finish: the car coasts to a stop, then the race-over wait and
  // attract mode. A second has passed since the finish; the time runs out 4 s on, noticed by the
  // frame after it.
  EXPECT_LE(game::countdown_remaining(), 5000);
  run(820, drive);
  EXPECT_TRUE(game::time_out_coasting || game::game_mode != cgm::race);
  for (int i = 0; i < 100 && game::game_mode == cgm::race; ++i) run(20, drive);
  runner.run_ticks(20);
  ASSERT_EQ(game::game_mode, cgm::race_over_wait);
  picture("cgm-race-over");
  runner.run_ticks(820);
  EXPECT_EQ(game::game_mode, cgm::attract);
  EXPECT_EQ(runner.validation_errors(), 0u);
}

// A new user's keyboard on the sixth track: the view key, then the gas held from the grid down the
// long straight and round its bend steered with the arrow keys alone, all four wheels on the
// road, then the brake.
TEST(CgmGeneratedRace, TheDefaultKeysDriveTheCarRoundTheFirstBendWithTheGasHeld) {
  TempDir data{"cgm-race-data"};
  write_game_data(data.path(), GameDataGames::cgm);
  GameRunner runner({.game = 1, .data_root = data.path(), .scripted_wheel = false});
  Application& app = runner.app();
  runner.run_ticks(20);
  game::current_track = 5;
  set_solo_race_entries(app);
  ASSERT_TRUE(start_race_from_car_select(runner));
  runner.run_ticks(2020);
  ASSERT_EQ(game::game_mode, cgm::race);

  const game::CarSimRecord& car = game::car_sim_records[0];
  runner.press_key(SDL_SCANCODE_F1);
  runner.run_ticks(8);
  runner.release_key(SDL_SCANCODE_F1);
  runner.run_ticks(8);
  EXPECT_EQ(game::camera_mode, game::camera_bumper);
  const test::game_data::TrackShape road = test::game_data::track_shape(1, 5);
  ArrowKeyDriver keys(
      runner, [&road](const game::CarSimRecord& c) { return steering_along_the_road(c, road); }, 1000.0f);
  const InputScript drive = [&keys](std::uint64_t tick) { return keys(tick); };
  int off_road = 0;
  float fastest = 0.0f;
  const auto run = [&](int ticks, std::int16_t until_checkpoint) {
    for (int n = 0; n < ticks && game::game_mode == cgm::race; n += 10) {
      runner.run_ticks(10, drive);
      off_road +=
          std::any_of(car.surface_kind.begin(), car.surface_kind.end(), [](auto k) { return k == 1; });
      fastest = std::max(fastest, car.speedometer);
      if (car.last_checkpoint == until_checkpoint) return;
    }
  };
  // The bend's checkpoint stands at its apex.
  run(8000, 1);
  ASSERT_EQ(car.last_checkpoint, 1) << "the car reached the bend";
  runner.draw_frame("cgm-race-keyboard-bend");
  app.input.set_ui_focus(0);
  // The bumper view's eye stands inside the car's own body, which it must not draw.
  const auto own_body_drawn = [] {
    const std::int32_t body = cgm::car_objects[0].body;
    return (game::object_tree.node(body).flags & (game::node_model_hidden | game::node_branch_hidden)) == 0;
  };
  EXPECT_FALSE(own_body_drawn());
  run(600, -1);
  EXPECT_EQ(off_road, 0) << "ticks with a wheel on the grass";
  EXPECT_GT(fastest, 120.0f) << "the gas held the whole way";
  keys.release_all();
  runner.press_key(SDL_SCANCODE_DOWN);
  const float fast = car.speed;
  runner.run_ticks(100);
  EXPECT_LT(car.speed, fast);
  runner.release_key(SDL_SCANCODE_DOWN);
  runner.draw_frame("cgm-race-keyboard");
  app.input.set_ui_focus(0);
  // Abort puts the car back on the road: through the glide and the release the view stays in the
  // bumper and never draws the car's own body around it.
  runner.press_key(SDL_SCANCODE_SPACE);
  runner.run_ticks(8);
  runner.release_key(SDL_SCANCODE_SPACE);
  bool reset_seen = false;
  for (int n = 0; n < 1200 && game::game_mode == cgm::race; n += 4) {
    runner.run_ticks(4);
    reset_seen = reset_seen || car.reset_countdown >= 0;
    if (game::camera_mode == game::camera_bumper) EXPECT_FALSE(own_body_drawn()) << "tick " << runner.ticks();
  }
  EXPECT_TRUE(reset_seen) << "abort reset the car";
  EXPECT_EQ(game::camera_mode, game::camera_bumper);
  runner.draw_frame("cgm-race-keyboard-after-abort");
  EXPECT_EQ(runner.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
