// One of the sound board's 16 voices: the register block an engine programs, with change bits
// that tell the channel what to recompute.
#pragma once

#include <cstdint>

namespace tvl::cgm {

namespace change {
// Defines the change bits and the register block they describe. A setter that affects the channel
// stores its value and ORs in its bit; the bits pile up until VoiceBank has listed the voice and
// clears them, or init() starts it afresh. A new note sets the low twenty bits, which include
// every other bit here, so everything is recomputed.
inline constexpr std::uint32_t note = 0xFFFFF;
inline constexpr std::uint32_t level = 0x2;
inline constexpr std::uint32_t pitch = 0x4;
inline constexpr std::uint32_t param_a = 0x20;
inline constexpr std::uint32_t param_b = 0x40;
inline constexpr std::uint32_t angle = 0x1000;
inline constexpr std::uint32_t distance = 0x2000;
inline constexpr std::uint32_t pitch_factor = 0x4000;
inline constexpr std::uint32_t gain_factor = 0x8000;
// The angle, distance and gain_factor bits together: 0x1000 + 0x2000 + 0x8000.
inline constexpr std::uint32_t position = 0xB000;
} // namespace change

// Owned by the board thread.
struct Voice {
  // A fresh voice; the index is kept.
  void init();

  void start_note(int new_note);
  void release();
  void set_level(int value);
  void set_note(int value);
  void set_fine_pitch(int value);
  void set_param_a(std::uint8_t value);
  void set_param_b(std::uint8_t value);
  void set_angle(int value);
  void set_distance(float value);
  void set_pitch_factor(float value);
  void set_gain_factor(float value);
  void set_position(float new_distance, int new_angle, float new_gain_factor);
  void free();

  // These inline setters mark no change, so calling them alone never puts a voice on the changed
  // list.
  void set_allocated(std::uint32_t value) { allocated = value; }
  void set_owner(std::int32_t value) { owner = value; }
  void set_playing(std::int32_t value) { playing = value; }
  void set_record(std::int32_t value) { record = value; }
  void set_gain_index(std::uint8_t value) { gain_index = value; }
  void set_sound_number(std::int32_t value) { sound_number = value; }

  std::int64_t index = 0;
  std::uint32_t change_bits = 0;
  std::uint32_t allocated = 0;
  // -1 means no owner; such a voice is not listed as changed.
  std::int32_t owner = -1;
  // 3 once a note starts, 0 after release().
  std::uint8_t status = 0;
  // set_level() keeps this within 0..255.
  std::int32_t level = 100;
  std::int32_t note = 0;
  std::int32_t fine_pitch = 0;
  std::int32_t playing = 0;
  std::int32_t record = 0;
  std::uint8_t gain_index = 100;
  std::uint8_t param_a = 255;
  std::uint8_t param_b = 0;
  std::int32_t sound_number = 0;
  float distance = 0.0f;
  // Kept within 0..511 by set_angle() and set_position().
  std::int32_t angle = 0;
  float pitch_factor = 1.0f;
  float gain_factor = 1.0f;
};

} // namespace tvl::cgm
