// The newer game's ghost recording and replay.
#include "neov/ghost_replay.hpp"

#include "assets/asset_loader.hpp"
#include "core/asset_store.hpp"
#include "core/save_data_folder.hpp"
#include "game/boot_reset.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/object_tree.hpp"
#include "game/race_state.hpp"
#include "game/road_geometry.hpp"
#include "game/shared_math.hpp"
#include "neov/car_ticks.hpp"
#include "neov/game_boot.hpp"
#include "neov/game_modes.hpp"
#include "neov/ghost_files.hpp"
#include "neov/link_slots.hpp"
#include "neov/race_finish.hpp"
#include "neov/read_ahead_files.hpp"
#include "neov/record_globals.hpp"
#include "neov/save_file.hpp"
#include "neov/split_timing.hpp"
#include "neov/track_progress.hpp"
#include "platform/frame_stalls.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>

namespace tvl::neov {

// Playback state for the race's ghosts. Its ghost pointers are borrowed from ghost_table, which
// owns the records, so they hold only until set_up_ghosts replaces the table's slots; that
// function clears this state first and looks the ghosts up again after loading.
GhostReplay ghost_replay{};
ReferencePaths reference_paths{};

const game::BootValues ghost_replay_boot_values{boot_resets(), ghost_replay, reference_paths};

namespace {

// 524288 / 40 gives room for 13107 whole timed samples.
constexpr std::int32_t recording_samples = zpath_sample_bytes / 40;
// Sentinel for a distance that cannot be told yet. It is compared for exact equality, so it has to
// be passed on unchanged.
constexpr float unknown_distance = -1e9f;
constexpr std::uint8_t first_ranked_role = 8;
constexpr std::uint8_t last_ranked_role = 12;
constexpr std::uint32_t on_reference_path = 1;
constexpr std::int32_t reference_samples = zpath_sample_bytes / 100;
// The time between two sample stamps: stamps read from a file may lie anywhere in the int's range.
float time_span(std::int32_t from, std::int32_t to) { return static_cast<float>(std::int64_t{to} - from); }

// Roles 8 to 12 have no name in GhostRole. Ghosts holding them start hidden and are flipped
// together with the recent ghost by a keypad code.
bool ranked(std::uint8_t role) { return role >= first_ranked_role && role <= last_ranked_role; }

GhostRecord* ghost_at(std::size_t i) {
  return i < static_cast<std::size_t>(ghost_table.count) ? ghost_table.ghosts[i].get() : nullptr;
}

// Does no checking of its own: p must have an entry in path_start, which path_usable establishes.
std::int32_t path_begin(const ZPath& z, std::int32_t p) { return z.path_start[static_cast<std::size_t>(p)]; }

// One past the path's last sample.
std::int32_t path_end(const ZPath& z, std::int32_t p) {
  // A path ends where the next one starts, so entry p + 1 must exist. Taking the smaller of that
  // and sample_count keeps a too large offset from leading past the samples held.
  return std::min(z.path_start[static_cast<std::size_t>(p) + 1], z.sample_count);
}

// Gate for the path helpers: the path is closed, has both its offsets and holds at least one
// sample. While recording, current_path is the path still open, so it does not count as usable
// yet.
bool path_usable(const ZPath& z, std::int32_t p) {
  return p >= 0 && p < z.current_path && static_cast<std::size_t>(p) + 1 < z.path_start.size() &&
         path_begin(z, p) >= 0 && path_end(z, p) - path_begin(z, p) >= 1;
}

// The stride follows the path's kind but only a TimedSample's bytes are written, so the rest of a
// 100-byte reference sample keeps its content. The index must lie within the reserved samples, as
// nothing is checked here.
void put_sample(ZPath& z, std::int32_t index, const TimedSample& s) {
  std::memcpy(z.samples.data() + static_cast<std::size_t>(index) * z.sample_size(), &s, sizeof s);
}

// Searches path p for the samples around time x from the cached sample on, once more from the
// path's start when that fails.
bool sample_in_path(ZPath& z, std::int32_t p, float x, game::Vec3& position, game::Matrix3& orientation,
                    float& distance) {
  // A time outside the path's first and last stamps is turned down before the search, leaving the
  // cached position as it was.
  if (!path_usable(z, p)) return false;
  const std::int32_t first = path_begin(z, p);
  const std::int32_t last = path_end(z, p) - 1;
  if (x < static_cast<float>(zpath_sample(z, first).time) ||
      x > static_cast<float>(zpath_sample(z, last).time))
    return false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Replay time mostly moves forward, so the search resumes at the last hit. If time has gone
    // back, say to 4000 with the cached sample at 5000, no later pair fits and the second attempt
    // starts at the path's first sample.
    std::int32_t i = attempt == 0 && z.cached_path == p ? std::clamp(z.cached_sample, first, last) : first;
    for (; i <= last; ++i) {
      // The last sample has no successor and is paired with the one before it. In a path of a
      // single sample both ends are that sample, and the fraction of 1 below returns it.
      const TimedSample a = zpath_sample(z, i == last ? std::max(first, i - 1) : i);
      const TimedSample b = zpath_sample(z, i == last ? i : i + 1);
      if (!(static_cast<float>(a.time) <= x && x <= static_cast<float>(b.time))) continue;
      z.cached_path = p;
      z.cached_sample = i;
      const float span = time_span(a.time, b.time);
      // With stamps 1000 and 1040, time 1010 gives 0.25. Two samples with the same stamp have no
      // span to divide by, so the earlier one is used.
      const float f = i == last ? 1.0f : span > 0.0f ? (x - static_cast<float>(a.time)) / span : 0.0f;
      position = a.position + (b.position - a.position) * f;
      game::Quaternion q;
      // Blending component by component relies on neighbouring rotations having matching signs: q
      // and -q are the same rotation, but halfway between them the blend would be zero.
      // close_recording_path makes recorded paths sign-continuous for this.
      for (std::size_t k = 0; k < 4; ++k) q[k] = a.rotation[k] + (b.rotation[k] - a.rotation[k]) * f;
      // The blend needs no normalising: the matrix is scaled by 2 / |q|^2.
      game::quaternion_to_matrix(q, orientation);
      distance = a.track_distance + (b.track_distance - a.track_distance) * f;
      return true;
    }
    // Forgetting the cached place makes the next sample_any_path start at path 0 again. The loop
    // running there is not disturbed, since it read cached_path once at its start.
    z.cached_path = 0;
    z.cached_sample = 0;
  }
  return false;
}

// Every path from the cached one up, then once more from path 0.
bool sample_any_path(ZPath& z, float x, game::Vec3& position, game::Matrix3& orientation, float& distance) {
  // Where two paths cover the same time, the path being followed is met first, so the pose does
  // not jump to an earlier one. A time in the gap between two paths is found in neither pass and
  // gives false.
  for (std::int32_t p = std::max(z.cached_path, 0); p < z.current_path; ++p)
    if (zpath_sample_at(z, p, x, position, orientation, distance)) return true;
  z.cached_path = 0;
  z.cached_sample = 0;
  for (std::int32_t p = 0; p < z.current_path; ++p)
    if (zpath_sample_at(z, p, x, position, orientation, distance)) return true;
  return false;
}

// Body and wheels are separate nodes, so hiding the body alone would leave the wheels standing.
// Indices outside the tree, such as the -1 of a ghost without objects, are passed over.
void show_ghost_objects(const GhostRecord& g, bool shown) {
  for (const std::int32_t node :
       {g.body_object, g.wheel_objects[0], g.wheel_objects[1], g.wheel_objects[2], g.wheel_objects[3]}) {
    if (node < 0 || node >= game::object_tree.node_count()) continue;
    if (shown)
      game::object_tree.show_branch(node, 0);
    else
      game::object_tree.hide_branch(node, 0);
  }
}

void replay_ghosts() {
  for (std::size_t i = 0; i < static_cast<std::size_t>(ghost_table.count); ++i) {
    GhostRecord& g = *ghost_table.ghosts[i];
    game::Vec3 position;
    game::Matrix3 orientation;
    float distance = 0.0f;
    // Has to be saved before the pose is requested, because ghost_pose_at_time overwrites
    // g.position. This also needs to be the frame's first request for the ghost: a pose already
    // cached this frame would make both positions equal and the velocity zero.
    const game::Vec3 before = g.position;
    const bool found =
        g.hidden == 0 && ghost_pose_at_time(i, game::countdown_elapsed(), position, orientation, distance);
    show_ghost_objects(g, found);
    // A ghost without a pose is hidden and keeps its last velocity and transform.
    if (!found) continue;
    const double frame_ms = game::frame_time_ms.load();
    // Units per millisecond: 8 units in a 16 ms frame give 0.5. A frame of zero length gives zero
    // velocity instead of a division by zero.
    g.velocity = frame_ms > 0.0 ? (position - before) * static_cast<float>(1.0 / frame_ms) : game::Vec3{};
    // The node's columns are the pose's rows, as for the cars' bodies.
    const game::Matrix3 turned = game::transpose(orientation);
    if (g.body_object >= 0 && g.body_object < game::object_tree.node_count())
      game::object_tree.set_transform(g.body_object, &position, &turned);
  }
}

// Adds the player's current pose to the recording, by distance driven and not by time. Runs once
// per update in a race while recording is on, and works on the path numbered current_path.
void record_player_drive() {
  GhostRecord* recording = ghost_table.recording.get();
  if (recording == nullptr) return;
  ZPath& z = recording->path;
  const game::CarSimRecord& car = game::car_sim_records[0];
  const game::CarRaceRecord& race = game::car_race_records[0];
  const auto state = static_cast<std::uint32_t>(car.flags);
  // A crash or reset ends the path, so replay shows no ghost between the last sample before it and
  // the first one after, where blending would draw the car sliding across the gap.
  if (player_car_out_of_play()) {
    close_recording_path(z, state);
    return;
  }
  // When the samples or paths are used up, recording stops quietly and what was recorded stays.
  // The second test is needed because the path's running end is written to entry current_path + 1.
  if (z.sample_count >= z.sample_capacity ||
      static_cast<std::size_t>(z.current_path) + 1 >= z.path_start.size())
    return;
  const std::int32_t start = path_begin(z, z.current_path);
  // Larger than the spacing of 900, so the first sample of a new path is taken without a previous
  // one to measure from.
  float squared = 99999.0f;
  if (z.sample_count > start) {
    const game::Vec3 d = race.position - zpath_sample(z, z.sample_count - 1).position;
    squared = game::dot(d, d);
  }
  // The limit is squared: 900 means 30 units. A move of 31 units (961) adds a sample, while one of
  // 20 (400) only merges its state below, so a standing car uses up no room.
  if (squared > z.min_spacing_sq) {
    TimedSample s;
    s.position = race.position;
    game::matrix_to_quaternion(race.orientation, s.rotation);
    s.track_distance = car_progress[0].distance;
    s.time = game::countdown_elapsed();
    s.state = state;
    put_sample(z, z.sample_count, s);
    ++z.sample_count;
    z.path_start[static_cast<std::size_t>(z.current_path) + 1] = z.sample_count;
  } else if (z.sample_count > start) {
    // State bits seen between two samples are added to the last one, so that a flag set for a
    // single frame is not lost to the spacing.
    TimedSample s = zpath_sample(z, z.sample_count - 1);
    s.state |= state;
    put_sample(z, z.sample_count - 1, s);
  }
}

// The main path's time where it passes a track distance, between the two samples around it by
// distance; the nearest sample's time where no pair holds it.
float main_path_time_at(const ZPath& z, float distance) {
  // Scans path 0 from its start and takes the first pair that holds the distance. With distance
  // 100 at time 2000 and 200 at 3000, distance 150 gives 2500. Two samples at the same distance
  // give the earlier one's time.
  const std::int32_t first = path_begin(z, 0);
  const std::int32_t end = path_end(z, 0);
  float nearest_gap = std::numeric_limits<float>::max();
  float nearest_time = static_cast<float>(zpath_sample(z, first).time);
  for (std::int32_t i = first; i < end; ++i) {
    const TimedSample a = zpath_sample(z, i);
    const float gap = std::fabs(a.track_distance - distance);
    if (gap < nearest_gap) {
      nearest_gap = gap;
      nearest_time = static_cast<float>(a.time);
    }
    if (i + 1 >= end) break;
    const TimedSample b = zpath_sample(z, i + 1);
    // Smaller and larger end are compared because the distance may also fall from one sample to
    // the next.
    if (distance < std::min(a.track_distance, b.track_distance) ||
        distance > std::max(a.track_distance, b.track_distance))
      continue;
    const float span = b.track_distance - a.track_distance;
    const float f = span != 0.0f ? (distance - a.track_distance) / span : 0.0f;
    return static_cast<float>(a.time) + time_span(a.time, b.time) * f;
  }
  return nearest_time;
}

// A branch's samples take the main path's clock and distances from where it leaves the main path;
// false when either end lies where the track knows no distance.
bool resolve_branch(ZPath& z, std::int32_t p, float margin, ReferenceBranch& branch) {
  // The caller has checked path_usable, so the branch has at least one sample; with just one, head
  // and tail are the same and the duration is zero.
  const std::int32_t first = path_begin(z, p);
  const std::int32_t last = path_end(z, p) - 1;
  const TimedSample head = zpath_sample(z, first);
  const TimedSample tail = zpath_sample(z, last);
  // The paths are being resolved: only the track's own distances are known yet.
  const float start = track_distance_with(head.position, false);
  const float end = track_distance_with(tail.position, false);
  // Turned down before anything is written, so a rejected branch keeps its recorded times and
  // distances.
  if (start == off_track_distance || end == off_track_distance) return false;
  branch = {};
  branch.path = p;
  branch.margin_sq = margin * margin;
  branch.start_distance = start;
  branch.length = wrap_track_distance(start, end);
  // An inverted box, so that the first sample sets all four sides. Height is left out: the box
  // covers x and z.
  branch.min_x = branch.min_z = std::numeric_limits<float>::max();
  branch.max_x = branch.max_z = std::numeric_limits<float>::lowest();
  const float start_time = main_path_time_at(z, start);
  const float duration = time_span(head.time, tail.time);
  for (std::int32_t i = first; i <= last; ++i) {
    TimedSample s = zpath_sample(z, i);
    // Distance is spread evenly over the branch's time, while each sample keeps its time since the
    // head. Head 10000, tail 14000, start 500, length 200 and main path time 8000: the sample at
    // 11000 gets distance 550 and time 9000.
    const float along = duration != 0.0f ? time_span(head.time, s.time) / duration : 0.0f;
    s.track_distance = start + branch.length * along;
    const float elapsed = branch.length != 0.0f ? (s.track_distance - start) * duration / branch.length
                                                : time_span(head.time, s.time);
    s.time = game::truncate_to_int32(std::round(static_cast<double>(elapsed) + start_time));
    put_sample(z, i, s);
    branch.min_x = std::min(branch.min_x, s.position.x - margin);
    branch.max_x = std::max(branch.max_x, s.position.x + margin);
    branch.min_z = std::min(branch.min_z, s.position.z - margin);
    branch.max_z = std::max(branch.max_z, s.position.z + margin);
  }
  return true;
}

// A recorded path's stamps are race times, counted from the start and running forward; stamps
// before the start or going back are damage, which no branch timing or replay could follow.
void check_path_times(const ZPath& z) {
  for (std::int32_t p = 0; p < z.current_path; ++p) {
    if (!path_usable(z, p)) continue;
    // Starting from 0 is what refuses negative stamps; equal neighbours pass. It restarts for each
    // path, so separate paths may overlap in time.
    std::int32_t previous = 0;
    for (std::int32_t i = path_begin(z, p); i < path_end(z, p); ++i) {
      const std::int32_t t = zpath_sample(z, i).time;
      if (t < previous) throw std::runtime_error("a path's sample times run backwards or before the start");
      previous = t;
    }
  }
}

// Path 0's ends, and the sample pair nearest to a point just beyond its end: where a lap's end
// runs back onto its start.
void find_loop_back(ReferencePaths& r) {
  const ZPath& z = r.path;
  const std::int32_t first = path_begin(z, 0);
  const std::int32_t last = path_end(z, 0) - 1;
  r.first_time = zpath_sample(z, first).time;
  r.last_time = zpath_sample(z, last).time;
  // With fewer than three samples no loop back is searched, and its index and time keep the zeros
  // set by resolve_reference_paths.
  if (last - first < 2) return;
  const game::Vec3 end = zpath_sample(z, last).position;
  // The last step is extended by 1.2 times its length. With the last two samples at x = 0 and 10
  // the point is x = 22, so a pair at 20 and 30 (sum 68) beats the final pair itself (sum 628).
  const game::Vec3 beyond = end + (end - zpath_sample(z, last - 1).position) * 1.2f;
  float best = std::numeric_limits<float>::max();
  for (std::int32_t i = first + 1; i <= last; ++i) {
    const game::Vec3 a = zpath_sample(z, i - 1).position - beyond;
    const game::Vec3 b = zpath_sample(z, i).position - beyond;
    const float sum = game::dot(a, a) + game::dot(b, b);
    if (sum >= best) continue;
    best = sum;
    // The index counts from the start of the sample store and names the earlier sample of the
    // pair. On equal sums the earlier pair stays.
    r.loop_back_index = i - 1;
    r.loop_back_time = zpath_sample(z, i - 1).time;
  }
}

} // namespace

