// The newer game's sound zones: boxes of the track (dob boxes) that confine
// ambient sounds to an area, the zone ambience loop, and the trigger box around
// the player's car.
#pragma once

#include "neov/box_volume.hpp"

#include <cstdint>

namespace tvl::neov {

struct SoundEmitter;

inline constexpr std::size_t sound_zone_capacity = 8;

struct SoundZone {
  SoundZone* next = nullptr;
  const BoxVolume* box = nullptr;
};

// Points the next free zone (new zones first in the list) at a box that stays
// valid for the race. Nothing during a demo race unless attract sounds are on,
// or when all eight are in use.
void add_sound_zone(const BoxVolume& box);
SoundZone* take_sound_zone();
// The first zone within 10 units of the position that holds it at a depth of 0
// or more, and the volume there (depth / 10, at most 1; 1.0 outside every
// zone).
const SoundZone* find_sound_zone(const float position[3], float& volume);
// The first zone whose box holds the position.
const SoundZone* find_sound_zone(const float position[3]);
// Sets the emitter's zone volume factor; an emitter in a zone other than the
// listener's is muted.
void apply_zone_to_emitter(const SoundZone* listener_zone, float zone_volume, SoundEmitter& emitter);
void reset_sound_zone_lists();

// The zone ambience loop (call 2127), levelled by the first car's speed.
void update_zone_ambience();
void stop_zone_ambience();

// Rebuilt from the first car's race record once per displayed frame.
extern BoxVolume player_trigger_box;
void update_player_trigger_box();

} // namespace tvl::neov
