// The older game's race distance of every car.
#include "cgm/race_distance.hpp"

#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"
#include "game/car_records.hpp"
#include "game/drone_control.hpp"
#include "game/game_clock.hpp"
#include "game/road_data.hpp"
#include "game/race_route.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::cgm {

// Measures how far each active car has driven, as laps times lap length plus a distance along
// drone path 0. build_checkpoint_distances must run first: it fills the running distance per path
// node, ties each route step to a node and settles the lap length. update_race_distances then
// reads those tables, normally through the car's path follower. Cars inside a flagged zone are
// measured from their entry point instead, and cars far off the path from their checkpoints, which
// also moves the follower's node.
std::array<std::uint16_t, game::drone_path_node_slots + 1> path_distance{};
float lap_length = 0.0f;
const game::BootValues race_distance_boot_values{boot_resets(), lap_length, path_distance};

namespace {

using game::car_race_records;
using game::car_sim_records;
using game::drone_paths;
using game::route_steps;

// Clamped to the table size, so the count can also index the extra last slot of path_distance.
std::int32_t main_node_count() {
  return std::clamp<std::int32_t>(drone_paths[0].header.node_count, 0,
                                  std::int32_t(game::drone_path_node_slots));
}

std::int32_t main_last_node() {
  return std::clamp<std::int32_t>(drone_paths[0].header.last_node, 0,
                                  std::int32_t(game::drone_path_node_slots) - 1);
}

game::Vec3 main_node(std::int32_t k) {
  return drone_paths[0]
      .nodes[std::size_t(std::clamp(k, 0, std::int32_t(game::drone_path_node_slots) - 1))]
      .position;
}

float planar_gap(game::Vec3 a, game::Vec3 b) {
  return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
}

float distance_at(std::int32_t node) {
  return float(path_distance[std::size_t(std::clamp(node, 0, std::int32_t(game::drone_path_node_slots)))]);
}

// Which side of the step section's line (through the section and the next one) a point lies.
int side_of(const RoadSection& s, const RoadSection& next, game::Vec3 p) {
  const float dx = next.position.x - s.position.x, dy = next.position.y - s.position.y;
  const float c = dx * (p.y - s.position.y) - dy * (p.x - s.position.x);
  return c > 0.0f ? 1 : c < 0.0f ? -1 : 0;
}

// Walks path 0 from the given node for at most one node count and returns the last node before the
// side changes. Without a road block, a valid section or a crossing, the start node comes back
// unchanged.
std::int32_t crossing_node(std::int16_t section, std::int32_t from) {
  const RoadBlock* block = game::current_road_block;
  const std::int16_t next = game::next_road_section(section, game::race_checkpoints.road_direction);
  if (!block || section < 0 || next < 0 || std::size_t(section) >= block->sections.size() ||
      std::size_t(next) >= block->sections.size())
    return from;
  const RoadSection& s = block->sections[std::size_t(section)];
  const RoadSection& n = block->sections[std::size_t(next)];
  std::int32_t k = from;
  for (std::int32_t steps = 0; steps < main_node_count(); ++steps) {
    const std::int32_t k1 = game::next_drone_path_node(k, 0);
    if (side_of(s, n, main_node(k)) != side_of(s, n, main_node(k1))) return k;
    k = k1;
  }
  return from;
}

// The path distance of one whole loop of path 0, from the loop start round to it again.
float loop_distance() {
  const std::int32_t last = main_last_node(), start = drone_paths[0].header.loop_start;
  // The closing segment is truncated like the segments summed in path_distance, so both use the
  // same rounding.
  return distance_at(last) + std::trunc(planar_gap(main_node(last), main_node(start))) - distance_at(start);
}

// The result may be negative, which is why callers raise it to 0 before indexing.
std::int16_t first_step_of(std::int32_t checkpoint) {
  return route_steps
      .first_step[std::size_t(std::clamp<std::int32_t>(checkpoint, 0, game::checkpoint_slots - 1))];
}

const game::CheckpointRecord* checkpoint_record(std::int32_t c) {
  if (c < 0 || c >= game::race_checkpoints.count || !game::race_checkpoints.checkpoints) return nullptr;
  return &game::race_checkpoints.checkpoints[std::size_t(c)];
}

float distance_from_checkpoints(std::size_t car) {
  const game::CarSimRecord& sim = car_sim_records[car];
  game::CarRaceRecord& race = car_race_records[car];
  const game::CheckpointRecord* last = checkpoint_record(sim.last_checkpoint);
  const game::CheckpointRecord* next = checkpoint_record(sim.next_checkpoint);
  float m = 0.0f;
  if (last && next) {
    const float d_last = length(race.position - last->position);
    const float d_next = length(race.position - next->position);
    const float between = length(next->position - last->position);
    const float sum = d_last + d_next;
    // The share stays 0 unless the car lies within the checkpoint gap of both ends. With 30 to the
    // last, 70 to the next and 90 between them, it is 0.3; step distances of 1000 and 1200 then
    // add 60 to the node's distance.
    if (d_last <= between && d_next <= between && sum != 0.0f) m = d_last / sum;
  }
  const std::int16_t first = first_step_of(sim.last_checkpoint);
  const std::int32_t n = route_steps.path_node[std::size_t(std::max<std::int16_t>(first, 0))];
  const float p = route_steps.distance[std::size_t(std::max<std::int16_t>(first, 0))];
  const float q =
      route_steps.distance[std::size_t(std::max<std::int16_t>(following_first_step(sim.last_checkpoint), 0))];
  const float l = distance_at(n) + (q - p) * m;
  // The follower is moved too, so later path-based distances start from a node that matches this
  // estimate.
  race.path_follower.node = find_checkpoint_for_distance(n, l);
  return l;
}

} // namespace

