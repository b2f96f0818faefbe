// The games' light and fog block that the main loop copies into the scene uniforms each frame,
// and the fog modes both games request.
#pragma once

#include <array>
#include <cstdint>

#include "render/scene_uniforms.hpp"

namespace tvl::game {

inline constexpr int fog_step_count = 64;

struct SceneLighting {
  // What the main loop copies into the scene uniforms.
  std::array<float, 3> light_direction{};
  // Taken unchanged while `fixed`, else turned into camera axes each frame.
  std::array<float, 3> stored_light{};
  bool fixed = false;
  // The packed colour (red in the low byte) last given to set_fog_colour.
  std::uint32_t last_fog_colour = 0;
  std::array<float, 3> fog_colour{};
  // 0..1 per fog step.
  std::array<float, fog_step_count> fog_table{};
  bool fog_enabled = false;
};

// Fog modes the games request.
inline constexpr std::int32_t fog_mode_none = 1;
inline constexpr std::int32_t fog_mode_flash = 2;
inline constexpr std::int32_t fog_mode_track = 3;
inline constexpr std::int32_t fog_mode_distance = 4;

struct FogModeRequest {
  std::int32_t mode = fog_mode_none;
  std::int32_t level = 0;
};

// The last flash applied, so an unchanged flash does no work.
struct FogFlashState {
  std::int32_t level = 0;
  std::uint32_t colour = 0;
  // Set by the first fog request: from then on a flash is white.
  bool colour_flag = false;
};

// Main thread only: the games' frame code writes these, the main loop reads them after it.
extern SceneLighting lighting;
extern std::array<std::uint8_t, fog_step_count> fog_levels;
extern FogModeRequest fog_mode_request;
extern std::int32_t fog_mode;
extern FogFlashState fog_flash;

void set_fixed_light_direction();
// While the tree has a root: the stored light, turned into the camera's axes unless fixed.
void update_light_direction();

// The view distance of fog step i (0..63): four steps per doubling, from 1 to 52428.8.
float fog_step_distance(int i);
// Red in the low byte; an unchanged colour recomputes nothing.
void set_fog_colour(std::uint32_t packed);
void update_fog_table();
void set_fog_enabled(bool enabled);
bool fog_enabled();
// Fog from level `near_level` up to the near distance rising linearly to `far_level` at the far
// distance (levels 0..1); also the clear colour.
void set_fog_ramp(std::uint32_t packed, float near_distance, float far_distance, float near_level,
                  float far_level);
void clear_fog();
void apply_fog_flash();
void request_fog_mode(std::int32_t mode, std::int32_t level);

// This frame's light direction and fog for the scene uniforms.
SceneLightingValues scene_lighting();

} // namespace tvl::game
