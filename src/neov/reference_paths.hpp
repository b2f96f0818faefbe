// Where the track's reference paths put a position and a car: the track distance of a position
// that a reference record's box holds, the pose of a path at a recorded time, and the respawn
// candidates, the records where a path passes a track distance.
//
// A reference record (100 bytes) is a timed sample (40 bytes: scene position, orientation
// quaternion, track distance, time, state word) followed by the driven line's velocity there
// (scene axes, units per second), the half extents of the record's box along, across and up its
// orientation, and 36 bytes this program keeps but does not read.
#pragma once

#include "game/vec3.hpp"
#include "neov/ghost_replay.hpp"

#include <array>
#include <cstdint>

namespace tvl::neov {

struct ReferenceRecord {
  TimedSample head;
  game::Vec3 velocity{};
  // Along, across and up the record's orientation.
  game::Vec3 half_extent{};
};
ReferenceRecord reference_record(const ZPath& path, std::int32_t index);

// The race's reference paths hold a main path of 100-byte records.
bool reference_path_loaded();

// The track distance of a scene position held by a record's box of the reference paths, within
// one lap; off_track_distance where no record holds it.
float reference_path_distance(game::Vec3 position);

// A pose on a reference path, in scene axes.
struct PathPose {
  game::Vec3 position{};
  game::Matrix3 orientation{};
  game::Vec3 velocity{};
  float track_distance = 0.0f;
};
// Between record `record` and the next one of its path, `fraction` of the way (the last record
// of a path blends from the one before it).
bool path_pose_at(const ZPath& path, std::int32_t record, float fraction, PathPose& pose);
// The pose where a path of the reference paths passes a recorded time: the path holding record
// `near` first, then the main path, then the others.
bool path_pose_at_time(const ZPath& path, float time, PathPose& pose, std::int32_t near = 0);
// A time taken back onto the main path's clock: past its end it goes round to the loop-back
// point, and a time before the loop start is raised to the path's first time.
float wrap_path_time(bool before_loop_start, float time);

inline constexpr std::size_t respawn_candidate_limit = 16;
struct RespawnCandidates {
  std::int32_t count = 0;
  std::array<std::int32_t, respawn_candidate_limit> record{};
};
// Main thread: written and read by the respawn search.
extern RespawnCandidates respawn_candidates;
void clear_respawn_candidates();
// Past the limit further candidates are left out.
void add_respawn_candidate(std::int32_t record);
// The records where the reference paths pass track distance d going forward.
void find_respawn_candidates(float d);

} // namespace tvl::neov
