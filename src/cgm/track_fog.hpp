// The older game's fog: once per frame the renderer's 64-step fog table follows the requested
// mode: off, a white flash, the track's own fog or the fog zone around the viewed car, or a fade.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::cgm {

struct TrackFogRow {
  // Alpha, red, green, blue from the high byte down.
  std::uint32_t colour;
  float start;
  float end;
  float end_level;
};

extern const std::array<TrackFogRow, 8> track_fog_rows;

// What was last built, so an unchanged fog is not rebuilt. Main thread.
struct FogState {
  std::uint32_t track_colour = 0;
  float track_start = 0.0f;
  float track_end = 0.0f;
  float track_start_level = 0.0f;
  float track_end_level = -1.0f;
  float zone_density = -1.0f;
  std::int32_t zone_level = -1;
  std::uint32_t zone_colour = 0;
  std::uint8_t zone_in_force = 0;
  float fade_level = -1.0f;
  float fade_end_level = -1.0f;
};
extern FogState fog_state;

// The viewed car's road-zone value 0..3 (nonzero inside tunnels and the like); written by the
// tunnel echo on the simulation thread, read by the fog as one byte.
extern std::uint8_t viewed_car_road_zone;

// The track's row; a track outside 0..7 uses row 0.
const TrackFogRow& track_fog_row(std::int32_t track);
// The renderer's packing (red in the low byte) of a colour given alpha, red, green, blue from the
// high byte down.
std::uint32_t fog_colour_for_renderer(std::uint32_t argb);
// The 64 levels of a zone's fog of density k capped at level; all 0 when either is not positive.
std::array<std::uint8_t, 64> zone_fog_levels(float density, std::int32_t level);

void update_fog();
// Forgets what was built, so the next frame builds its fog afresh.
void reset_fog_state();

} // namespace tvl::cgm
