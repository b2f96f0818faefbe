// Grid placement and respawn of the newer game's cars.
#include "neov/car_placement.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "neov/crash_effects.hpp"

#include "game/runtime.hpp"
#include "audio/neov/sound_calls.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/drone_paths.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/road_geometry.hpp"
#include "game/shared_math.hpp"
#include "game/steering_model.hpp"
#include "game/simulation_thread.hpp"
#include "neov/car_dynamics.hpp"
#include "neov/car_ticks.hpp"
#include "neov/car_types.hpp"
#include "neov/game_modes.hpp"
#include "neov/race_camera.hpp"
#include "neov/race_seams.hpp"
#include "neov/reference_paths.hpp"
#include "neov/ghost_replay.hpp"
#include "neov/track_progress.hpp"

#include <cmath>

namespace tvl::neov {

using game::CarRaceRecord;
using game::CarSimRecord;
using game::Matrix3;
using game::Vec3;

std::span<const StartPose> track_start_poses{};
std::int32_t crash_restart_delay = 3500;
const game::BootValues car_placement_boot_values{boot_resets(), track_start_poses, crash_restart_delay};

namespace {

std::int32_t no_collision_count(std::size_t) { return 0; }

} // namespace

std::int32_t (*car_collision_count)(std::size_t car) = no_collision_count;

namespace {

constexpr std::uint32_t flag_hidden = 0x8;
// Row spacing and side offset of the grid (feet): two cars a row, the second a little behind.
constexpr float grid_row_spacing = 24.0f;
constexpr float grid_stagger = 8.0f;
constexpr float grid_half_width = 6.0f;
constexpr float release_speed_without_path = 100.0f;
constexpr float demo_release_speed = 50.0f;

Vec3 world_of_scene(Vec3 s) { return {s.z, s.x, -s.y}; }

// The world orientation of a scene-axes one (the inverse of game::to_scene).
Matrix3 world_of_scene(const Matrix3& s) {
  return {s[8], s[6], -s[7], s[2], s[0], -s[1], -s[5], -s[3], s[4]};
}

// The computer-car path node nearest to a world point among those at or behind track distance d;
// the nearest of all where the track knows none of them.
std::int32_t drone_node_behind(float d, Vec3 p) {
  const auto& path = game::drone_paths[0];
  const std::int32_t count = std::clamp<std::int32_t>(path.header.node_count, 1,
                                                      static_cast<std::int32_t>(game::drone_path_node_slots));
  std::int32_t best = -1;
  float best_sq = INFINITY;
  for (std::int32_t n = 0; n < count; ++n) {
    const Vec3 at = path.nodes[static_cast<std::size_t>(n)].position;
    const float ahead = track_distance_ahead(d, at);
    if (ahead == off_track_distance || ahead > 0.0f) continue;
    const Vec3 gap = at - p;
    if (game::dot(gap, gap) < best_sq) {
      best_sq = game::dot(gap, gap);
      best = n;
    }
  }
  return best >= 0 ? best : nearest_drone_node(d, p);
}

// The world orientation facing from one point toward another, level.
Matrix3 heading_matrix(Vec3 from, Vec3 to) {
  const float h = std::atan2(to.y - from.y, to.x - from.x);
  const float c = std::cos(h), s = std::sin(h);
  return {c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f};
}

void set_pose(CarSimRecord& car, Vec3 position, const Matrix3& orientation) {
  car.position = position;
  car.orientation.matrix = orientation;
  car.orientation.refresh_fixed_point();
}

// The computer-car path node pose: position and the heading toward the next node.
RespawnPose drone_node_pose(std::int32_t node) {
  const auto& path = game::drone_paths[0];
  const auto at = [&path](std::int32_t n) {
    return path
        .nodes[static_cast<std::size_t>(std::clamp<std::int32_t>(n, 0, game::drone_path_node_slots - 1))];
  };
  const std::int32_t next = game::next_drone_path_node(node, 0);
  RespawnPose pose;
  pose.position = at(node).position;
  pose.position.z -= 1.0f;
  pose.orientation = heading_matrix(at(node).position, at(next).position);
  pose.release_speed = release_speed_without_path;
  return pose;
}

void put_car_at_path_start(CarSimRecord& car) {
  // The grid: each position a row of two, the second car a little behind and to the other side.
  const std::int32_t grid = std::max<std::int32_t>(car.start_position_code, 0);
  const Matrix3& m = car.orientation.matrix;
  const Vec3 forward{m[0], m[3], m[6]};
  const Vec3 right{m[1], m[4], m[7]};
  const float back =
      static_cast<float>(grid / 2) * grid_row_spacing + static_cast<float>(grid % 2) * grid_stagger;
  const float side = grid % 2 == 0 ? -grid_half_width : grid_half_width;
  car.position = car.position - forward * back + right * side;
  place_car_at_path_start(car);
}

} // namespace

StartPose start_pose_from_drone_path() {
  const auto& path = game::drone_paths[0];
  const Vec3 a = path.nodes[0].position;
  const Vec3 b = path.nodes[static_cast<std::size_t>(game::next_drone_path_node(0, 0))].position;
  const Matrix3 m = heading_matrix(a, b);
  StartPose t{};
  t[0] = a.y;
  t[1] = -a.z;
  t[2] = a.x;
  t[11] = m[0];
  t[5] = m[1];
  t[8] = -m[2];
  t[9] = m[3];
  t[3] = m[4];
  t[6] = -m[5];
  t[10] = -m[6];
  t[4] = -m[7];
  t[7] = m[8];
  return t;
}

game::Vec3 start_line_position() {
  const StartPose t = track_start_poses.empty() ? start_pose_from_drone_path() : track_start_poses[0];
  return {t[0], t[1], t[2]};
}

void place_car_on_grid(CarSimRecord& car) {
  if (game::demo_race != 0) {
    const RespawnPose pose = drone_node_pose(car.start_position_code);
    set_pose(car, pose.position, pose.orientation);
  } else {
    const StartPose t = track_start_poses.empty() ? start_pose_from_drone_path() : track_start_poses[0];
    set_pose(car, {t[2], t[0], -1.0f - t[1]}, {t[11], t[5], -t[8], t[9], t[3], -t[6], -t[10], -t[4], t[7]});
    // Saturated: a track whose distances run wild must not make a mark beyond the int's range.
    car.respawn_mark = game::truncate_to_int32(
        car_progress[static_cast<std::size_t>(std::clamp<int>(car.car_index, 0, 7))].distance);
    put_car_at_path_start(car);
  }
  car.respawn_time = -1;
}

void set_up_car_pose(game::Runtime& app, CarSimRecord& car) { set_up_car_pose(app.simulation_mutex, car); }

void set_up_car_pose(std::mutex& mutex, CarSimRecord& car) {
  game::SimulationLock lock(mutex);
  if (car.respawn_time == -1) {
    set_up_initial_pose(car);
    return;
  }
  const auto c = static_cast<std::size_t>(std::clamp<int>(car.car_index, 0, 7));
  CarRaceRecord& race = game::car_race_records[c];
  // The car glides and then blinks as a ghost, colliding with nothing, until the blink's end makes
  // it solid again. Left solid, the next publish would see it turn solid again at once and keep
  // it a ghost for the rest of the race.
  car.solid = 0;
  race.solid_copy = 0;
  race.solid_lost_ms = game::now_ms();
  race.blink_phase = 0xFF;
  car.reset_started_ms = game::now_ms();
  const RespawnPose pose = find_respawn_pose(car.respawn_state.recorded_point, car_progress[c].distance,
                                             car.respawn_time, game::now_ms() + 1500);
  car.respawn_position = pose.position;
  car.respawn_state.orientation = pose.orientation;
  car.respawn_state.release_speed = static_cast<std::int32_t>(pose.release_speed);
  race.path_follower.node = nearest_drone_node(car_progress[c].distance, pose.position);
  game::matrix_to_quaternion(car.orientation.matrix, car.glide_rotation_from);
  game::matrix_to_quaternion(pose.orientation, car.glide_rotation_to);
  game::quaternion_same_hemisphere(car.glide_rotation_from, car.glide_rotation_to);
  // The player's wheel is held by its spring while the car glides back.
  if (c == 0) game::wheel_spring_mode = 1;
  car.reset_position = car.position;
  car.reset_orientation = car.orientation.matrix;
  begin_reset(car);
}

void set_up_initial_pose(CarSimRecord& car) {
  car.reset_position = car.position;
  car.reset_orientation = car.orientation.matrix;
  car.reset_countdown = -1;
  settle_reset_car(car);
  if (game::demo_race != 0) {
    for (std::size_t w = 0; w < 4; ++w) car.wheel[w].wheel_speed = demo_release_speed;
  }
  enable_car_controls(static_cast<std::size_t>(std::clamp<int>(car.car_index, 0, 7)));
}

RespawnPose find_respawn_pose(Vec3 point, float distance, std::int32_t, std::int32_t target_time) {
  // Where the reference ghost will be when the glide ends.
  const float r = reference_distance_at_time(target_time - game::now_ms() + game::countdown_elapsed());
  float d = track_distance_at(point);
  if (d == off_track_distance) {
    // A race car's own distance is the last the track accepted; a demo car follows the reference
    // ghost, or failing that comes back half a lap on.
    if (game::demo_race == 0 && distance != off_track_distance)
      d = distance;
    else
      d = r != off_track_distance ? r : 0.5f * lap_length();
  }
  find_respawn_candidates(d);
  if (respawn_candidates.count > 0) {
    const ZPath& z = reference_paths.path;
    std::int32_t nearest = respawn_candidates.record[0];
    float nearest_sq = INFINITY;
    for (std::int32_t k = 0; k < respawn_candidates.count; ++k) {
      const std::int32_t i = respawn_candidates.record[static_cast<std::size_t>(k)];
      const Vec3 gap = zpath_sample(z, i).position - point;
      if (game::dot(gap, gap) < nearest_sq) {
        nearest_sq = game::dot(gap, gap);
        nearest = i;
      }
    }
    // The candidate is the first record past the point: the line is taken back from it by the
    // gap to the point, at 180 units a second, to where it passed the point. The time since the
    // point was recorded is not added on: that would bring the car back ahead of its crash, by
    // as long as the crash and the glide last.
    const auto c = static_cast<float>(zpath_sample(z, nearest).time);
    float t = wrap_path_time(c < static_cast<float>(reference_paths.loop_back_time),
                             c - std::sqrt(nearest_sq) / 180.0f * 1000.0f);
    PathPose pose;
    if (path_pose_at_time(z, t, pose, nearest)) {
      // Never ahead of where the reference ghost will be: back along the line while it falls.
      for (int step = 0;
           step < 4096 && r != off_track_distance && wrap_track_distance(r, pose.track_distance) > 0.0f;
           ++step) {
        PathPose back;
        if (!path_pose_at_time(z, t - 16.0f, back, nearest) ||
            !(wrap_track_distance(pose.track_distance, back.track_distance) < 0.0f))
          break;
        pose = back;
        t -= 16.0f;
      }
      RespawnPose out;
      out.position = world_of_scene(pose.position);
      out.orientation = world_of_scene(pose.orientation);
      out.release_speed = std::sqrt(game::dot(pose.velocity, pose.velocity));
      return out;
    }
  }
  // Without the reference paths the car comes back on the computer cars' path, at the node
  // nearest the point that is not ahead of it.
  return drone_node_pose(drone_node_behind(d, world_of_scene(point)));
}

void begin_reset(CarSimRecord& car) {
  car.reset_countdown = 0;
  const auto c = static_cast<std::size_t>(std::clamp<int>(car.car_index, 0, 7));
  game::car_race_records[c].zone_entered = -1;
  const Vec3 velocity = car.world_velocity;
  settle_reset_car(car);
  car.world_velocity = velocity;
  for (auto& f : car.corner_force) f.z = 0.0f;
  car.suspension_travel = {};
  car.road_words = {};
  CarRaceRecord& race = game::car_race_records[c];
  race.road_word = 0;
  race.route_word = 0;
  race.route_word_since = 0;
  car.upside_down = 0;
  car.bump_level = 0;
  car.bump_level_heard = 0;
}

void release_reset_cars() {
  for (const std::size_t c : game::active_race_slots()) {
    CarSimRecord& car = game::car_sim_records[c];
    if (car.reset_countdown != -2) continue;
    car.released = 0;
    car.reset_countdown = -1;
    car.reset_position = car.respawn_position;
    car.reset_orientation = car.respawn_state.orientation;
    set_pose(car, car.respawn_position, car.respawn_state.orientation);
    // The car keeps its speed through the reset in its own axes, which now face along the road: it
    // goes on ahead as fast as it went ahead before. What it had across or through its body, or
    // backwards, belonged to its old pose: a car that rolled off the road would take its fall
    // speed back as speed into the road and be thrown up off it.
    car.velocity = {std::fmax(car.velocity.x, 0.0f), 0.0f, 0.0f};
    settle_reset_car(car);
    if (c == 0) {
      game::wheel_spring_mode = 0;
      game::zero_wheel_force();
      game::latch_wheel_centre();
    }
    // The wheels turn at the speed the reference line is driven there.
    const auto speed = static_cast<float>(car.respawn_state.release_speed);
    for (std::size_t w = 0; w < 4; ++w) {
      const float radius = car.tyre_params[w] != nullptr ? car.tyre_params[w]->radius : 0.0f;
      car.wheel[w].wheel_speed = radius > 0.0f ? speed / radius : 0.0f;
    }
    enable_car_controls(c);
    if (car_collision_count(c) > 2) refresh_current_car_type(static_cast<std::int16_t>(c));
    car.off_path = 0;
    car_progress[c].resync = 1;
  }
}

void request_manual_reset(std::size_t c) {
  if (game::countdown_elapsed() < 5000) return;
  CarSimRecord& car = game::car_sim_records[c];
  car.flags &= 0x3FFFFFu;
  play_sound_call(58);
  game::car_race_records[c].restart_request = 1;
}

void update_car_crash(std::size_t c) {
  CarRaceRecord& race = game::car_race_records[c];
  const CarSimRecord& car = game::car_sim_records[c];
  if (car.crashed == 0) {
    race.crash_time = 0;
    return;
  }
  if (race.crash_time == 0) {
    if (car.crashed == 2) {
      request_manual_reset(c);
    } else if (c == game::viewed_car) {
      saved_view = camera_view;
      set_camera_view(view_crash);
    }
    if (game::demo_race == 0 || game::demo_race_sounds != 0) set_crash_sounds(c, true);
    race.crash_started = 1;
    race.crash_time = game::now_ms();
    start_crash_flash(static_cast<std::int32_t>(c));
  }
  if (c == game::viewed_car) game::blink_button_lamp(game::lamp_start, 1u << 8);
  if (game::now_ms() - race.crash_time > crash_restart_delay) race.restart_request = 1;
}

void update_car_flashes() {
  const std::int32_t now = game::now_ms();
  for (const std::size_t c : game::active_race_slots()) {
    CarSimRecord& car = game::car_sim_records[c];
    CarRaceRecord& race = game::car_race_records[c];
    if (race.snapshot_received != 1) continue;
    if (race.solid_copy == 1) {
      if ((race.blink_phase & 1) == 0 || race.body_node < 0) {
        apply_car_model(c);
        car.flags &= ~(0x18u | 0xFFC00000u);
        race.blink_phase |= 1;
      }
      continue;
    }
    if (car.reset_countdown >= 0) {
      race.solid_lost_ms = now;
      race.blink_countdown = 0;
      continue;
    }
    const std::int32_t since = now - race.solid_lost_ms;
    if (since < 5001) {
      race.blink_countdown = static_cast<std::int8_t>(race.blink_countdown - 1);
      if (race.blink_countdown < 0) {
        race.blink_phase = static_cast<std::uint8_t>(race.blink_phase + 1);
        if ((race.blink_phase & 1) != 0) {
          car.flags |= flag_hidden;
          constexpr std::array<std::int8_t, 4> reload{33, 16, 5, 2};
          const auto second = static_cast<std::size_t>(since / 1000);
          race.blink_countdown = second < reload.size() ? reload[second] : 0;
        } else {
          car.flags &= ~flag_hidden;
          race.blink_countdown = 0;
        }
      }
      continue;
    }
    if (c == game::viewed_car || car.driven_here == 1) {
      race.solid_copy = 1;
      race.solid_lost_ms = 0;
      race.blink_phase |= 1;
      car.solid = 1;
      car.flags &= ~flag_hidden;
    }
  }
}

float track_distance_ahead(float distance, Vec3 p) {
  const float d = track_distance_at(game::to_scene(p));
  if (d == off_track_distance || distance == off_track_distance || !std::isfinite(distance))
    return off_track_distance;
  return wrap_track_distance(distance, d);
}

std::int32_t nearest_drone_node(float distance, Vec3 p) {
  const auto& path = game::drone_paths[0];
  const std::int32_t count = std::clamp<std::int32_t>(path.header.node_count, 1,
                                                      static_cast<std::int32_t>(game::drone_path_node_slots));
  const float window = 0.25f * lap_length();
  std::int32_t best = 0, best_near = -1;
  float best_d = INFINITY, best_near_d = INFINITY;
  for (std::int32_t n = 0; n < count; ++n) {
    const Vec3 at = path.nodes[static_cast<std::size_t>(n)].position;
    const Vec3 d = at - p;
    const float dd = game::dot(d, d);
    if (dd < best_d) {
      best_d = dd;
      best = n;
    }
    if (!(window > 0.0f) || !(dd < best_near_d)) continue;
    const float ahead = track_distance_ahead(distance, at);
    if (ahead != off_track_distance && std::fabs(ahead) <= window) {
      best_near_d = dd;
      best_near = n;
    }
  }
  return best_near >= 0 ? best_near : best;
}

} // namespace tvl::neov
