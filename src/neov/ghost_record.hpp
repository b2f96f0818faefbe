// The newer game's ghosts in memory: a recorded path (zpath) of timed samples and the ghost
// record around it, with the race's ghost table and the recording of the player's drive.
#pragma once

#include "game/vec3.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tvl::neov {

// Memory sample sizes by kind: 0 position only, 1 timed, 2 reference-path sample.
inline constexpr std::array<std::uint32_t, 3> zpath_sample_size = {28, 40, 100};
// The recording's room: 2048 paths and 524288 bytes of samples.
inline constexpr std::int32_t zpath_path_limit = 2048;
inline constexpr std::int32_t zpath_sample_bytes = 524288;

struct ZPath {
  // Paths held (while recording: the path being recorded).
  std::int32_t current_path = 0;
  std::int32_t path_capacity = 0;
  std::vector<std::int32_t> path_start;
  std::vector<std::int32_t> path_state;
  std::int32_t sample_count = 0;
  std::int32_t sample_capacity = 0;
  std::uint8_t sample_kind = 1;
  // sample_count samples of zpath_sample_size[sample_kind] bytes.
  std::vector<std::uint8_t> samples;
  float min_spacing_sq = 900.0f;
  std::int32_t cached_path = 0;
  std::int32_t cached_sample = 0;

  std::uint32_t sample_size() const { return zpath_sample_size[sample_kind < 3 ? sample_kind : 1]; }
};

enum GhostRole : std::uint8_t {
  no_role = 0,
  free_role = 1,
  best_role = 2,
  second_role = 3,
  recent_role = 5,
  clamp_role = 6,
  qualify_role = 7
};

struct GhostRecord {
  std::int32_t display_value = 0;
  std::int32_t body_object = -1;
  std::array<std::int32_t, 4> wheel_objects{-1, -1, -1, -1};
  std::uint8_t laps = 0;
  std::uint32_t race_time = 0;
  std::int32_t date_code = 0;
  ZPath path;
  std::uint8_t handling_choice = 0;
  std::uint8_t colour = 0;
  std::uint8_t car_model = 0;
  std::uint32_t frame_stamp = 0;
  std::uint8_t pose_valid = 0;
  // The replayed car's world velocity (units per ms) and its pose cached for the frame.
  game::Vec3 velocity{};
  game::Vec3 position{};
  game::Matrix3 orientation{};
  float track_distance = 0.0f;
  // Bit 0: replayed on the reference ghost's path, time-scaled.
  std::uint32_t flags = 0;
  float time_scale = 1.0f;
  float inverse_scale = 1.0f;
  std::int32_t target_time = 0;
  float time_offset = 0.0f;
  std::array<char, 13> driver_name{};
  std::uint8_t role = no_role;
  std::uint8_t hidden = 0;
  std::array<char, 13> label{};
};

// Empties the path (offset arrays, samples, capacities 0), spacing 900, scales 1.
void reset_ghost_record(GhostRecord& ghost);

// The most ghosts a race holds: the reference ghost and eight of the phantom file.
inline constexpr std::size_t ghost_table_size = 9;

// The race's loaded ghosts (reference ghost first) and the recording of this race. Main thread.
struct GhostTable {
  std::array<std::unique_ptr<GhostRecord>, ghost_table_size> ghosts;
  std::int32_t count = 0;
  std::unique_ptr<GhostRecord> recording;
};
extern GhostTable ghost_table;

// The race's ghost g, none past the race's ghosts.
inline GhostRecord* race_ghosts(std::size_t g) {
  const std::size_t count = ghost_table.count < 0 ? 0 : static_cast<std::size_t>(ghost_table.count);
  return g < count && g < ghost_table.ghosts.size() ? ghost_table.ghosts[g].get() : nullptr;
}

} // namespace tvl::neov
