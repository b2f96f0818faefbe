// The older game's fixed-rate race step on the simulation thread (the player's car every tick,
// the computer cars this cabinet simulates in turn, the cars other cabinets simulate from their
// received states) and its frame-side companion that publishes every car's pose.
#pragma once

#include "game/vec3.hpp"

#include <array>
#include <cstdint>

namespace tvl::game {
class Runtime;
}

namespace tvl::cgm {

// A car state received from the cabinet that simulates the car.
struct RemoteCarState {
  game::Vec3 position{};
  game::Vec3 velocity{};
  game::Vec3 angular_velocity{};
  game::Vec3 acceleration{};
  game::Quaternion orientation{};
  // Low 16 bits: the signed engine load.
  std::int32_t engine_load = 0;
  std::int16_t engine_rpm = 0;
  float steer_angle = 0.0f;
  std::array<float, 4> drivetrain{};
  std::array<float, 4> wheel_speed{};
  // Bits 0-3 car model, 4-6 engine-sound kind, 8 solid, 9 released, 10-21 the four wheels'
  // surface kinds (wheel 0 highest), 32-63 the damage and option word.
  std::uint64_t state_word = 0;
  std::int32_t stamp = 0;
  float time_rate = 1.0f;
  std::array<float, 4> wheel_values{};
  std::array<float, 4> wheel_rates{};
  std::array<std::uint8_t, 3> state_bytes{};
  // 1 until applied.
  std::uint8_t pending = 0;
};

// Filled by the link handlers inside the tick; simulation thread.
extern std::array<RemoteCarState, 8> remote_car_states;

// Where the remote cars' orientation eases to its received value; simulation thread (the frame's
// extrapolation runs under the simulation mutex).
struct RemoteOrientation {
  game::Quaternion current{};
  game::Quaternion step{};
  std::int16_t steps = 0;
};
extern std::array<RemoteOrientation, 8> remote_orientations;

// The schedule row for n computer cars simulated here (every one stepped once per cycle).
std::int16_t drone_schedule_row_for(std::int32_t local_drones);

// Simulation thread, simulation mutex held.
void simulation_tick(game::Runtime& app);
// The race part of the tick at clock_ticks: received states, the player's car, this tick's share
// of the local computer cars and the positional sounds.
void step_race_cars(std::int64_t clock_ticks);
void apply_remote_car_states();
void extrapolate_car_poses(std::int64_t clock_ticks);
void update_player_car(std::int64_t clock_ticks);
void update_local_drones(std::int64_t clock_ticks);
void update_car(std::uint16_t car, std::int64_t clock_ticks);

// Main thread. The frame's car sync, under the simulation mutex it takes.
void update_race_view(game::Runtime& app);
// Main thread, simulation mutex held: car 0's controls from the pedals and the shifter.
void latch_player_controls();
// Main thread, simulation mutex held: extrapolates and publishes every active car.
void publish_car_states();
void extrapolate_frame_poses(std::int64_t clock_ticks);
// Mode 0 grid start, 2 restart.
void start_car(game::Runtime& app, std::int32_t mode, std::uint16_t car);
void enable_car_controls(std::uint16_t car);
void disable_car_controls(std::uint16_t car);

} // namespace tvl::cgm
