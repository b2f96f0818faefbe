// The older game's positional sound: the listener, the nearest opponents' engines, the track's
// fixed sound zones and the proximity sources its objects register, paced by six rate gates.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::cgm {

struct ProximitySource {
  std::uint16_t call = 0;
  // Whole world units.
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t z = 0;
  std::int32_t squared_radius = 0;
  std::uint8_t playing = 0;
};

struct FixedSoundZone {
  std::uint16_t start_call;
  std::uint16_t stop_call;
  std::uint8_t track;
  // Whole world units.
  std::int32_t x;
  std::int32_t y;
  std::int32_t z;
  std::int32_t squared_radius;
};

inline constexpr std::size_t fixed_sound_zone_count = 33;
extern const std::array<FixedSoundZone, fixed_sound_zone_count> fixed_sound_zones;

struct SoundRateFlag {
  std::uint32_t next = 0;
  std::uint32_t step = 0;
  std::uint8_t raised = 0;
};

enum SoundRateGate : std::uint8_t {
  engine_gate,
  surface_gate,
  impact_gate,
  listener_gate,
  opponents_gate,
  proximity_gate,
  sound_rate_gate_count
};

// One of the current track's fixed zones: its row in fixed_sound_zones and whether it plays.
struct FixedZoneEntry {
  std::uint8_t row = 0;
  std::uint8_t playing = 0;
};

inline constexpr std::size_t max_proximity_sources = 19;
inline constexpr std::size_t opponent_engine_slots = 8;

// 0 idle, 1 chosen in this update, 2 playing.
enum OpponentEngineState : std::uint8_t { engine_idle = 0, engine_chosen = 1, engine_playing = 2 };

struct PositionalSoundState {
  std::uint32_t last_update_ms = 0;
  std::uint16_t opponent_voice_limit = 2;
  std::array<std::uint8_t, opponent_engine_slots> opponent_engine_states{};
  std::array<ProximitySource, max_proximity_sources> proximity_sources{};
  std::int16_t proximity_source_count = 0;
  // Proximity sounds playing, sources and fixed zones together.
  std::int16_t playing_count = 0;
  std::array<FixedZoneEntry, fixed_sound_zone_count> fixed_zones{};
  std::int16_t fixed_zone_count = 0;
  std::array<SoundRateFlag, sound_rate_gate_count> rate_flags{};
  std::uint16_t phase = 0;
  std::uint16_t warm_up = 0;
  std::uint16_t ramp = 64;
};

// Owned by the simulation thread: touched only inside the game's ticks and by race set-up under
// the simulation mutex.
extern PositionalSoundState positional_sound;

// The listener in sound units (world position x 128): L0, L1, L2.
using ListenerVector = std::array<std::int32_t, 3>;

// At race load and race set-up.
void reset_positional_sounds();
// Track objects register their sound sources; more than 19 are ignored.
void add_proximity_sound(std::uint16_t call, float x, float y, float z, std::int32_t radius);
// 0 resets the gates and lists the track's fixed zones, 2 advances the phase, 1 ramps the steps.
void update_sound_rate_dividers(int mode);
bool surface_sound_update_due();
// The per-tick update, at most every 10 ms: without full the opponents' engines stop instead of
// being chosen; with quiet only the surface sounds run.
void update_positional_sounds(bool full, bool quiet);

ListenerVector sound_listener_vector();
void update_proximity_sounds(const ListenerVector& listener);
void update_opponent_engine_sounds(const ListenerVector& listener);
void stop_opponent_engine_sounds();

} // namespace tvl::cgm
