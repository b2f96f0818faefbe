// The stuck-car check and the wrong-way arrow.
#include "game/stuck_cars.hpp"
#include "game/boot_reset.hpp"

#include "core/app_globals.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/drone_control.hpp"
#include "game/drone_paths.hpp"
#include "game/game_clock.hpp"
#include "game/game_entry.hpp"
#include "game/race_state.hpp"
#include "input/input_manager.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::game {

// Finds cars that have stopped making progress or left their path, has the active game put them
// back, and works out the angle of the viewed car's wrong-way arrow. check_stuck_cars runs both
// jobs: is_candidate decides whether a car may be reset at all, then is_stuck times it through
// race_mark. In race_mark and wrong_way_timer, 0 means that no timing is under way.
float route_heading_error = 0.0f;
std::uint8_t wrong_way = 0;
const BootValues stuck_cars_boot_values{shared_boot_resets(), route_heading_error, wrong_way};

namespace {

constexpr std::uint16_t race_mode = 8;

std::uint32_t held_actions() {
  const InputManager* input = game_input.load();
  return input ? input->actions_held.load() : 0u;
}

bool is_candidate(std::size_t slot, bool newer) {
  const CarSimRecord& sim = car_sim_records[slot];
  const CarRaceRecord& race = car_race_records[slot];
  if (game_mode != race_mode && demo_race == 0) return false;
  if (race_ended != 0 || time_out_coasting) return false;
  if (race.restart_request != 0 || sim.crashed != 0 || sim.reset_countdown != -1 || sim.solid != 1)
    return false;
  // Written as a negated comparison so that a NaN factor also rules the car out.
  if (race.finished == 1 || !(sim.drone_speed_factor > 0.1f)) return false;
  // Speed clears a car only while it is on its path; one that is off the path stays a candidate
  // however fast it goes.
  if (!(sim.speed < 25.0f) && sim.off_path == 0) return false;
  if (newer && (!(latched_clutch_pedal < 0.5f) || no_auto_reset.load())) return false;
  return true;
}

bool is_stuck(std::size_t slot) {
  CarSimRecord& sim = car_sim_records[slot];
  if (sim.off_path != 0) return true;
  const std::int32_t now = game::now_ms();
  if (sim.race_mark == 0) {
    // The first slow frame only starts the clock; check_stuck_cars sets it back to 0 as soon as
    // the car stops being a candidate.
    sim.race_mark = now;
    return false;
  }
  if (solo_race_without_drones()) return false;
  // Two route bits (0..3), the lowest held-action bit and 1 add up to the patience in units of 3
  // seconds: route bits 1 with the action held give 3, so 9 seconds. A sum of 4 keeps restarting
  // the clock, so the car does not time out.
  const std::int32_t d =
      ((car_race_records[slot].route_word >> 8) & 3) + std::int32_t(held_actions() & 1u) + 1;
  if (d == 4) {
    sim.race_mark = now;
    return false;
  }
  return now - sim.race_mark > d * 3000;
}

void update_wrong_way_arrow() {
  if (solo_race_without_drones() || viewed_car >= race_car_count) return;
  const std::size_t slot = viewed_car;
  const CarSimRecord& sim = car_sim_records[slot];
  CarRaceRecord& race = car_race_records[slot];
  // A new furthest distance proves progress, so it clears both timer and arrow; the arrow needs
  // more than 500 ms without one.
  if (race.track_distance > race.max_track_distance) {
    race.max_track_distance = race.track_distance;
    race.wrong_way_timer = 0;
    route_heading_error = 0.0f;
    return;
  }
  const bool may_show = race.restart_request == 0 && sim.crashed == 0 && sim.reset_countdown == -1 &&
                        sim.solid == 1 && (race.route_word & 0x4000) == 0;
  if (!may_show) {
    race.wrong_way_timer = 0;
    route_heading_error = 0.0f;
    return;
  }
  const std::int32_t now = game::now_ms();
  if (race.wrong_way_timer == 0) {
    race.wrong_way_timer = now;
    return;
  }
  if (now - race.wrong_way_timer < 501) return;
  const std::int32_t node =
      std::clamp(race.path_follower.node + 5, 0, std::int32_t(drone_path_node_slots) - 1);
  const Vec3 p = drone_paths[0].nodes[std::size_t(node)].position;
  // Reorders the path node's axes to match those of the car's position before subtracting.
  const Vec3 offset = Vec3{p.y, -p.z, p.x} - race.position;
  const Matrix3& m = race.orientation;
  // Dot products with the first and third matrix columns give the target's sideways and forward
  // parts. Straight ahead yields an angle of 0, directly behind yields pi in size.
  const float across = offset.x * m[0] + offset.y * m[3] + offset.z * m[6];
  const float ahead = offset.x * m[2] + offset.y * m[5] + offset.z * m[8];
  route_heading_error = std::atan2(across, ahead);
}

} // namespace

void check_stuck_cars() {
  if (countdown_elapsed() <= 4999) {
    for (std::size_t i = 0; i < race_car_count; ++i) {
      car_sim_records[i].race_mark = 0;
      car_race_records[i].wrong_way_timer = 0;
    }
    route_heading_error = 0.0f;
    return;
  }
  const std::uint8_t game = active_game.load();
  const bool newer = game == newer_game_id;
  for (const std::size_t i : active_race_slots()) {
    CarSimRecord& sim = car_sim_records[i];
    // Slot 0 is checked in any case, other slots only if their car is driven here.
    if (i != 0 && !sim.driven_here) continue;
    if (!is_candidate(i, newer)) {
      sim.race_mark = 0;
      continue;
    }
    if (!is_stuck(i)) continue;
    game_entry(game).reset_stuck_car(std::uint16_t(i));
    // The pending request makes is_candidate refuse the car on later frames, so one stuck spell
    // does not trigger a reset per frame.
    car_race_records[i].restart_request = 1;
    sim.race_mark = 0;
  }
  update_wrong_way_arrow();
}

} // namespace tvl::game
