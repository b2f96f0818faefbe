// A positional sound source of the sound-effect player, and the listener it is heard by.
#pragma once

#include <cstdint>

namespace tvl::cgm {

struct Voice;

struct Listener {
  float x = 0.0f;
  float z = 0.0f;
  float speed = 0.0f;
  int velocity_angle = 0;
  int heading = 0;
};

struct DistanceGain {
  float gain = 0.0f;
  // False when the source is out of hearing range: the voice keeps its distance.
  bool has_distance = false;
  float distance = 0.0f;
};

// Gain of a source at (dx, dy) from the listener, with scale = 1 / the record's near radius.
DistanceGain distance_gain(float dx, float dy, float scale);

// Board thread only, like the voice it moves.
struct Emitter {
  // Sets the voice's distance, angle relative to the heading, gain and, for moving sources, the
  // Doppler pitch.
  void update(const Listener& listener);

  Voice* voice = nullptr;
  // 0 free, 1 fixed, 3 listener-relative, 4 moving source, 8 fixed with argument level.
  int mode = 0;
  float x = 0.0f;
  float z = 0.0f;
  float distance_gain = 1.0f;
  float distance_scale = 1.0f;
  float speed = 0.0f;
  // Direction of a moving source, or the fixed angle; 512 per turn.
  int angle = 0;
  float base_pitch = 1.0f;
};

} // namespace tvl::cgm
