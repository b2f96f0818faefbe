// The newer game's car states for the linked cabinets: each tick every car's pose is predicted
// from its last snapshot, and a car whose prediction drifted from its simulation (or whose last
// state is old) packs a new snapshot. The snapshots are what car-to-car contacts read.
#pragma once

#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"

#include <cstdint>

namespace tvl::neov {

// Predicts the render pose of every active car from its snapshot at clock_ticks (10 µs ticks);
// simulation thread, before the cars are stepped.
void extrapolate_remote_cars(std::int64_t clock_ticks);
// The render poses a displayed frame draws, at clock_ticks: the cars this cabinet simulates
// stand where their simulation put them, moved on by their velocity for the time since their
// last step; the other cars are predicted from their snapshots. Main thread, under the
// simulation mutex.
void extrapolate_frame_poses(std::int64_t clock_ticks);
// Whether car `slot`'s state is due now (counts a send or a skip).
bool car_state_due(std::size_t slot, std::int32_t now_ms);
// Packs car `slot`'s snapshot at clock_ticks; the link layer sends it unless the race is solo.
void pack_car_link_state(std::size_t slot, std::int64_t clock_ticks);

} // namespace tvl::neov
