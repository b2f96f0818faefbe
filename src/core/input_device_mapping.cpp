// The common head of device binding records and its configuration keys.
#include "core/input_device_mapping.hpp"

#include "core/toml_value.hpp"

namespace tvl {

// Carries the fields shared by device records between memory and a configuration table. Writing
// stores the device type as key text, and reading parses that text back to the enum, so both
// directions rely on the same key names. The id text and the changed flag are not written here.
InputDeviceMapping::InputDeviceMapping(std::uint8_t hold_gear_after_press)
    : hold_gear_after_press(hold_gear_after_press) {}

InputDeviceMapping::InputDeviceMapping(std::string name, std::string guid, InputDeviceType device_type,
                                       std::uint8_t hold_gear_after_press)
    : name(std::move(name)),
      guid(std::move(guid)),
      device_type(device_type),
      hold_gear_after_press(hold_gear_after_press) {}

void InputDeviceMapping::write_toml(TomlTable& table) const {
  table["name"] = TomlValue(name);
  table["type"] = TomlValue(std::string(device_type_key_name(device_type)));
  // Any nonzero value is stored as true and read back as 1, so a 2 would return as 1.
  table["hold_gear_after_press"] = TomlValue(hold_gear_after_press != 0);
}

std::pair<std::string, InputDeviceType> read_device_name_and_type(const TomlTable& table,
                                                                  std::string_view default_name) {
  std::string name(default_name);
  if (const std::string* n = toml_string(table, "name"); n != nullptr && !n->empty()) name = *n;
  InputDeviceType type = InputDeviceType::unknown;
  if (const std::string* t = toml_string(table, "type")) type = parse_device_type_key(*t);
  return {std::move(name), type};
}

void read_hold_gear_after_press(InputDeviceMapping& mapping, const TomlTable& table) {
  // A missing or non-boolean key leaves the value set by the record's constructor.
  if (auto b = toml_bool(table, "hold_gear_after_press")) mapping.hold_gear_after_press = *b ? 1 : 0;
}

} // namespace tvl