// Copies the bytes out, since the store is a plain byte vector. A negative index reads sample 0;
// one whose bytes would run past the store copies nothing and returns the sample as constructed.
TimedSample zpath_sample(const ZPath& z, std::int32_t index) {
  TimedSample s;
  const std::size_t at = static_cast<std::size_t>(std::max(index, 0)) * z.sample_size();
  if (at + sizeof s <= z.samples.size()) std::memcpy(&s, z.samples.data() + at, sizeof s);
  return s;
}

bool zpath_sample_at(ZPath& z, std::int32_t p, float x, game::Vec3& position, game::Matrix3& orientation,
                     float& distance) {
  // Position-only samples carry no time to search by, and at 28 bytes they are smaller than the
  // sample the search reads.
  if (z.sample_count <= 0 || z.sample_kind == 0) return false;
  return sample_in_path(z, p, x, position, orientation, distance);
}

bool player_car_out_of_play() {
  const game::CarSimRecord& car = game::car_sim_records[0];
  return car.crashed != 0 || car.reset_countdown != -1 || game::car_race_records[0].restart_request != 0;
}

// Returns the first match in table order, or null. The record stays owned by ghost_table.
GhostRecord* find_ghost_by_role(std::uint8_t role) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(ghost_table.count); ++i)
    if (ghost_table.ghosts[i] && ghost_table.ghosts[i]->role == role) return ghost_table.ghosts[i].get();
  return nullptr;
}

