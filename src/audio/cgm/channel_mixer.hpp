// The board's 16 channels and the mixer that sums their blocks into the stereo output, with or
// without the reverb.
#pragma once

#include "audio/cgm/channel.hpp"

#include <array>
#include <mutex>

namespace tvl::cgm {

class AudioRomImage;
class VoiceBank;
struct Reverb;
struct VolumeLevels;

class ChannelMixer {
public:
  ChannelMixer(const AudioRomImage& image, VolumeLevels& levels, Reverb& reverb, VoiceBank& voices);

  // Board thread: applies the changed voices, renders every active channel and hands the
  // rendered blocks to the output thread.
  void control_step();
  // Board thread: clears every channel and drops blocks not yet mixed.
  void reset();

  // Output thread: mixes the handed-over blocks into 64 interleaved stereo frames (128 floats,
  // which the caller zeroed). mix_stereo uses the front speakers only; mix_with_reverb sums four
  // speakers and runs the reverb.
  void mix_stereo(float* out);
  // The path the volume levels' reverb flag selects.
  void mix_block(float* out);
  void mix_with_reverb(float* out);

  Channel& channel(int i) { return channels_[static_cast<std::size_t>(i)]; }

private:
  float channel_gain(const ChannelBlock& block) const;

  const AudioRomImage& image_;
  VolumeLevels& levels_;
  Reverb& reverb_;
  VoiceBank& voices_;
  // Board thread only.
  std::array<Channel, 16> channels_{};
  // Guards handover_: written by the board thread after each control step, read and cleared by
  // the output thread when it mixes.
  std::mutex handover_lock_;
  std::array<ChannelBlock, 16> handover_{};
};

} // namespace tvl::cgm
