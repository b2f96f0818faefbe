// Grid placement, crash, re-entry and release of the older game's cars.
#include "cgm/car_reset.hpp"

#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"
#include "game/runtime.hpp"
#include "cgm/car_dynamics.hpp"
#include "cgm/car_objects.hpp"
#include "cgm/car_path_progress.hpp"
#include "cgm/car_sounds.hpp"
#include "cgm/car_effects.hpp"
#include "cgm/race_distance.hpp"
#include "cgm/race_effects.hpp"
#include "cgm/race_route.hpp"
#include "cgm/race_state.hpp"
#include "cgm/simulation_tick.hpp"
#include "cgm/sound_calls.hpp"
#include "core/config.hpp"
#include "core/game_action.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/camera_control.hpp"
#include "game/car_records.hpp"
#include "game/drone_control.hpp"
#include "game/game_clock.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "game/road_data.hpp"
#include "game/shared_math.hpp"
#include "game/steering_model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tvl::cgm {

using game::car_race_records;
using game::car_sim_records;
using game::CarSimRecord;
using game::Matrix3;
using game::Vec3;

const std::array<std::array<float, 2>, 16> grid_offsets{{
    {0.0f, 0.0f},
    {0.0f, 17.0f},
    {-20.0f, -8.5f},
    {-20.0f, 8.5f},
    {-40.0f, 0.0f},
    {-40.0f, 17.0f},
    {-60.0f, -8.5f},
    {-60.0f, 8.5f},
    {0.0f, -23.8f},
    {0.0f, -17.0f},
    {0.0f, -10.2f},
    {0.0f, -3.4f},
    {0.0f, 3.4f},
    {0.0f, 10.2f},
    {0.0f, 17.0f},
    {0.0f, 23.8f},
}};

std::uint8_t remembered_camera_mode = game::camera_chase;
const game::BootValues car_reset_boot_values{boot_resets(), remembered_camera_mode};

