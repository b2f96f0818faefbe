// A solo race of the older game on a generated track, from a booted game through the grid wait,
// the start, driving, the time-out and the race-over screens back to attract mode.
#include "cgm/car_objects.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/link_layer.hpp"
#include "cgm/race_rig.hpp"
#include "cgm/race_hud.hpp"
#include "cgm/race_screens.hpp"
#include "cgm/road_surface.hpp"
#include "cgm/race_state.hpp"
#include "cgm/sound_board_spy.hpp"
#include "core/config.hpp"
#include "game/camera_control.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/object_tree.hpp"
#include "game/popup_sprite.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "game/road_data.hpp"
#include "game/surface_query.hpp"
#include "support/cgm_race_start.hpp"
#include "support/log_capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tvl {
namespace {

using test::RaceRig;

class CgmRaceFlow : public ::testing::Test {
protected:
  static void SetUpTestSuite() { RaceRig::init_sdl(); }
  static void TearDownTestSuite() { SDL_Quit(); }

  static bool sent(const std::vector<test::BoardCommand>& log, std::uint16_t call) {
    const test::BoardCommand wanted = test::board_command(call);
    return std::any_of(log.begin(), log.end(), [&](const test::BoardCommand& c) {
      return c.handler == wanted.handler && c.code == wanted.code;
    });
  }

  static float heading(const game::CarSimRecord& car) {
    return std::atan2(car.orientation.matrix[3], car.orientation.matrix[0]);
  }

  // Every wheel of the car stands on the loaded road's polygon.
  static void expect_on_road(const game::CarSimRecord& car) {
    ASSERT_EQ(game::surface_query, &cgm::road_surface);
    ASSERT_NE(game::current_road_block, nullptr);
    for (std::size_t w = 0; w < 4; ++w) {
      EXPECT_NE(car.surface_kind[w], 6) << "wheel " << w << " found no road";
      EXPECT_TRUE(game::current_road_block->owns(car.road_cursor[w])) << "wheel " << w;
    }
  }

  RaceRig rig;
  test::SoundBoardSpy spy;
};

TEST_F(CgmRaceFlow, ASoloRaceRunsFromTheGridToTheTimeOutAndBackToAttract) {
  rig.boot();
  ASSERT_EQ(game::game_mode, cgm::attract);
  test::set_solo_race_entries(rig.app());
  // The start data the car select leaves: a lone cabinet counts down from 3.
  cgm::prepare_link_start();
  ASSERT_TRUE(rig.start_race());
  // The race's assets came in behind the loading screen: its car wears the bank they brought.
  EXPECT_EQ(cgm::race_screens.loading_screen_shown, 0);
  EXPECT_EQ(cgm::race_asset_request, -1);
  EXPECT_GE(cgm::car_banks[0], 0);
  EXPECT_EQ(game::countdown_duration(), 10000u);
  EXPECT_TRUE(cgm::race_hud_sprites);
  const game::CarSimRecord& car = game::car_sim_records[0];
  const game::Vec3 grid = car.position;
  EXPECT_GE(game::car_race_records[0].body_node, 0);

  // The grid holds while the start counts 3, 2, 1: nobody waits for other cabinets.
  rig.run_ms(2900);
  EXPECT_EQ(game::game_mode, cgm::pre_race);
  EXPECT_EQ(game::start_count, 1);
  EXPECT_NEAR(car.position.x, grid.x, 0.5f) << "nobody moves before the start";
  rig.run_ms(300);
  EXPECT_EQ(game::game_mode, cgm::race);
  EXPECT_TRUE(sent(spy.take(), 0x8095));
  EXPECT_GT(game::countdown_remaining(), 900000);

  // Full throttle down the road.
  rig.key(GameAction::accelerator, true);
  rig.run_ms(4000);
  const float fast = car.speed;
  EXPECT_GT(fast, 30.0f);
  EXPECT_GT(car.position.x, grid.x + 40.0f) << "the car drives forward along the road";
  expect_on_road(car);

  // Steering turns it.
  const float before = heading(car);
  rig.key(GameAction::steer_right, true);
  rig.run_ms(1500);
  rig.key(GameAction::steer_right, false);
  EXPECT_GT(std::fabs(heading(car) - before), 0.1f);
  expect_on_road(car);

  // The brake slows it.
  rig.key(GameAction::accelerator, false);
  const float braking_from = car.speed;
  rig.key(GameAction::brake, true);
  rig.run_ms(1000);
  EXPECT_LT(car.speed, braking_from - 10.0f);
  rig.key(GameAction::brake, false);

  // The race time runs out while the car rolls: it coasts until it is slower than 4.
  rig.key(GameAction::accelerator, true);
  rig.run_ms(2000);
  rig.key(GameAction::accelerator, false);
  ASSERT_GT(car.speed, 10.0f);
  spy.take();
  game::set_countdown(0);
  rig.run_ms(40);
  EXPECT_TRUE(game::time_out_coasting);
  EXPECT_TRUE(sent(spy.take(), 0x809A));
  EXPECT_EQ(game::game_mode, cgm::race);
  rig.key(GameAction::brake, true);
  for (int i = 0; i < 600 && game::game_mode == cgm::race; ++i) rig.run_ms(20);
  rig.key(GameAction::brake, false);
  EXPECT_LE(car.speed, 4.0f);
  ASSERT_GE(game::game_mode, cgm::race_over);
  EXPECT_GT(game::car_send_counters[0].sends, 0u) << "the race counted its car's states";
  const auto sent = cgm::sent_link_messages();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().number, 266);
  rig.run_ms(40);
  EXPECT_EQ(game::game_mode, cgm::race_over_wait);
  EXPECT_EQ(cgm::race_screens.race_over_shown, 1);
  EXPECT_EQ(game::race_simulation_running, 0);

