// The older game's HUD layout: its race HUD record, recomputed with the shared layout records
// (game/screen_layout.hpp) from the window's pixel size, and its radar anchors.
#pragma once

#include <array>
#include <cstdint>

#include "game/screen_layout.hpp"

namespace tvl::cgm {

// The main thread writes it on window size changes; the simulation thread reads only its scales,
// one aligned word at a time.
extern game::ScreenLayout hud_layout;
extern std::array<char, 20> track_map_texture_name;
extern std::uint32_t cd_player_until;

void update_hud_layout(std::int32_t width, std::int32_t height, float hud_position_bias);
void compute_hud_layout(std::int32_t width, std::int32_t height, float hud_position_bias);
void update_hud_anchors();
void reset_hud_timers();

} // namespace tvl::cgm
