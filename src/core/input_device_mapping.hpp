// The head every device binding record begins with, and its configuration reader and writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/toml_fwd.hpp"
#include "core/input_device_type.hpp"

namespace tvl {

struct InputDeviceMapping {
  explicit InputDeviceMapping(std::uint8_t hold_gear_after_press);
  InputDeviceMapping(std::string name, std::string guid, InputDeviceType device_type,
                     std::uint8_t hold_gear_after_press);

  std::uint8_t changed = 0;
  std::string name;
  // The device id text; also the key of the device's table in the configuration file.
  std::string guid;
  InputDeviceType device_type = InputDeviceType::unknown;
  std::uint8_t hold_gear_after_press = 0;

  // Sets "name", "type" and "hold_gear_after_press", leaving the table's other keys.
  void write_toml(TomlTable& table) const;

  friend bool operator==(const InputDeviceMapping&, const InputDeviceMapping&) = default;
};

// (name, type) of a device table: a missing, non-string or empty "name" gives default_name; a
// missing or non-string "type" gives unknown.
std::pair<std::string, InputDeviceType> read_device_name_and_type(const TomlTable& table,
                                                                  std::string_view default_name);
// Takes "hold_gear_after_press" when it is a boolean.
void read_hold_gear_after_press(InputDeviceMapping& mapping, const TomlTable& table);

} // namespace tvl
