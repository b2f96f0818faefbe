// The race's screens as far as the race flow needs them: what was asked is noted.
#include "cgm/race_screens.hpp"

namespace tvl::cgm {

RaceScreenState race_screens{};

void show_race_over_screen() { race_screens.race_over_shown = 1; }

void hide_race_over_screen() { race_screens.race_over_shown = 0; }

void remove_loading_screen() { race_screens.loading_screen_shown = 0; }

} // namespace tvl::cgm
