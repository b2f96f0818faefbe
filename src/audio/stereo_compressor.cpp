// The look-ahead stereo compressor: soft-knee curve, program-dependent attack and release.
#include "audio/stereo_compressor.hpp"

#include <algorithm>
#include <cmath>

namespace tvl {

namespace {
// Turns loud stereo audio down with one gain for both channels. For each frame, process stores the
// input in a delay line, takes a target gain from curve, follows it with gain_ and then with the
// smoother envelope_, and applies the result to the frame that went in 186 frames earlier. The
// envelope's rate is chosen anew every 32 frames. The state carries over between calls, so blocks
// must come in playing order.
constexpr std::size_t sub_block_frames = 32;
} // namespace

void StereoCompressor::reset() {
  meter_ = 1.0f;
  meter_release_ = 9.846687e-05f;
  threshold_db_ = -24.0f;
  upper_knee_db_ = 30.0f;
  input_gain_ = 1.2589254f;
  knee_start_ = 0.06309572f;
  slope_ = 0.083333336f;
  release_exponent_ = 0.010666667f;
  attack_factor_ = 0.0128f;
  output_gain_a_ = 1.0f;
  output_offset_ = 0.0f;
  knee_sharpness_ = 1.9370363f;
  upper_output_db_ = -4.926532f;
  knee_end_ = 1.9952624f;
  output_gain_b_ = 1.5243901f;
  a3_ = 143.22917f;
  a2_ = 312.5f;
  a1_ = 91.145836f;
  a0_ = 703.125f;
  gain_ = 0.0f;
  envelope_ = 1.0f;
  peak_ = -1.0f;
  delay_length_ = 187;
  write_index_ = 0;
  read_index_ = 1;
  delay_.fill(0.0f);
}

float StereoCompressor::to_db(float x) { return 20.0f * std::log10(x); }

float StereoCompressor::from_db(float x) { return std::pow(10.0f, x / 20.0f); }

float StereoCompressor::finite_or(float x, float r) { return std::isfinite(x) ? x : r; }

float StereoCompressor::soft_knee(float a, float b, float d) {
  return (1.0f - std::exp(-b * (a - d))) / b + d;
}

float StereoCompressor::knee_polynomial(float a) const {
  return a3_ * a * a * a + a2_ * a * a + a1_ * a + a0_;
}

float StereoCompressor::curve(float a) const {
  if (a < knee_start_) return a;
  if (upper_knee_db_ <= 0.0f) return from_db((to_db(a) - threshold_db_) * slope_ + threshold_db_);
  if (a < knee_end_) return soft_knee(a, knee_sharpness_, knee_start_);
  // An input of 12 dB lies 6 dB past the knee's end at -24 + 30; with a slope of 1/12 that adds
  // 0.5 dB to -4.93, about -4.43 dB out.
  return from_db((to_db(a) - threshold_db_ - upper_knee_db_) * slope_ + upper_output_db_);
}

void StereoCompressor::process(const float* in, float* out) {
  for (std::size_t sub = 0; sub < block_frames; sub += sub_block_frames) {
    gain_ = finite_or(gain_, 1.0f);
    // Puts the gain on the quarter-sine scale of envelope_, which the sine below undoes. Just
    // after reset gain_ is 0, so the ratio is infinite and finite_or makes it 1 dB.
    const float x = std::asin(gain_) * 0.63661975f;
    float c = to_db(envelope_ / x);
    float rate;
    if (c < 0.0f) {
      c = finite_or(c, -1.0f);
      peak_ = -1.0f;
      const float a = (std::max(c, -12.0f) + 12.0f) * 0.25f;
      // Recovery is quicker the further the envelope lags: 12 dB behind gives 5 / 703, about 0.007
      // dB a frame, and near 0 dB about 0.00065.
      rate = from_db(5.0f / knee_polynomial(a));
    } else {
      c = finite_or(c, 1.0f);
      if (peak_ == -1.0f || c > peak_) peak_ = c;
      rate = 1.0f - std::pow(0.25f / std::max(0.5f, peak_), release_exponent_);
    }
    for (std::size_t n = sub; n < sub + sub_block_frames; ++n) {
      const float left = in[2 * n] * input_gain_;
      const float right = in[2 * n + 1] * input_gain_;
      delay_[2 * write_index_] = left;
      delay_[2 * write_index_ + 1] = right;
      const float level = std::max(std::fabs(left), std::fabs(right));
      const float target = level < 0.0001f ? 1.0f : curve(level) / level;
      float r = 1.0f;
      // A falling target is taken at once, with r at 1; only a rise is slowed.
      if (target > gain_) {
        const float m = to_db(target);
        const float k = m > -2.0f ? 2.0f : -m;
        r = from_db(k * attack_factor_) - 1.0f;
      }
      gain_ = finite_or(std::min(1.0f, (target - gain_) * r + gain_), 1.0f);
      if (rate < 1.0f)
        envelope_ += (x - envelope_) * rate;
      else
        envelope_ = std::min(1.0f, envelope_ * rate);
      const float y = std::sin(envelope_ * 1.5707964f);
      const float g = output_gain_a_ * output_gain_b_ * y + output_offset_;
      const float w = to_db(y);
      meter_ = w < meter_ ? w : meter_ + (w - meter_) * meter_release_;
      out[2 * n] = g * delay_[2 * read_index_];
      out[2 * n + 1] = g * delay_[2 * read_index_ + 1];
      write_index_ = (write_index_ + 1) % delay_length_;
      read_index_ = (read_index_ + 1) % delay_length_;
    }
  }
}

} // namespace tvl