namespace {

// A crashed car's recorded time says it was not placed on the grid.
constexpr std::int32_t grid_placement = -1;
constexpr std::uint32_t ghost_bit = 0x8;
constexpr std::int32_t blink_ms = 5000;
// The road sits this far below a re-entry point (world z points down).
constexpr float re_entry_height = 2.0f;
// Restart lanes are laid out for a road 75 ft wide.
constexpr float lane_scale = 0.013333f;

bool is_viewed(std::uint16_t car) { return car == game::viewed_car; }

Vec3 grid_offset(std::int16_t slot) {
  const auto& row = grid_offsets[static_cast<std::size_t>(std::clamp<int>(slot, 0, 15))];
  const float right = (race_mirrored & 1) != 0 ? -row[1] : row[1];
  return {row[0], right, 0.0f};
}

// Scene axes (y up) to world axes (z down).
Vec3 to_world(Vec3 scene) { return {scene.z, scene.x, -scene.y}; }

// The first section of the road's range, or null.
const RoadSection* start_section() {
  const RoadBlock* block = game::current_road_block;
  if (block == nullptr || block->sections.empty()) return nullptr;
  const auto first = static_cast<std::size_t>(std::max<int>(game::road_section_range.first, 0));
  return &block->sections[std::min(first, block->sections.size() - 1)];
}

std::int32_t step_count() {
  return std::clamp<std::int32_t>(game::route_steps.count, 0, game::route_step_capacity);
}

float step_distance(std::int32_t k) {
  return float(game::route_steps.distance[std::size_t(std::clamp(k, 0, std::max(step_count() - 1, 0)))]);
}

const RoadSection* step_section(std::int32_t k) {
  if (step_count() == 0) return nullptr;
  return game::road_section_at(game::route_steps.section[std::size_t(std::clamp(k, 0, step_count() - 1))]);
}

Vec3 step_point(std::int32_t k) {
  const RoadSection* s = step_section(k);
  return s != nullptr ? s->position : Vec3{};
}

bool valid_checkpoint(std::int32_t c) {
  return game::race_checkpoints.checkpoints != nullptr && c >= 0 && c < game::race_checkpoints.count;
}

Vec3 checkpoint_point(std::int32_t c) {
  return valid_checkpoint(c) ? to_world(game::race_checkpoints.checkpoints[std::size_t(c)].position) : Vec3{};
}

// The orientation of a car facing along the route: the section of the far step, or on a road run
// in its reverse direction the section of the near step with its forward and right axes turned
// round.
Matrix3 route_orientation(std::int32_t near_step, std::int32_t far_step) {
  const bool reverse = game::race_checkpoints.road_direction < 0;
  const RoadSection* s = step_section(reverse ? near_step : far_step);
  if (s == nullptr) return game::identity_matrix3;
  Matrix3 m = s->basis;
  if (reverse)
    for (std::size_t row = 0; row < 3; ++row) {
      m[row * 3] = -m[row * 3];
      m[row * 3 + 1] = -m[row * 3 + 1];
    }
  return m;
}

// The route step at or before route distance d, searching on from `from`.
std::int32_t step_at_distance(std::int32_t from, float d) {
  std::int32_t k = std::clamp(from, 0, std::max(step_count() - 1, 0));
  while (k + 2 < step_count() && step_distance(k + 1) <= d) ++k;
  return k;
}

// The path-0 node at route distance d: the step's own node, then on along the path.
std::int16_t path_node_at_distance(float d) {
  const std::int32_t k = step_at_distance(0, d);
  const std::int32_t node = game::route_steps.path_node[std::size_t(k)];
  const float along =
      path_distance[std::size_t(std::clamp<std::int32_t>(node, 0, game::drone_path_node_slots))];
  return find_checkpoint_for_distance(node, along + std::max(d - step_distance(k), 0.0f));
}

float path_node_speed(std::int32_t node) {
  return game::drone_paths[0]
      .nodes[std::size_t(std::clamp<std::int32_t>(node, 0, game::drone_path_node_slots - 1))]
      .target_speed;
}

// How far along the route steps a car stood at `point`, measured within its checkpoint stretch:
// through a distance zone from where it entered, by the nearest route step within 400 ft, or else
// between the two checkpoints by its distances from them.
float route_distance_of(std::uint16_t index, Vec3 point) {
  CarSimRecord& car = car_sim_records[index];
  game::CarRaceRecord& race = car_race_records[index];
  const std::int16_t last = valid_checkpoint(car.last_checkpoint) ? car.last_checkpoint : 0;
  const std::int32_t start = game::route_steps.first_step[std::size_t(last)];
  const std::int32_t end = std::max<std::int32_t>(following_first_step(last), start);
  if ((race.route_word & 0x8000) != 0 && race.zone_entered != -1) {
    const auto zone = static_cast<std::int16_t>(race.route_word & 0x3F);
    if (zone != race.zone_entered) {
      race.zone_entered = zone;
      race.zone_entry_position = race.position;
      race.zone_entry_node = static_cast<std::int16_t>(race.path_follower.node);
    }
    const auto at = [](std::int32_t node) {
      return float(
          path_distance[std::size_t(std::clamp<std::int32_t>(node, 0, game::drone_path_node_slots))]);
    };
    return 100.0f * float(zone) + step_distance(start) +
           (at(race.zone_entry_node) - at(game::route_steps.path_node[std::size_t(start)])) +
           length(race.position - race.zone_entry_position);
  }
  constexpr float reach_squared = 2.56e8f / (road_units_per_world_unit * road_units_per_world_unit);
  std::int32_t nearest = -1;
  float best = reach_squared;
  for (std::int32_t k = start; k <= end && k < step_count(); ++k) {
    const Vec3 d = step_point(k) - point;
    const float dd = game::dot(d, d);
    if (dd < best) {
      best = dd;
      nearest = k;
    }
  }
  if (nearest >= 0) {
    // Moved along the step segment ahead, or back along the one behind.
    const Vec3 p = step_point(nearest);
    if (nearest + 1 < step_count()) {
      const Vec3 ahead = step_point(nearest + 1) - p;
      const float l = length(ahead);
      const float forward = l > 0.0f ? game::dot(point - p, ahead) / l : 0.0f;
      if (forward >= 0.0f) return step_distance(nearest) + std::min(forward, l);
    }
    if (nearest > 0) {
      const Vec3 behind = p - step_point(nearest - 1);
      const float l = length(behind);
      const float back = l > 0.0f ? game::dot(p - point, behind) / l : 0.0f;
      return step_distance(nearest) - std::clamp(back, 0.0f, l);
    }
    return step_distance(nearest);
  }
  const float d_last = length(point - checkpoint_point(last));
  const float d_next = length(point - checkpoint_point(car.next_checkpoint));
  const float share = d_last + d_next > 0.0f ? d_last / (d_last + d_next) : 0.0f;
  return step_distance(start) + (step_distance(end) - step_distance(start)) * share;
}

// A heading-only orientation of m: the car keeps its direction but sits level.
Matrix3 levelled(const Matrix3& m) {
  Vec3 f{m[0], m[3], 0.0f};
  if (game::normalise_vec3(f) <= 0.0f) f = {1.0f, 0.0f, 0.0f};
  return {f.x, -f.y, 0.0f, f.y, f.x, 0.0f, 0.0f, 0.0f, 1.0f};
}

void start_rolling(CarSimRecord& car, float speed) {
  car.velocity = {0.4f * speed, 0.0f, 0.0f};
  for (game::WheelState& w : car.wheel) w.wheel_speed = car.velocity.x;
}

} // namespace

