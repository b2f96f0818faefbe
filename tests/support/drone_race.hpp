// An older-game race of seven computer cars and a parked human car on a generated oval of two
// lanes, driven tick by tick through the shared car dynamics, with the per-frame race services
// (car publication with lap progress, race distances and positions, grouping) run every third
// tick as the frame code would.
#pragma once

#include "cgm/race_distance.hpp"
#include "cgm/race_route.hpp"
#include "game/car_records.hpp"
#include "game/drone_control.hpp"
#include "game/game_clock.hpp"
#include "game/race_grouping.hpp"
#include "game/race_route.hpp"
#include "support/car_physics_rig.hpp"
#include "support/drone_track.hpp"

#include <cmath>
#include <cstdint>

namespace tvl::test {

class DroneRace {
public:
  static constexpr std::size_t drone_count = 7;
  static constexpr int ticks_per_frame = 3;

  DroneRace() : rig_(false) {
    build_stadium_paths({}, 2, 8.0f, 25);
    game::car_race_records = {};
    game::car_count = 8;
    game::current_track = 1;
    game::human_car_count = 1;
    game::final_lap_notice = 0;
    game::race_checkpoints = {};
    game::route_steps = {};
    game::route_arrivals = {};
    game::millisecond_clock.store(clock_base);
    game::set_countdown(600000);
    // The human car waits in the infield, out of the way.
    game::CarSimRecord& human = rig_.place(0, {0.0f, 200.0f, -0.75f});
    human.slot_kind = 2;
    human.accelerator = 0.0f;
    game::car_race_records[0].race_position = 7;
    game::race_drone_list = {};
    for (std::size_t i = 1; i <= drone_count; ++i) {
      // Two columns on the last straight, facing +x.
      const float x = -40.0f - 30.0f * float(i);
      const float y = (i % 2 == 0) ? 4.0f : -4.0f;
      game::CarSimRecord& car = rig_.place(i, {x, y, -0.75f});
      car.slot_kind = 1;
      car.driven_here = 1;
      car.drone_speed_factor = 1.0f;
      game::car_race_records[i].race_position = std::uint8_t(i - 1);
      game::race_drone_list.cars[std::size_t(game::race_drone_list.count++)] = std::int16_t(i);
    }
    game::setup_drone_paths(false);
    cgm::build_checkpoint_distances();
    const std::int32_t nodes = game::drone_paths[0].header.node_count;
    for (std::size_t i = 1; i <= drone_count; ++i) {
      const float x = game::car_sim_records[i].position.x;
      // Nodes of the closing half straight run from x = -300 up to x = -20.
      const std::int32_t node = nodes - std::int32_t(std::lround(-x / 20.0f));
      game::place_car_on_drone_path(std::uint16_t(i), node);
      game::car_race_records[i].path_follower.along = 0.0f;
    }
    frame();
  }

  // One simulation tick; every third also runs the frame's race services.
  void tick() {
    rig_.tick();
    game::millisecond_clock.store(clock_base + rig_.clock_ticks() / 100);
    for (std::size_t i = 1; i <= drone_count; ++i) game::update_drone(game::car_sim_records[i]);
    if (++ticks_ % ticks_per_frame == 0) frame();
  }

  void frame() {
    for (std::size_t i = 0; i < game::car_count; ++i) game::publish_car_state(std::uint16_t(i));
    cgm::update_race_progress();
    game::reset_catchup_factors();
    game::assign_drone_targets();
  }

  CarPhysicsRig& rig() { return rig_; }
  std::int64_t ticks() const { return ticks_; }

private:
  static constexpr std::int64_t clock_base = 100000;
  CarPhysicsRig rig_;
  std::int64_t ticks_ = 0;
};

} // namespace tvl::test
