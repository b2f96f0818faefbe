// The older game's HUD layout: a 512 x 384 virtual space scaled to the window height.
#include "cgm/hud_layout.hpp"

#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"
#include <algorithm>
#include <cstring>

#include <spdlog/spdlog.h>

#include "game/camera_control.hpp"
#include "render/view_state.hpp"

namespace tvl::cgm {

game::ScreenLayout hud_layout;
std::array<char, 20> track_map_texture_name{};
std::uint32_t cd_player_until = 0;
const game::BootValues hud_layout_boot_values{boot_resets(), cd_player_until, track_map_texture_name};

namespace {

// An area of the given edges; the insets are fixed pixel margins that do not grow with the window.
game::ScreenLayout make_layout(float w, float h, float left, float right, float top, float scale_x,
                               float scale_y) {
  game::ScreenLayout l;
  l.width = right - left;
  l.height = h - 2.0f * top;
  l.inset_left = left + 5.0f;
  l.inset_right = right - 10.0f;
  l.inset_top = top + 5.0f;
  l.inset_bottom = h - top - 10.0f;
  l.left = left;
  l.right = right;
  l.top = top;
  l.bottom = h - top;
  l.centre_x = w * 0.5f;
  l.centre_y = h * 0.5f;
  l.scale_x = scale_x;
  l.scale_y = scale_y;
  return l;
}

} // namespace

void update_hud_layout(std::int32_t width, std::int32_t height, float hud_position_bias) {
  compute_hud_layout(width, height, hud_position_bias);
}

void compute_hud_layout(std::int32_t width, std::int32_t height, float hud_position_bias) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  if (w / h < 1.3333334f) spdlog::warn("Untested screen aspect ratio: {:d} by {:d}", width, height);
  // NaN bias acts as 0 rather than poisoning every HUD position.
  const float b = hud_position_bias >= 0.0f ? std::min(hud_position_bias, 1.0f) : 0.0f;

  // A window narrower than 4:3 gets the 4:3 area as wide as itself, so that nothing drawn in it
  // (texts at its edges among them) is cut at the window's sides, and centred on its height, with
  // the band left over split above and below it.
  const float s = w < h * 1.3333334f ? w / 512.0f : h / 384.0f;
  const float w43 = 512.0f * s;
  const float m = (w - w43) * 0.5f;
  const float top = w < h * 1.3333334f ? (h - 384.0f * s) * 0.5f : 0.0f;
  const float uniform_x = w43 * (1.0f / 512.0f);

  game::window_layout = make_layout(w, h, 0.0f, w, 0.0f, w * (1.0f / 512.0f), s);
  game::window_layout.width = w;
  game::screen_layout = make_layout(w, h, m, w - m, top, uniform_x, s);
  game::screen_layout.width = w43;

  const float wb = (1.0f - b) * w43 + b * w;
  const float mb = (w - wb) * 0.5f;
  hud_layout = make_layout(w, h, mb, w - mb, top, uniform_x, s);
  hud_layout.width = wb;

  game::hud_scale_x = game::screen_layout.scale_x;
  game::hud_scale_y = game::screen_layout.scale_y;
  game::hud_area_width = w43;
  game::hud_area_left = m;
  game::screen_centre_x = w * 0.5f;
  game::screen_centre_y = h * 0.5f;
  game::hud_screen_height = h;
  // The overlay renderer and the camera take the virtual screen from the whole-window record.
  game::screen_size = {game::window_layout.width, game::window_layout.height};
  game::refresh_camera_fov();
}

void update_hud_anchors() {
  const float sx = hud_layout.scale_x;
  const float sy = hud_layout.scale_y;
  // The radar strip is a 64 x 256 unit frame with a 3-unit border, 60 units below the top
  // inset; 206.24 world units across and 480 along the heading fill it. The car's 7 x 8 arrow
  // is centred 32 units across and 42 down inside the frame.
  game::radar_scale = {(64.0f - 2.0f * 3.0f) * sx / 206.24f, (256.0f - 2.0f * 3.0f) * sy / -480.0f};
  game::radar_origin = {hud_layout.inset_left + 32.0f * sx - 0.5f * 7.0f * sx,
                        hud_layout.inset_top + 60.0f * sy + 42.0f * sy - 0.5f * 8.0f * sy};
}

void reset_hud_timers() {
  track_map_texture_name.fill('\0');
  constexpr char first_map[] = "TRACK1_1";
  std::memcpy(track_map_texture_name.data(), first_map, sizeof(first_map) - 1);
  cd_player_until = 0;
  update_hud_anchors();
}

} // namespace tvl::cgm
