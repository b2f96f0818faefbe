// Where the newer game's cars start and where they come back after a crash, an excursion off the
// track or the abort button: the grid placement, the respawn pose, the start and release of a
// reset, the crash bookkeeping of the race step and the blink after a reset.
#pragma once

#include "game/car_records.hpp"
#include "game/vec3.hpp"

#include <array>
#include <cstdint>
#include <mutex>
#include <span>

namespace tvl::game {
class Runtime;
}

namespace tvl::neov {

// A start pose: position (scene axes), then nine orientation values, as the grid tables hold them.
using StartPose = std::array<float, 12>;

// The respawn point a reset glides to.
struct RespawnPose {
  game::Vec3 position{};
  game::Matrix3 orientation{};
  float release_speed = 0.0f;
};

// Main thread, race set-up: the track's start poses (empty when the track has none; the grid then
// starts at the computer cars' path).
extern std::span<const StartPose> track_start_poses;
// The first start pose, in scene axes (where the start line is).
game::Vec3 start_line_position();
// A start pose facing along path 0 of the computer-car paths from its first node.
StartPose start_pose_from_drone_path();

// ms a crashed car waits before it is restarted; 3500 from every race reset.
extern std::int32_t crash_restart_delay;
// How many collisions a car has had: a car released from a reset after more than two gets its
// type's derived values worked out afresh. Nothing in the race counts a car's collisions (the
// damage counters stop at a level, not a number of hits), so this reads 0 for every car until a
// counter takes its place.
extern std::int32_t (*car_collision_count)(std::size_t car);

void place_car_on_grid(game::CarSimRecord& car);
void set_up_car_pose(game::Runtime& app, game::CarSimRecord& car);
void set_up_car_pose(std::mutex& simulation_mutex, game::CarSimRecord& car);
void set_up_initial_pose(game::CarSimRecord& car);
// point_time and target_time in ms of the millisecond clock.
RespawnPose find_respawn_pose(game::Vec3 point, float distance, std::int32_t point_time,
                              std::int32_t target_time);
void begin_reset(game::CarSimRecord& car);
void release_reset_cars();
void request_manual_reset(std::size_t car);
void update_car_crash(std::size_t car);
void update_car_flashes();
// How far a world position lies ahead of a track distance along the track, within half a lap
// either way (negative behind); off_track_distance where the track cannot place the position.
float track_distance_ahead(float distance, game::Vec3 world_position);
// The computer-car path 0 node nearest to the world position among those within a quarter lap of
// the track distance, so that a road passing near another stretch of itself is not mistaken for
// it; the nearest of all where the track places none of them there.
std::int32_t nearest_drone_node(float distance, game::Vec3 world_position);

} // namespace tvl::neov
