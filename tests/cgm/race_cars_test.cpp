// The older game's cars in a race on the generated track: the grid of eight, the crash and its
// glide back to the road, the abort button's reset and the wreck model.
#include "cgm/car_objects.hpp"
#include "cgm/car_reset.hpp"
#include "game/car_model.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/link_layer.hpp"
#include "cgm/race_rig.hpp"
#include "cgm/race_setup.hpp"
#include "cgm/race_state.hpp"
#include "cgm/simulation_tick.hpp"
#include "core/config.hpp"
#include "game/camera_control.hpp"
#include "game/car_records.hpp"
#include "game/car_shadow.hpp"
#include "game/game_clock.hpp"
#include "game/object_tree.hpp"
#include "game/race_state.hpp"
#include "game/render_state.hpp"
#include "support/cgm_race_start.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace tvl {
namespace {

using game::car_race_records;
using game::car_sim_records;
using test::RaceRig;

class CgmRaceCars : public ::testing::Test {
protected:
  static void SetUpTestSuite() { RaceRig::init_sdl(); }
  static void TearDownTestSuite() { SDL_Quit(); }

  // A race of the player and `drones` computer cars simulated here, all wearing car 1's body.
  void start(std::size_t drones) {
    rig.boot();
    test::set_solo_race_entries(rig.app());
    for (std::size_t i = 1; i <= drones; ++i) {
      game::RaceEntry& e = game::race_entries[i];
      e.grid_position = static_cast<std::uint8_t>(i);
      e.simulating_cabinet = 0;
    }
    cgm::prepare_link_start();
    ASSERT_TRUE(rig.start_race());
  }

  void crash(std::uint16_t car) {
    const std::lock_guard lock(rig.app().simulation_mutex);
    car_sim_records[car].crashed = 1;
  }

