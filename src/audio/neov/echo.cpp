// Neovista's echo unit.
#include "audio/neov/echo.hpp"

#include "audio/neov/fixed_point.hpp"

namespace tvl::neov {

namespace {
// Adds an echo to the four panned channels of a block by running the front pair through two delay
// lines that feed each other. select_preset() loads lengths and gains and clears the lines,
// set_send() only sets targets, and process() moves the sends towards them once per block. The
// block's summed input then decides the output level for the next block.
constexpr std::size_t frames = 256;
constexpr std::size_t channels = 5;
// Compared with a sum that saturates at 32767, so the gate opens at about 0.6 of that range.
constexpr std::int32_t gate_open_sum = 19661;
constexpr std::int16_t full_level = 0x7FFF;
} // namespace

void Echo::reset() {
  length0_ = length1_ = 0;
  g0_ = g1_ = g2_ = g3_ = 0;
  spare_[0] = spare_[1] = spare_[2] = 0;
  gate_ = 0;
  input_gain_ = 0x3FFF;
  left_target_ = 0;
  right_target_ = 0;
  state_ = EchoState::off;
  row_ = 0;
  output_level_ = 0;
  current_right_ = current_left_ = 0;
  position0_ = position1_ = 0;
  last_tap0_ = last_tap1_ = block_sum_ = scaled_input_ = 0;
  line0_.fill(0);
  line1_.fill(0);
}

void Echo::select_preset(std::uint16_t preset) {
  // The lines and positions stay as they are; the next preset clears them.
  if (preset == 0) {
    state_ = EchoState::off;
    return;
  }
  // Preset 1 is row 0; 12 and anything above give row 11.
  row_ = std::int16_t(std::min<int>(preset, echo_preset_count) - 1);
  const EchoPreset& p = echo_presets[row_];
  // Restarted with empty lines, so no position lies beyond a shorter new length and no old tail
  // sounds.
  position0_ = position1_ = 0;
  line0_.fill(0);
  line1_.fill(0);
  length0_ = p.length0;
  length1_ = p.length1;
  g0_ = p.g0;
  g1_ = p.g1;
  g2_ = p.g2;
  g3_ = p.g3;
  spare_[0] = p.spare[0];
  spare_[1] = p.spare[1];
  spare_[2] = p.spare[2];
  gate_ = p.gate;
  output_level_ = full_level;
  state_ = EchoState::open;
}

void Echo::set_send(std::uint16_t left, std::uint16_t right) {
  spare_[1] = std::int16_t(left & 0x7FFF);
  spare_[2] = std::int16_t(right & 0x7FFF);
  // Halved after masking: 0x7FFF gives 0x3FFF.
  left_target_ = std::int16_t((left & 0x7FFF) >> 1);
  right_target_ = std::uint16_t((right & 0x7FFF) >> 1);
}

void Echo::process(std::int16_t* block) {
  if (state_ == EchoState::off) return;
  // The left send creeps about 1 % of the way to its target per block, the right one jumps 99 %.
  current_left_ =
      saturate16(current_left_ + ((saturate16(left_target_ - current_left_) * 656 + 32768) >> 16));
  // With targets of 1000 and both sends at 0, one block brings the left to 10 and the right to
  // 990.
  current_right_ = saturate16(std::int32_t(right_target_) +
                              ((saturate16(current_right_ - right_target_) * 656 + 32768) >> 16));
  std::int32_t sum = 0;
  for (std::size_t f = 0; f < frames; ++f) {
    std::int16_t* out = block + f * channels;
    // Read before this frame's echo is added, so the echo returns only through the lines.
    const std::int32_t in = saturate16(out[0] + out[1]);
    sum = saturate16(sum + (in > 0 ? in : -in));
    scaled_input_ = std::int16_t(q15(in, input_gain_));
    // Both taps are read before either line is written, since each line takes in both.
    const std::int32_t t0 = line0_[position0_], t1 = line1_[position1_];
    // The output level scales only what is heard; the lines go on with the unscaled taps while
    // gated.
    const std::int32_t u0 = q15(t0, output_level_), u1 = q15(t1, output_level_);
    out[0] = saturate16(out[0] + q15(u0, current_left_));
    out[1] = saturate16(out[1] + q15(u0, current_right_));
    out[2] = saturate16(out[2] + q15(u1, current_left_));
    out[3] = saturate16(out[3] + q15(u1, current_right_));
    line0_[position0_] = saturate16(saturate16(q15(g0_, t0) + scaled_input_) + q15(g1_, t1));
    line1_[position1_] = saturate16(saturate16(q15(g2_, t1) + scaled_input_) + q15(g3_, t0));
    last_tap0_ = std::int16_t(t0);
    last_tap1_ = std::int16_t(t1);
    // Lengths must not exceed line_capacity, or the position would run outside the line.
    if (++position0_ >= length0_) position0_ = 0;
    if (++position1_ >= length1_) position1_ = 0;
  }
  block_sum_ = std::int16_t(sum);
  if (sum >= gate_open_sum) {
    output_level_ = full_level;
    state_ = EchoState::open;
  } else {
    state_ = EchoState::gated;
    output_level_ = std::int16_t(std::clamp((gate_ >> 7) - std::int32_t(output_level_), 0, 0x7FFF));
  }
}

} // namespace tvl::neov
