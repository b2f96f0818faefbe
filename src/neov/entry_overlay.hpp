// The entry overlay drawn over the select screens: the tiled background, the half wheel of
// choices with its pointer and the linked cabinets' markers, the letter wheel of phone and name
// entry, the movie clips of the track and car, the remaining seconds and the phase's panels. All
// positions are on the 640 x 480 virtual screen with y up from the bottom edge. Main thread only.
#pragma once

#include "assets/asset_handle.hpp"
#include "neov/hud_text.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvl {
class InputManager;
class ScreenQuadSink;
struct ScreenVertex;
} // namespace tvl

namespace tvl::neov {

// Indices of the front-end textures (front_end_texture_names) the overlay draws by name.
namespace fe {
inline constexpr std::size_t frame = 0, frame_glow = 1, wcaricon = 2, wcaricon_glow = 3;
inline constexpr std::size_t t_digit = 4, t_lit = 14, ts = 20, ts_glow = 30;
inline constexpr std::size_t trans_auto_tiny = 40, trans_man_tiny = 41, trk_sel = 42, arena_sel = 54;
inline constexpr std::size_t led_01 = 66, led_02 = 67, abort = 68, abort_lit = 69, music = 71, music_lit = 72;
inline constexpr std::size_t fb_light = 73, catchup = 76, no_catchup = 77, drones = 78, no_drones = 79;
inline constexpr std::size_t reverse = 80, reverse_dn = 81, view_01 = 82;
inline constexpr std::size_t autowords = 152, manwords = 153, autowords_g = 154, manwords_g = 155;
inline constexpr std::size_t team_vexo_02 = 157, pointer = 158, pointer_lit = 159, wheel_ani = 160;
inline constexpr std::size_t keypad = 170, pedal = 171, jplay_on = 181, cont_on = 183, tvexo_on = 185;
} // namespace fe

// The handle of front-end texture i; 0 when the data set lacks it.
AssetHandle front_end_texture(std::size_t index);

// The frame's controls the overlay reads.
struct OverlayControls {
  std::uint32_t held = 0;
  // 0..1.
  float accelerator = 0.0f;
  // The configuration's select_background.
  std::uint8_t select_background = 0;
};
OverlayControls overlay_controls(const InputManager* input, std::uint8_t select_background);

// Draws nothing outside game modes 4 to 6, while the front end is not active, or in phase 5.
void draw_entry_overlay(ScreenQuadSink& batcher, const OverlayControls& controls);
void draw_select_wheel(ScreenQuadSink& batcher, const OverlayControls& controls, std::uint32_t clock);

void draw_select_background(ScreenQuadSink& batcher, std::uint8_t setting);
void draw_background_tiles(ScreenQuadSink& batcher, std::size_t first_tile);
void draw_select_leds(ScreenQuadSink& batcher, std::uint8_t setting, std::uint32_t clock);
// The remaining seconds as two digit pictures; at most 99 are shown.
void draw_countdown_digits(ScreenQuadSink& batcher);
void draw_wheel_segment(ScreenQuadSink& batcher, AssetHandle texture, float a0, float a1);
void draw_wheel_piece(ScreenQuadSink& batcher, AssetHandle texture, float a0, float a1, std::int32_t kind);
void draw_arc_strip(ScreenQuadSink& batcher, AssetHandle texture, float a0, float a1, float inner,
                    float outer, std::int32_t kind, float scale, std::uint32_t colour);
void draw_wheel_icons(ScreenQuadSink& batcher, std::uint32_t clock, std::int32_t n);
void draw_letter_wheel(ScreenQuadSink& batcher, std::uint32_t clock);
void draw_wheel_pointer(ScreenQuadSink& batcher, const OverlayControls& controls);
void draw_link_markers(ScreenQuadSink& batcher, std::uint32_t clock);

struct WheelPoint {
  float x = 0.0f;
  float y = 0.0f;
};
// A point of the wheel in layout units: angle 0 straight up, -pi/2 left.
WheelPoint wheel_point(float angle, float radius);
std::uint32_t link_slot_colour(std::size_t slot);
void push_vertex_quad(ScreenQuadSink& batcher, AssetHandle texture,
                      const std::array<ScreenVertex, 4>& vertices, std::int16_t flags);
// A textured rectangle (y up) showing the texture from (u0, v_top) to (u1, v_bottom).
void push_texture_rect(ScreenQuadSink& batcher, AssetHandle texture, float x0, float y0, float x1, float y1,
                       float u0, float v_top, float u1, float v_bottom, std::uint32_t colour);
// A picture centred at (cx, cy) with the given half sizes, texture centre and half sizes.
void push_centred(ScreenQuadSink& batcher, AssetHandle texture, float cx, float cy, float half_width,
                  float half_height, float texture_half, std::uint32_t colour);
void draw_overlay_fade(ScreenQuadSink& batcher, float level);
// 0 rising to 255 over the first half of each second and back over the second half.
std::int32_t pulse_alpha(std::int32_t ms);
std::uint32_t dimmed(std::uint32_t colour);
std::uint32_t with_alpha(std::uint32_t colour, std::uint32_t alpha);

// The overlay's start time (0 none) and the phase the clip drawing saw last.
extern std::int32_t overlay_start_time;
extern std::int32_t overlay_last_phase;
// 0, after a race's results: the overlay's drawing starts over as at the game's start, so the
// next select screens come in as the first did (no phase of the last race's screens carried over).
// The games use no other value, which changes nothing.
void set_entry_overlay_state(std::int32_t value);

} // namespace tvl::neov
