// Cragmoor's output levels.
#include "audio/cgm/volume_levels.hpp"

#include "core/settings_records.hpp"

#include <cmath>

namespace tvl::cgm {

VolumeLevels::VolumeLevels(const AudioSettings& settings)
    : game_level(static_cast<int>(std::lroundf(settings.game_volume * 120.0f))),
      attract_level(static_cast<int>(std::lroundf(settings.attract_volume * 120.0f))),
      reverb(settings.reverb) {}

} // namespace tvl::cgm