// Gives the step of the arrival after the first one at this checkpoint. The final arrival has no
// successor, so a checkpoint found only there falls back to its own first step.
std::int16_t following_first_step(std::int32_t checkpoint) {
  const auto& a = game::route_arrivals;
  for (std::int16_t k = 0; k + 1 < a.count; ++k)
    if (a.checkpoint[std::size_t(k)] == checkpoint) return a.step[std::size_t(k + 1)];
  return first_step_of(checkpoint);
}

void build_checkpoint_distances() {
  const std::int32_t count = main_node_count();
  if (count <= 0) return;
  path_distance.fill(0);
  std::uint32_t sum = 0;
  for (std::int32_t k = 1; k < count; ++k) {
    sum += std::uint32_t(planar_gap(main_node(k - 1), main_node(k)));
    // Saturating instead of wrapping keeps the node distances from ever falling, which the forward
    // search in find_checkpoint_for_distance depends on.
    path_distance[std::size_t(k)] = std::uint16_t(std::min<std::uint32_t>(sum, 0xFFFF));
  }
  path_distance[std::size_t(count)] = 0x7FFF;

  std::int32_t node = 0;
  for (std::int16_t i = 0; i < route_steps.count; ++i) {
    // Each search continues from the previous step's node, so a path that crosses the same line
    // more than once is matched in route order.
    node = crossing_node(route_steps.section[std::size_t(i)], node);
    route_steps.path_node[std::size_t(i)] = std::int16_t(node);
  }

  const auto& arrivals = game::route_arrivals;
  const std::int32_t n = game::race_checkpoints.count;
  const float loop = loop_distance();
  float lap = loop;
  if (n > 0 && arrivals.count > n) {
    const std::int32_t end_node = route_steps.path_node[std::size_t(arrivals.step[std::size_t(n)])];
    const std::int32_t start_node =
        route_steps
            .path_node[std::size_t(std::max<std::int16_t>(first_step_of(game::race_route.loop_start), 0))];
    // The subtraction wraps at 16 bits. An end at 100 and a start at 200 give 65436, which the
    // limit below rejects for a loop of 5000, so the lap becomes 5000.
    lap = float(std::uint16_t(std::uint16_t(distance_at(end_node)) - std::uint16_t(distance_at(start_node))));
  }
  // A path whose lap line lies in the segment back to its loop start gives no crossing one lap
  // on; the whole loop then measures the lap, so race distances run on across the lap line.
  lap_length = lap > 0.0f && lap <= loop * 1.5f ? lap : loop;
}

