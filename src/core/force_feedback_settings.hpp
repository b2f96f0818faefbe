// The force-feedback part of a joystick's bindings and its configuration table.
#pragma once

#include <array>
#include <cstdint>

#include "core/toml_fwd.hpp"

namespace tvl {

struct ForceFeedbackSettings {
  explicit ForceFeedbackSettings(bool enabled);

  std::uint8_t changed = 0;
  std::uint8_t enabled = 0;
  std::int16_t global_gain = 100;                       // 1..100 percent
  std::array<std::int16_t, 3> gain_levels{60, 80, 100}; // 1..100 percent each
  std::uint16_t wheel_range = 0;                        // degrees; 0 = leave the wheel's range as it is

  static void read_toml(ForceFeedbackSettings& settings, const TomlTable& table);
  static void write_toml(const ForceFeedbackSettings& settings, TomlTable& table);

  friend bool operator==(const ForceFeedbackSettings&, const ForceFeedbackSettings&) = default;
};

} // namespace tvl
