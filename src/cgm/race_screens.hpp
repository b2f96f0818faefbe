// The screens around the older game's race as the mode machine calls them: the race-over screen
// and the loading screen (the race HUD and CD player are in race_hud.hpp). Until those screens arrive they
// keep only the state the race flow and its tests read.
#pragma once

#include <cstdint>

namespace tvl::cgm {

// What the race flow asked of its screens; main thread.
struct RaceScreenState {
  std::uint8_t race_over_shown = 0;
  std::uint8_t loading_screen_shown = 0;
};
extern RaceScreenState race_screens;

// In race_over_screen.cpp and loading_screen.cpp.
void show_race_over_screen();
void hide_race_over_screen();
void remove_loading_screen();

} // namespace tvl::cgm
