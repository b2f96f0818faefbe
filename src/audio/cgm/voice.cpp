// The voice registers and their change bits.
#include "audio/cgm/voice.hpp"

namespace tvl::cgm {

// Writes a voice's registers and records in change_bits what each write touched, so that VoiceBank
// can list the voice for recomputing. init() goes back to the defaults with no bits pending and
// keeps only the index, while free() gives the voice up without marking a change.
void Voice::init() {
  const std::int64_t kept = index;
  *this = Voice{};
  index = kept;
}

void Voice::start_note(int new_note) {
  note = new_note;
  status = 3;
  change_bits |= change::note;
}

void Voice::release() {
  // A second release marks nothing, so an idle voice is not listed again for it.
  if (status == 0) return;
  status = 0;
  change_bits |= change::note;
}

// Negative levels are mirrored: -1 gives 0 and -100 gives 99.
void Voice::set_level(int value) {
  // The register is a byte: larger levels keep their low byte.
  level = value < 0 ? ((value & 0xFF) ^ 0xFF) : (value & 0xFF);
  change_bits |= change::level;
}

void Voice::set_note(int value) {
  note = value;
  change_bits |= change::pitch;
}

void Voice::set_fine_pitch(int value) {
  fine_pitch = value;
  change_bits |= change::pitch;
}

void Voice::set_param_a(std::uint8_t value) {
  param_a = value;
  change_bits |= change::param_a;
}

void Voice::set_param_b(std::uint8_t value) {
  param_b = value;
  change_bits |= change::param_b;
}

void Voice::set_angle(int value) {
  // Wraps to 0..511: 512 becomes 0 and -1 becomes 511.
  angle = value & 0x1FF;
  change_bits |= change::angle;
}

void Voice::set_distance(float value) {
  distance = value;
  change_bits |= change::distance;
}

void Voice::set_pitch_factor(float value) {
  pitch_factor = value;
  change_bits |= change::pitch_factor;
}

void Voice::set_gain_factor(float value) {
  gain_factor = value;
  change_bits |= change::gain_factor;
}

void Voice::set_position(float new_distance, int new_angle, float new_gain_factor) {
  distance = new_distance;
  angle = new_angle & 0x1FF;
  gain_factor = new_gain_factor;
  change_bits |= change::position;
}

void Voice::free() {
  // Without an owner the voice is skipped by collect_changed(), even with bits still pending.
  owner = -1;
  allocated = 0;
}

} // namespace tvl::cgm