// Prepares recording and ghosts for one race. The order matters: the table is emptied, the track
// and lap globals are set, the files are loaded, and only then can ghosts be found by role and
// their visibility be decided.
void set_up_ghosts(std::int32_t track, const AssetStore* assets, const SaveDataFolder* folder) {
  ghost_replay = {};
  ghost_replay.track = track;
  ghost_table.recording = std::make_unique<GhostRecord>();
  reserve_zpath(ghost_table.recording->path, zpath_path_limit, recording_samples, 0, 1);
  ghost_table.recording->path.min_spacing_sq = 900.0f;
  // Each slot gets a fresh record, so the pointers to the previous race's ghosts end here.
  for (auto& slot : ghost_table.ghosts) {
    slot = std::make_unique<GhostRecord>();
    reset_ghost_record(*slot);
  }
  ghost_table.count = 0;
  // ghost_replay.track keeps the number as given, while the files exist for tracks 0 to 7. Both
  // globals must be set before loading, which goes by track and laps.
  ghost_track = std::clamp(track, 0, 7);
  track_lap_setting = race_laps();
  // In a demo race, or without both folders, the count stays 0 and the lookups below give null.
  if (game::demo_race == 0 && assets != nullptr && folder != nullptr) load_track_ghosts(*assets, *folder);
  ghost_replay.free_ghost = find_ghost_by_role(free_role);
  ghost_replay.qualify_ghost = find_ghost_by_role(qualify_role);
  ghost_replay.reference_ghost = find_ghost_by_role(clamp_role);
  for (std::size_t i = 0; i < static_cast<std::size_t>(ghost_table.count); ++i)
    if (ranked(ghost_table.ghosts[i]->role)) ghost_table.ghosts[i]->hidden = 1;

  // Two state bytes joined with the low one first: 0x02 and 0x01 give 0x0102. The bit tested below
  // lies in the low byte.
  const std::uint16_t flags = static_cast<std::uint16_t>(link_slots[0].state[link_state_flags] |
                                                         link_slots[0].state[link_state_flags + 1] << 8);
  // The race's cabinet mask counts link slots, and this cabinet is always slot 0 whatever number
  // it negotiated.
  const bool in_race = (linked_cabinets & 1u) != 0;
  if ((flags & 2u) != 0 || !in_race || explorer_race != 0) {
    ghost_replay.recording = 0;
    // When the drive is not recorded, the free ghost alone may stay visible, and only with a
    // nonzero free_game_percentage outside an explorer race.
    const bool none_shown = free_game_percentage == 0 || explorer_race != 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(ghost_table.count); ++i) {
      GhostRecord& g = *ghost_table.ghosts[i];
      if (none_shown || g.role != free_role) g.hidden = 1;
    }
  } else {
    ghost_replay.recording = 1;
    if (ghost_replay.free_ghost != nullptr && !(free_game_percentage != 0 && track < 8))
      ghost_replay.free_ghost->hidden = 1;
  }
  ghost_recording_enabled = ghost_replay.recording;
  // The reference ghost only drives the scaled ghosts and the lap times.
  if (ghost_replay.reference_ghost != nullptr) ghost_replay.reference_ghost->hidden = 1;
}

