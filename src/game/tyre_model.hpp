// The tyre model both games share: suspension normal force, friction-limited longitudinal and
// lateral tyre forces, and the wheel's spin step.
#pragma once

#include "game/car_records.hpp"

namespace tvl::game {

struct TyreForce {
  float longitudinal = 0.0f;
  float lateral = 0.0f;
};

// Lateral slip ratio of a contact-point slip velocity.
float slip_ratio(Vec3 slip);
// Tyre forces for one wheel under `load` with `wheel_torque`, stepping the wheel's spin.
TyreForce tyre_forces(const CarSimRecord& car, Vec3 slip, float load, float wheel_torque,
                      const TyreParams& tyre, WheelState& wheel);
// Clears the tyre forces and travels on the first tick after a reset; notes the time while all
// four wheels are in the air.
void begin_tyre_step(CarSimRecord& car);
// Spring, damper and anti-roll normal force of wheel w (paired with p on its axle), the tyre
// forces under it, scaled by `grip` (lateral, longitudinal), stored as tyre_force[w] in body axes.
void suspension_tyre_forces(CarSimRecord& car, std::size_t w, std::size_t p, float lateral_grip,
                            float longitudinal_grip);

} // namespace tvl::game
