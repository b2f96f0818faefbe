// Track distances and poses along the newer game's reference paths.
#include "neov/reference_paths.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "game/shared_math.hpp"
#include "neov/track_progress.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tvl::neov {

// Turns a scene position into a track distance, and a record number or recorded time into a
// blended pose, on paths that lie one after another in a single sample array. path_begin and
// path_end cut that array into half-open ranges, path_held guards their use, and reference_record
// reads one entry. The distance and respawn searches work on the shared reference_paths, where
// path 0 is the main path, while the pose functions take their path set from the caller. The
// respawn search leaves its result in respawn_candidates.
RespawnCandidates respawn_candidates{};
const game::BootValues reference_paths_boot_values{boot_resets(), respawn_candidates};

namespace {

constexpr std::size_t velocity_offset = 40;
constexpr std::size_t half_extent_offset = 52;

// p indexes path_start unchecked, so its range has to be tested first, as path_held does.
std::int32_t path_begin(const ZPath& z, std::int32_t p) {
  return std::clamp(z.path_start[static_cast<std::size_t>(p)], 0, z.sample_count);
}

// One past the path's last record.
std::int32_t path_end(const ZPath& z, std::int32_t p) {
  return std::clamp(z.path_start[static_cast<std::size_t>(p) + 1], path_begin(z, p), z.sample_count);
}

// current_path serves as the number of paths here. The range tests come first because path_end
// reads entry p + 1; a path without records counts as not held.
bool path_held(const ZPath& z, std::int32_t p) {
  return p >= 0 && p < z.current_path && static_cast<std::size_t>(p) + 1 < z.path_start.size() &&
         path_end(z, p) > path_begin(z, p);
}

// The path a record belongs to; -1 for none.
std::int32_t path_of(const ZPath& z, std::int32_t record) {
  for (std::int32_t p = 0; p < z.current_path; ++p)
    if (path_held(z, p) && record >= path_begin(z, p) && record < path_end(z, p)) return p;
  return -1;
}

// From a to b along the track, the shorter way round a lap.
float distance_step(float a, float b) {
  const float lap = lap_length();
  const float d = b - a;
  // remainder takes off the nearest whole number of laps, so the step lies within half a lap
  // either way: on a lap of 1000, from 990 to 10 is 20, not -980.
  return lap > 0.0f && std::isfinite(d) ? std::remainder(d, lap) : d;
}

float within_lap(float d) {
  const float lap = lap_length();
  if (!(lap > 0.0f) || !std::isfinite(d)) return d;
  const float r = std::fmod(d, lap);
  // fmod keeps the sign of d: on a lap of 1000, -5 stays -5 and becomes 995 here.
  return r < 0.0f ? r + lap : r;
}

// The bounds are inclusive and y is not tested, so this only narrows the search before the record
// boxes decide.
bool box_holds(const ReferenceBranch& b, game::Vec3 p) {
  return p.x >= b.min_x && p.x <= b.max_x && p.z >= b.min_z && p.z <= b.max_z;
}

game::Matrix3 record_axes(const TimedSample& s) {
  game::Matrix3 m;
  game::quaternion_to_matrix(s.rotation, m);
  return m;
}

// The first record of path p whose box holds the position, its distance taken on toward the
// neighbour on the position's side.
float distance_in_path(const ZPath& z, std::int32_t p, game::Vec3 position) {
  if (!path_held(z, p)) return off_track_distance;
  const std::int32_t first = path_begin(z, p);
  const std::int32_t end = path_end(z, p);
  for (std::int32_t i = first; i < end; ++i) {
    const ReferenceRecord r = reference_record(z, i);
    // Scene axes of the record: across is the body's x, up its y and along its z.
    const game::Vec3 local = game::multiply(game::transpose(record_axes(r.head)), position - r.head.position);
    // The extents are stored along, across, up, hence x against local.z and y against local.x. The
    // negated form also turns down a NaN.
    if (!(std::fabs(local.z) <= r.half_extent.x && std::fabs(local.x) <= r.half_extent.y &&
          std::fabs(local.y) <= r.half_extent.z))
      continue;
    if (end - first < 2) return within_lap(r.head.track_distance);
    // The forward half reaches toward the next record, the backward half toward the one before;
    // the path's ends take their only neighbour.
    const bool forward = (local.z >= 0.0f && i + 1 < end) || i == first;
    const std::int32_t a = forward ? i : i - 1;
    const TimedSample from = zpath_sample(z, a);
    const TimedSample to = zpath_sample(z, a + 1);
    const game::Vec3 gap = to.position - from.position;
    const float span = std::sqrt(game::dot(gap, gap));
    // local.z is signed, so a negative one takes the distance back. With 10 units between the
    // records, distances 500 and 520 and local.z 5, along is 0.5 and the result 510.
    const float along = span > 0.0f ? local.z / span : 0.0f;
    return within_lap(r.head.track_distance + along * distance_step(from.track_distance, to.track_distance));
  }
  return off_track_distance;
}

} // namespace

