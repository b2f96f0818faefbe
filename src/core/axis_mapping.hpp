// One analog binding: the game input a raw axis drives, its calibrated range and its response
// curve (dead zones and linearity).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/toml_fwd.hpp"

namespace tvl {

enum class AxisInput : std::uint8_t {
  accelerator = 0,
  brake = 1,
  clutch = 2,
  steering = 3,
  none = 255,
};

enum class AxisRangeType : std::uint8_t {
  negative_to_positive = 0,
  positive_to_negative = 1,
  zero_to_positive = 2,
};

struct AxisRange {
  std::int16_t start = 0;
  std::int16_t end = 0;
  std::uint32_t span = 0;
};

// Raises config_parse_error for an input without a key.
std::string_view axis_input_key_name(AxisInput input);
// "wheel" also reads as steering; any other text gives none.
AxisInput parse_axis_input(std::string_view text);
std::string_view axis_input_display_name(AxisInput input); // "Invalid" above 3
std::string_view axis_range_type_name(AxisRangeType type); // "Unknown" above 2
// The full range of a type; types outside the table give the negative-to-positive range.
AxisRange default_axis_range(AxisRangeType type);
// |start| + |end| with 16-bit magnitudes (|-32768| = 32768).
std::uint32_t axis_span(std::int16_t start, std::int16_t end);

struct AxisMapping {
  // The unset binding.
  AxisMapping() = default;
  // Linearity is clamped to 0.2..5. A range whose span is 0 (or whose ends cannot form a
  // direction) is replaced by the default range of the input, so the responses never divide
  // by zero.
  AxisMapping(AxisInput input, AxisRange range, float linearity, float rest_deadzone, float end_deadzone);

  AxisInput input = AxisInput::none;
  AxisRangeType range_type = AxisRangeType::negative_to_positive;
  std::uint8_t is_pedal = 0;
  std::int16_t start = 0;
  std::int16_t end = 0;
  std::uint32_t span = 0;
  float rest_deadzone = 0.0f;
  float end_deadzone = 0.0f;
  float linearity = 1.0f;

  bool is_set() const { return input != AxisInput::none; }

  // -1..1; the sign follows raw.
  float steering_response(std::int32_t raw) const;
  // 0..1.
  float pedal_response(std::int32_t raw) const;

  // Reads an axis table; an axis without a valid "input" gives the unset binding.
  static void read_toml(AxisMapping& out, const TomlTable& table, bool has_range, bool full_range_default);
  // A fresh axis table; raises config_parse_error for an unset binding.
  static void write_toml(TomlValue& out, const AxisMapping& mapping, bool with_range);

  friend bool operator==(const AxisMapping&, const AxisMapping&) = default;
};

} // namespace tvl