  // The race-over screen stays 4000 ms, then the result goes to the best times.
  rig.run_ms(3900);
  EXPECT_EQ(game::game_mode, cgm::race_over_wait);
  const std::int32_t body = game::car_race_records[0].body_node;
  ASSERT_GE(body, 0);
  for (int i = 0; i < 10 && game::game_mode != cgm::race_done; ++i) rig.run_ms(20);
  ASSERT_EQ(game::game_mode, cgm::race_done);
  EXPECT_EQ(cgm::race_screens.race_over_shown, 0);
  EXPECT_NE(game::object_tree.node(body).flags & game::node_model_hidden, 0u) << "the car leaves the scene";
  rig.run_ms(40);
  EXPECT_EQ(game::game_mode, cgm::attract);
  // The next race counts its own.
  for (const game::CarSendCounters& c : game::car_send_counters) {
    EXPECT_EQ(c.sends, 0u);
    EXPECT_EQ(c.skips, 0u);
  }
}

// The state of every race car and the race's mode and countdown, FNV-1a over their bytes (no
// pointers, which differ from run to run).
std::uint64_t race_state_hash() {
  std::uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  };
  for (std::size_t i = 0; i < game::race_car_count; ++i) {
    const game::CarSimRecord& c = game::car_sim_records[i];
    mix(&c.position, sizeof c.position);
    mix(&c.world_velocity, sizeof c.world_velocity);
    mix(&c.angular_velocity, sizeof c.angular_velocity);
    mix(c.orientation.matrix.data(), sizeof c.orientation.matrix);
    mix(&c.engine_speed, sizeof c.engine_speed);
    mix(&c.gear, sizeof c.gear);
    mix(c.suspension_extension.data(), sizeof c.suspension_extension);
    mix(&c.reset_countdown, sizeof c.reset_countdown);
  }
  mix(&game::game_mode, sizeof game::game_mode);
  const std::int32_t remaining = game::countdown_remaining();
  mix(&remaining, sizeof remaining);
  return h;
}

// A whole solo race on a script of keys, hashed every 500 ticks.
std::vector<std::uint64_t> replay_solo_race() {
  RaceRig rig;
  rig.boot();
  test::set_solo_race_entries(rig.app());
  EXPECT_TRUE(rig.start_race());
  std::vector<std::uint64_t> hashes;
  const auto run = [&](std::int32_t ms) {
    for (std::int32_t t = 0; t < ms; t += 2500) {
      rig.run_ms(2500);
      hashes.push_back(race_state_hash());
    }
  };
  run(12500);
  rig.key(GameAction::accelerator, true);
  run(5000);
  rig.key(GameAction::steer_left, true);
  run(2500);
  rig.key(GameAction::steer_left, false);
  rig.key(GameAction::accelerator, false);
  rig.key(GameAction::brake, true);
  run(2500);
  game::set_countdown(0);
  run(10000);
  EXPECT_EQ(game::game_mode, cgm::attract) << "the script ends the race";
  return hashes;
}

class CgmRaceReplay : public ::testing::Test {
protected:
  static void SetUpTestSuite() { RaceRig::init_sdl(); }
  static void TearDownTestSuite() { SDL_Quit(); }
};

TEST_F(CgmRaceReplay, AReplayedSoloRaceGivesTheSameStateHashes) {
  const std::vector<std::uint64_t> first = replay_solo_race();
  const std::vector<std::uint64_t> second = replay_solo_race();
  ASSERT_EQ(first.size(), 13u);
  EXPECT_EQ(first, second);
}