ReferenceRecord reference_record(const ZPath& z, std::int32_t index) {
  ReferenceRecord r;
  r.head = zpath_sample(z, index);
  if (z.sample_kind != 2 || index < 0) return r;
  const std::size_t at = static_cast<std::size_t>(index) * z.sample_size();
  // half_extent is the later of the two fields, so this one bound covers both copies; when it
  // fails, both stay zero.
  if (at + half_extent_offset + sizeof r.half_extent > z.samples.size()) return r;
  std::memcpy(&r.velocity, z.samples.data() + at + velocity_offset, sizeof r.velocity);
  std::memcpy(&r.half_extent, z.samples.data() + at + half_extent_offset, sizeof r.half_extent);
  return r;
}

bool reference_path_loaded() {
  const ZPath& z = reference_paths.path;
  return z.sample_kind == 2 && z.sample_count > 0 && path_held(z, 0);
}

float reference_path_distance(game::Vec3 position) {
  if (!reference_path_loaded()) return off_track_distance;
  const ZPath& z = reference_paths.path;
  if (box_holds(reference_paths.main, position)) {
    const float d = distance_in_path(z, 0, position);
    // The main box alone settles nothing: when none of the main path's records holds the position,
    // the branches are still tried in their order.
    if (d != off_track_distance) return d;
  }
  for (const ReferenceBranch& b : reference_paths.branches) {
    if (!box_holds(b, position)) continue;
    const float d = distance_in_path(z, b.path, position);
    if (d != off_track_distance) return d;
  }
  return off_track_distance;
}

bool path_pose_at(const ZPath& z, std::int32_t record, float fraction, PathPose& pose) {
  const std::int32_t p = path_of(z, record);
  if (p < 0) return false;
  const std::int32_t first = path_begin(z, p);
  const std::int32_t end = path_end(z, p);
  std::int32_t a = record;
  // The last record has no successor, so the pair moves back by one and the fraction passed in is
  // replaced by 1, which lands on that record. In a path of records 10 to 19, record 19 uses 18
  // and 19. A lone record blends with itself.
  if (a + 1 >= end) {
    a = std::max(first, end - 2);
    fraction = end - first < 2 ? 0.0f : 1.0f;
  }
  const ReferenceRecord from = reference_record(z, a);
  const ReferenceRecord to = reference_record(z, std::min(a + 1, end - 1));
  const float f = std::clamp(fraction, 0.0f, 1.0f);
  pose.position = from.head.position + (to.head.position - from.head.position) * f;
  pose.velocity = from.velocity + (to.velocity - from.velocity) * f;
  game::Quaternion q;
  for (std::size_t k = 0; k < 4; ++k)
    q[k] = from.head.rotation[k] + (to.head.rotation[k] - from.head.rotation[k]) * f;
  game::quaternion_to_matrix(q, pose.orientation);
  // Going through distance_step keeps a pair astride the lap line from sweeping back over the lap:
  // on a lap of 1000, halfway from 990 to 10 is 0.
  pose.track_distance = within_lap(from.head.track_distance +
                                   f * distance_step(from.head.track_distance, to.head.track_distance));
  return true;
}

