// Newer game's race finish calls used from outside its race code.
#pragma once

#include <cstdint>

namespace tvl::neov {

// Ends car's race with a result; with the end flag set, the race modes go to "race over".
void finish_car_race(std::int32_t car, std::int32_t result, bool end);
// Plays the finish song of a place (-1 for an aborted race).
void play_finish_music(std::int32_t place);

} // namespace tvl::neov