void place_car(game::Runtime& app, std::int32_t mode, std::uint16_t index) {
  if (index >= game::race_car_count) return;
  CarSimRecord& car = car_sim_records[index];
  if (mode == 0) {
    car.start_position_code = game::race_entries[index].grid_position;
    reset_car_to_path(0, index);
  } else {
    car.start_position_code = static_cast<std::int16_t>(index + 8);
  }
  release_car(app, index);
  game::CarRaceRecord& race = car_race_records[index];
  race.restart_request = 0;
  race.crash_started = 0;
  race.crash_time = 0;
}

void reset_car_to_path(std::int32_t mode, std::uint16_t index) {
  if (index >= game::race_car_count) return;
  CarSimRecord& car = car_sim_records[index];
  if (is_viewed(index)) reset_tunnel_echo();
  if (mode == 2) {
    car.respawn_state.recorded_point = car.position;
    car.respawn_state.recorded_time = game::now_ms();
    return;
  }
  if (mode != 0) return;
  const game::CheckpointTrack& route = game::race_checkpoints;
  if (game::demo_race != 0 && step_count() >= 2) {
    // A demo race starts its field at a random point of the route, on the computer cars' path.
    const std::int16_t step = pick_demo_start_node();
    const RoadSection* s = step_section(step);
    car.respawn_state.recorded_point =
        (s != nullptr ? s->position : Vec3{}) + Vec3{0.0f, 0.0f, -re_entry_height};
    // Run in reverse, the section after the step along the route points back at it.
    car.respawn_state.orientation = route_orientation(step + 1, step);
    car.last_checkpoint = demo_start_checkpoint;
    car.next_checkpoint = game::next_checkpoint_index(demo_start_checkpoint);
    game::place_car_on_drone_path(index, game::route_steps.path_node[std::size_t(step)]);
  } else if (route.checkpoints != nullptr && car.last_checkpoint >= 0 && car.last_checkpoint < route.count) {
    // The checkpoint's start record, in world axes, facing along the route (its row 2).
    const game::CheckpointRecord& c = route.checkpoints[static_cast<std::size_t>(car.last_checkpoint)];
    car.respawn_state.recorded_point = to_world(c.position) + Vec3{0.0f, 0.0f, -re_entry_height};
    const float forward_x = c.orientation[8], forward_y = c.orientation[6];
    car.respawn_state.orientation = {forward_x, -forward_y, 0.0f, forward_y, forward_x,
                                     0.0f,      0.0f,       0.0f, 1.0f};
    sync_car_path_node(index);
  } else {
    // A track without a route starts at its road's first section.
    const RoadSection* s = start_section();
    car.respawn_state.recorded_point =
        s != nullptr ? s->position + Vec3{0.0f, 0.0f, -re_entry_height} : Vec3{};
    car.respawn_state.orientation = s != nullptr ? s->basis : game::identity_matrix3;
  }
  car.respawn_state.recorded_time = grid_placement;
}

