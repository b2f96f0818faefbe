// The shared race route state and its checkpoint and road-section steps.
#include "game/race_route.hpp"
#include "game/boot_reset.hpp"

#include "core/app_globals.hpp"
#include "game/car_records.hpp"
#include "game/game_entry.hpp"
#include "game/race_route_data.hpp"
#include "game/road_data.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::game {

// Lays out a race's checkpoints on the road and steps from one checkpoint or road section to the
// next. Set-up copies a track's rows into its slots, snaps each to a road section, reads the road
// direction from the order of those sections, orients the checkpoints by it and publishes the
// track as race_checkpoints. Bonus scaling must come after that, because it reads the route record
// and walks race_checkpoints. It multiplies the bonuses in place, so a second scaling without a
// new set-up would compound the first. race_checkpoints points into checkpoint_records and owns
// nothing.
std::array<std::array<CheckpointRecord, checkpoint_slots>, route_track_count> checkpoint_records{};
std::array<CheckpointTrack, route_track_count> checkpoint_tracks{};
RouteRecord race_route{};
RouteSteps route_steps{};
RaceTimeBudget race_time_budget{};
CheckpointTrack race_checkpoints{};
std::int16_t lap_marker_number = 0;
std::array<std::uint8_t, route_track_count> track_difficulty{7, 7, 7, 7, 7, 7, 7, 7};
std::array<std::uint8_t, route_track_count> track_laps{99, 99, 99, 99, 99, 99, 99, 99};
std::int32_t lead_taken_ms = 0;
std::uint8_t lead_notice_done = 0;
RouteArrivals route_arrivals{};
// The last race's checkpoints, route, time budget and lap marker (a race of one lap never sets
// the flag's number: it must not show the last game's), and the tracks' laps and difficulty as
// its set-up capped them.
const BootValues race_route_boot_values{
    shared_boot_resets(), checkpoint_records, checkpoint_tracks, race_route,       route_steps,
    race_time_budget,     race_checkpoints,   lap_marker_number, track_difficulty, track_laps,
    lead_taken_ms,        lead_notice_done,   route_arrivals};

namespace {

// A section outside the range is first pulled to its nearer end, then stepped. With sections 0 to
// 99 and wrap 0, stepping on from 99 gives 0 and stepping back from 0 gives 99. With wrap 20,
// leaving the range at either end leads to 20.
std::int16_t step_section(std::int16_t section, std::int32_t delta) {
  const RoadSectionRange r = road_section_range;
  const std::int16_t lo = std::min(r.first, r.last), hi = std::max(r.first, r.last);
  const std::int32_t s = std::clamp(section, lo, hi) + delta;
  if (s > hi) return r.wrap;
  if (s < lo) return lo == r.wrap ? hi : r.wrap;
  return std::int16_t(s);
}

game::Vec3 section_centre(std::int32_t index) {
  const RoadSection* s = road_section_at(index);
  return s ? to_scene(s->position) : Vec3{};
}

// The horizontal unit direction from one section to the next, in world x and y.
bool unit_step(std::int32_t from, std::int32_t to, float& x, float& y) {
  const RoadSection* a = road_section_at(from);
  const RoadSection* b = road_section_at(to);
  if (!a || !b) return false;
  x = b->position.x - a->position.x;
  y = b->position.y - a->position.y;
  const float l = std::sqrt(x * x + y * y);
  // Two sections with the same horizontal position have no direction; returning here also avoids
  // dividing by zero.
  if (l <= 0.0f) return false;
  x /= l;
  y /= l;
  return true;
}

// Faces the checkpoint along the mean of the unit directions into and out of its section. A
// missing neighbour counts as zero, so the other direction alone decides. Directions (1, 0) in and
// (0, 1) out average to (0.5, 0.5), which is normalised to about (0.71, 0.71).
void orient_checkpoint(CheckpointRecord& c, std::int16_t direction) {
  const std::int16_t s = c.road_section;
  float ax = 0.0f, ay = 0.0f, bx = 0.0f, by = 0.0f;
  const bool has_in = unit_step(prev_road_section(s, direction), s, ax, ay);
  const bool has_out = unit_step(s, next_road_section(s, direction), bx, by);
  float mx = ((has_in ? ax : 0.0f) + (has_out ? bx : 0.0f)) * 0.5f;
  float my = ((has_in ? ay : 0.0f) + (has_out ? by : 0.0f)) * 0.5f;
  const float l = std::sqrt(mx * mx + my * my);
  // The mean nearly vanishes when both directions are missing or almost opposite; world +x then
  // stands in, so the matrix stays a rotation.
  if (l < 0.1f) {
    mx = 1.0f;
    my = 0.0f;
  } else {
    mx /= l;
    my /= l;
  }
  // (c, s) = (world x, world y): forward in scene axes is (s, 0, c).
  c.orientation = {mx, 0.0f, -my, 0.0f, 1.0f, 0.0f, my, 0.0f, mx};
}

bool valid_checkpoint(std::int32_t c) { return c >= 0 && c < race_checkpoints.count; }

// Adds the bonuses from one checkpoint up to, but not including, another, so equal ends give 0.
// The guard ends the walk after count + 1 steps, since a loop that returns to loop_start may never
// meet the end checkpoint. The sum is cut to whole milliseconds only at the end.
std::int32_t checkpoint_bonus_sum(std::int16_t from, std::int16_t until, bool later) {
  std::int32_t guard = 0;
  float sum = 0.0f;
  for (std::int16_t c = from; c != until && guard <= race_checkpoints.count;
       c = next_checkpoint_index(c), ++guard) {
    if (!valid_checkpoint(c)) break;
    const CheckpointRecord& r = race_checkpoints.checkpoints[std::size_t(c)];
    sum += later ? r.later_lap_bonus : r.first_lap_bonus;
  }
  return std::int32_t(sum);
}

} // namespace

