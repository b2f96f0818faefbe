// The newer game's impact, scrape, landing and tyre sounds: the viewed car's wheel and body hits
// become impact calls panned to where they came from, its sides dragging along a wall a scrape
// loop, its hard landings landing calls; each car's sliding tyres set its skid and smoke bits and,
// for the viewed car, looped tyre voices. Also the race's sound reset for a track.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::neov {

// The eight looped voices: kinds 0..3 the viewed car's tyres, 4..7 its surface voices.
struct LoopedVoice {
  std::uint16_t volume = 0;
  float pitch = 1.0f;
  std::int32_t handle = 0;
};
extern std::array<LoopedVoice, 8> looped_voices;

// Per car and wheel kind: sliding and its current volume word, and the car's eight light levels
// (two per kind), which the skid marks read.
struct TyreSoundState {
  std::array<std::uint8_t, 4> active{};
  std::array<std::uint16_t, 4> volume{};
  std::array<std::uint16_t, 8> light{};
};
extern std::array<TyreSoundState, 8> tyre_sound_states;

struct ImpactSoundState {
  // 0 none, 1..3 starting on the right, left or both sides, 4..6 looping.
  std::uint16_t scrape_state = 0;
  std::uint32_t scrape_time = 0;
  // When a hard impact last sounded (ms), 0 none.
  std::uint32_t hard_impact_time = 0;
  // When the impact step last ran (ms).
  std::uint32_t last_step_time = 0;
};
extern ImpactSoundState impact_sound_state;

// Every simulation tick: the viewed car's wheel and body forces into the impact peaks.
void capture_impact_peaks();
// The car sounds of the frame under the simulation lock: the player's engine and, when more than
// 10 ms passed since the last time, the impact step (sound_flag: the viewed car drives normally).
void update_impact_sounds(bool sound_flag);
void stop_scrape_sound();
void reset_impact_sounds();
// The tyre step of one car; heard: the viewed car's voices may follow it.
void update_tyre_sounds(std::size_t car, bool heard = true);
// One looped voice per kind; volume 0 releases it.
void set_tyre_voice(std::size_t kind, float pitch, std::uint16_t volume);
void reset_race_state_for_track(std::int32_t track);
void reset_sound_zones();
// The zone ambience plays while the viewed car is inside a sound zone.
void update_zone_sounds();

} // namespace tvl::neov