void release_car(game::Runtime& app, std::uint16_t index) {
  if (index >= game::race_car_count) return;
  CarSimRecord& car = car_sim_records[index];
  game::CarRaceRecord& race = car_race_records[index];
  if (car.respawn_state.recorded_time == grid_placement) {
    car.reset_position = car.respawn_state.recorded_point;
    car.reset_orientation = car.respawn_state.orientation;
    car.reset_offset = grid_offset(car.start_position_code);
    car.reset_countdown = -1;
    if (index == 0) game::wheel_spring_mode = 0;
    settle_reset_car(car);
    if (game::demo_race != 0 && step_count() >= 2) {
      // A demo race's field starts rolling at the pace of its path's start node.
      const std::int32_t node =
          game::route_steps.path_node[std::size_t(std::max<std::int16_t>(demo_start_node, 0))];
      car.respawn_state.release_speed = static_cast<std::int32_t>(path_node_speed(node));
      start_rolling(car, static_cast<float>(car.respawn_state.release_speed));
    }
    enable_car_controls(index);
    return;
  }
  const std::uint8_t race_solid_before = race.solid_copy;
  car.solid = 0;
  race.solid_copy = 0;
  race.solid_lost_ms = game::now_ms();
  race.blink_countdown = -1;
  race.blink_phase = 0xFF;
  car.released = 1;

  // The car is carried ahead along the route by the way it would have driven during the crash
  // delay and the glide: further when it was solid when it crashed.
  const bool was_solid = race_solid_before != 0;
  // Measured from where it crashed: a wreck slides on while it waits.
  const float h = route_distance_of(index, car.respawn_state.recorded_point);
  const std::int16_t last = valid_checkpoint(car.last_checkpoint) ? car.last_checkpoint : 0;
  const std::int32_t start = game::route_steps.first_step[std::size_t(last)];
  const std::int32_t end = std::max<std::int32_t>(following_first_step(last), start);
  const float elapsed_ms = float(game::now_ms() - car.respawn_state.recorded_time + 1500);
  float target =
      h + (was_solid ? 1.1f : 0.8f) * path_node_speed(path_node_at_distance(h)) * elapsed_ms * 0.001f;
  // On the last lap a crash never carries the car past the midpoint to the finish.
  if (car.next_checkpoint == game::race_route.lap_checkpoint &&
      car.checkpoint_lap == game::race_route.laps - 1)
    target = std::min(target, 0.5f * (h + step_distance(end)));
  target = std::clamp(target, 0.0f, step_distance(step_count() - 1));

  const std::int16_t node = path_node_at_distance(target);
  const std::int32_t previous_node = race.path_follower.node;
  game::place_car_on_drone_path(index, node);
  // Carried over the lap line: the node lies far behind the one it left. On a path of fewer than
  // 200 nodes half a loop marks it instead of 100 nodes, or a jump past the line would be missed.
  const std::int32_t loop_nodes =
      game::drone_paths[0].header.last_node - game::drone_paths[0].header.loop_start + 1;
  if (previous_node - node > std::min(100, loop_nodes / 2)) race.lap = static_cast<std::int8_t>(race.lap + 1);
  car.respawn_state.release_speed = static_cast<std::int32_t>(path_node_speed(node));

  Matrix3 orientation = levelled(car.orientation.matrix);
  Vec3 point = car.position + Vec3{0.0f, 0.0f, -re_entry_height};
  if (step_count() >= 2) {
    const std::int32_t k = step_at_distance(target > step_distance(end) ? end : start, target);
    game::interpolate_by_range(step_point(k), step_point(k + 1), step_distance(k), step_distance(k + 1),
                               target, point);
    point.z -= re_entry_height;
    orientation = route_orientation(k, k + 1);
    if (const RoadSection* s = step_section(k)) {
      // The car's restart lane, its width across the road scaled to the road's width.
      Vec3 lane = grid_offset(car.start_position_code);
      lane.y *= s->width * lane_scale;
      point = point + game::multiply(s->basis, lane);
    }
  }
  car.respawn_position = point;
  car.respawn_state.orientation = orientation;
  game::matrix_to_quaternion(car.orientation.matrix, car.glide_rotation_from);
  game::matrix_to_quaternion(orientation, car.glide_rotation_to);
  game::quaternion_same_hemisphere(car.glide_rotation_from, car.glide_rotation_to);
  if (target > step_distance(end)) pass_checkpoint(index);

  car.reset_countdown = 0;
  car.reset_started_ms = game::now_ms();
  race.zone_entered = -1;
  car.reset_position = car.position;
  car.reset_orientation = car.orientation.matrix;
  car.reset_offset = {};
  if (index == 0) game::wheel_spring_mode = 1;
  const Vec3 velocity = car.world_velocity;
  settle_reset_car(car);
  car.world_velocity = velocity;
  for (Vec3& f : car.corner_force) f.z = 0.0f;
  car.suspension_travel = {};
  car.road_words = {};
  race.road_word = 0;
  race.route_word = 0;
  race.route_word_since = 0;
  car.upside_down = 0;
  car.bump_level = 0;
  car.bump_level_heard = 0;
  (void)app;
}