// Returns the first node from start on whose distance reaches the target, without interpolating.
// With nodes at 0, 100 and 200, a target of 150 gives node 2; a target past the end gives the last
// node.
std::int16_t find_checkpoint_for_distance(std::int32_t start, float distance) {
  const std::int32_t count = main_node_count();
  const std::int32_t last = main_last_node();
  if (start < 0) start = 0;
  if (start >= count || distance > distance_at(last)) return std::int16_t(last);
  for (std::int32_t k = start; k < count; ++k)
    if (distance_at(k) >= distance) return std::int16_t(k);
  return std::int16_t(last);
}

void update_race_distances() {
  const auto now = static_cast<std::int32_t>(game::millisecond_clock.load());
  for (const std::size_t car : game::active_race_slots()) {
    game::CarRaceRecord& race = car_race_records[car];
    const game::CarSimRecord& sim = car_sim_records[car];
    // Skipped cars keep their previous track_distance.
    if (race.restart_request != 0 || race.crashed != 0 || sim.reset_countdown >= 0) continue;
    game::DronePathFollower& f = race.path_follower;

    if (race.lap == std::int8_t(race.lap_copy)) {
      race.lap_mismatch_since = 0;
    } else if (race.lap_mismatch_since == 0) {
      // A lap differing from its copy is tolerated for 5000 ms and then overwritten by the copy.
      // Any agreement in between restarts the wait.
      race.lap_mismatch_since = now;
    } else if (now - race.lap_mismatch_since > 5000) {
      race.lap = std::int8_t(race.lap_copy);
      race.lap_mismatch_since = 0;
    }
    const float base = float(race.lap) * lap_length;

    if ((race.route_word & 0x8000) != 0) {
      const std::int16_t zone = std::int16_t(race.route_word & 0x3F);
      // The low six bits hold the zone, so 0x8005 means zone 5. Coming straight from the path, a
      // zone above 4 is not entered and the car is still measured along the path.
      if (race.zone_entered == -1 && zone > 4) {
        race.track_distance = base + distance_at(f.node) + f.along;
        continue;
      }
      if (race.zone_entered == -1) race.zone_entry_node = std::int16_t(f.node);
      // A change of zone moves the position anchor but keeps the entry node. With that node at
      // 1000, a car in zone 2 and 30 from the anchor is at 1230 plus its laps.
      if (race.zone_entered != zone) {
        race.zone_entry_position = race.position;
        race.zone_entered = zone;
      }
      race.track_distance = base + float(zone) * 100.0f + distance_at(race.zone_entry_node) +
                            length(race.position - race.zone_entry_position);
      continue;
    }
    if (race.zone_entered >= 1) {
      // The lap base is left out because path_distance covers a single lap.
      const float reach = float(race.zone_entered) * 100.0f + distance_at(race.zone_entry_node) +
                          length(race.position - race.zone_entry_position);
      const std::int16_t node = find_checkpoint_for_distance(race.zone_entry_node, reach);
      game::request_drone_reentry(std::uint16_t(car), node);
      f.node = node;
      f.along = 0.0f;
      f.lateral = 0.0f;
    }
    // Cleared only after the block above has used it; -1 makes the next zone entry record a fresh
    // node.
    race.zone_entered = -1;
    if (std::fabs(f.along) > 300.0f || std::fabs(f.lateral) > 300.0f) {
      race.track_distance = base + distance_from_checkpoints(car);
    } else {
      race.track_distance = base + distance_at(f.node) + f.along;
    }
  }
}

} // namespace tvl::cgm