bool path_pose_at_time(const ZPath& z, float time, PathPose& pose, std::int32_t near) {
  const auto search = [&](std::int32_t p) {
    if (!path_held(z, p)) return false;
    const std::int32_t first = path_begin(z, p);
    const std::int32_t end = path_end(z, p);
    for (std::int32_t i = first; i < end; ++i) {
      const auto t0 = static_cast<float>(zpath_sample(z, i).time);
      if (i + 1 == end) {
        // The last record starts no pair, so only its exact time counts; a path of one record can
        // match no other way.
        if (time != t0) return false;
        return path_pose_at(z, i, 1.0f, pose);
      }
      const auto t1 = static_cast<float>(zpath_sample(z, i + 1).time);
      // Both ends count and the first fitting pair wins. Between times 100 and 104, time 101 gives
      // fraction 0.25; equal times give 0, which avoids dividing by zero.
      if (!(t0 <= time && time <= t1)) continue;
      return path_pose_at(z, i, t1 > t0 ? (time - t0) / (t1 - t0) : 0.0f, pose);
    }
    return false;
  };
  const std::int32_t own = path_of(z, near);
  // A near that belongs to no path gives -1, and the search then starts with the main path.
  if (own >= 0 && search(own)) return true;
  if (own != 0 && search(0)) return true;
  for (std::int32_t p = 1; p < z.current_path; ++p)
    if (p != own && search(p)) return true;
  return false;
}

float wrap_path_time(bool before_loop_start, float time) {
  const ReferencePaths& r = reference_paths;
  const double end = r.last_time;
  const double loop = end - r.loop_back_time;
  double t = time;
  if (!std::isfinite(t)) return static_cast<float>(r.first_time);
  // Whole loops at once: a time far past the end must not take a loop per lap.
  if (loop > 0.0 && t > end) t -= std::ceil((t - end) / loop) * loop;
  if (before_loop_start) {
    t = std::max(t, static_cast<double>(r.first_time));
  } else if (loop > 0.0 && t < r.loop_back_time) {
    // Whole loops are added until the time reaches the loop-back point: with the same loop of 800,
    // 150 becomes 950.
    t += std::ceil((r.loop_back_time - t) / loop) * loop;
  }
  return static_cast<float>(t);
}

// Only the count is reset; entries at or past it are stale.
void clear_respawn_candidates() { respawn_candidates.count = 0; }

void add_respawn_candidate(std::int32_t record) {
  if (respawn_candidates.count >= static_cast<std::int32_t>(respawn_candidate_limit)) return;
  respawn_candidates.record[static_cast<std::size_t>(respawn_candidates.count++)] = record;
}

void find_respawn_candidates(float d) {
  clear_respawn_candidates();
  if (!reference_path_loaded()) return;
  const ZPath& z = reference_paths.path;
  const std::int32_t first = path_begin(z, 0);
  const std::int32_t last = path_end(z, 0) - 1;
  // A main path that runs back onto itself ends where its start begins, less a margin.
  const bool looping = reference_paths.loop_back_index < last - 1;
  const float end =
      looping ? zpath_sample(z, first).track_distance - 2000.0f : zpath_sample(z, last).track_distance;
  // v stands for the record before the first, so that record 0 can be a crossing too.
  float v = wrap_track_distance(d, end);
  for (std::int32_t i = 0; i < z.sample_count; ++i) {
    const float w = wrap_track_distance(d, zpath_sample(z, i).track_distance);
    // A crossing goes from zero or below to above zero: -3 then 2 adds record i. A record at
    // exactly 0 is not added, but a positive one right after it is. The loop covers the samples of
    // all paths, not just the main one.
    if (v <= 0.0f && 0.0f < w) add_respawn_candidate(i);
    v = w;
  }
}

} // namespace tvl::neov
