// Light direction, fog colour and fog table, and the fog modes of both games.
#include "game/scene_lighting.hpp"

#include <algorithm>
#include <cmath>

#include "game/boot_reset.hpp"
#include "game/shared_math.hpp"
#include "render/view_state.hpp"

namespace tvl::game {

// The fog setters fill the byte levels in fog_levels, update_fog_table turns them into
// lighting.fog_table, and scene_lighting hands that to the main loop; a changed level shows only
// after the conversion.
SceneLighting lighting;
std::array<std::uint8_t, fog_step_count> fog_levels{};
FogModeRequest fog_mode_request;
std::int32_t fog_mode = fog_mode_none;
FogFlashState fog_flash;

// The renderer's fog block is cleared by the boots themselves (clear_fog, before this runs).
const BootValues fog_boot_values{shared_boot_resets(), fog_levels, fog_mode_request, fog_mode, fog_flash};

// The components are about 1 over the square root of 3, giving unit length; light_direction itself
// waits for the next update_light_direction.
void set_fixed_light_direction() {
  lighting.stored_light = {0.57735f, -0.57735f, 0.57735f};
  lighting.fixed = true;
}

void update_light_direction() {
  if (lighting.fixed) {
    lighting.light_direction = lighting.stored_light;
    return;
  }
  const Matrix4& m = camera_matrix.matrix;
  const auto& s = lighting.stored_light;
  // The fourth float of each row is left out, since a direction has no position to shift.
  for (int r = 0; r < 3; ++r)
    lighting.light_direction[r] = s[0] * m[r * 4] + s[1] * m[r * 4 + 1] + s[2] * m[r * 4 + 2];
}

// The four steps of a doubling are even in 1/distance: 8/8, 8/7, 8/6, 8/5. Step 15 gives 8/5 x 2^3
// = 12.8.
float fog_step_distance(int i) { return std::ldexp(8.0f / static_cast<float>(8 - i % 4), i / 4); }

void set_fog_colour(std::uint32_t packed) {
  if (packed == lighting.last_fog_colour) return;
  lighting.last_fog_colour = packed;
  float alpha = 0.0f;
  unpack_rgba8(packed, lighting.fog_colour[0], lighting.fog_colour[1], lighting.fog_colour[2], alpha);
}

void update_fog_table() {
  for (int i = 0; i < fog_step_count; ++i) lighting.fog_table[i] = static_cast<float>(fog_levels[i]) / 255.0f;
}

void set_fog_enabled(bool enabled) { lighting.fog_enabled = enabled; }

bool fog_enabled() { return lighting.fog_enabled; }

void set_fog_ramp(std::uint32_t packed, float near_distance, float far_distance, float near_level,
                  float far_level) {
  const float l0 = std::clamp(near_level * 255.0f, 0.0f, 255.0f);
  const float l1 = std::clamp(far_level * 255.0f, 0.0f, 255.0f);
  // With near beyond far, lo becomes far and the level jumps there, so the division below runs
  // only for lo < h < far. From 10 to 20 with levels 0 to 1, step 15 (12.8) gets 0.28 x 255 =
  // 71.4, stored as 71.
  const float lo = std::min(near_distance, far_distance);
  for (int i = 0; i < fog_step_count; ++i) {
    const float h = fog_step_distance(i);
    float level = 0.0f;
    if (lo >= h)
      level = l0;
    else if (far_distance <= h)
      level = l1;
    else
      level = (h - lo) / (far_distance - lo) * (l1 - l0) + l0;
    fog_levels[i] = static_cast<std::uint8_t>(level);
  }
  set_clear_color(packed);
  set_fog_colour(packed);
  update_fog_table();
  lighting.fog_enabled = true;
}

void clear_fog() {
  // This does nothing once fog_mode is none, so a caller must clear the fog before setting that
  // mode.
  if (fog_mode == fog_mode_none) return;
  fog_levels.fill(0);
  set_clear_color(0);
  set_fog_colour(0);
  update_fog_table();
  lighting.fog_enabled = false;
}

void apply_fog_flash() {
  const std::uint32_t colour = fog_flash.colour_flag ? 0xFFFFFFu : 0u;
  const std::int32_t level = fog_mode_request.level;
  // Matching values count as unchanged only while fog_mode is already flash; another mode may have
  // refilled the table.
  if (fog_mode == fog_mode_flash && level == fog_flash.level && colour == fog_flash.colour) return;
  fog_levels[0] = 0;
  // Levels here are bytes, not 0..1, and 256 wraps to 0.
  std::fill(fog_levels.begin() + 1, fog_levels.end(), static_cast<std::uint8_t>(level & 0xFF));
  set_clear_color(colour);
  set_fog_colour(colour);
  update_fog_table();
  lighting.fog_enabled = true;
  fog_flash.level = level;
  fog_flash.colour = colour;
}

void request_fog_mode(std::int32_t mode, std::int32_t level) {
  fog_mode_request = {mode, level};
  fog_flash.colour_flag = true;
}

SceneLightingValues scene_lighting() {
  return {lighting.light_direction, lighting.fog_enabled, lighting.fog_colour, lighting.fog_table};
}

} // namespace tvl::game
