// The newer game's distance table along the road sections of one lap and a bit.
#include "neov/section_distances.hpp"

#include "game/fixed_point_math.hpp"
#include "game/game_clock.hpp"
#include "game/race_route.hpp"
#include "game/road_data.hpp"
#include "neov/minimap.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::neov {

SectionDistanceTable section_distance_table{};

namespace {

// The distance between two sections as the table counts it: whole road units on each axis.
std::uint32_t section_step(const RoadBlock& block, std::int32_t from, std::int32_t to) {
  const game::Vec3 a = block.sections[static_cast<std::size_t>(from)].position;
  const game::Vec3 b = block.sections[static_cast<std::size_t>(to)].position;
  // A damaged block's far-flung section must not overflow the sum: one axis counts at most 32767.
  const auto axis = [](float d) {
    if (!std::isfinite(d)) return std::uint32_t{0};
    const auto v = static_cast<std::int64_t>(std::trunc(std::clamp(d, -32767.0f, 32767.0f)));
    return static_cast<std::uint32_t>(v * v);
  };
  return game::integer_sqrt(axis(b.x - a.x) + axis(b.y - a.y) + axis(b.z - a.z));
}

} // namespace

void plan_section_distances() {
  SectionDistanceTable& t = section_distance_table;
  t = SectionDistanceTable{};
  t.start_time = static_cast<std::int32_t>(game::millisecond_clock.load());
  const RoadBlock* block = game::current_road_block;
  const game::CheckpointTrack& gates = game::race_checkpoints;
  if (block == nullptr || gates.checkpoints == nullptr || gates.count <= 0) return;
  const std::int32_t first = block->header.first_section;
  const std::int32_t last = block->header.last_section;
  const auto sections = static_cast<std::int32_t>(block->sections.size());
  if (first < 0 || last < first || last >= sections) return;
  const std::int32_t direction = gates.road_direction;
  const auto gate_count = static_cast<std::int16_t>(
      std::min<std::int32_t>(gates.count, static_cast<std::int32_t>(section_checkpoint_capacity)));
  // The stepping counts from the block's first section.
  std::int32_t at = gates.checkpoints[0].road_section - first;
  at = step_road_section_reverse(step_road_section_reverse(at, direction), direction);
  t.section[0] = static_cast<std::int16_t>(first + at);
  t.checkpoint_end[0] = 2;
  std::array<bool, section_checkpoint_capacity> reached{};
  reached[0] = true;
  std::int16_t gate = game::next_checkpoint_index(0);
  std::uint16_t sum = 0;
  std::int32_t repeats = 0;
  std::size_t e = 1;
  for (; e < section_distance_capacity; ++e) {
    const std::int32_t next = step_road_section(at, direction);
    sum = static_cast<std::uint16_t>(sum + section_step(*block, first + at, first + next));
    at = next;
    t.section[e] = static_cast<std::int16_t>(first + at);
    t.distance[e] = sum;
    // The two sections before the first checkpoint lead up to it.
    if (e <= 2 || gate < 0 || gate >= gate_count || first + at != gates.checkpoints[gate].road_section)
      continue;
    const auto g = static_cast<std::size_t>(gate);
    if (reached[g]) {
      if (++repeats == 2) break;
    } else {
      t.checkpoint_end[g] = static_cast<std::int16_t>(e);
      reached[g] = true;
    }
    gate = game::next_checkpoint_index(gate);
  }
  t.count = static_cast<std::int32_t>(std::min(e + 1, section_distance_capacity));
}

} // namespace tvl::neov