void set_up_reference_paths(std::int32_t track, const AssetStore* assets) {
  reference_paths = {};
  ZPath& z = reference_paths.path;
  reserve_reference_zpath(z, zpath_path_limit, reference_samples, 0);
  z.min_spacing_sq = 900.0f;
  ghost_track = std::clamp(track, 0, 7);
  if (assets != nullptr) {
    const std::filesystem::path file = xpath_file_path(*assets);
    std::optional<std::vector<std::uint8_t>> bytes;
    // A file read ahead but not found leaves bytes empty without trying the disk again. Only a
    // file that was not read ahead is read here, and that read is noted as a possible stall.
    if (const LoadedAssetFile* ahead = read_ahead_file(xpath_asset_name())) {
      if (ahead->found) bytes.emplace(ahead->bytes.begin(), ahead->bytes.end());
    } else {
      platform::note_file_read(xpath_asset_name());
      bytes = read_save_file(file, reference_file_limit);
    }
    if (!bytes) {
      // The track goes on without them, but an extracted track always has the file: say which.
      spdlog::warn("Ghosts: \"{}\" is missing; the track runs without reference paths", xpath_asset_name());
    } else {
      try {
        GhostReader in(*bytes);
        read_xpath_file(z, in);
        // Must run before the branches are resolved, as their timing divides the span between
        // first and last stamp.
        check_path_times(z);
      } catch (const std::runtime_error& e) {
        report_damaged_data_file(
            xpath_asset_name(),
            fmt::format("cannot be read ({}); the track runs without reference paths", e.what()));
        // Reading may have failed halfway, so the path is set up anew to keep a partly filled one
        // from being resolved.
        reserve_reference_zpath(z, zpath_path_limit, reference_samples, 0);
      }
    }
  }
  resolve_reference_paths();
}

