// The newer game's 64 sound emitters: sounds placed in the world, levelled by distance and zone,
// panned around the listener, pitched by Doppler, of which the nearest eight sound.
#pragma once

#include <cstdint>

namespace tvl::neov {

struct SoundZone;

inline constexpr unsigned sound_emitter_count = 64;
inline constexpr unsigned audible_emitter_limit = 8;

enum EmitterMode : std::uint32_t {
  emitter_engine = 0,     // another car's engine; the call holds the car slot
  emitter_continuous = 1, //
  emitter_following = 2,  // one-shot that follows its owner
  emitter_fixed = 3,      // one-shot at a fixed position
  emitter_immediate = 4,  // one-shot started at once
};

// Fills position (x, y, z); the low byte of the result is the audible flag.
using SoundPositionCallback = std::uint32_t (*)(const void* owner, float* position);

// Game-thread state, under the simulation mutex.
struct SoundEmitter {
  std::uint32_t mode = 0;
  float doppler_scale = 0.0f;
  float volume_factor = 1.0f;
  std::uint32_t call = 0;
  std::uint8_t priority = 0;
  float near_squared = 0.0f, far_squared = 0.0f;
  const void* owner = nullptr;
  SoundPositionCallback callback = nullptr;
  std::int32_t handle = 0;
  std::uint8_t audible = 0;
  float position[3] = {};
  float distance_squared = 0.0f, previous_distance_squared = 0.0f;
  std::uint32_t stamp = 0, elapsed = 1;
  float previous_distance = 0.0f;
  const SoundZone* zone = nullptr;
  std::uint8_t zone_looked_up = 0;
  float zone_volume = 1.0f;
  bool in_use = false;

  void update();
};

std::int32_t add_sound_emitter(std::uint32_t mode, float doppler_scale, float volume_factor,
                               std::uint32_t call, std::uint8_t priority, float near_distance,
                               float far_distance, const void* owner, SoundPositionCallback callback);
SoundEmitter* take_sound_emitter();
void free_sound_emitter(SoundEmitter* emitter);
void reset_sound_emitter_pool();
// Frees the emitters of other cars' engines: a race's engines end with it, and each race places
// its own.
void free_engine_emitters();
void update_sound_emitters();

double doppler_factor(double distance, double previous, double elapsed_s, double scale);
// Pan bytes of a direction (radians, 0 straight ahead) spread by u (0 centred .. 1 full).
void emitter_pan(float angle, float spread, std::uint8_t& high, std::uint8_t& low);
float emitter_weight(const SoundEmitter& emitter);
bool emitter_closer(const SoundEmitter* a, const SoundEmitter* b);

// The emitters in use, in list order, for diagnostics and tests.
unsigned sound_emitters_in_use();
SoundEmitter& sound_emitter(unsigned n);

} // namespace tvl::neov
