// Car reset and set-up: a simulation record's dynamics cleared and its model fields, tyre curves
// and steering constants filled from a car model.
#pragma once

#include "game/car_model.hpp"
#include "game/car_records.hpp"

namespace tvl::game {

// The older game's car reset: dynamics cleared, orientation the identity, car_model limited to
// 0..3, model fields filled from that older model, the car placed at its reset point.
void reset_car_dynamics(CarSimRecord& car);
// Fills the model fields of the record (the newer game's weight carries the car's mass_factor).
void init_car_dynamics(CarSimRecord& car, const CarModel& model);
// Each wheel's tyre curve constants from its axle's tyre block and its static load.
void init_car_tyre_curves(CarSimRecord& car, const CarModel& model);
// Road-wheel lock, steering-force scale and force-feedback gain.
void init_car_steering(CarSimRecord& car);

// What both games' car resets clear: wheel torques, step, clocks, bump levels, engine speed,
// forces and accelerations, spin and orientation; car_model limited to 0..3.
void clear_car_dynamics(CarSimRecord& car);
// Force extremes, collision force and corner forces.
void clear_car_contact_forces(CarSimRecord& car);
// The identity, in both its fixed-point and float forms.
void reset_car_orientation(CarSimRecord& car);
// steering_input 0, clutch_input 0, gear_input 1.
void reset_car_step_values(CarSimRecord& car);
// Orientation and position from the record's reset fields, then the body frame from them.
void place_car_at_reset_point(CarSimRecord& car);
// What follows from the position and orientation: the wheels' and corners' world points, the
// accumulators' bases and the drawn pose; the suspension and surface state start over.
void update_car_body_frame(CarSimRecord& car);
// Clears the force extremes, the collision force and the corner forces; road cursors to the
// first road node.
void clear_car_contact_state(CarSimRecord& car);

} // namespace tvl::game