// Derives branches, loop back and boxes from the loaded paths. Path 0 is the main path and is not
// altered; higher paths are rewritten onto its clock. Without a usable path 0 the results stay
// cleared.
void resolve_reference_paths() {
  ReferencePaths& r = reference_paths;
  r.branches.clear();
  r.main = {};
  r.first_time = r.last_time = r.loop_back_time = r.loop_back_index = 0;
  ZPath& z = r.path;
  if (z.sample_count <= 0 || z.sample_kind == 0 || !path_usable(z, 0)) return;
  // The spacing is stored squared: 900 gives 30 units and a margin of 90.
  const float margin = 3.0f * std::sqrt(std::max(z.min_spacing_sq, 0.0f));
  // The limit counts accepted branches, so a path that is unusable or cannot be placed takes up no
  // room.
  for (std::int32_t p = 1; p < z.current_path && r.branches.size() < reference_branch_limit; ++p) {
    ReferenceBranch branch;
    if (path_usable(z, p) && resolve_branch(z, p, margin, branch)) r.branches.push_back(branch);
  }
  find_loop_back(r);
  r.main.margin_sq = margin * margin;
  r.main.min_x = r.main.min_z = std::numeric_limits<float>::max();
  r.main.max_x = r.main.max_z = std::numeric_limits<float>::lowest();
  for (std::int32_t i = path_begin(z, 0); i < path_end(z, 0); ++i) {
    const game::Vec3 at = zpath_sample(z, i).position;
    r.main.min_x = std::min(r.main.min_x, at.x - margin);
    r.main.max_x = std::max(r.main.max_x, at.x + margin);
    r.main.min_z = std::min(r.main.min_z, at.z - margin);
    r.main.max_z = std::max(r.main.max_z, at.z + margin);
  }
}

