// Lap progress along the main computer-car path.
#include "cgm/car_path_progress.hpp"

#include "core/app_globals.hpp"
#include "game/car_records.hpp"
#include "game/game_entry.hpp"
#include "game/drone_control.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"

#include <algorithm>

namespace tvl::cgm {

namespace {

// On these tracks of the older game the lap line lies where path 0 starts, so a car backing over
// it stays at node 0 instead of losing a lap.
bool holds_node_zero() {
  return active_game.load() != game::newer_game_id && (game::current_track == 0 || game::current_track == 3);
}

} // namespace

std::int32_t advance_lap_node(std::int32_t node, bool& wrapped) {
  wrapped = node >= game::drone_paths[0].header.last_node;
  return game::next_drone_path_node(node, 0);
}

std::int32_t retreat_lap_node(std::int32_t node, bool& wrapped) {
  if (node <= 0 && holds_node_zero()) {
    wrapped = false;
    return 0;
  }
  const std::int32_t back = game::prev_drone_path_node(node, 0);
  // Stepping back over the lap line lands on a higher node.
  wrapped = back > node;
  return back;
}

void advance_car_path_progress(std::uint16_t car) {
  if (car >= game::car_slot_count || game::drone_paths[0].header.node_count <= 0) return;
  game::CarRaceRecord& race = game::car_race_records[car];
  game::DronePathFollower& f = race.path_follower;
  f.path = 0;
  game::locate_on_drone_path(race.world_position, f);
  bool wrapped = false;
  if (f.along >= f.segment_length) {
    f.node = advance_lap_node(f.node, wrapped);
    if (wrapped) ++race.lap;
  } else if (f.along < 0.0f) {
    f.node = retreat_lap_node(f.node, wrapped);
    if (wrapped) --race.lap;
  } else {
    return;
  }
  game::locate_on_drone_path(race.world_position, f);
}

void sync_car_path_node(std::uint16_t car) {
  if (car >= game::race_car_count) return;
  const std::int16_t last = game::car_sim_records[car].last_checkpoint;
  const std::int16_t step =
      game::route_steps
          .first_step[std::size_t(std::clamp<std::int32_t>(last, 0, game::checkpoint_slots - 1))];
  const std::int32_t n = game::route_steps.path_node[std::size_t(std::max<std::int16_t>(step, 0))];
  game::request_drone_reentry(car, std::int16_t(n));
  game::CarRaceRecord& race = game::car_race_records[car];
  if (n + 100 < race.path_follower.node) race.lap = std::int8_t(race.lap + 2);
  race.path_follower.node = n;
}

} // namespace tvl::cgm
