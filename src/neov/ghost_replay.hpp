// The newer game's ghosts in a race: the ghost table set up at race start from the track's ghost
// files, the recording of the player's drive, and the replay of each ghost interpolated between
// its samples, time-scaled against the track's reference ghost where it is to finish faster.
#pragma once

#include "game/vec3.hpp"
#include "neov/ghost_record.hpp"

#include <cstdint>
#include <vector>

namespace tvl {
class AssetStore;
class SaveDataFolder;
} // namespace tvl

namespace tvl::neov {

// One timed sample (the first 40 bytes of any recorded sample).
struct TimedSample {
  game::Vec3 position{};
  // x, y, z, w.
  game::Quaternion rotation{};
  float track_distance = 0.0f;
  std::int32_t time = 0;
  std::uint32_t state = 0;
};
static_assert(sizeof(TimedSample) == 40);
TimedSample zpath_sample(const ZPath& path, std::int32_t index);

// The race's ghost state. Main thread.
struct GhostReplay {
  std::int32_t track = 0;
  std::uint8_t visibility_toggle = 0;
  std::uint8_t recording = 0;
  GhostRecord* free_ghost = nullptr;
  GhostRecord* qualify_ghost = nullptr;
  GhostRecord* reference_ghost = nullptr;
  // The reference ghost's race time at the first lap line and one lap later (ms).
  std::uint8_t lap_times_known = 0;
  std::int32_t first_lap_time = 0;
  std::int32_t second_lap_time = 0;
};
extern GhostReplay ghost_replay;

// A branch of the track's reference paths: where it leaves the main path along the track, how
// long it runs, and the box (grown by the margin) that holds it.
struct ReferenceBranch {
  float margin_sq = 0.0f;
  float start_distance = 0.0f;
  float length = 0.0f;
  float min_x = 0.0f;
  float max_x = 0.0f;
  float min_z = 0.0f;
  float max_z = 0.0f;
  // The path of the reference paths it holds.
  std::int32_t path = 0;
};
inline constexpr std::size_t reference_branch_limit = 256;

// The race's reference paths (path 0 the main path, the others its branches), read from the
// track's reference-path file at race set-up. Main thread.
struct ReferencePaths {
  ZPath path;
  // Path 0's first and last sample times, and the sample where its end loops back onto it.
  std::int32_t first_time = 0;
  std::int32_t last_time = 0;
  std::int32_t loop_back_time = 0;
  std::int32_t loop_back_index = 0;
  // The main path's box, grown by the margin as the branches' are.
  ReferenceBranch main{};
  std::vector<ReferenceBranch> branches;
};
extern ReferencePaths reference_paths;

// The reference paths' files are a few hundred kilobytes; nothing past this is read of one.
inline constexpr std::uint64_t reference_file_limit = 4ull << 20;
// Race set-up after the ghosts: the track's reference paths read and resolved. A file that is
// missing or damaged leaves no reference paths (the damage logged).
void set_up_reference_paths(std::int32_t track, const AssetStore* assets);
// Times and distances of every branch follow the main path from where the branch leaves it, and
// the main path's loop-back point is found; run on the paths as read.
void resolve_reference_paths();

// The pose of a path at a recorded time, interpolated between the two samples around it; false
// when no path holds the time.
bool zpath_sample_at(ZPath& path, std::int32_t path_index, float time, game::Vec3& position,
                     game::Matrix3& orientation, float& track_distance);

GhostRecord* find_ghost_by_role(std::uint8_t role);
// Race set-up: the recording and the track's ghosts (none in demo races), who is shown, and
// whether this race records.
void set_up_ghosts(std::int32_t track, const AssetStore* assets, const SaveDataFolder* folder);
void set_ghost_time_scale(GhostRecord* ghost, std::int32_t target_time);
void scale_free_ghost(std::int32_t target_time);
void scale_qualify_ghost();
// The reference ghost's lap times, once the race knows where its laps end; true once known.
bool compute_reference_lap_times();
// The pose of ghost `index` at a race time, looked up once per displayed frame.
bool ghost_pose_at_time(std::size_t index, std::int32_t race_time, game::Vec3& position,
                        game::Matrix3& orientation, float& track_distance);
// The reference ghost's track distance at a race time, laps included; -1e9 when unknown.
float reference_distance_at_time(std::int32_t race_time);
// Per frame in a race: the replay of every ghost, then the recording of the player's drive.
void update_ghosts();
// The player's car is out of play: out of the race, crashing or being reset.
bool player_car_out_of_play();
// The keypad numbers that show and hide ghosts: all, best, second, recent and ranked, free.
inline constexpr std::int32_t ghost_toggle_codes[5] = {3301, 3302, 3303, 3304, 3305};
void handle_ghost_keypad_code(std::int32_t code);

} // namespace tvl::neov