// Makes a ghost finish at target. Replay multiplies race time by inverse_scale, so a scale above 1
// slows the ghost down. A null ghost or a target of zero or less changes nothing.
void set_ghost_time_scale(GhostRecord* g, std::int32_t target) {
  if (g == nullptr || target <= 0) return;
  const auto recorded = static_cast<float>(g->race_time);
  float scale = 1.0f;
  if (g->race_time == 0) {
    scale = 1.0f;
  } else if (target >= static_cast<std::int32_t>(g->race_time) || ghost_replay.reference_ghost == nullptr) {
    // A target no faster than the recording stretches the ghost's own path: 100000 driven in
    // 120000 gives 1.2. This also serves when there is no reference ghost.
    scale = static_cast<float>(target) / recorded;
  } else {
    // A faster target is driven on the reference ghost's path. Until its lap times are known the
    // scale stays 1; compute_reference_lap_times then calls again with the stored target.
    g->flags |= on_reference_path;
    if (ghost_replay.lap_times_known != 0) {
      const std::int32_t laps = std::clamp(track_lap_setting, 1, 9);
      const std::int32_t first = ghost_replay.first_lap_time;
      const std::int32_t second = ghost_replay.second_lap_time;
      // Laps after the first are taken to last as long as the second. Line times 40000 and 70000
      // over 3 laps give 100000, so a target of 90000 gives a scale of 0.9.
      const std::int32_t end = laps == 1 ? first : second + (second - first) * (laps - 2);
      if (end > 0) scale = static_cast<float>(target) / static_cast<float>(end);
    }
  }
  g->time_scale = scale;
  // No division by zero: the scale is 1 or a quotient of two positive numbers.
  g->inverse_scale = 1.0f / scale;
  g->target_time = target;
}

