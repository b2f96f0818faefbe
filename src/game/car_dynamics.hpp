// The per-tick car update both games share: controls, crash tests, force and torque sums, the
// rigid-body integration, gauges, steering-force values and the reset glide. Each game's twin
// (cgm::, neov::) calls these with its own rules.
#pragma once

#include "game/car_records.hpp"
#include "game/drivetrain.hpp"

#include <array>
#include <atomic>
#include <cstdint>

namespace tvl::game {

class SurfaceQuery;

// Race globals the car update reads; simulation thread, written by the race code under the
// simulation mutex.
// The race timer ran out and cars coast to a stop.
extern bool time_out_coasting;
// Set by the newer game's finish handling, cleared by both games' race resets.
extern std::uint8_t race_ended;
// The newer game's cheats: car slot 0 never crashes; any car-to-car contact crashes a car; the
// stuck-car check never resets a car; the race timer is held. Toggled by keypad codes on the main
// thread while the simulation thread reads them, hence atomic.
extern std::atomic<bool> crash_immunity;
extern std::atomic<bool> physics_effect;
extern std::atomic<bool> no_auto_reset;
extern std::atomic<bool> hold_race_timer;
// The clutch pedal as the input latch sampled it this tick (the newer game's hang control).
extern float latched_clutch_pedal;

inline constexpr float gravity = 32.2f;

// The tick's step for the car from the clock (10 µs ticks): the time since its last tick clamped
// to 0.001..0.1 s, times its time scale.
void set_car_step(CarSimRecord& car, std::int64_t clock_ticks);

void apply_car_controls(CarSimRecord& car, CarRules rules);
// A crashed car's controls.
void apply_crash_override(CarSimRecord& car, CarRules rules);
void check_car_crash(CarSimRecord& car, CarRules rules);
// Corner forces, wheel ground queries and suspension travel; newer game: the deadly surface.
// ground null: every wheel is in the air.
void update_ground_contacts(CarSimRecord& car, CarRules rules, const SurfaceQuery* ground);
void update_ground_contacts(CarSimRecord& car, CarRules rules);
void sum_forces(CarSimRecord& car, CarRules rules);
void sum_torques(CarSimRecord& car, CarRules rules);
void compute_accelerations(CarSimRecord& car, CarRules rules);
void integrate_velocities(CarSimRecord& car);
void integrate_body(CarSimRecord& car);
void update_gauge_values(CarSimRecord& car);
void update_steering_force_values(CarSimRecord& car);
// Force extremes of the viewed car.
void update_force_extremes(CarSimRecord& car);
// The sway camera's force input: the four extremes, each clamped to 100000 in its direction,
// scaled by 2e-5 and summed; the extremes start again from zero.
Vec3 take_force_extremes(CarSimRecord& car);
void glide_car_to_reset(CarSimRecord& car, CarRules rules);
// Wheel and corner world points from the pose; with_travel lowers the hubs by their compression.
void update_wheel_and_corner_points(CarSimRecord& car, bool with_travel);

// Fills the car's link snapshot at clock_ticks (10 µs ticks): its motion, pose, suspension,
// engine and wheel values, the packed identity word and flags; the velocity is scaled by the
// time scale. While a reset runs the motion entries are 0 and the position lies below the track.
void pack_link_snapshot(CarSimRecord& car, std::int64_t clock_ticks);
// The packed words of a snapshot a linked cabinet sent, back into its car: the car model, the
// solid and released flags, the four wheels' surface codes and the flags word.
void unpack_link_identity(CarSimRecord& car, const LinkSnapshot& snapshot);

// How often a car's state was sent to the linked cabinets and when last; simulation thread.
struct CarSendCounters {
  std::int32_t last_send_ms = 0;
  std::uint32_t sends = 0;
  std::uint32_t skips = 0;
};
// Counts a send decision; a send also stamps its time. Returns `due`.
bool count_send_decision(CarSendCounters& counters, bool due, std::int32_t now_ms);
// The running game's send decisions per car slot.
extern std::array<CarSendCounters, race_car_count> car_send_counters;
// Each race counts its own: every car's counts of sent and skipped states back to 0. The time of
// the last send stays, as the clock it was read from runs on. Called by both games' link resets.
void reset_race_link_state();

// Body-axes form of a world vector for a world = m x body matrix.
constexpr Vec3 to_body(const Matrix3& m, Vec3 v) {
  return {m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
          m[2] * v.x + m[5] * v.y + m[8] * v.z};
}

} // namespace tvl::game
