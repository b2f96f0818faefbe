// What happens to an older-game car that starts, crashes or is put back on the road: its place on
// the grid, the crash and its recovery delay, the point where it re-enters the road and the start
// of its glide there, its release after the glide and the ghost blinking that follows.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::game {
class Runtime;
struct CarSimRecord;
} // namespace tvl::game

namespace tvl::cgm {

// Per grid slot (forward, right) in feet: slots 0..7 the grid, 8 + i car i's restart lane.
extern const std::array<std::array<float, 2>, 16> grid_offsets;
// The last of the views 1..3, restored when a car restarts after a crash; main thread.
extern std::uint8_t remembered_camera_mode;

// Mode 0 grid start, 2 restart: records the car's start slot and releases it.
void place_car(game::Runtime& app, std::int32_t mode, std::uint16_t car);
// Mode 0 records the grid start point, mode 2 the crash point; other modes do nothing.
void reset_car_to_path(std::int32_t mode, std::uint16_t car);
void release_car(game::Runtime& app, std::uint16_t car);
// Main thread, simulation mutex held: these write the car simulation records.
void release_reset_cars();
void update_respawn_blink();
void update_car_crash(std::uint16_t car);
// The abort button's reset of the player's car; simulation mutex held.
void reset_player_car(game::Runtime& app, std::uint16_t car);

} // namespace tvl::cgm
