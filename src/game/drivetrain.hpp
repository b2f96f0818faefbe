// The drivetrain both games share: automatic shifting, the engine torque tables, the clutch with
// limited capacity, engine speed and the drive torque and inertia the rear wheels see.
#pragma once

#include "game/car_records.hpp"

#include <cstdint>

namespace tvl::game {

// a + (b - a) x t / n with 16-bit operands and truncating division.
std::int32_t lerp_int(std::int16_t a, std::int16_t b, std::int32_t t, std::int32_t n);
// Bilinear table lookup at rpm and throttle (accelerator x 128), in lb ft. Column rpm / rpm_step
// (at most 10) with rpm mod rpm_step inside it; past the last column the position is pinned at
// its end. Negative rpm reads column 0; the row is limited to 0..8.
std::int32_t torque_table_lookup(std::int32_t rpm_step, std::int32_t rpm, std::int32_t throttle,
                                 const EngineTorqueTable& table);
// Engine rpm and throttle as the lookups take them.
std::int32_t engine_rpm(const CarSimRecord& car);
std::int32_t engine_throttle(const CarSimRecord& car);

void auto_shift(CarSimRecord& car, CarRules rules);
std::int16_t choose_start_gear(const CarSimRecord& car, float up_speed, CarRules rules);
void shift_up(CarSimRecord& car);
void shift_down(CarSimRecord& car);
void update_gear_ratio(CarSimRecord& car, CarRules rules);
// The clutch, engine speed, drive torque and driveline inertia; `lock_factor` scales the torque
// a locked clutch passes.
void update_clutch_and_engine(CarSimRecord& car, CarRules rules, float lock_factor);
// The automatic gearbox's part-throttle torque cut below top gear.
void apply_part_gear_cut(CarSimRecord& car);

} // namespace tvl::game