std::int16_t next_checkpoint_index(std::int16_t checkpoint) {
  return checkpoint + 1 < race_checkpoints.count ? std::int16_t(checkpoint + 1) : race_route.loop_start;
}

std::int16_t next_road_section(std::int16_t section, std::int16_t direction) {
  return step_section(section, direction < 0 ? -1 : 1);
}

std::int16_t prev_road_section(std::int16_t section, std::int16_t direction) {
  return step_section(section, direction < 0 ? 1 : -1);
}

const RoadSection* road_section_at(std::int32_t index) {
  const RoadBlock* block = current_road_block;
  if (!block || index < 0 || std::size_t(index) >= block->sections.size()) return nullptr;
  return &block->sections[std::size_t(index)];
}

void setup_track_checkpoints(std::size_t track, bool mirrored) {
  track = std::min(track, route_track_count - 1);
  setup_checkpoints(track, route_checkpoint_rows[track], route_index_rows[track],
                    track == 3 ? route_start_seconds_track3 : route_start_seconds, mirrored,
                    SectionSearch::before_last);
}

void setup_checkpoints(std::size_t track, std::span<const RouteCheckpointRow> rows,
                       const RouteIndexRow& index, const std::array<float, 8>& start_seconds, bool mirrored,
                       SectionSearch search) {
  track = std::min(track, route_track_count - 1);
  for (std::size_t t = 0; t < route_track_count; ++t)
    checkpoint_tracks[t].checkpoints = checkpoint_records[t].data();
  race_route.time_base.fill(60000.0f);
  for (std::size_t d = 0; d < 8; ++d) race_route.start_time[d] = start_seconds[d] * 1000.0f;
  race_route.loop_start = index.loop_start;
  race_route.lap_checkpoint = index.lap_checkpoint;
  race_route.final_lap_notice_checkpoint = index.final_lap_notice;

  CheckpointTrack& desc = checkpoint_tracks[track];
  desc.count = std::int16_t(std::min(rows.size(), checkpoint_slots));
  for (std::size_t i = 0; i < std::size_t(desc.count); ++i) {
    CheckpointRecord& c = desc.checkpoints[i];
    // Clearing the slot drops the last race's scaled bonuses and leaves road_section at 0, the
    // value kept if no section is found below.
    c = {};
    c.position = {rows[i].x, rows[i].y, rows[i].z};
    c.radius_squared = rows[i].radius_squared;
    c.number = rows[i].number;
    c.first_lap_bonus = rows[i].first_lap_bonus_s * 1000.0f;
    c.later_lap_bonus = rows[i].later_lap_bonus_s * 1000.0f;
  }

  if (current_road_block) apply_road_section_range();
  const RoadSectionRange range = road_section_range;
  for (std::size_t i = 0; i < std::size_t(desc.count); ++i) {
    CheckpointRecord& c = desc.checkpoints[i];
    // A checkpoint with no place of its own stands at its share of the road, in section order.
    if (std::isnan(c.position.x)) {
      // With sections 0 to 200 and four checkpoints, the shares fall on sections 0, 50, 100 and
      // 150.
      const std::int32_t span = std::max(range.last - range.first, 0);
      c.position =
          section_centre(range.first + std::int32_t(std::int64_t(span) * std::int64_t(i) / desc.count));
    }
    Vec3 want = c.position;
    if (mirrored) want.x = -want.x;
    // Also the search limit: a squared distance of 9999999 is about 3162 units, and farther
    // sections are ignored. The strict comparison keeps the lowest section on a tie.
    float best = 9999999.0f;
    // The loop's end is exclusive: for a range of 0 to 99, before_last stops at section 98 and
    // through_last at 99.
    const std::int32_t end = search == SectionSearch::through_last ? range.last + 1 : range.last;
    for (std::int32_t s = range.first; s < end; ++s) {
      if (!road_section_at(s)) break;
      const Vec3 d = section_centre(s) - want;
      const float squared = dot(d, d);
      if (squared < best) {
        best = squared;
        c.road_section = std::int16_t(s);
      }
    }
    if (road_section_at(c.road_section)) c.position = section_centre(c.road_section);
  }
  // One drop in section number is allowed, as a forward route may cross the road's numbering seam
  // once. Sections 40, 80, 10 drop once and give direction 1; 80, 40, 10 drop twice and give -1.
  int backward = 0;
  for (std::size_t i = 1; i < std::size_t(desc.count); ++i)
    if (desc.checkpoints[i].road_section < desc.checkpoints[i - 1].road_section) ++backward;
  desc.road_direction = backward < 2 ? 1 : -1;
  // A separate pass, because the direction is known only once every checkpoint has its section,
  // and it decides which neighbour counts as the next.
  for (std::size_t i = 0; i < std::size_t(desc.count); ++i)
    orient_checkpoint(desc.checkpoints[i], desc.road_direction);
  race_checkpoints = desc;
}

