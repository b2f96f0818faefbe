// The race route both games share: the checkpoint and route tables of the current track, the
// route steps along the road between checkpoints, the race-time budget and the steps from one
// checkpoint or road section to the next. The older game's race code builds and runs them; the
// newer game's split timing reads them.
#pragma once

#include "game/vec3.hpp"

#include <array>
#include <cstdint>

namespace tvl {
struct RoadSection;
}

namespace tvl::game {

inline constexpr std::size_t route_track_count = 8;
inline constexpr std::size_t checkpoint_slots = 20;
inline constexpr std::size_t route_step_capacity = 1024;

struct CheckpointRecord {
  // The nearest road section's centre, world units (road units / 40, second coordinate negated).
  Vec3 position{};
  // Rows (c, 0, -s), (0, 1, 0), (s, 0, c) of the road's mean direction; row 2 is forward.
  Matrix3 orientation{};
  // Horizontal catch radius squared.
  std::int32_t radius_squared = 0;
  std::int16_t road_section = 0;
  // The checkpoint's number along the route.
  std::int16_t number = 0;
  // Milliseconds.
  float first_lap_bonus = 0.0f;
  float later_lap_bonus = 0.0f;
};

// A track's checkpoints: its slots, how many are used and the road direction (1 or -1).
struct CheckpointTrack {
  CheckpointRecord* checkpoints = nullptr;
  std::int16_t count = 0;
  std::int16_t road_direction = 1;
};

struct RouteRecord {
  // By difficulty 0 to 7.
  std::array<float, 8> time_base{};
  std::array<float, 8> start_time{};
  // The checkpoint that follows the last one.
  std::int16_t loop_start = 0;
  // Passing it completes a lap.
  std::int16_t lap_checkpoint = 0;
  std::int16_t final_lap_notice_checkpoint = 0;
  std::int16_t laps = 0;
};

// The road sections from one checkpoint to the next in route order, with their cumulative road
// distance, and where each checkpoint's stretch starts.
struct RouteSteps {
  std::int16_t count = 0;
  std::array<std::int16_t, route_step_capacity> section{};
  std::array<std::uint16_t, route_step_capacity> distance{};
  // The path-0 node where the path crosses each step's section line.
  std::array<std::int16_t, route_step_capacity> path_node{};
  std::array<std::int16_t, checkpoint_slots> first_step{};
};

// Milliseconds: the race's whole checkpoint time, the bonus time added so far, and time still to
// be taken off the next bonus (track objects add to it).
struct RaceTimeBudget {
  std::int32_t total = 0;
  std::int32_t awarded = 0;
  std::int32_t pending = 0;
};

// Built by race set-up on the main thread while the race is not running; read by the race frame
// (main thread) and, for the checkpoint fields, by the simulation thread under the simulation
// mutex.
extern std::array<std::array<CheckpointRecord, checkpoint_slots>, route_track_count> checkpoint_records;
extern std::array<CheckpointTrack, route_track_count> checkpoint_tracks;
// The current track's route record, copied at set-up.
extern RouteRecord race_route;
extern RouteSteps route_steps;
extern RaceTimeBudget race_time_budget;
// The checkpoints of the race being run (the current track's slots and count).
extern CheckpointTrack race_checkpoints;
// The number beside the minimap's next-lap flag, read by both games' race HUDs.
extern std::int16_t lap_marker_number;
// Per track, the difficulty 0..7 (the route's time base and start time) and the lap count in
// force: the lowest any of the race's players chose, written by the race's car list before the
// route is set up.
extern std::array<std::uint8_t, route_track_count> track_difficulty;
extern std::array<std::uint8_t, route_track_count> track_laps;

// The lead notice: the clock value when the viewed car took the lead (0 while not leading) and
// whether its second call was made; main thread.
extern std::int32_t lead_taken_ms;
extern std::uint8_t lead_notice_done;

// The order in which the route walk reached the checkpoints: arrival k reached checkpoint
// arrival_checkpoint[k] at route step arrival_step[k].
struct RouteArrivals {
  std::int16_t count = 0;
  std::array<std::int16_t, 3 * checkpoint_slots> checkpoint{};
  std::array<std::int16_t, 3 * checkpoint_slots> step{};
};
extern RouteArrivals route_arrivals;

// index + 1 while below the checkpoint count, else the loop-start checkpoint.
std::int16_t next_checkpoint_index(std::int16_t checkpoint);
// One road section forward or back in the given direction within the road's section range.
std::int16_t next_road_section(std::int16_t section, std::int16_t direction);
std::int16_t prev_road_section(std::int16_t section, std::int16_t direction);
// The current road block's section, or null outside it.
const RoadSection* road_section_at(std::int32_t index);
// Race set-up of the track's checkpoints: the route record's indexes and start times, the static
// checkpoints copied, snapped to the nearest road section (first coordinate negated when
// mirrored) and oriented along the road; race_checkpoints points at them.
void setup_track_checkpoints(std::size_t track, bool mirrored);
// The race's whole checkpoint time for its laps and difficulty; every checkpoint's bonuses are
// scaled so that they add up to it. Returns the total (ms).
std::int32_t scale_checkpoint_bonuses(std::int32_t laps, std::size_t difficulty);
// Clears the lead-notice state and restarts the active game's own notices (the older game's
// checkpoint-time display).
void reset_race_notice_timers();

} // namespace tvl::game
