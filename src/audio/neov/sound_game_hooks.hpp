// What the newer game's sound engine asks of the game it plays, in a table the game fills
// (neov/sound_game_hooks.cpp), so that nothing here includes the game.
#pragma once

#include <cstdint>

namespace tvl::neov {

struct SoundEmitter;
// The game's sound zone: the engine only keeps and compares the pointers.
struct SoundZone;

// A hook the game leaves out does nothing (and answers as a game without that feature would).
// Each is called on the game threads, under the simulation mutex, as the sound records are.
struct SoundGameHooks {
  // Whether the track runs mirrored: every pan then comes from the other side.
  bool (*is_track_mirrored)() = [] { return false; };
  // The game's own steps of the sound frame, before the emitters are levelled: the echo fade
  // of a wrecked view car, then the cars' view-button event sounds.
  void (*update_effect_fade)() = [] {};
  void (*update_car_event_sounds)() = [] {};
  // Stops every car slot's engine voice and wheel sounds, car by car.
  void (*stop_car_voices)() = [] {};
  // Empties the game's sound zone lists.
  void (*reset_sound_zones)() = [] {};
  // Forgets the race's looped voices, engines, tyre and impact sounds and music cycle.
  void (*reset_race_sounds)() = [] {};
  // Whether the race's linked cars swap the fourth track's song for another.
  bool (*race_has_crag_pair)() = [] { return false; };

  // Engine emitters: the call is a car slot whose engine the game sounds itself.
  bool (*is_engine_voice_running)(std::uint32_t car) = [](std::uint32_t) { return false; };
  void (*update_engine_emitter)(std::uint32_t car, int volume, std::uint8_t pan_high, std::uint8_t pan_low,
                                float doppler) = [](std::uint32_t, int, std::uint8_t, std::uint8_t, float) {};
  void (*stop_engine_emitter)(std::uint32_t car) = [](std::uint32_t) {};

  // The zone that holds the listener and the volume there (1 outside every zone).
  const SoundZone* (*find_listener_zone)(const float position[3], float& volume) =
      [](const float*, float& volume) -> const SoundZone* {
    volume = 1.0f;
    return nullptr;
  };
  // Sets the emitter's zone volume, or mutes it in a zone other than the listener's.
  void (*apply_zone_to_emitter)(const SoundZone* listener_zone, float zone_volume,
                                SoundEmitter& emitter) = [](const SoundZone*, float, SoundEmitter&) {};
};

// Defined by the game's own code.
extern const SoundGameHooks sound_game_hooks;

} // namespace tvl::neov