void scale_free_ghost(std::int32_t target) { set_ghost_time_scale(ghost_replay.free_ghost, target); }

void scale_qualify_ghost() { set_ghost_time_scale(ghost_replay.qualify_ghost, 0); }

// Finds when the reference ghost crosses the line for the first and second time. It is retried on
// later calls until it succeeds, as the checkpoint distances may not be known at first.
bool compute_reference_lap_times() {
  if (ghost_replay.lap_times_known != 0) return true;
  const float first_line = next_checkpoint_distance(false);
  const float second_line = next_checkpoint_distance(true);
  GhostRecord* reference = ghost_replay.reference_ghost;
  if (first_line == unknown_distance || second_line == unknown_distance || reference == nullptr) return false;
  const ZPath& z = reference->path;
  if (!path_usable(z, 0)) return false;
  // Zero means not found yet. The time taken is that of the first sample beyond the line, without
  // blending, so it can be late by up to one sample.
  std::int32_t first = 0, second = 0;
  for (std::int32_t i = path_begin(z, 0); i < path_end(z, 0); ++i) {
    const TimedSample s = zpath_sample(z, i);
    if (first == 0 && s.track_distance > first_line) first = s.time;
    if (second == 0 && s.track_distance > second_line) second = s.time;
  }
  if (first == 0 || second == 0) return false;
  ghost_replay.first_lap_time = first;
  ghost_replay.second_lap_time = second;
  // Must be set before the loop, because set_ghost_time_scale uses the lap times only once they
  // are marked known.
  ghost_replay.lap_times_known = 1;
  for (std::size_t i = 0; i < static_cast<std::size_t>(ghost_table.count); ++i) {
    GhostRecord& g = *ghost_table.ghosts[i];
    if ((g.flags & on_reference_path) != 0) set_ghost_time_scale(&g, g.target_time);
  }
  return true;
}

bool ghost_pose_at_time(std::size_t index, std::int32_t race_time, game::Vec3& position,
                        game::Matrix3& orientation, float& track_distance) {
  GhostRecord* g = ghost_at(index);
  if (g == nullptr) return false;
  const auto frame = static_cast<std::uint32_t>(game::frame_counter.load());
  // A valid pose is computed once per frame, so a second call in the same frame gets it back
  // whatever race_time it passes. A failed one is tried again.
  if (g->frame_stamp != frame || g->pose_valid == 0) {
    auto t = static_cast<float>(race_time);
    float bonus = 0.0f;
    const bool scaled = (g->flags & on_reference_path) != 0 && ghost_replay.reference_ghost != nullptr;
    if (game::game_mode == mode_race && scaled && ghost_replay.lap_times_known != 0) {
      const float lap_time =
          g->time_scale * static_cast<float>(ghost_replay.second_lap_time - ghost_replay.first_lap_time);
      // Later laps are folded back onto the reference's second lap. With line times 40000 and
      // 70000 and scale 0.9, a lap is 27000 and the limit 63000, so time 100000 becomes 46000 plus
      // two lap lengths. The test on lap_time keeps equal line times from looping forever.
      while (lap_time > 0.0f && t > static_cast<float>(ghost_replay.second_lap_time) * g->time_scale) {
        t -= lap_time;
        bonus += lap_length();
      }
    }
    // Scaled ghosts share the reference ghost's path and with it the cached search position.
    ZPath& z = scaled ? ghost_replay.reference_ghost->path : g->path;
    float distance = 0.0f;
    g->pose_valid =
        sample_any_path(z, t * g->inverse_scale + g->time_offset, g->position, g->orientation, distance) ? 1
                                                                                                         : 0;
    g->track_distance = distance + bonus;
    g->frame_stamp = frame;
  }
  // Written even when no pose was found, and then they hold the previous one, so callers must go
  // by the result.
  position = g->position;
  orientation = g->orientation;
  track_distance = g->track_distance;
  return g->pose_valid != 0;
}

