// How a newer-game race is timed along the track: the split points laid out from the track's
// checkpoints at the first race frame, the player's split (lap) times, the countdown extensions
// as the human cars pass each point, the lap announcements and events, the finish times of the
// cars, and the lap-counter bookkeeping of the race distances.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvl::neov {

struct SplitPoint {
  // Track distance from the race start, across laps.
  float distance = 0.0f;
  // Bit 0: a lap ends here.
  std::uint8_t flags = 0;
  // Whole seconds added to the countdown (at least 1); final_split_extension marks the finish.
  std::uint8_t extension = 0;
  // Lap ends before this point.
  std::int8_t lap = 0;
  // The checkpoint passed here.
  std::int16_t checkpoint = -1;
};

inline constexpr std::size_t split_point_slots = 1024;
inline constexpr std::uint8_t final_split_extension = 255;
inline constexpr std::uint8_t split_lap_end = 1;
inline constexpr std::size_t split_record_limit = 99;

// The race's split points and the positions of the player's timing and of the extensions.
// Main thread.
struct SplitPoints {
  std::array<SplitPoint, split_point_slots> points{};
  std::int32_t count = 0;
  std::int32_t laps = 0;
  std::int32_t player_position = 0;
  std::int32_t extension_position = 0;
  // The distance of the point before the finish, where the closing events fire.
  float closing_distance = 0.0f;
  std::uint8_t closing_fired = 0;
};
extern SplitPoints split_points;
// The finish's track distance (0 until the points are laid out).
extern float final_distance;

// The player's splits of this race. Main thread.
struct SplitRecord {
  std::int32_t count = 0;
  std::array<std::int32_t, split_record_limit> durations{};
  // The race time (countdown ms) of the last split taken.
  std::int32_t last_clock = 0;
  std::int32_t best = 0;
  std::array<std::uint8_t, split_record_limit> new_best{};
  // The player's packed split record as this race improves it.
  std::uint32_t record_word = 0;
};
extern SplitRecord race_splits;

// The split display of the race HUD, given each crossing time; nothing until the HUD installs it.
extern void (*show_split_time)(std::int32_t crossing_time);

// Call numbers of the split timing: a checkpoint, two to four laps to go, a new best split.
inline constexpr std::int32_t checkpoint_call = 0x1000;
inline constexpr std::int32_t laps_to_go_calls[3] = {0x1005, 0x1006, 0x1007};
inline constexpr std::int32_t final_lap_call = -20;
inline constexpr std::int32_t finish_call = -10;
inline constexpr std::int32_t new_best_split_call = 4115;
inline constexpr std::int32_t extension_call = 20;

// At race reset: no race ended, no split points, no splits.
void reset_split_timing();
// Per frame in a race (game mode 8).
void update_split_timing();
// Lays the split points out from the current track's checkpoints (tracks 0 to 7).
void build_split_points();
// The countdown time at which the car crossed the distance x, from its last two distance samples.
std::int32_t split_crossing_time(std::size_t car, float x);
// Stores one split of the player taken at the crossing time.
void record_split(std::int32_t crossing_time);
// The track distance of the first lap end not yet passed by the player (-1e9 when none), with
// with_lap one lap length further on.
float next_checkpoint_distance(bool with_lap);
// Per frame: the lap counters of the race's local cars brought back in step.
void update_race_laps();

// The current race's splits.
std::int32_t split_count();
std::int32_t race_best_split();
// 0 outside the splits taken.
std::int32_t race_split_time(std::int32_t n);
bool split_is_best(std::int32_t n);
std::int32_t last_split_clock();

} // namespace tvl::neov
