// The newer game's car-state prediction and send decision.
#include "neov/car_link_state.hpp"

#include "neov/game_modes.hpp"

#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/shared_math.hpp"

#include <algorithm>
#include <cstdlib>

namespace tvl::neov {

using game::CarSimRecord;
using game::Vec3;

namespace {

// A quarter foot of drift in position (or a quarter ft/s in velocity), squared.
constexpr float drift_limit = 0.0625f;

float squared(Vec3 v) { return game::dot(v, v); }

void extrapolate_from_snapshot(CarSimRecord& car, std::int64_t clock_ticks) {
  const game::LinkSnapshot& s = car.link_snapshot;
  const auto dt = static_cast<float>(game::ticks_since(s.time, clock_ticks) * 0.00001 * s.time_scale);
  if (dt > 2.0f) {
    // A car not heard from for two seconds is parked below the track.
    car.render_velocity = {};
    car.render_position = {s.position.x + 2.0f * s.world_velocity.x, s.position.y + 2.0f * s.world_velocity.y,
                           200.0f};
    game::quaternion_to_matrix(s.quaternion, car.render_orientation);
    return;
  }
  car.render_velocity = s.world_velocity;
  car.render_position = s.position + s.world_velocity * dt;
  if (game::game_mode == mode_race)
    car.render_position = car.render_position + s.world_accel * (0.5f * dt * dt);
}

} // namespace

void extrapolate_remote_cars(std::int64_t clock_ticks) {
  for (const std::size_t slot : game::active_race_slots())
    extrapolate_from_snapshot(game::car_sim_records[slot], clock_ticks);
}

void extrapolate_frame_poses(std::int64_t clock_ticks) {
  for (std::size_t slot = 0; slot < game::race_car_count; ++slot) {
    CarSimRecord& car = game::car_sim_records[slot];
    if (car.active == 0) continue;
    if (slot != 0 && car.driven_here != 1) {
      extrapolate_from_snapshot(car, clock_ticks);
      continue;
    }
    // A snapshot of a car driven here goes out only when its prediction drifts or every two
    // seconds: a car standing still would be drawn from a stale one, parked below the track,
    // with the camera behind it. A car the simulation has stopped stepping stands where it was
    // left, as one longest step allows.
    const double since = static_cast<double>(game::ticks_since(car.tick_time, clock_ticks)) * 0.00001;
    const auto dt = static_cast<float>(std::clamp(since, 0.0, 0.1) * car.time_scale);
    car.render_velocity = car.world_velocity;
    car.render_position = car.position + car.world_velocity * dt;
    car.render_orientation = car.orientation.matrix;
  }
}

bool car_state_due(std::size_t slot, std::int32_t now_ms) {
  const CarSimRecord& car = game::car_sim_records[slot];
  game::CarSendCounters& counters = game::car_send_counters[slot];
  if (car.reset_countdown > 0) return game::count_send_decision(counters, false, now_ms);
  bool due = car.reset_countdown == 0 || now_ms - counters.last_send_ms > 2000;
  if (!due) {
    float position = squared(car.render_position - car.position);
    float velocity = squared(car.render_velocity - car.world_velocity);
    if (std::abs(car.link_snapshot.tachometer - car.tachometer) > 200) {
      position += drift_limit;
      velocity += drift_limit;
    }
    due = position >= drift_limit || velocity > drift_limit;
  }
  return game::count_send_decision(counters, due, now_ms);
}

void pack_car_link_state(std::size_t slot, std::int64_t clock_ticks) {
  CarSimRecord& car = game::car_sim_records[slot];
  game::pack_link_snapshot(car, clock_ticks);
  // The pose the frame draws and the collisions test turns with the car from its last state on.
  car.render_orientation = car.orientation.matrix;
  // The link layer builds the car's state message from here (car 0 and the cars driven here,
  // unless the race is solo); with no transport nothing leaves this cabinet.
}

} // namespace tvl::neov