// The same lap folding as for scaled ghosts, at the reference ghost's own speed. The result grows
// by a lap length per folded lap, and is unknown_distance while no lap times or no sample can be
// found.
float reference_distance_at_time(std::int32_t race_time) {
  compute_reference_lap_times();
  GhostRecord* reference = ghost_replay.reference_ghost;
  if (reference == nullptr || ghost_replay.lap_times_known == 0 ||
      ghost_replay.first_lap_time == ghost_replay.second_lap_time)
    return unknown_distance;
  auto t = static_cast<float>(race_time);
  float bonus = 0.0f;
  const auto lap_time = static_cast<float>(ghost_replay.second_lap_time - ghost_replay.first_lap_time);
  while (lap_time > 0.0f && t > static_cast<float>(ghost_replay.second_lap_time)) {
    t -= lap_time;
    bonus += lap_length();
  }
  game::Vec3 position;
  game::Matrix3 orientation;
  float distance = 0.0f;
  if (!sample_any_path(reference->path, t, position, orientation, distance)) return unknown_distance;
  return distance + bonus;
}

// Returns 0 until the ghost has finished, and also for a hidden ghost or one recorded over another
// number of laps.
std::int32_t ghost_finish_time(std::size_t index) {
  const GhostRecord* g = ghost_at(index);
  if (g == nullptr || g->hidden != 0 || static_cast<std::int32_t>(g->laps) != track_lap_setting) return 0;
  // A scaled ghost finishes when it was told to; any other when its recording did.
  const std::int32_t finish = g->target_time > 0 ? g->target_time : static_cast<std::int32_t>(g->race_time);
  return finish > 0 && game::countdown_elapsed() >= finish ? finish : 0;
}

void update_ghosts() {
  if (game::game_mode != mode_race) return;
  // Comes before the replay so that newly known lap times rescale the ghosts before this frame's
  // poses are computed and cached.
  compute_reference_lap_times();
  replay_ghosts();
  if (ghost_replay.recording != 0) record_player_drive();
}

// The first code sets one common state, overriding single choices made before; the others flip
// each matching ghost from its own state. None of them touches the reference ghost, which stays
// hidden.
void handle_ghost_keypad_code(std::int32_t code) {
  const auto flip_roles = [](auto wanted) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(ghost_table.count); ++i) {
      GhostRecord& g = *ghost_table.ghosts[i];
      if (wanted(g.role)) g.hidden = g.hidden != 0 ? 0 : 1;
    }
  };
  if (code == ghost_toggle_codes[0]) {
    ghost_replay.visibility_toggle = ghost_replay.visibility_toggle != 0 ? 0 : 1;
    for (std::size_t i = 0; i < static_cast<std::size_t>(ghost_table.count); ++i) {
      GhostRecord& g = *ghost_table.ghosts[i];
      if (&g != ghost_replay.reference_ghost) g.hidden = ghost_replay.visibility_toggle;
    }
  } else if (code == ghost_toggle_codes[1]) {
    flip_roles([](std::uint8_t r) { return r == best_role; });
  } else if (code == ghost_toggle_codes[2]) {
    flip_roles([](std::uint8_t r) { return r == second_role; });
  } else if (code == ghost_toggle_codes[3]) {
    // If the recent ghost is shown and the ranked ones are still hidden from set-up, one press
    // swaps them.
    flip_roles([](std::uint8_t r) { return r == recent_role || ranked(r); });
  } else if (code == ghost_toggle_codes[4]) {
    flip_roles([](std::uint8_t r) { return r == free_role || r == qualify_role; });
  }
}

} // namespace tvl::neov
