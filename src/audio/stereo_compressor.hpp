// The look-ahead stereo compressor that Neovista's stereo output can pass through.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvl {

class StereoCompressor {
public:
  static constexpr std::size_t block_frames = 256;
  static constexpr std::size_t delay_capacity = 1024;

  StereoCompressor() { reset(); }

  // Back to the switched-on state: the curve and timing constants, gain 0, cleared delay line.
  void reset();
  // 256 interleaved left/right frames in, the same count out; in and out may not overlap.
  void process(const float* in, float* out);

  // The static gain curve: output level of an input level.
  float curve(float a) const;

  float gain() const { return gain_; }
  float envelope() const { return envelope_; }
  float peak() const { return peak_; }
  float meter() const { return meter_; }
  // Frames between a frame going in and coming out.
  std::size_t latency() const { return (write_index_ + delay_length_ - read_index_) % delay_length_; }

  static float to_db(float x);
  static float from_db(float x);
  static float finite_or(float x, float r);
  static float soft_knee(float a, float b, float d);

private:
  float knee_polynomial(float a) const;

  float meter_;
  float meter_release_;
  float threshold_db_;
  float upper_knee_db_;
  float input_gain_;
  float knee_start_;
  float slope_;
  float release_exponent_;
  float attack_factor_;
  float output_gain_a_;
  float output_offset_;
  float knee_sharpness_;
  float upper_output_db_;
  float knee_end_;
  float output_gain_b_;
  float a3_, a2_, a1_, a0_;
  float gain_;
  float envelope_;
  float peak_;
  std::uint64_t delay_length_;
  std::uint64_t write_index_;
  std::uint64_t read_index_;
  std::array<float, delay_capacity * 2> delay_;
};

} // namespace tvl