TEST_F(CgmRaceFlow, ConfiguredIndexesAndCountsAreKeptInRangeAtGameStart) {
  cgm::GameplaySettings& settings = rig.app().config->cgm_gameplay;
  settings.tracks[0].difficulty = 200;
  settings.tracks[0].laps = 0;
  settings.tracks[1].laps = 255;
  settings.car_color = static_cast<CarColor>(9);
  rig.app().asset_store.installed_bits = 0;
  rig.boot();
  EXPECT_EQ(game::track_difficulty[0], 7);
  EXPECT_EQ(game::configured_track_difficulty[0], 7);
  EXPECT_EQ(game::track_laps[0], 1);
  EXPECT_EQ(game::track_laps[1], 99);
  EXPECT_EQ(cgm::car_colour, 0) << "colour 8 needs the optional car set";
  settings.car_color = CarColor::white;
  rig.app().asset_store.installed_bits = 0x20;
  rig.boot();
  EXPECT_EQ(cgm::car_colour, 8);
}

TEST_F(CgmRaceFlow, AbortInAttractModeShowsTheLoadingScreenOfTheCarSelection) {
  rig.boot();
  // The attract sequence stands still until the link layer has picked the cabinet's number.
  rig.run_ms(1300);
  rig.press(GameAction::abort);
  rig.run_ms(40);
  EXPECT_EQ(game::game_mode, cgm::car_select);
  EXPECT_EQ(cgm::race_screens.loading_screen_shown, 1);
  EXPECT_EQ(cgm::attract_music_on, 0);
}

TEST_F(CgmRaceFlow, AbortEndsTheRaceOverWaitEarly) {
  rig.boot();
  test::set_solo_race_entries(rig.app());
  ASSERT_TRUE(rig.start_race());
  rig.run_ms(10100);
  ASSERT_EQ(game::game_mode, cgm::race);
  // Quit Race from the pause menu in a solo race.
  game::quit_race();
  rig.run_ms(40);
  ASSERT_EQ(game::game_mode, cgm::race_over_wait);
  rig.press(GameAction::abort);
  rig.run_ms(40);
  EXPECT_EQ(game::game_mode, cgm::attract);
}

TEST_F(CgmRaceFlow, ADamagedRoadFileLeavesTheRaceForAttractMode) {
  rig.boot();
  const auto road = rig.data_root() / "unknown" / "TRACKS" / "TRACK1" / "roaddat.rom";
  std::filesystem::resize_file(road, 100);
  test::LogCapture log;
  test::set_solo_race_entries(rig.app());
  EXPECT_FALSE(rig.start_race());
  EXPECT_GT(log.count("TRACKS/TRACK1/roaddat.rom: Invalid road data file"), 0u) << log.text();
  EXPECT_EQ(game::game_mode, cgm::attract);
  EXPECT_EQ(cgm::race_screens.loading_screen_shown, 0);
  EXPECT_EQ(game::race_simulation_running, 0);

  // A linked race's load goes back to attract mode too, instead of waiting on a grid it has not.
  test::set_solo_race_entries(rig.app());
  cgm::race_screens.loading_screen_shown = 1;
  game::game_mode = cgm::load_race;
  rig.run_ms(40);
  EXPECT_EQ(game::game_mode, cgm::attract);
  EXPECT_EQ(cgm::race_screens.loading_screen_shown, 0);
  EXPECT_EQ(game::race_simulation_running, 0);
}

// The road the boot reads for the first track, damaged: the log tells which file.
TEST_F(CgmRaceFlow, ADamagedRoadFileIsNamedAtBoot) {
  std::filesystem::resize_file(rig.data_root() / "unknown" / "TRACKS" / "TRACK1" / "roaddat.rom", 100);
  test::LogCapture log;
  rig.boot();
  EXPECT_EQ(
      log.count("Cragmoor: no road for the first track: TRACKS/TRACK1/roaddat.rom: Invalid road data file"),
      1u)
      << log.text();
}

TEST_F(CgmRaceFlow, ACarFolderThatCannotBeReadLeavesTheRaceLoadForAttractMode) {
  rig.boot();
  std::filesystem::remove(rig.data_root() / "unknown" / "CARS" / "CAR1" / "COL1" / "objects.rom");
  test::LogCapture log;
  test::set_solo_race_entries(rig.app());
  EXPECT_FALSE(rig.start_race());
  EXPECT_GT(log.count("the race assets could not be loaded"), 0u);
  EXPECT_EQ(game::game_mode, cgm::attract);
  EXPECT_EQ(cgm::race_screens.loading_screen_shown, 0);
  EXPECT_EQ(game::race_simulation_running, 0);
}

} // namespace
} // namespace tvl
