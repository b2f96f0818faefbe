// An older-game race of seven computer cars and a human car on a generated oval of two lanes,
// driven tick by tick through the shared car dynamics, with the per-frame race services (car
// publication with lap progress, race distances and positions, checkpoints, grouping) run every
// third tick as the frame code would. The human car either waits in the infield or, with a
// route, starts at the front of the grid with the computer-car controls in place of a player's,
// through a road of sections along the oval with four checkpoints; the finish announcement is
// delivered straight back to the finish handler, as one cabinet's link delivers its own messages.
#pragma once

#include "cgm/race_distance.hpp"
#include "cgm/race_route.hpp"
#include "game/car_records.hpp"
#include "game/drone_control.hpp"
#include "game/game_clock.hpp"
#include "game/race_grouping.hpp"
#include "game/race_route.hpp"
#include "game/road_data.hpp"
#include "neov/car_types.hpp"
#include "support/car_physics_rig.hpp"
#include "support/drone_track.hpp"

#include <array>
#include <cmath>
#include <cstdint>

namespace tvl::test {

struct DroneRaceOptions {
  bool with_route = false;
  std::int32_t laps = 2;
  // The newer game's twin: its car dynamics and classes; no older-game route.
  bool newer = false;
};

class DroneRace {
public:
  using Options = DroneRaceOptions;

  static constexpr std::size_t drone_count = 7;
  static constexpr int ticks_per_frame = 3;

  explicit DroneRace(Options options = {}) : options_(options), rig_(options.newer) {
    build_stadium_paths({}, 2, 8.0f, 25);
    if (options.newer) neov::reset_car_types();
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
    // Without a route the human car waits in the infield, out of the way.
    game::CarSimRecord& human = rig_.place(0, options.with_route ? game::Vec3{-40.0f, 0.0f, -0.75f}
                                                                 : game::Vec3{0.0f, 200.0f, -0.75f});
    human.slot_kind = 2;
    human.accelerator = 0.0f;
    human.drone_speed_factor = 1.0f;
    game::car_race_records[0].race_position = options.with_route ? 0 : 7;
    game::drone_car_list = {};
    for (std::size_t i = 1; i <= drone_count; ++i) {
      // Two columns on the last straight, facing +x.
      const float x = -40.0f - 30.0f * float(i);
      const float y = (i % 2 == 0) ? 4.0f : -4.0f;
      game::CarSimRecord& car = rig_.place(i, {x, y, -0.75f});
      car.slot_kind = 1;
      car.driven_here = 1;
      car.drone_speed_factor = 1.0f;
      game::car_race_records[i].race_position = std::uint8_t(options.with_route ? i : i - 1);
      game::drone_car_list.cars[std::size_t(game::drone_car_list.count++)] = std::int16_t(i);
    }
    game::setup_drone_paths(false);
    if (options.with_route) build_route();
    cgm::build_checkpoint_distances();
    const std::int32_t nodes = game::drone_paths[0].header.node_count;
    for (std::size_t i = options.with_route ? 0 : 1; i <= drone_count; ++i) {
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
    for (std::size_t i = options_.with_route ? 0 : 1; i <= drone_count; ++i)
      game::update_drone(game::car_sim_records[i]);
    if (++ticks_ % ticks_per_frame == 0) frame();
  }

  void frame() {
    for (std::size_t i = 0; i < game::car_count; ++i) game::publish_car_state(std::uint16_t(i));
    if (!options_.newer) cgm::update_race_progress();
    game::reset_catchup_factors();
    game::assign_drone_targets();
  }

  CarPhysicsRig& rig() { return rig_; }
  std::int64_t ticks() const { return ticks_; }
  // The race leaves finishes, laps and a route in the shared records: later tests start clean.
  ~DroneRace() {
    game::current_road_block = nullptr;
    cgm::race_route_hooks = {};
    game::car_race_records = {};
    game::race_checkpoints = {};
    game::final_lap_notice = 0;
  }
  DroneRace(const DroneRace&) = delete;
  DroneRace& operator=(const DroneRace&) = delete;

  static constexpr std::size_t checkpoint_count = 4;

private:
  static constexpr std::int64_t clock_base = 100000;

  // Road sections on path 0's nodes; checkpoints at its four quarters, the first on the grid's
  // line ahead of the cars.
  void build_route() {
    const game::DronePath& path = game::drone_paths[0];
    const std::int32_t nodes = path.header.node_count;
    road_.header.first_section = 0;
    road_.header.last_section = std::int16_t(nodes - 1);
    road_.header.wrap_section = 0;
    road_.sections.resize(std::size_t(nodes));
    for (std::int32_t k = 0; k < nodes; ++k)
      road_.sections[std::size_t(k)].position = path.nodes[std::size_t(k)].position;
    game::current_road_block = &road_;
    game::apply_road_section_range();
    cgm::setup_track_route();
    for (std::size_t c = 0; c < checkpoint_count; ++c) {
      const std::int32_t k = std::int32_t(c) * nodes / std::int32_t(checkpoint_count);
      const game::Vec3 a = path.nodes[std::size_t(k)].position;
      const game::Vec3 b = path.nodes[std::size_t((k + 1) % nodes)].position;
      const float l = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
      const float cs = (b.x - a.x) / l, sn = (b.y - a.y) / l;
      game::CheckpointRecord& r = checkpoints_[c];
      r = {};
      r.road_section = std::int16_t(k);
      r.position = game::to_scene(a);
      r.orientation = {cs, 0, -sn, 0, 1, 0, sn, 0, cs};
      r.radius_squared = 1600;
      r.number = std::int16_t(c);
      r.first_lap_bonus = 10000.0f;
      r.later_lap_bonus = 8000.0f;
    }
    game::race_checkpoints = {checkpoints_.data(), std::int16_t(checkpoint_count), 1};
    game::track_laps[1] = std::uint8_t(options_.laps);
    game::track_difficulty[1] = 3;
    cgm::setup_race_route(false);
    // The grid lies just behind checkpoint 0, which counts as passed.
    for (auto& car : game::car_sim_records) {
      car.last_checkpoint = 0;
      car.next_checkpoint = 1;
    }
    cgm::race_route_hooks.send_link_items = [](std::int32_t type, const std::int32_t(*items)[2],
                                               std::int32_t count) {
      if (type == 266 && count >= 3)
        cgm::finish_car_race(std::uint16_t(items[1][1]), std::uint32_t(items[2][1]), false);
    };
  }

  Options options_;
  RoadBlock road_{};
  std::array<game::CheckpointRecord, checkpoint_count> checkpoints_{};
  CarPhysicsRig rig_;
  std::int64_t ticks_ = 0;
};

} // namespace tvl::test
