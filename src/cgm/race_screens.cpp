// The race's screens as far as the race flow needs them: what was asked is noted.
#include "cgm/race_screens.hpp"

namespace tvl::cgm {

RaceScreenState race_screens{};

} // namespace tvl::cgm
