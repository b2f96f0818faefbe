// The race HUD's map strip: the radar of arrows for the cars around the viewed car, the track
// picture with a dot per car and the lap marker, and the markers above other players' cars in
// the 3D view; the per-frame car lists they read and the world-to-picture transform.
#pragma once

#include <array>
#include <cstdint>

#include "game/hud_sprite.hpp"
#include "game/screen_layout.hpp"

namespace tvl::cgm {

// Main thread, rebuilt by the race HUD's controller each race frame.
// Per car index: the car's screen point less the marker's centring offset, and its depth.
extern std::array<std::array<float, 3>, 8> car_screen_points;
// The car each marker sprite shows, farthest first; -1 none.
extern std::array<std::int8_t, 8> marker_cars;
// The car each map dot shows: the viewed car last, the other human cars, then computer cars;
// -1 none.
extern std::array<std::int8_t, 8> map_dot_cars;

// The picture's widths and second-piece offsets in pixels for the current layout.
struct TrackMapGeometry {
  std::array<float, 8> width{};
  std::array<game::Vec2f, 8> offset{};
};
extern TrackMapGeometry track_map_geometry;

// A car record's (x, z) is drawn at origin + scale x (40 x, 40 z).
extern game::Vec2f track_map_origin;
extern game::Vec2f track_map_scale;
// Where the lap marker stands on the picture; mode 0 the flag, 1 the laps-to-go digits.
extern game::Vec2f lap_marker_position;
extern std::uint8_t lap_marker_mode;
// The world (x, z) the lap marker was placed at, once it was in this race, so that a track
// picture laid out again at a new window size takes its marker along.
extern game::Vec2f lap_marker_world;
extern std::uint8_t lap_marker_placed;

// The track picture's transform for piece 1's top-left corner (x0, y0).
void set_track_map_transform(float x0, float y0);
// Where a car record's (x, z) on a track (not mirrored) falls on the track's picture, in texels
// from its first piece's top-left corner: the car dots' own transform at a HUD scale of 1.
game::Vec2f track_map_texel(std::int32_t track, float x, float z);
// How wide a track's picture stands on the HUD, in texels: the first piece's left edge lies this
// far left of the HUD's right inset, and the pieces' drawn parts end there.
float track_picture_width(std::int32_t track);
// The lap marker at world (x, z) in the given mode; also called on the simulation thread.
void set_map_checkpoint_marker(float x, float z, std::uint8_t mode);
// Fills the geometry from the HUD scales.
void compute_track_map_geometry();
// Rebuilds the car lists above from the car records and the camera.
void rebuild_hud_car_lists();

// The two pieces of the track picture (param 1 and 2), placed once per race.
class TrackMapBehaviour : public game::HudSpriteBehaviour {
public:
  void attach(game::HudSprite& sprite) override;
  void relayout(game::HudSprite& sprite) override;
  bool update(game::HudSprite& sprite) override;
};

class MapCarDotBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

// The frame pieces around the radar strip, sized once.
class MapFrameBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

// A radar arrow per car index (param), turned by the car's heading relative to the viewed car.
class OpponentArrowBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

// A marker above another human player's car in the 3D view.
class MapMarkerBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

// The lap marker's laps-to-go digits, index 1 tens and 0 units.
class CheckpointBonusDigitBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

// The lap marker's waving flag.
class CheckpointFlagBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
  std::int64_t last_step = -1;
  std::int32_t frame = 0;
};

} // namespace tvl::cgm
