// The screens around the older game's race as the mode machine calls them: the race HUD, the
// CD-player overlay, the race-over screen and the loading screen. Until those screens arrive they
// keep only the state the race flow and its tests read.
#pragma once

#include <cstdint>

namespace tvl::cgm {

// What the race flow asked of its screens; main thread.
struct RaceScreenState {
  std::uint8_t hud_built = 0;
  std::uint8_t race_over_shown = 0;
  std::uint8_t loading_screen_shown = 0;
  std::uint32_t cd_player_shown = 0;
};
extern RaceScreenState race_screens;

void build_race_hud();
void show_cd_player();
void show_race_over_screen();
void hide_race_over_screen();
void remove_loading_screen();

} // namespace tvl::cgm
