// Lap progress along the main computer-car path. Until the track's paths are loaded there is no
// path to follow, so no progress is counted.
#include "cgm/car_path_progress.hpp"

namespace tvl::cgm {

void advance_car_path_progress(std::uint16_t) {}

} // namespace tvl::cgm
