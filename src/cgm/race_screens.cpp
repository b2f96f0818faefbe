// The race's screens as far as the race flow needs them: what was asked is noted.
#include "cgm/race_screens.hpp"

namespace tvl::cgm {

RaceScreenState race_screens{};

void build_race_hud() { race_screens.hud_built = 1; }

void show_cd_player() { ++race_screens.cd_player_shown; }

void show_race_over_screen() { race_screens.race_over_shown = 1; }

void hide_race_over_screen() { race_screens.race_over_shown = 0; }

void remove_loading_screen() { race_screens.loading_screen_shown = 0; }

void load_best_times(const SaveDataFolder&) {}

void record_race_result(const SaveDataFolder&, std::int32_t track, std::int32_t time_ms, std::uint8_t,
                        std::int32_t) {
  race_screens.result_track = track;
  race_screens.result_time_ms = time_ms;
  ++race_screens.results_recorded;
}

void reset_best_time_highlight() {}

} // namespace tvl::cgm
