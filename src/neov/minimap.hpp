// The newer game's minimap and radar: the track picture with a number label per car, ghost marks
// and the lap marker, and the radar strip of opponents and ghosts around the viewed car. Each
// frame the marks are worked out from the cars' race records into small tables that the two
// drawing calls turn into quads. Also the cars' display colours the whole race HUD uses. Main
// thread.
#pragma once

#include "assets/asset_handle.hpp"
#include "game/vec3.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tvl {
class ScreenQuadSink;
}

namespace tvl::neov {

struct GhostRecord;

// Minimap layout units (the 512 x 384 grid); colour 0 = not shown.
struct MapCarMark {
  float x = 0.0f;
  float y = 0.0f;
  std::uint32_t colour = 0;
};
struct RadarMark {
  float x = 0.0f;
  float y = 0.0f;
  float dx = 0.0f;
  float dy = 0.0f;
  std::uint32_t colour = 0;
};
// value > 0 a bonus digit, value <= 0 flag frame -(value + 1); 0 once drawn.
struct CheckpointMarkGlyph {
  std::int32_t value = 0;
  float x = 0.0f;
  float y = 0.0f;
};
struct MinimapTransform {
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  float scale_x = 0.0f;
  float scale_y = 0.0f;
};
struct ArrowConstants {
  float centre_x = 37.0f;
  float centre_y = 107.0f;
  float factor_x = 0.48333332f;
  float factor_y = -0.5012531f;
};
struct MapPoint {
  float x = 0.0f;
  float y = 0.0f;
};

inline constexpr std::size_t radar_mark_count = 17;

// Per track: a world point (x, z) and where the map picture shows it (u, v, texels), twice.
struct MinimapCalibration {
  float wx1, wz1, u1, v1, wx2, wz2, u2, v2;
};
extern const std::array<MinimapCalibration, 8> minimap_calibration;
extern const std::array<std::string_view, 8> minimap_picture_names;

extern std::array<MapCarMark, 8> map_car_marks;
extern std::array<RadarMark, radar_mark_count> radar_marks;
extern CheckpointMarkGlyph checkpoint_mark_glyph;
// 0 the lap flag shows, 1 the number beside it.
extern std::uint8_t checkpoint_marker_state;
extern MapPoint checkpoint_marker_pos;
extern MinimapTransform minimap_transform;
extern ArrowConstants arrow_constants;
// The track's map picture, "MAPFRAME1", "MAPFRAME2", "MAPFRAME3".
extern std::array<AssetHandle, 4> minimap_textures;
// Whether the minimap's marks are worked out this race (dropped with the HUD at the results).
extern std::uint8_t minimap_active;

// Display colours by car model and livery (0xAABBGGRR); green for anything else.
std::uint32_t car_colour(std::int32_t model, std::int32_t livery);
std::uint32_t ghost_display_colour(const GhostRecord& ghost);
// Race slots: cars 0..7, ghosts from 8.
std::uint32_t car_display_colour(std::size_t slot);
// The colour of a link slot's chosen car and paint; this cabinet's own blinks every 256 ms.
std::uint32_t link_slot_car_colour(std::size_t slot);

// Section indices of the current road block, counted from its first section: the next one in a
// direction (1 ahead, -1 back) and the same step for a block driven the other way.
std::int32_t step_road_section(std::int32_t index, std::int32_t direction);
std::int32_t step_road_section_reverse(std::int32_t index, std::int32_t direction);
// The angle of the direction from (a, b) to (c, d), 0 to 2 pi.
float direction_angle(float a, float b, float c, float d);

MapPoint map_position(float x, float z);
void set_checkpoint_marker(float x, float z, std::uint8_t mode);
void remove_map_overlay();
void set_minimap_transform();
void set_arrow_constants();
// At race reset: the transform and the arrow constants for the current track.
void build_minimap_sprites();
// On the first HUD frame of a race: the marks cleared, the tag times settled, the pictures found.
void prepare_race_hud();

void set_map_car_mark(std::size_t n, bool shown, float x, float y);
void set_radar_mark(std::size_t n, bool shown, float x, float y, float dx, float dy);
void set_checkpoint_mark_glyph(std::int32_t value, float x, float y);
// What the minimap's dots, the radar's arrows and the lap marker do each frame.
void update_map_car_dot(std::size_t car);
void update_opponent_arrow(std::size_t car);
void update_checkpoint_bonus_digit(std::int32_t digit);
void update_checkpoint_flag(std::int64_t clock);
void update_minimap_marks(std::int64_t clock);

bool radar_inside(float a, float b, MapPoint& out);
void draw_radar_mark(ScreenQuadSink& batcher, std::size_t n);
void draw_radar(ScreenQuadSink& batcher);
void draw_minimap(ScreenQuadSink& batcher);
void draw_checkpoint_mark(ScreenQuadSink& batcher);

} // namespace tvl::neov
