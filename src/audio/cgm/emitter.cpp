// Distance gain and listener-relative placement of positional sounds.
#include "audio/cgm/emitter.hpp"

#include "audio/cgm/board_tables.hpp"
#include "audio/cgm/voice.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::cgm {

// Turns the offset between a source and the listener into the distance, angle, gain and pitch of a
// voice. update() hands the offset to distance_gain(), which estimates the distance and
// interpolates a gain table, then uses its own angle both for placement and for the pitch ratio of
// the moving modes.
DistanceGain distance_gain(float dx, float dy, float scale) {
  const float ax = std::fabs(dx);
  const float ay = std::fabs(dy);
  // Approximates the square root: offsets 3 and 4 give 4 + 0.375 * 3 = 5.125 against a true 5.
  const float d = std::max(ax, ay) + 0.375f * std::min(ax, ay);
  const float e = scale * d * 0.5f;
  // Out of range, and a scale that is negative or not a number, is silence.
  if (!(e >= 0.0f && e < 64.0f)) return {};
  const auto i = static_cast<std::size_t>(e);
  const float g = distance_gain_table[i] +
                  (distance_gain_table[i + 1] - distance_gain_table[i]) * (e - static_cast<float>(i));
  return {g, true, d};
}

void Emitter::update(const Listener& listener) {
  const float dx = x - listener.x;
  const float dy = z - listener.z;
  const double direction = std::atan2(double{dy}, double{dx});
  const DistanceGain g = cgm::distance_gain(dx, dy, distance_scale);
  // The factor is -512 / (2 * pi), so a turn is 512 units: a source straight along +z has
  // direction pi / 2 and gives 128 - 128 = 0.
  const int c = static_cast<int>(direction * -81.4873276 + 128.0);
  voice->set_position(g.has_distance ? g.distance : voice->distance, c - listener.heading, g.gain);
  distance_gain = g.gain;
  constexpr float still = 1.3252f;
  const float towards_listener = still - cos512(listener.velocity_angle - c) * listener.speed;
  if (mode == 4 || mode == 5) {
    voice->set_pitch_factor(base_pitch * (still - cos512(angle - c) * speed) / towards_listener);
  } else if (mode == 2 || mode == 3) {
    voice->set_pitch_factor(listener.velocity_angle == 0 ? base_pitch
                                                         : base_pitch * still / towards_listener);
  }
}

} // namespace tvl::cgm
