// Grid placement, crash, re-entry and release of the older game's cars.
#include "cgm/car_reset.hpp"

#include "app/application.hpp"
#include "cgm/car_dynamics.hpp"
#include "cgm/car_objects.hpp"
#include "cgm/car_path_progress.hpp"
#include "cgm/car_sounds.hpp"
#include "cgm/car_effects.hpp"
#include "cgm/race_effects.hpp"
#include "cgm/race_state.hpp"
#include "cgm/simulation_tick.hpp"
#include "cgm/sound_calls.hpp"
#include "core/config.hpp"
#include "core/game_action.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/camera_control.hpp"
#include "game/car_records.hpp"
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

namespace {

// A crashed car's recorded time says it was not placed on the grid.
constexpr std::int32_t grid_placement = -1;
constexpr std::uint32_t ghost_bit = 0x8;
constexpr std::uint32_t wreck_bit = 0x10;
constexpr std::uint32_t damage_bits = 0xFFC00000u;
constexpr std::int32_t blink_ms = 5000;
// The road sits this far below a re-entry point (world z points down).
constexpr float re_entry_height = 2.0f;

std::int32_t now_ms() { return static_cast<std::int32_t>(game::millisecond_clock.load()); }

bool is_viewed(std::uint16_t car) { return car == game::viewed_car; }

Vec3 grid_offset(std::int16_t slot) {
  const auto& row = grid_offsets[static_cast<std::size_t>(std::clamp<int>(slot, 0, 15))];
  const float right = (race_mirrored & 1) != 0 ? -row[1] : row[1];
  return {row[0], right, 0.0f};
}

// The road section nearest a world point, or null without sections. The route's start records
// and route steps choose the point once the race route is set up; until then the road's own
// sections do.
const RoadSection* nearest_section(Vec3 point) {
  const RoadBlock* block = game::current_road_block;
  if (block == nullptr || block->sections.empty()) return nullptr;
  const RoadSection* best = nullptr;
  float best_d = std::numeric_limits<float>::max();
  for (const RoadSection& s : block->sections) {
    const Vec3 d = s.position - point;
    const float dd = game::dot(d, d);
    if (dd < best_d) {
      best_d = dd;
      best = &s;
    }
  }
  return best;
}

// The first section of the road's range, or null.
const RoadSection* start_section() {
  const RoadBlock* block = game::current_road_block;
  if (block == nullptr || block->sections.empty()) return nullptr;
  const auto first = static_cast<std::size_t>(std::max<int>(game::road_section_range.first, 0));
  return &block->sections[std::min(first, block->sections.size() - 1)];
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

void place_car(Application& app, std::int32_t mode, std::uint16_t index) {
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
    car.respawn_state.recorded_time = now_ms();
    return;
  }
  if (mode != 0) return;
  const game::CheckpointTrack& route = game::race_checkpoints;
  if (route.checkpoints != nullptr && car.last_checkpoint >= 0 && car.last_checkpoint < route.count) {
    // The checkpoint's start record, in scene axes, facing along the route (its row 2).
    const game::CheckpointRecord& c = route.checkpoints[static_cast<std::size_t>(car.last_checkpoint)];
    car.respawn_state.recorded_point = Vec3{c.position.z, c.position.x, -c.position.y - re_entry_height};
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

void release_car(Application& app, std::uint16_t index) {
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
    // A demo race starts its cars rolling at the speed of their path's start node, once the
    // race route can name that node.
    enable_car_controls(index);
    return;
  }
  car.solid = 0;
  race.solid_copy = 0;
  race.solid_lost_ms = now_ms();
  race.blink_countdown = -1;
  race.blink_phase = 0xFF;
  car.released = 1;

  // The car re-enters at the road section nearest where it crashed, in its own restart lane,
  // facing along the road; it is not yet carried ahead along the route by its crash delay.
  const RoadSection* s = nearest_section(car.position);
  Matrix3 orientation = levelled(car.orientation.matrix);
  Vec3 point = car.position + Vec3{0.0f, 0.0f, -re_entry_height};
  if (s != nullptr) {
    orientation = s->basis;
    point = s->position + Vec3{0.0f, 0.0f, -re_entry_height} +
            game::multiply(orientation, grid_offset(car.start_position_code));
  }
  car.respawn_position = point;
  car.respawn_state.orientation = orientation;
  game::matrix_to_quaternion(car.orientation.matrix, car.glide_rotation_from);
  game::matrix_to_quaternion(orientation, car.glide_rotation_to);
  game::quaternion_same_hemisphere(car.glide_rotation_from, car.glide_rotation_to);

  car.reset_countdown = 0;
  car.reset_started_ms = now_ms();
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

void release_reset_cars(Application& app) {
  for (std::size_t k = 0; k < game::car_count; ++k) {
    const std::uint16_t index = game::race_car_list[k];
    if (index >= game::race_car_count) continue;
    CarSimRecord& car = car_sim_records[index];
    if (car.reset_countdown != -2) continue;
    const std::lock_guard lock(app.simulation_mutex);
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
  const std::int32_t now = now_ms();
  for (std::uint16_t i = 0; i < game::race_car_count; ++i) {
    CarSimRecord& car = car_sim_records[i];
    game::CarRaceRecord& race = car_race_records[i];
    if (car.active == 0) continue;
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
    race.crash_time = now_ms();
    start_crash_flash(index);
  }
  if (viewed)
    game::blink_button_lamp(game::lamp_start, input_bit(static_cast<std::int32_t>(GameAction::abort)));
  if (now_ms() - race.crash_time > crash_recovery_ms) {
    race.restart_request = 1;
    if (viewed) play_sound_call(0x8041);
  }
}

void reset_player_car(Application& app, std::uint16_t index) {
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