// Sums the bonuses collected before the last pass of the lap checkpoint, works out the total, then
// scales every bonus by total / sum. The bonus of that last pass enters the total but not the sum.
// Fewer than two laps count as one, and difficulties above 7 as 7.
std::int32_t scale_checkpoint_bonuses(std::int32_t laps, std::size_t difficulty) {
  const std::int16_t lap_cp = race_route.lap_checkpoint;
  const auto bonus = [lap_cp](bool later) {
    if (!valid_checkpoint(lap_cp)) return 0;
    const CheckpointRecord& c = race_checkpoints.checkpoints[std::size_t(lap_cp)];
    return std::int32_t(later ? c.later_lap_bonus : c.first_lap_bonus);
  };
  const std::int32_t s1 = checkpoint_bonus_sum(next_checkpoint_index(0), lap_cp, false);
  std::int32_t sum = s1, final_bonus = bonus(false);
  if (laps >= 2) {
    const std::int32_t s2 = checkpoint_bonus_sum(next_checkpoint_index(lap_cp), lap_cp, true);
    // With s1 = 60000, s2 = 50000, lap bonuses of 20000 and then 10000, and three laps, the sum is
    // 60000 + 20000 + 60000 + 50000 = 190000. A start time of 69000 makes the total 10000 + 190000
    // - 60000 + 69000 = 209000, so the scale is 1.1.
    sum = s1 + bonus(false) + (laps - 2) * (s2 + bonus(true)) + s2;
    final_bonus = bonus(true);
  }
  const std::size_t d = std::min<std::size_t>(difficulty, 7);
  const auto total = static_cast<std::int32_t>(float(final_bonus) + float(sum) - race_route.time_base[d] +
                                               race_route.start_time[d]);
  // A zero sum cannot be divided by; the bonuses then stay as they are and the total is still
  // returned.
  if (sum != 0) {
    const float scale = float(total) / float(sum);
    for (std::int16_t i = 0; i < race_checkpoints.count; ++i) {
      CheckpointRecord& c = race_checkpoints.checkpoints[std::size_t(i)];
      c.first_lap_bonus *= scale;
      c.later_lap_bonus *= scale;
    }
  }
  return total;
}

void reset_race_notice_timers() {
  lead_taken_ms = 0;
  lead_notice_done = 0;
  game_entry(active_game.load()).restart_race_notices();
}

} // namespace tvl::game
