// How the simulation tick shares out the computer cars it steps: both games step every computer
// car simulated on this cabinet once per cycle of four ticks, at most two in one tick.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::game {

// Steps per tick of one cycle; -1 ends the cycle early.
using DroneScheduleRow = std::array<std::int16_t, 5>;

// Row n serves n computer cars (0..7).
inline constexpr std::array<DroneScheduleRow, 8> drone_schedule_rows{{
    {0, -1, 0, 0, 0},
    {0, 0, 1, 0, -1},
    {1, 0, 1, 0, -1},
    {1, 1, 1, 0, -1},
    {1, 1, 1, 1, -1},
    {2, 1, 1, 1, -1},
    {2, 2, 1, 1, -1},
    {2, 2, 2, 1, -1},
}};

} // namespace tvl::game
