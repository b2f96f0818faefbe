// The reverb presets and the two-line feedback reverb.
#include "audio/cgm/reverb.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::cgm {

// Holds the preset table and runs a reverb made of two delay lines that feed each other. Selecting
// a preset clears the lines and sets the unit going; each processed block then reads both lines,
// adds them to the four speaker values and writes back a mix of old line samples and new input.
// The mutex covers the state shared between selecting and processing: select_preset and reset take
// it themselves, whereas process expects the caller to hold it.
const std::array<ReverbPreset, 12> reverb_presets{{
    {1440, 798, 0.717102f, -0.235046f, 0.573669f, 0.286865f, 0.85f, -0.45f, -0.45f, 0.00005f},
    {1511, 166, 0.111572f, -0.000061f, -0.398438f, 0.637451f, 0.8f, -0.45f, -0.45f, 0.00005f},
    {960, 963, -0.330383f, 0.920227f, -0.482056f, -0.792786f, 0.85f, -0.45f, -0.45f, 0.00005f},
    {1279, 282, -0.482239f, 0.438232f, 0.677246f, 0.804748f, 0.8f, -0.45f, -0.45f, 0.00005f},
    {581, 578, -0.171265f, -0.195496f, 0.796814f, 0.015625f, 0.8f, -0.4f, -0.4f, 0.00005f},
    {2027, 257, -0.282836f, 0.199219f, 0.677246f, 0.717102f, 0.85f, -0.45f, -0.45f, 0.00007f},
    {2001, 457, -0.466065f, -0.250977f, 0.549805f, -0.354553f, 0.85f, -0.45f, -0.45f, 0.00005f},
    {870, 172, -0.50592f, -0.211121f, 0.637451f, -0.609497f, 0.75f, -0.45f, -0.45f, 0.00003f},
    {1855, 784, -0.322693f, -0.705139f, -0.219116f, 0.352732f, 0.75f, -0.45f, -0.45f, 0.00003f},
    {911, 158, 0.111572f, -0.000061f, -0.398438f, 0.637451f, 0.85f, -0.45f, -0.45f, 0.0001f},
    {1851, 789, 0.111572f, -0.010061f, -0.398438f, 0.237451f, 0.75f, 0.45f, 0.45f, 0.00003f},
    {4, 4, 0.111572f, -0.000061f, -0.398438f, 0.637451f, 0.8f, -0.4f, -0.4f, 0.00005f},
}};

void Reverb::select_preset(int n) {
  std::lock_guard guard(lock);
  if (n <= 0 || n > static_cast<int>(reverb_presets.size())) {
    enabled = 0;
    preset = nullptr;
    return;
  }
  delay.fill(0.0f);
  position_a = 0;
  position_b = 0;
  preset = &reverb_presets[static_cast<std::size_t>(n - 1)];
  enabled = 1;
}

// select_preset locks the non-recursive mutex itself, so it has to return before this method takes
// the lock.
void Reverb::reset() {
  select_preset(0);
  std::lock_guard guard(lock);
  send_gain = {0.0f, 0.0f};
  target_gain = {0.0f, 0.0f};
}

void Reverb::process(float (&frames)[64][4]) {
  if (enabled == 0 || preset == nullptr) return;
  const ReverbPreset& p = *preset;
  // Gains move 1% of the remaining way per block, so a step from 0 to 1 gives 0.01, then 0.0199.
  for (std::size_t c = 0; c < 2; ++c)
    send_gain[c] = static_cast<float>(send_gain[c] + (double{target_gain[c]} - send_gain[c]) * 0.01);
  const float cl = send_gain[0];
  const float cr = send_gain[1];
  float* line_a = delay.data();
  float* line_b = delay.data() + 2048;
  const float u = send_level;
  float sum = 0.0f;
  for (auto& x : frames) {
    const float a = line_a[position_a];
    const float b = line_b[position_b];
    // The input is taken before the wet signal is added below, so the lines' output returns only
    // through the feedback coefficients.
    const float s = (x[1] + x[3]) * p.send;
    x[0] += u * a * cl;
    x[1] += u * b * cr;
    x[2] += u * a * cr;
    x[3] += u * b * cl;
    line_a[position_a] = p.a_ba * b + p.a_aa * a + s;
    line_b[position_b] = p.b_ab * a + p.b_bb * b + s;
    if (++position_a >= p.length_a) position_a = 0;
    if (++position_b >= p.length_b) position_b = 0;
    sum += std::fabs(x[1] + x[3]);
  }
  if (sum < 0.6f) {
    // The send fades from the second quiet block on.
    if (enabled >= 2) send_level = std::max(0.0f, send_level - 64.0f * p.decay);
    // Loud blocks hold this at 1, and the first quiet one makes it 2. With decay 0.00005 each
    // later quiet block takes off 0.0032, so the fade lasts 313 blocks.
    if (enabled < 1000000) ++enabled;
  } else {
    enabled = 1;
    send_level = 1.0f;
  }
}

} // namespace tvl::cgm
