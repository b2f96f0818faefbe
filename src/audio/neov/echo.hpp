// Neovista's echo unit: two cross-fed delay lines fed from the front pair, gated by the level
// of each block.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::neov {

struct EchoPreset {
  std::uint16_t length0, length1;
  std::int16_t g0, g1, g2, g3;
  std::int16_t spare[3];
  std::uint16_t gate;
};

inline constexpr int echo_preset_count = 12;
// Presets 1..12 are rows 0..11.
extern const EchoPreset echo_presets[echo_preset_count];

enum class EchoState : std::int16_t { off = 0, open = 1, gated = 2 };

class Echo {
public:
  static constexpr std::size_t line_capacity = 4096;

  Echo() { reset(); }

  // Everything off and silent, input gain 0x3FFF.
  void reset();
  // 0 switches the echo off and changes nothing else; 1..12 load that preset, higher numbers
  // the last one.
  void select_preset(std::uint16_t preset);
  void set_send(std::uint16_t left, std::uint16_t right);
  // Adds the echo of the front pair into all four panned channels of a 256-frame block of five
  // channels; nothing while off.
  void process(std::int16_t* block);

  EchoState state() const { return state_; }
  std::int16_t preset_row() const { return row_; }
  std::int16_t output_level() const { return output_level_; }
  std::int16_t current_left_send() const { return current_left_; }
  std::int16_t current_right_send() const { return current_right_; }
  std::int16_t left_send_target() const { return left_target_; }
  std::uint16_t right_send_target() const { return right_target_; }
  std::int16_t block_input_sum() const { return block_sum_; }

private:
  std::uint16_t length0_ = 0, length1_ = 0;
  std::int16_t g0_ = 0, g1_ = 0, g2_ = 0, g3_ = 0;
  // Loaded and set, never read: kept as the board's state.
  std::int16_t spare_[3] = {};
  std::uint16_t gate_ = 0;
  std::int16_t input_gain_ = 0;
  std::int16_t left_target_ = 0;
  std::uint16_t right_target_ = 0;
  EchoState state_ = EchoState::off;
  std::int16_t row_ = 0;
  std::int16_t output_level_ = 0;
  std::int16_t current_right_ = 0, current_left_ = 0;
  std::uint16_t position0_ = 0, position1_ = 0;
  std::int16_t last_tap0_ = 0, last_tap1_ = 0, block_sum_ = 0, scaled_input_ = 0;
  std::array<std::int16_t, line_capacity> line0_{};
  std::array<std::int16_t, line_capacity> line1_{};
};

} // namespace tvl::neov
