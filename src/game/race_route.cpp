// The shared race route state and its checkpoint and road-section steps.
#include "game/race_route.hpp"

#include "game/road_data.hpp"

#include <algorithm>

namespace tvl::game {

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

namespace {

std::int16_t step_section(std::int16_t section, std::int32_t delta) {
  const RoadSectionRange r = road_section_range;
  const std::int16_t lo = std::min(r.first, r.last), hi = std::max(r.first, r.last);
  const std::int32_t s = std::clamp(section, lo, hi) + delta;
  if (s > hi) return r.wrap;
  if (s < lo) return lo == r.wrap ? hi : r.wrap;
  return std::int16_t(s);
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

void reset_race_notice_timers() {
  lead_taken_ms = 0;
  lead_notice_done = 0;
}

} // namespace tvl::game
