// The newer game's car physics: one driving tick of a car (controls, crash test, drivetrain with
// brakes, wheels and tyres against the collision world, car-to-car contacts, body integration),
// the steering-force values of the player car, the car reset, settle and glide.
#pragma once

#include "game/car_records.hpp"

#include <atomic>
#include <cstdint>

namespace tvl::neov {

// The millisecond clock at the last eased gear change (0 none). Written whole by the main
// thread's clutch analysis, read by the simulation thread without the mutex.
extern std::atomic<std::int32_t> shift_release_time;

void drive_car(game::CarSimRecord& car);
void apply_car_controls(game::CarSimRecord& car);
void update_steering_force(game::CarSimRecord& car);
void check_car_crash(game::CarSimRecord& car);
void step_car_physics(game::CarSimRecord& car);
void update_wheel_contacts(game::CarSimRecord& car);
void compute_tyre_forces(game::CarSimRecord& car);
void update_tyre_forces(game::CarSimRecord& car);
void update_tyre_frame(game::CarSimRecord& car, std::size_t wheel, float steer_angle);
void wheel_pair_forces(game::CarSimRecord& car, std::size_t wheel, std::size_t paired);
void unstick_car(game::CarSimRecord& car);
void update_drivetrain(game::CarSimRecord& car);
void compute_engine_torque(game::CarSimRecord& car);
// The table's integer torque times the car's torque factor, in lb ft (not rounded again).
float engine_torque_lookup(std::int32_t rpm_step, float torque_factor, std::int32_t rpm,
                           std::int32_t throttle, const game::EngineTorqueTable& table);
float clutch_launch_factor();
void collide_with_other_cars(game::CarSimRecord& car);
void reset_car_dynamics(game::CarSimRecord& car);
void settle_reset_car(game::CarSimRecord& car);
void glide_car_to_reset(game::CarSimRecord& car);

// Collision-world probes (filled by the collision world; empty until then).
void run_wheel_probes(std::size_t car_slot);
void clear_wheel_probes(game::CarSimRecord& car);

} // namespace tvl::neov
