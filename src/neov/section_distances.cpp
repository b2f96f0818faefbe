// The newer game's distance table along the road sections of one lap and a bit.
#include "neov/section_distances.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "game/fixed_point_math.hpp"
#include "game/game_clock.hpp"
#include "game/race_route.hpp"
#include "game/road_data.hpp"
#include "neov/minimap.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::neov {

SectionDistanceTable section_distance_table{};
std::array<std::uint16_t, game::drone_path_node_slots + 1> route_distances{};
std::array<std::int16_t, section_distance_capacity> route_node_of_section{};
float lap_route_length = 0.0f;
const game::BootValues section_distances_boot_values{boot_resets(), section_distance_table, route_distances,
                                                     route_node_of_section, lap_route_length};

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

game::Vec3 route_point(std::int32_t node) {
  return game::drone_paths[0]
      .nodes[static_cast<std::size_t>(std::clamp<std::int32_t>(node, 0, game::drone_path_node_slots - 1))]
      .position;
}

float ground_dot(game::Vec3 a, game::Vec3 b) { return a.x * b.x + a.y * b.y; }

// A damaged path's far-flung or broken node adds at most one 16-bit distance.
float ground_gap(game::Vec3 a, game::Vec3 b) {
  const float d = std::sqrt(ground_dot(b - a, b - a));
  return std::isfinite(d) ? std::min(d, 65535.0f) : 0.0f;
}

} // namespace

void map_sections_to_route() {
  const std::int32_t nodes =
      std::clamp<std::int32_t>(game::drone_paths[0].header.node_count, 0, game::drone_path_node_slots);
  if (nodes <= 0) return;
  route_distances.fill(0);
  for (std::int32_t k = 1; k < nodes; ++k) {
    const float next = static_cast<float>(route_distances[static_cast<std::size_t>(k - 1)]) +
                       ground_gap(route_point(k - 1), route_point(k));
    route_distances[static_cast<std::size_t>(k)] =
        static_cast<std::uint16_t>(static_cast<std::int64_t>(next) & 0xFFFF);
  }
  route_distances[static_cast<std::size_t>(nodes)] = 0x7FFF;

  route_node_of_section.fill(0);
  lap_route_length = 0.0f;
  const SectionDistanceTable& t = section_distance_table;
  const RoadBlock* block = game::current_road_block;
  const auto entries =
      static_cast<std::size_t>(std::clamp<std::int32_t>(t.count, 0, section_distance_capacity));
  if (block == nullptr || entries == 0) return;
  const auto section_point = [&](std::size_t i) {
    const auto s = static_cast<std::size_t>(std::max<std::int16_t>(t.section[i], 0));
    return s < block->sections.size() ? block->sections[s].position : game::Vec3{};
  };
  // Along the road (the usual case) a section is passed once the node lies at or beyond it.
  const float sign =
      entries > 1 && ground_dot(route_point(1) - route_point(0), section_point(1) - section_point(0)) < 0.0f
          ? 1.0f
          : -1.0f;
  std::int32_t node = 0;
  for (std::size_t i = 0; i < entries; ++i) {
    const game::Vec3 p = section_point(i);
    std::int32_t at = node;
    bool passed = false;
    for (std::int32_t step = 0; step < nodes && !passed; ++step) {
      const game::Vec3 q = route_point(at);
      const game::Vec3 r = route_point(game::prev_drone_path_node(at, 0));
      passed = sign * ground_dot(p - q, q - r) >= 0.0f;
      if (!passed) at = game::next_drone_path_node(at, 0);
    }
    // A section the path never passes keeps the node found before it.
    if (passed) node = at;
    route_node_of_section[i] = static_cast<std::int16_t>(node);
  }

  // The stretch after the last checkpoint's closes the lap at the loop-start checkpoint; a walk
  // that never got round leaves no lap to measure.
  const std::int32_t closing = std::min<std::int32_t>(game::race_checkpoints.count,
                                                      static_cast<std::int32_t>(section_checkpoint_capacity));
  const std::int32_t start = game::race_route.loop_start;
  if (closing <= 0 || closing >= t.stretches || start < 0 || start >= closing) return;
  const auto distance_at_end = [&](std::int32_t stretch) {
    const std::int16_t e = t.checkpoint_end[static_cast<std::size_t>(stretch)];
    const std::int16_t n = route_node_of_section[static_cast<std::size_t>(
        std::clamp<std::int32_t>(e, 0, std::int32_t(entries) - 1))];
    return route_distances[static_cast<std::size_t>(std::clamp<std::int32_t>(n, 0, nodes))];
  };
  // A lap later the walk stands where it started, so on a path that loops back onto itself both
  // ends share a node: the whole loop then measures the lap.
  const game::DronePathHeader& h = game::drone_paths[0].header;
  const std::int32_t last = std::clamp<std::int32_t>(h.last_node, 0, nodes - 1);
  const std::int32_t loop_start = std::clamp<std::int32_t>(h.loop_start, 0, last);
  const float loop = static_cast<float>(route_distances[static_cast<std::size_t>(last)]) +
                     std::trunc(ground_gap(route_point(last), route_point(loop_start))) -
                     static_cast<float>(route_distances[static_cast<std::size_t>(loop_start)]);
  const auto lap =
      static_cast<float>(static_cast<std::uint16_t>(distance_at_end(closing) - distance_at_end(start)));
  lap_route_length = lap > 0.0f && lap <= 1.5f * loop ? lap : loop;
}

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
  t.stretches = 1;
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
    if (static_cast<std::size_t>(t.stretches) < section_stretch_capacity)
      t.checkpoint_end[static_cast<std::size_t>(t.stretches++)] = static_cast<std::int16_t>(e);
    if (reached[g]) {
      if (++repeats == 2) break;
    } else {
      reached[g] = true;
    }
    gate = game::next_checkpoint_index(gate);
  }
  t.count = static_cast<std::int32_t>(std::min(e + 1, section_distance_capacity));
}

} // namespace tvl::neov
