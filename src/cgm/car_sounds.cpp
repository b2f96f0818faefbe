// The older game's car sound resets; the car sounds themselves are not part of the program yet,
// so there is no state to reset.
#include "cgm/car_sounds.hpp"

namespace tvl::cgm {

void stop_car_surface_sounds(std::int32_t) {}

void reset_impact_sounds() {}

} // namespace tvl::cgm
