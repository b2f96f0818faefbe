// The older game's car physics: one driving tick of a car (controls, crash test, drivetrain,
// wheels and tyres against the road, car-to-car contacts, body integration), the reset settle and
// glide, and the link snapshot of a car's state.
#pragma once

#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"

#include <cstdint>

namespace tvl::cgm {

void drive_car(game::CarSimRecord& car);
void apply_car_controls(game::CarSimRecord& car);
void check_car_crash(game::CarSimRecord& car);
void step_car_physics(game::CarSimRecord& car);
void update_wheel_contacts(game::CarSimRecord& car);
void compute_tyre_forces(game::CarSimRecord& car);
void update_tyre_forces(game::CarSimRecord& car);
void update_tyre_frame(game::CarSimRecord& car, std::size_t wheel, float steer_angle);
void wheel_forces(game::CarSimRecord& car, std::size_t wheel, std::size_t paired);
void update_assist_torque(game::CarSimRecord& car);
void update_drivetrain(game::CarSimRecord& car);
void compute_engine_torque(game::CarSimRecord& car);
// Lookup with the older engine's stall, reverse, switch-off and idle rules.
std::int32_t engine_torque_lookup(const game::CarSimRecord& car, std::int32_t rpm, std::int32_t throttle,
                                  const game::EngineTorqueTable& table);
void collide_with_other_cars(game::CarSimRecord& car);
void settle_reset_car(game::CarSimRecord& car);
void glide_car_to_reset(game::CarSimRecord& car);

// Whether car `slot`'s state goes to the linked cabinets now (counts a send or a skip).
bool car_state_send_due(std::size_t slot, std::int32_t now_ms);
// Fills car `slot`'s link snapshot at clock_ticks and hands it to the link layer.
void pack_car_snapshot(std::size_t slot, std::int64_t clock_ticks);

} // namespace tvl::cgm
