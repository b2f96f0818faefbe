// Newer game's race finish calls used from outside its race code.
#pragma once

#include <cstdint>

namespace tvl::neov {

// Ends car's race with a result; with the end flag set, the race modes go to "race over".
void finish_car_race(std::int32_t car, std::int32_t result, bool end);

} // namespace tvl::neov
