// Track fog: the per-frame fog update of the older game.
#include "cgm/track_fog.hpp"

#include "cgm/game_boot.hpp"
#include "cgm/track_objects.hpp"
#include "game/boot_reset.hpp"
#include "game/car_records.hpp"
#include "game/race_state.hpp"
#include "game/render_state.hpp"
#include "game/scene_lighting.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::cgm {

// Brings the renderer's fog in line with the requested mode through update_fog, called once per
// frame. Track mode chooses between the current track's row and the zone in nearest_fog_zone,
// which the viewed car's track object update sets. The track, zone and distance branches compare
// their inputs with fog_state and leave the renderer alone when nothing moved. game::fog_mode is
// stored last, so the next call can see a mode switch and build again.
const std::array<TrackFogRow, 8> track_fog_rows{{{0, 200.0f, 2000.0f, 0.0f},
                                                 {0, 200.0f, 2000.0f, 0.0f},
                                                 {0, 200.0f, 2000.0f, 0.0f},
                                                 {0xFFC4E3FFu, 200.0f, 2000.0f, 0.0f},
                                                 {0xFFFFFFDCu, 200.0f, 2000.0f, 1.0f},
                                                 {0xFFFFFFDCu, 200.0f, 2000.0f, 1.0f},
                                                 {0xFFFFFFDCu, 200.0f, 2000.0f, 1.0f},
                                                 {0xFFFFFFDCu, 200.0f, 2000.0f, 1.0f}}};

FogState fog_state;
std::uint8_t viewed_car_road_zone = 0;

const game::BootValues track_fog_boot_values{boot_resets(), fog_state, viewed_car_road_zone};

namespace {

constexpr float fog_start = 200.0f;
constexpr float fog_end = 2000.0f;
constexpr std::uint32_t zone_white = 0xFFFFFFDCu;

// A true changed forces a build when another fog was in force: the remembered values may still
// match the row although the renderer's ramp has since been overwritten.
void apply_track_fog(bool changed) {
  const TrackFogRow& row = track_fog_row(game::current_track);
  FogState& s = fog_state;
  if (!changed && s.track_colour == row.colour && s.track_start == fog_start && s.track_end == fog_end &&
      s.track_start_level == 0.0f && s.track_end_level == row.end_level)
    return;
  game::set_fog_ramp(fog_colour_for_renderer(row.colour), fog_start, fog_end, 0.0f, row.end_level);
  s.track_colour = row.colour;
  s.track_start = fog_start;
  s.track_end = fog_end;
  s.track_start_level = 0.0f;
  s.track_end_level = row.end_level;
}

void apply_zone_fog(bool changed, const TrackObjectGroup& zone, std::int16_t parameter) {
  const game::Vec3 d =
      game::car_race_records[game::viewed_car < game::car_slot_count ? game::viewed_car : 0].world_position -
      zone.centre;
  const float distance_sq = game::dot(d, d);
  float density = 0.0f;
  std::int32_t level = 0;
  std::uint32_t colour = 0;
  // A parameter within 999 of zero is itself the level, and density falls in a straight line from
  // 1 at the centre to 0 at half the radius: with radius 100, distance 25 gives 0.5.
  if (parameter >= -999 && parameter <= 999) {
    level = parameter % 1000;
    if (viewed_car_road_zone == 0) {
      level = 0;
    } else {
      const float distance = std::sqrt(distance_sq);
      density = distance < 1.0f ? 1.0f : std::max(0.0f, 1.0f - 2.0f * distance / zone.radius);
    }
  } else {
    // Outside that range the last three digits are the level, less one for each 10000 of squared
    // distance: parameter 1200 at distance 500 gives 200 - 25 = 175.
    level = std::max(0, parameter % 1000 - static_cast<std::int32_t>(distance_sq / 10000.0f));
    density = distance_sq > 1.0f ? 1.0f / std::sqrt(distance_sq) : 1.0f;
    colour = zone_white;
  }
  FogState& s = fog_state;
  if (!changed && s.zone_density == density && s.zone_level == level && s.zone_colour == colour) return;
  s.zone_density = density;
  s.zone_level = level;
  s.zone_colour = colour;
  game::fog_levels = zone_fog_levels(density, level);
  const bool on = density > 0.0f && std::min(level, 255) > 0;
  game::set_fog_colour(on ? fog_colour_for_renderer(colour) : 0);
  game::update_fog_table();
  game::set_fog_enabled(on);
}

} // namespace

const TrackFogRow& track_fog_row(std::int32_t track) {
  return track_fog_rows[track >= 0 && track < 8 ? static_cast<std::size_t>(track) : 0];
}

std::uint32_t fog_colour_for_renderer(std::uint32_t argb) {
  // Red and blue swap places: 0xFFC4E3FF becomes 0xFFFFE3C4.
  const std::uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  return (a << 24) | (b << 16) | (g << 8) | r;
}

std::array<std::uint8_t, 64> zone_fog_levels(float density, std::int32_t level) {
  std::array<std::uint8_t, 64> out{};
  level = std::min(level, 255);
  if (level <= 0 || !(density > 0.0f)) return out;
  const double k = density;
  // Dividing by the last step's value makes the curve reach 255 at step 63 before the cap; density
  // 0 would make this divisor 0, which the return above rules out.
  const double full = 1.0 - std::exp(-k * game::fog_step_distance(63));
  for (int i = 0; i < 64; ++i) {
    const double ratio = std::clamp((1.0 - std::exp(-k * game::fog_step_distance(i))) / full, 0.0, 1.0);
    out[static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(std::min(static_cast<std::int32_t>(255.0 * ratio), level));
  }
  return out;
}

void update_fog() {
  std::int32_t mode = game::fog_mode_request.mode;
  const std::int32_t last = game::fog_mode;
  FogState& s = fog_state;
  switch (mode) {
    case game::fog_mode_flash: game::apply_fog_flash(); break;
    case game::fog_mode_track: {
      const bool zone = nearest_fog_zone >= 0 && (game::demo_race & 1) == 0;
      // Moving between a zone and the track's own fog counts as a change although the mode stays
      // the same.
      const bool changed = last != game::fog_mode_track || (zone ? 1 : 0) != s.zone_in_force;
      s.zone_in_force = zone ? 1 : 0;
      if (!zone) {
        apply_track_fog(changed);
        break;
      }
      const TrackObjectGroup& group = track_object_groups[static_cast<std::size_t>(nearest_fog_zone)];
      apply_zone_fog(changed, group, track_objects[static_cast<std::size_t>(group.first)].parameter);
      break;
    }
    case game::fog_mode_distance: {
      const float d = static_cast<float>(game::fog_mode_request.level) / 255.0f;
      // The far end is never below the near end: level 51 gives 0.2 at both ends on a track whose
      // row ends at 0.
      const float end_level = std::max(track_fog_row(game::current_track).end_level, d);
      if (last == game::fog_mode_distance && s.fade_level == d && s.fade_end_level == end_level) break;
      game::set_fog_ramp(0, fog_start, fog_end, d, end_level);
      s.fade_level = d;
      s.fade_end_level = end_level;
      break;
    }
    default:
      mode = game::fog_mode_none;
      game::clear_fog();
      break;
  }
  game::fog_mode = mode;
}

// The -1 defaults cannot equal a row's end level or a computed zone density, so the first
// comparison afterwards fails.
void reset_fog_state() { fog_state = FogState{}; }

} // namespace tvl::cgm
