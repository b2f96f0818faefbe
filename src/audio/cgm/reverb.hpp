// Cragmoor's reverb unit: two delay lines and their send gains.
#pragma once

#include <array>
#include <mutex>

namespace tvl::cgm {

struct ReverbPreset {
  int length_a;
  int length_b;
  float a_aa;
  float a_ba;
  float b_bb;
  float b_ab;
  float send;
  float unused1;
  float unused2;
  float decay;
};

// Rows 1..12 of the reverb settings.
extern const std::array<ReverbPreset, 12> reverb_presets;

struct Reverb {
  // n = 0 disables; 1..12 clears the delay lines and selects that row. Takes the lock.
  void select_preset(int n);
  // Preset 0 and every send gain 0. Takes the lock.
  void reset();
  // Runs one 64-frame block of four-speaker values x0..x3 through the unit (output thread, with
  // the lock held by the caller).
  void process(float (&frames)[64][4]);

  // Guards every field below: the output thread runs the unit while the board thread and the
  // main thread's music player select presets and set the send targets.
  std::mutex lock;
  // 0 off; otherwise on, counting quiet blocks.
  int enabled = 0;
  const ReverbPreset* preset = nullptr;
  int position_a = 0;
  int position_b = 0;
  // Line A uses samples 0..2047, line B 2048..3071.
  std::array<float, 3072> delay{};
  std::array<float, 2> send_gain{};
  float send_level = 1.0f;
  std::array<float, 2> target_gain{1.0f, 1.0f};
};

} // namespace tvl::cgm