void release_reset_cars() {
  for (std::size_t k = 0; k < game::car_count; ++k) {
    const std::uint16_t index = game::race_car_list[k];
    if (index >= game::race_car_count) continue;
    CarSimRecord& car = car_sim_records[index];
    if (car.reset_countdown != -2) continue;
    car.reset_countdown = -1;
    car.reset_position = car.respawn_position;
    car.reset_orientation = car.respawn_state.orientation;
    car.reset_offset = {};
    settle_reset_car(car);
    if (index == 0) {
      game::wheel_spring_mode = 0;
      game::set_wheel_force(0.0f);
      game::latch_wheel_centre();
    }
    start_rolling(car, static_cast<float>(car.respawn_state.release_speed));
    enable_car_controls(index);
  }
}

void update_respawn_blink() {
  const std::int32_t now = game::now_ms();
  for (const std::size_t slot : game::active_race_slots()) {
    const auto i = static_cast<std::uint16_t>(slot);
    CarSimRecord& car = car_sim_records[i];
    game::CarRaceRecord& race = car_race_records[i];
    if (race.solid_copy == 1) {
      if ((race.blink_phase & 1) == 0 || race.solid_lost_ms < 0) {
        race.blink_phase |= 1;
        apply_car_model(i, car.car_choice, true);
        // Only the ghost and wreck bits: the damage levels above them stay.
        race.flags &= ~(ghost_bit | wreck_bit);
        car.flags &= ~(ghost_bit | wreck_bit);
      }
      continue;
    }
    if (car.reset_countdown >= 0) {
      race.solid_lost_ms = now;
      race.blink_countdown = 0;
      continue;
    }
    const std::int32_t since = now - race.solid_lost_ms;
    if (since <= blink_ms) {
      if (--race.blink_countdown < 0) {
        const bool leaving_odd = (race.blink_phase & 1) != 0;
        ++race.blink_phase;
        if (leaving_odd) {
          constexpr std::array<std::int8_t, 4> frames{33, 8, 5, 2};
          const auto second = static_cast<std::size_t>(std::max(since, 0) / 1000);
          race.blink_countdown = second < frames.size() ? frames[second] : 0;
          race.flags |= ghost_bit;
          car.flags |= ghost_bit;
        } else {
          race.blink_countdown = 0;
          race.flags &= ~ghost_bit;
          car.flags &= ~ghost_bit;
        }
      }
      continue;
    }
    // The cabinet that simulates a car ends its blink; the others hear of it.
    if (is_viewed(i) || car.driven_here == 1 || i == 0) {
      race.solid_copy = 1;
      race.solid_lost_ms = 0;
      race.blink_phase |= 1;
      car.solid = 1;
      race.flags &= ~ghost_bit;
      car.flags &= ~ghost_bit;
    }
  }
}

void update_car_crash(std::uint16_t index) {
  if (index >= game::race_car_count) return;
  game::CarRaceRecord& race = car_race_records[index];
  if (race.crashed == 0) {
    race.crash_time = 0;
    return;
  }
  const bool viewed = is_viewed(index);
  if (race.crash_time == 0) {
    reset_car_to_path(2, index);
    if (viewed) {
      if (game::camera_mode >= game::camera_bumper && game::camera_mode <= game::camera_chase) {
        remembered_camera_mode = game::camera_mode;
      }
      game::camera_mode = game::camera_chase_smoothed;
      if (!(game::demo_race != 0 && game::demo_race_sounds == 0)) {
        play_sound_call(0x8040);
        queue_sound_call_with_args(0x8082, 0, 255);
        if (crash_recovery_ms > 1000) crash_recovery_ms = static_cast<std::int16_t>(crash_recovery_ms - 500);
      }
    }
    race.crash_started = 1;
    race.crash_time = game::now_ms();
    start_crash_flash(index);
  }
  if (viewed)
    game::blink_button_lamp(game::lamp_start, input_bit(static_cast<std::int32_t>(GameAction::abort)));
  if (game::now_ms() - race.crash_time > crash_recovery_ms) {
    race.restart_request = 1;
    if (viewed) play_sound_call(0x8041);
  }
}

void reset_player_car(game::Runtime& app, std::uint16_t index) {
  if (index >= game::race_car_count) return;
  if (game::countdown_elapsed() < 5000) return;
  if (app.config->cgm_gameplay.retain_damage_after_manual_abort == 0) {
    car_race_records[index].flags &= ~damage_bits;
    car_sim_records[index].flags &= ~damage_bits;
  }
  reset_car_to_path(2, index);
  car_race_records[index].restart_request = 1;
}

} // namespace tvl::cgm
