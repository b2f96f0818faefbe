// A race on a plane for car physics tests and benchmarks: cars reset on the surface stand-in and
// driven tick by tick on the rig's own clock as the games' ticks drive them (step from the clock,
// the car's state packed for the link when due), with their render pose published as the frame
// code would.
#pragma once

#include "core/app_globals.hpp"
#include "cgm/car_dynamics.hpp"
#include "game/car_dynamics.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/surface_query.hpp"
#include "neov/car_dynamics.hpp"
#include "neov/car_link_state.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tvl::test {

class CarPhysicsRig {
public:
  // newer: the newer game's twin, else the older game's.
  explicit CarPhysicsRig(bool newer, game::PlaneSurface plane = game::PlaneSurface::level(0.0f))
      : newer_(newer), plane_(plane) {
    active_game.store(newer ? 2 : 1);
    game::surface_query = &plane_;
    game::game_mode = 8;
    game::viewed_car = 0;
    game::time_out_coasting = false;
    game::race_ended = 0;
    game::crash_immunity = false;
    game::physics_effect = false;
    // Zero bytes throughout, padding included, so record hashes compare the state alone.
    std::memset(static_cast<void*>(game::car_sim_records.data()), 0, sizeof(game::car_sim_records));
    game::car_send_counters = {};
  }
  ~CarPhysicsRig() {
    game::surface_query = nullptr;
    active_game.store(0);
  }
  CarPhysicsRig(const CarPhysicsRig&) = delete;
  CarPhysicsRig& operator=(const CarPhysicsRig&) = delete;

  bool newer() const { return newer_; }
  float tick_seconds() const { return newer_ ? 0.004f : 0.005f; }

  // Resets car `slot` at `position` (world, z down) facing `heading` radians from world x toward
  // world y, automatic gearbox, engine on, moving forward at `speed` ft/s.
  game::CarSimRecord& place(std::size_t slot, game::Vec3 position, float heading = 0.0f, float speed = 0.0f) {
    game::CarSimRecord& car = game::car_sim_records[slot];
    car.car_index = static_cast<std::int16_t>(slot);
    car.car_number = static_cast<std::int16_t>(slot);
    car.active = 1;
    car.solid = 1;
    car.driving = 1;
    car.reset_countdown = -1;
    car.catch_up_factor = 1.0f;
    car.group_factor = 1.0f;
    car.crash_limit_input = 30000;
    car.engine_switch_input = {1, 1};
    car.automatic_input = 1;
    const float c = std::cos(heading), s = std::sin(heading);
    car.reset_orientation = {c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f};
    car.reset_position = position;
    car.reset_offset = {};
    car.velocity = {speed, 0.0f, 0.0f};
    if (newer_) {
      neov::settle_reset_car(car);
    } else {
      cgm::settle_reset_car(car);
    }
    car.automatic_input = 1;
    for (auto& wheel : car.wheel) wheel.wheel_speed = speed;
    car.tick_time = game::tick_stamp(clock_);
    car.time_scale = 1.0f;
    // A car placed on the track sends its state at once.
    pack(slot);
    publish(car);
    return car;
  }

  // One driving tick of every placed car in slot order, then the frame's publish.
  void tick() {
    clock_ += newer_ ? 400 : 500;
    const auto now_ms = static_cast<std::int32_t>(clock_ / 100);
    if (newer_) neov::extrapolate_remote_cars(clock_);
    for (std::size_t slot = 0; slot < game::race_car_count; ++slot) {
      game::CarSimRecord& car = game::car_sim_records[slot];
      if (car.active == 0) continue;
      game::set_car_step(car, clock_);
      if (newer_) {
        neov::drive_car(car);
        if (neov::car_state_due(slot, now_ms)) pack(slot);
      } else {
        cgm::drive_car(car);
        if (cgm::car_state_send_due(slot, now_ms)) pack(slot);
      }
    }
    for (auto& car : game::car_sim_records) {
      if (car.active != 0) publish(car);
    }
  }

  // The rig's clock in 10 µs ticks.
  std::int64_t clock_ticks() const { return clock_; }

  void pack(std::size_t slot) {
    if (newer_) {
      neov::pack_car_link_state(slot, clock_);
    } else {
      cgm::pack_car_snapshot(slot, clock_);
    }
  }

  // The frame's pose of a car simulated here: its simulated pose.
  static void publish(game::CarSimRecord& car) {
    car.render_position = car.position;
    car.render_orientation = car.orientation.matrix;
    car.render_velocity = car.world_velocity;
  }

  // FNV-1a over the bytes of the race's simulation records.
  static std::uint64_t records_hash() {
    const auto* bytes = reinterpret_cast<const unsigned char*>(game::car_sim_records.data());
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < sizeof(game::CarSimRecord) * game::race_car_count; ++i) {
      h = (h ^ bytes[i]) * 1099511628211ull;
    }
    return h;
  }

private:
  bool newer_;
  game::PlaneSurface plane_;
  std::int64_t clock_ = 0;
};

} // namespace tvl::test
