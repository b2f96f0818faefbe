// Channel updates from voice changes, the envelope, sample fetch and block rendering.
#include "audio/cgm/channel.hpp"

#include "audio/cgm/audio_rom_image.hpp"
#include "audio/cgm/voice.hpp"

#include <algorithm>
#include <cmath>
#include <spdlog/spdlog.h>

namespace tvl::cgm {
namespace {

// Turns a voice's change bits into pitch, gains and envelope state, then renders the channel in
// blocks of 64 samples. update() must run before render(), since it picks the render path and sets
// the step by which position moves through the sample data. The output holds samples without gain:
// gain, amplitude and speaker gains are applied when the block is mixed. A finished release or the
// end of a sample without a loop stops the channel and clears the voice's playing mark.
constexpr int scratch_size = 576;
// The longest fetch, 64 frames at the top step of 8 plus 4 spare samples; it must stay below
// scratch_size, as interpolation also reads the sample after the current one.
constexpr int max_fetch = 516;

// A full turn is 512 steps. The table covers 0 to 128 and is mirrored up to 256, so 200 reads
// entry 56; the other half of the turn is silent.
float pan(const AudioRomImage& image, int x) {
  const int y = x & 511;
  if (y > 256) return 0.0f;
  return image.pan_gains[static_cast<std::size_t>(y < 129 ? y : 256 - y)];
}

float table_at(const auto& table, int i) {
  return table[static_cast<std::size_t>(std::clamp(i, 0, static_cast<int>(table.size()) - 1))];
}

} // namespace

void Channel::reset(const AudioRomImage* image, Voice* bound_voice, int channel_index) {
  *this = Channel{};
  image_ = image;
  voice = bound_voice;
  index = channel_index;
}

// The order matters: a note start sets voice_gain, which the level step then multiplies. The final
// step and gain are recombined whichever bits were set.
void Channel::update(bool stereo) {
  const std::uint32_t bits = voice->change_bits;
  const DspParameterRecord& r = image_->record(voice->record);
  if ((bits & change::note) == change::note) {
    // Status 0 is a note-off. State 5 drops the loop so that the sample plays on to its end, state
    // 0 or a negative release stops at once, and otherwise state 4 lowers the level by the release
    // amount per block.
    if (voice->status == 0) {
      if (envelope_state == 5) {
        loop_start = loop_end = -1.0f;
        flags &= ~Flag::loop;
        envelope_state = 0;
      } else if (envelope_state == 0 || r.release < 0.0f) {
        stop();
      } else {
        flags |= Flag::envelope;
        envelope_state = 4;
        envelope_step = r.release;
      }
      return;
    }
    active = 1;
    voice->status &= static_cast<std::uint8_t>(~2u);
    flags = 0;
    rendered = 0;
    position = 0.0;
    envelope_state = 0;
    format_reported_ = false;
    sample_base = r.sample_base;
    end = static_cast<float>(r.end);
    record = &r;
    sound_number = voice->sound_number;
    voice_gain = table_at(image_->voice_gains, voice->gain_index);
    pitch_modulation = 1.0f;
    amplitude = 1.0f;
    if (r.loop_start < r.loop_end) {
      loop_start = static_cast<float>(r.loop_start);
      loop_end = static_cast<float>(r.loop_end);
      flags = Flag::loop;
    } else {
      loop_start = loop_end = -1.0f;
    }
    // The level starts at one attack step and the first render adds another, so an attack of 0.25
    // is heard as 0.5, 0.75 and 1 before the fourth block passes 1.
    if (r.attack >= 0.0f) {
      envelope_level = r.attack;
      envelope_step = r.attack;
      envelope_state = 1;
      flags |= Flag::envelope;
    } else {
      envelope_level = 1.0f;
      // Without an attack the note starts at full level. State 3 holds it until a release, and a
      // release of -2 selects state 5, where a note-off only ends the loop.
      envelope_state = r.release >= 0.0f ? 3 : r.release == -2.0f ? 5 : 0;
    }
  }
  if ((bits & change::level) != 0) level_gain = voice_gain * table_at(image_->level_curve, voice->level);
  if ((bits & change::pitch) != 0) {
    // The division truncates towards zero, so the remainder keeps its sign: -250 gives -2
    // semitones and -50 cents, read from entries 34 and 50 when note and base note are equal.
    const int s = voice->fine_pitch / 100;
    const int c = voice->fine_pitch - 100 * s;
    const int n = std::clamp(s + voice->note - r.base_note, -36, 36);
    pitch = image_->semitone_ratios[static_cast<std::size_t>(n + 36)] *
            image_->cent_ratios[static_cast<std::size_t>(100 + c)] * r.pitch_factor;
  }
  if ((bits & change::position) != 0) update_position(r, stereo);
  step = voice->pitch_factor * pitch;
  gain = voice->gain_factor * level_gain;
  // Stays set until the next note start, even if the step returns to 1: position may then hold a
  // fraction, which render_direct would ignore.
  if (step != 1.0f) flags |= Flag::resample;
  callback = flags == 0 ? Render::direct : Render::resampled;
}

// Speakers 0 to 3 sit at angles 64, 192, 320 and 448, and each fades out 128 steps to either side.
// A source at angle 0 therefore reads entry 64 for speakers 0 and 3 and leaves 1 and 2 silent.
void Channel::update_position(const DspParameterRecord& r, bool stereo) {
  const int a = voice->angle;
  auto& g = speaker;
  g[0] = pan(*image_, a + 64);
  g[1] = pan(*image_, a - 64);
  g[2] = pan(*image_, a - 192);
  g[3] = pan(*image_, a + 192);
  const float d = voice->distance;
  if (d >= 0.0f && d < r.near_radius) {
    // Near the listener the far speakers take a share of the near ones.
    const float k = (r.near_radius - d) * (1.0f / r.near_radius);
    // Picks the quarter the source is in; each far speaker copies the one diagonally opposite.
    // With a radius of 10 and a distance of 2.5 the share is 0.75.
    switch (((a + 64) >> 7) & 3) {
      case 0: g[1] = k * g[3], g[2] = k * g[0]; break;
      case 1: g[2] = k * g[0], g[3] = k * g[1]; break;
      case 2: g[3] = k * g[1], g[0] = k * g[2]; break;
      default: g[0] = k * g[2], g[1] = k * g[3]; break;
    }
  }
  // Comes after the near-radius step, which may have written the rear gains folded here. Stereo
  // mixing reads speakers 0 and 3 alone.
  if (stereo) {
    g[0] += 0.707f * g[1];
    g[3] += 0.707f * g[2];
    g[1] = g[2] = 0.0f;
  }
}

// Runs once per rendered block, so attack, decay and release are amounts per 64 samples. States 1,
// 2 and 4 are attack, decay and release; other states hold the level.
bool Channel::step_envelope() {
  const DspParameterRecord& r = record ? *record : AudioRomImage::default_record;
  float& level = envelope_level;
  switch (envelope_state) {
    case 1:
      level += envelope_step;
      if (level > 1.0f) {
        if (r.decay <= 0.0f) {
          level = r.sustain;
          envelope_state = 3;
        } else {
          level = 1.0f;
          envelope_state = 2;
          envelope_step = r.decay;
        }
      }
      break;
    case 2:
      level -= envelope_step;
      if (level <= r.sustain) {
        level = r.sustain;
        envelope_state = 3;
      }
      break;
    case 4:
      level -= envelope_step;
      if (level <= 0.0f) {
        // The callers still mark this block as rendered, so without the fill the previous block
        // would be heard again.
        output.fill(0.0f);
        stop();
        return true;
      }
      break;
    default: break;
  }
  // Callers set amplitude to 1 first; otherwise the level would compound from block to block.
  amplitude = level * amplitude;
  return false;
}

void Channel::render() {
  switch (callback) {
    case Render::direct: render_direct(); break;
    case Render::resampled: render_resampled(); break;
    case Render::none: break;
  }
}

void Channel::render_direct() {
  // A direct channel had no flags when its path was chosen, so this one is set by a later note-off
  // that starts a release.
  if ((flags & Flag::envelope) != 0) {
    amplitude = 1.0f;
    if (step_envelope()) {
      rendered = 1;
      return;
    }
  }
  fetch(block_frames, output.data());
  position += block_frames;
  rendered = 1;
}

void Channel::render_resampled() {
  pitch_modulation = 1.0f;
  amplitude = 1.0f;
  if ((flags & Flag::envelope) != 0 && step_envelope()) {
    rendered = 1;
    return;
  }
  // A step that is negative or not a number stands still rather than reading backwards.
  const float e = step > 0.0f ? std::min(8.0f, step) : 0.0f;
  int n = block_frames;
  // The spare samples cover the starting fraction and the right-hand neighbour. A step of 1.5
  // fetches 100, while the last frame reads no further than index 96.
  if ((flags & Flag::resample) != 0) n = std::min(max_fetch, static_cast<int>(block_frames * e) + 4);
  float scratch[scratch_size] = {};
  fetch(n, scratch);
  // Only the fraction is kept, because scratch[0] already holds the sample at the whole part of
  // position.
  const double base = position - std::floor(position);
  for (int k = 0; k < block_frames; ++k) {
    const double t = base + k * double{e};
    const int i = static_cast<int>(t);
    const float f = static_cast<float>(t - i);
    output[static_cast<std::size_t>(k)] = scratch[i] + (scratch[i + 1] - scratch[i]) * f;
  }
  position += block_frames * double{e};
  // The test on the bounds keeps the subtraction from looping forever. A position exactly on
  // loop_end stays there, and fetch then continues from loop_start.
  if ((flags & Flag::loop) != 0 && loop_end > loop_start)
    while (position > loop_end) position -= loop_end - loop_start;
  rendered = 1;
}

// Needs a record of format 1 or 3, which fetch checks before calling.
void Channel::read(std::int64_t first, int count, float* dst) {
  if (record->format == 1)
    image_->read_samples16(sample_base, first, count, dst);
  else
    image_->read_samples8(sample_base, first, count, dst);
}

void Channel::fetch(int n, float* dst) {
  // Silence and formats the board cannot play write zeros and never reach an end.
  const std::uint32_t format = record ? record->format : 0;
  if (format != 1 && format != 3) {
    if (format == 5 && !format_reported_) {
      spdlog::error("Audio: Unsupported audio format on channel {}; it plays silence", index);
      format_reported_ = true;
    }
    std::fill(dst, dst + n, 0.0f);
    return;
  }
  const auto p = static_cast<std::int64_t>(position);
  const bool looping = (flags & Flag::loop) != 0;
  const auto e = static_cast<std::int64_t>(looping ? loop_end : end);
  if (e >= p + n) {
    read(p, n, dst);
    return;
  }
  // The clamp gives 0 when position is already past the end. With a loop of 100 to 300, position
  // 290 and 64 samples wanted, 10 come from here and 54 from the loop start.
  int got = static_cast<int>(std::clamp<std::int64_t>(e - p, 0, n));
  read(p, got, dst);
  if (looping) {
    const auto start = static_cast<std::int64_t>(loop_start);
    // Repeats because a fetch can be longer than the loop; an empty loop skips this and is filled
    // with zeros.
    while (got < n && e > start) {
      const int chunk = static_cast<int>(std::min<std::int64_t>(n - got, e - start));
      read(start, chunk, dst + got);
      got += chunk;
    }
    std::fill(dst + got, dst + n, 0.0f);
    return;
  }
  std::fill(dst + got, dst + n, 0.0f);
  stop();
}

// Leaves rendered alone, so the last block still reaches the mixer.
void Channel::stop() {
  active = 0;
  voice->playing = 0;
}

void Channel::mix_into_stereo(const ChannelBlock& block, float g, float (&frames)[block_frames][2]) {
  const float left = block.speaker[3] * g;
  const float right = block.speaker[0] * g;
  for (int k = 0; k < block_frames; ++k) {
    const float s = block.samples[static_cast<std::size_t>(k)];
    frames[k][0] += s * left;
    frames[k][1] += s * right;
  }
}

void Channel::mix_into_quad(const ChannelBlock& block, float g, float (&frames)[block_frames][4]) {
  // The reverb's channel order is speakers 0, 2, 3, 1, and mix_with_reverb relies on it when it
  // pairs channels into left and right.
  const float gains[4] = {block.speaker[0] * g, block.speaker[2] * g, block.speaker[3] * g,
                          block.speaker[1] * g};
  for (int k = 0; k < block_frames; ++k) {
    const float s = block.samples[static_cast<std::size_t>(k)];
    for (int c = 0; c < 4; ++c) frames[k][c] += s * gains[c];
  }
}

} // namespace tvl::cgm
