// Reading and writing the joystick and gamepad tables of the configuration file's input table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/toml_fwd.hpp"
#include "core/gamepad_mapping.hpp"
#include "core/joystick_mapping.hpp"

namespace tvl {

// Keyed by the device id text.
using JoystickMappingMap = std::unordered_map<std::string, JoystickMapping>;
using GamepadMappingMap = std::unordered_map<std::string, GamepadMapping>;

// A device table whose button, axis or hat index key is not a number raises
// std::invalid_argument or std::out_of_range; the configuration treats the file as bad.
void read_joystick_mappings(JoystickMappingMap& mappings, const TomlTable& table);
void read_gamepad_mappings(GamepadMappingMap& mappings, const TomlTable& table);
// Writes every record into its device table (keeping keys the program does not read) and drops
// the device tables that have no record.
void write_joystick_mappings(const JoystickMappingMap& mappings, TomlTable& table);
void write_gamepad_mappings(const GamepadMappingMap& mappings, TomlTable& table);

// "up", "right", "down", "left" (exact) with the low 8 bits of the index; none otherwise, and
// for an index that is not a number.
std::optional<HatKey> parse_hat_key(std::string_view hat_index, std::string_view direction);

} // namespace tvl