  RaceRig rig;
};

TEST_F(CgmRaceCars, EightCarsLineUpOnTheirGridSlotsAndTheComputerCarsAreScheduled) {
  start(7);
  EXPECT_EQ(game::car_count, 8);
  EXPECT_EQ(cgm::local_drone_count, 7);
  const game::Vec3 first = car_sim_records[0].position;
  for (std::size_t i = 1; i < 8; ++i) {
    SCOPED_TRACE(i);
    const game::Vec3 p = car_sim_records[i].position;
    EXPECT_NEAR(p.x - first.x, cgm::grid_offsets[i][0], 0.01f);
    EXPECT_NEAR(p.y - first.y, cgm::grid_offsets[i][1], 0.01f);
    EXPECT_EQ(car_sim_records[i].driving, 1);
    EXPECT_GE(car_race_records[i].body_node, 0);
  }
  // In the race every computer car is stepped: its step clock follows the game clock.
  rig.run_ms(10200);
  ASSERT_EQ(game::game_mode, cgm::race);
  const std::int32_t now = game::tick_stamp(game::clock_ticks());
  for (std::size_t i = 1; i < 8; ++i)
    EXPECT_LE(game::ticks_since(car_sim_records[i].tick_time, game::clock_ticks()), 2000) << i;
  (void)now;
}

// Whatever body a computer car drew, it keeps that body and drives on handling set 1.
TEST_F(CgmRaceCars, ComputerCarsKeepTheirBodiesAndDriveOnHandlingSetOne) {
  start(7);
  bool other_sets = false;
  for (std::size_t i = 1; i < 8; ++i) {
    SCOPED_TRACE(i);
    const game::CarSimRecord& car = car_sim_records[i];
    const auto body = static_cast<std::int16_t>(std::min<int>(game::race_entries[i].car_model, 11));
    other_sets = other_sets || (body & 3) != 1;
    EXPECT_EQ(car.car_choice, body);
    EXPECT_EQ(car.car_model, 1);
    EXPECT_EQ(car.gear_ratios, cgm::car_models[1].gear_ratios);
    EXPECT_EQ(car.gear_torque_factor, cgm::car_models[1].gear_torque_factor);
  }
  // The bodies drawn would have given other handling sets.
  EXPECT_TRUE(other_sets);
}

// A computer car's shadow has its body's outline, not that of the handling set it drives on.
TEST_F(CgmRaceCars, AComputerCarsShadowTakesItsBodysShape) {
  start(7);
  rig.run_ms(500);
  const std::lock_guard lock(rig.app().simulation_mutex);
  bool other_shape = false;
  for (std::size_t i = 1; i < 8; ++i) {
    SCOPED_TRACE(i);
    const game::CarSimRecord& sim = car_sim_records[i];
    const game::CarRaceRecord& race = car_race_records[i];
    const auto body = static_cast<std::size_t>(sim.car_choice);
    other_shape = other_shape || cgm::car_shadow_shapes[body] != cgm::car_shadow_shapes[1];
    const std::int32_t quad = cgm::car_objects[i].shadow_quad;
    ASSERT_GE(quad, 0);
    cgm::update_car_shadow(car_race_records[i].effect_slot[cgm::shadow_effect_slot], 1);
    const WorldQuad& drawn = game::world_quads[static_cast<std::size_t>(quad)];
    ASSERT_EQ(drawn.hidden, 0);
    EXPECT_EQ(drawn.corners, game::car_shadow_corners(sim, race, false, cgm::car_shadow_shapes[body]));
  }
  // Some bodies drawn have another outline than handling set 1's.
  EXPECT_TRUE(other_shape);
}

TEST_F(CgmRaceCars, ACrashedCarGlidesBackToTheRoadAndIsReleased) {
  start(0);
  rig.run_ms(10200);
  ASSERT_EQ(game::game_mode, cgm::race);
  rig.key(GameAction::accelerator, true);
  rig.run_ms(3000);
  rig.key(GameAction::accelerator, false);
  const std::uint8_t view = game::camera_mode;
  crash(0);
  rig.run_ms(40);
  EXPECT_EQ(game::camera_mode, game::camera_chase_smoothed) << "the crash view";
  EXPECT_EQ(cgm::crash_recovery_ms, 3000);
  EXPECT_EQ(car_race_records[0].crash_started, 1);
  // After the recovery delay the car is restarted and glides.
  rig.run_ms(3100);
  const game::CarSimRecord& car = car_sim_records[0];
  EXPECT_GE(car.reset_countdown, 0);
  EXPECT_EQ(car.solid, 0);
  EXPECT_EQ(game::wheel_spring_mode, 1);
  EXPECT_EQ(game::camera_mode, view) << "the remembered view comes back";
  rig.run_ms(1700);
  EXPECT_EQ(car.reset_countdown, -1) << "released after the glide";
  EXPECT_EQ(car.driving, 1);
  EXPECT_EQ(game::wheel_spring_mode, 0);
  // On the route at the section where it crashed (the rig's paths are empty, so nothing carries
  // it on), in the car's restart lane narrowed to the rig's 40 ft road.
  EXPECT_NEAR(car.position.y, cgm::grid_offsets[8][1] * 40.0f / 75.0f, 1.0f);
  EXPECT_NEAR(car.position.x, 0.0f, 1.0f);
  // The ghost blink ends after five seconds.
  rig.run_ms(5200);
  EXPECT_EQ(car.solid, 1);
  EXPECT_EQ(car_race_records[0].flags & 0x8u, 0u);
}

TEST_F(CgmRaceCars, TheAbortButtonResetsOnlyAfterFiveSecondsAndRepairsUnlessDamageIsRetained) {
  for (const bool retain : {false, true}) {
    SCOPED_TRACE(retain);
    start(0);
    rig.app().config->cgm_gameplay.retain_damage_after_manual_abort = retain ? 1 : 0;
    rig.run_ms(3200);
    ASSERT_EQ(game::game_mode, cgm::race);
    // The countdown restarted at the start: too early.
    cgm::reset_player_car(rig.app(), 0);
    EXPECT_EQ(car_race_records[0].restart_request, 0);
    rig.run_ms(5100);
    car_race_records[0].flags |= 0x30000000u;
    car_sim_records[0].flags |= 0x30000000u;
    rig.press(GameAction::abort);
    rig.run_ms(60);
    EXPECT_EQ(car_sim_records[0].flags & 0x30000000u, retain ? 0x30000000u : 0u);
    EXPECT_GE(car_sim_records[0].reset_countdown, 0) << "the car glides back";
  }
}

TEST_F(CgmRaceCars, ACarLeavingTheWreckComesBackUndamaged) {
  start(0);
  car_race_records[0].flags |= 0x30000000u;
  cgm::apply_car_model(0, cgm::wreck_model, true);
  EXPECT_NE(car_race_records[0].flags & 0x10u, 0u);
  const game::ObjectNode& body = game::object_tree.node(cgm::car_objects[0].body);
  EXPECT_EQ(body.model, cgm::car_model_handles[cgm::shared_object_base + cgm::shared_wreck]);
  cgm::apply_car_model(0, 0, true);
  EXPECT_EQ(car_race_records[0].flags & 0xFFC00010u, 0u);
}

// The program's frame step runs only between two ticks: started while a tick holds the simulation
// mutex it does nothing of its game work until the tick ends. Its first steps, before any of its
// own holds of the mutex, send on the link (the status beacon, due here), which the tick sends
// on too; later ones latch car 0's controls and move the computer cars' grouping factors.
TEST_F(CgmRaceCars, TheFrameStepWaitsForTheTickToEnd) {
  start(3);
  rig.run_ms(9000);
  ASSERT_EQ(game::game_mode, cgm::race);
  std::unique_lock tick(rig.app().simulation_mutex);
  cgm::link_status_sent_at = 0;
  car_sim_records[0].crash_limit_input = 1234;
  for (std::size_t c = 1; c <= 3; ++c)
    car_sim_records[c].group_factor = car_sim_records[c].drone_speed_factor = 5.0f;
  std::atomic<bool> stepped{false};
  std::thread frame([&] {
    rig.app().tick_game(1);
    stepped = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(stepped.load());
  EXPECT_EQ(cgm::link_status_sent_at, 0u) << "the link status went out during the tick";
  EXPECT_EQ(car_sim_records[0].crash_limit_input, 1234) << "car 0's controls latched during the tick";
  for (std::size_t c = 1; c <= 3; ++c) {
    EXPECT_EQ(car_sim_records[c].group_factor, 5.0f) << "car " << c << " regrouped during the tick";
    EXPECT_EQ(car_sim_records[c].drone_speed_factor, 5.0f) << c;
  }
  tick.unlock();
  frame.join();
  EXPECT_NE(cgm::link_status_sent_at, 0u);
  EXPECT_NE(car_sim_records[0].crash_limit_input, 1234);
  for (std::size_t c = 1; c <= 3; ++c) EXPECT_LT(car_sim_records[c].drone_speed_factor, 5.0f) << c;
}

} // namespace
} // namespace tvl
