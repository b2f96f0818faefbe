// The newer game's sound-zone hooks of positional sound.
#include "neov/sound_zones.hpp"

#include "audio/neov/sound_emitter.hpp"

namespace tvl::neov {

const SoundZone* find_sound_zone(const float*, float& volume) {
  volume = 1.0f;
  return nullptr;
}

void apply_zone_to_emitter(const SoundZone*, float, SoundEmitter& emitter) { emitter.zone_volume = 1.0f; }

void reset_sound_zone_lists() {}

} // namespace tvl::neov
