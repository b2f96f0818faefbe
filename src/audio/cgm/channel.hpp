// One of the board's 16 channels: turns its voice into 64-sample blocks read from the audio-ROM
// image, with pitch, envelope, loops and four-speaker gains.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::cgm {

class AudioRomImage;
struct DspParameterRecord;
struct Voice;

inline constexpr int block_frames = 64;

// What the output thread mixes of one channel: a copy handed over by the board thread.
struct ChannelBlock {
  std::uint8_t rendered = 0;
  std::int32_t sound_number = 0;
  float gain = 0.0f;
  float amplitude = 1.0f;
  std::array<float, 4> speaker{};
  std::array<float, block_frames> samples{};
};

// Owned by the board thread.
class Channel {
public:
  enum Flag : std::uint32_t { resample = 1, loop = 2, envelope = 4 };
  enum class Render : std::uint8_t { none, direct, resampled };

  // Recomputes the channel from its voice's change bits. stereo folds the rear speakers into the
  // front two.
  void update(bool stereo);
  void render();
  void render_direct();
  void render_resampled();
  // One envelope step; true when the release has finished and the channel stopped.
  bool step_envelope();
  // n samples from the current position into dst.
  void fetch(int n, float* dst);
  void stop();
  // Clears the channel and binds it to its voice.
  void reset(const AudioRomImage* image, Voice* bound_voice, int channel_index);

  static void mix_into_stereo(const ChannelBlock& block, float g, float (&frames)[block_frames][2]);
  static void mix_into_quad(const ChannelBlock& block, float g, float (&frames)[block_frames][4]);

  int index = 0;
  Render callback = Render::none;
  const DspParameterRecord* record = nullptr;
  Voice* voice = nullptr;
  std::uint8_t rendered = 0;
  std::uint8_t active = 0;
  std::uint32_t flags = 0;
  std::int32_t sound_number = 0;
  std::uint32_t sample_base = 0;
  float loop_start = -1.0f;
  float loop_end = -1.0f;
  float end = 0.0f;
  // Kept in double: long samples would lose the fraction in a float.
  double position = 0.0;
  float step = 1.0f;
  float pitch = 1.0f;
  float gain = 0.0f;
  float level_gain = 0.0f;
  float voice_gain = 0.0f;
  std::array<float, 4> speaker{};
  float pitch_modulation = 1.0f;
  float amplitude = 1.0f;
  float envelope_level = 0.0f;
  int envelope_state = 0;
  float envelope_step = 0.0f;
  std::array<float, block_frames> output{};

private:
  void read(std::int64_t first, int count, float* dst);
  void update_position(const DspParameterRecord& r, bool stereo);

  const AudioRomImage* image_ = nullptr;
  bool format_reported_ = false;
};

} // namespace tvl::cgm
