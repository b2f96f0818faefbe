// The screens around the older game's race as the mode machine calls them: the race HUD, the
// CD-player overlay, the race-over screen, the loading screen and the best-times result. Until
// those screens arrive they keep only the state the race flow and its tests read.
#pragma once

#include <cstdint>

namespace tvl {
class SaveDataFolder;
}

namespace tvl::cgm {

// What the race flow asked of its screens; main thread.
struct RaceScreenState {
  std::uint8_t hud_built = 0;
  std::uint8_t race_over_shown = 0;
  std::uint8_t loading_screen_shown = 0;
  std::uint32_t cd_player_shown = 0;
  // The last race result handed to the best times.
  std::int32_t result_track = -1;
  std::int32_t result_time_ms = 0;
  std::uint32_t results_recorded = 0;
};
extern RaceScreenState race_screens;

void build_race_hud();
void show_cd_player();
void show_race_over_screen();
void hide_race_over_screen();
void remove_loading_screen();
void load_best_times(const SaveDataFolder& folder);
void record_race_result(const SaveDataFolder& folder, std::int32_t track, std::int32_t time_ms,
                        std::uint8_t mirror, std::int32_t car_model);
void reset_best_time_highlight();

} // namespace tvl::cgm
