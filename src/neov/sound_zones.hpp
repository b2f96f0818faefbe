// The newer game's sound zones as positional sound uses them: the listener's zone and the
// level an emitter gets in it. The zones of the dynamic-object runtime are not here yet: until
// they are, no zone is found and every emitter keeps its full level.
#pragma once

#include <cstdint>

namespace tvl::neov {

struct SoundEmitter;
struct SoundZone;

// The zone holding the position and its volume factor (1.0 outside every zone).
const SoundZone* find_sound_zone(const float position[3], float& volume);
// Sets the emitter's zone volume factor; may make it inaudible.
void apply_zone_to_emitter(const SoundZone* listener_zone, float zone_volume, SoundEmitter& emitter);
void reset_sound_zone_lists();

} // namespace tvl::neov
