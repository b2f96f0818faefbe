// The channel control step and the output thread's mix.
#include "audio/cgm/channel_mixer.hpp"

#include "audio/cgm/board_tables.hpp"
#include "audio/cgm/reverb.hpp"
#include "audio/cgm/voice_bank.hpp"
#include "audio/cgm/volume_levels.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tvl::cgm {
namespace {

// 1/32767 as the board has it.
const float output_scale = std::bit_cast<float>(0x38000100u);
// The square root of one half, applied to each of the two speakers that are summed into one output
// side.
constexpr float half_power = 0.70710677f;

// The board's integer output stage: truncate, then drop 16 fraction bits.
float quantise(float v) {
  // A NaN would pass through the clamp, and converting it to an integer is undefined.
  if (std::isnan(v)) return 0.0f;
  constexpr float lo = static_cast<float>(std::numeric_limits<std::int32_t>::min());
  constexpr float hi = 2147483520.0f; // the largest float below 2^31
  const auto i = static_cast<std::int32_t>(std::clamp(v, lo, hi));
  // The shift rounds down, so 65536 gives 1 and 65535 gives 0, but -1 gives -1.
  return static_cast<float>(i >> 16);
}

} // namespace

ChannelMixer::ChannelMixer(const AudioRomImage& image, VolumeLevels& levels, Reverb& reverb,
                           VoiceBank& voices)
    : image_(image), levels_(levels), reverb_(reverb), voices_(voices) {
  reset();
}

// Binds channel i to voice i, which control_step depends on when it finds a channel by the voice's
// index.
void ChannelMixer::reset() {
  for (int i = 0; i < 16; ++i) channels_[static_cast<std::size_t>(i)].reset(&image_, &voices_[i], i);
  std::lock_guard guard(handover_lock_);
  for (ChannelBlock& b : handover_) b.rendered = 0;
}

void ChannelMixer::control_step() {
  // Without reverb the mix reads two speakers, so the rear gains have to be folded while the
  // channels are updated.
  const bool stereo = levels_.reverb.load(std::memory_order_relaxed) == 0;
  for (Voice* v : voices_.changed()) {
    // The first null ends the list of changed voices.
    if (!v) break;
    channels_[static_cast<std::size_t>(v->index)].update(stereo);
  }
  for (Channel& c : channels_)
    if (c.active) c.render();
  voices_.clear_changed();
  // Taken after rendering, so the output thread waits for the copy at most and not for the sample
  // work.
  std::lock_guard guard(handover_lock_);
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    Channel& c = channels_[i];
    // Tests rendered rather than active, so a channel that stopped during this step still hands
    // over its last block. A block the output thread has not mixed yet is replaced.
    if (!c.rendered) continue;
    ChannelBlock& b = handover_[i];
    b.rendered = 1;
    b.sound_number = c.sound_number;
    b.gain = c.gain;
    b.amplitude = c.amplitude;
    b.speaker = c.speaker;
    b.samples = c.output;
    c.rendered = 0;
  }
}

// Sounds numbered below the threshold follow the attract level, the others the game level. Level
// 255 gives a curve of 2 and a factor of 65536, which the 16-bit shift in quantise takes out
// again; level 240 gives half of that.
float ChannelMixer::channel_gain(const ChannelBlock& block) const {
  const bool attract = levels_.threshold.load(std::memory_order_relaxed) > block.sound_number;
  const int level = (attract ? levels_.attract_level : levels_.game_level).load(std::memory_order_relaxed);
  const float curve = level_gain_curve[static_cast<std::size_t>(std::clamp(level, 0, 255))];
  return curve * 32768.0f * block.gain * block.amplitude;
}

void ChannelMixer::mix_block(float* out) {
  if (levels_.reverb.load(std::memory_order_relaxed) != 0)
    mix_with_reverb(out);
  else
    mix_stereo(out);
}

void ChannelMixer::mix_stereo(float* out) {
  float frames[block_frames][2] = {};
  {
    std::lock_guard guard(handover_lock_);
    for (ChannelBlock& b : handover_) {
      if (!b.rendered) continue;
      Channel::mix_into_stereo(b, channel_gain(b), frames);
      // Each block is mixed once; a channel with no new block adds nothing next time.
      b.rendered = 0;
    }
  }
  for (int k = 0; k < block_frames; ++k) {
    out[2 * k] = quantise(frames[k][0]) * output_scale;
    out[2 * k + 1] = quantise(frames[k][1]) * output_scale;
  }
}

void ChannelMixer::mix_with_reverb(float* out) {
  float frames[block_frames][4] = {};
  {
    std::lock_guard guard(handover_lock_);
    for (ChannelBlock& b : handover_) {
      if (!b.rendered) continue;
      Channel::mix_into_quad(b, channel_gain(b), frames);
      b.rendered = 0;
    }
  }
  {
    // The handover lock is already released here, so the board thread can deliver blocks while the
    // reverb works.
    std::lock_guard guard(reverb_.lock);
    reverb_.process(frames);
  }
  for (int k = 0; k < block_frames; ++k) {
    float x[4];
    for (int c = 0; c < 4; ++c) x[c] = quantise(frames[k][c]);
    // Channels 1 and 2 carry speakers 2 and 3, the left side; channels 0 and 3 carry speakers 0
    // and 1, the right.
    out[2 * k] = x[1] * output_scale * half_power + x[2] * output_scale * half_power;
    out[2 * k + 1] = x[0] * output_scale * half_power + x[3] * output_scale * half_power;
  }
}

} // namespace tvl::cgm
