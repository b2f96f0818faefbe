// Names and prompt-font glyphs of the elements of gamepads and joysticks, as the input mapping
// pages label their binding buttons and tooltips.
#pragma once

#include <cstdint>
#include <string_view>

namespace tvl {

// 1 Xbox, 2 PlayStation, 3 Nintendo, 0 any other gamepad.
int gamepad_label_family(std::uint8_t device_type);

std::string_view gamepad_axis_name(std::uint8_t device_type, int axis);
// UTF-8 of the axis glyph; "" when none.
std::string_view gamepad_axis_glyph(std::uint8_t device_type, int axis);
std::string_view gamepad_button_name(std::uint8_t device_type, int button);
// UTF-8 of the button glyph; null when the button has none.
const char* gamepad_button_glyph(std::uint8_t device_type, int button);

// Each of these returns a view of a text owned by the function, valid until its next call.
std::string_view joystick_axis_label(unsigned axis);
std::string_view joystick_button_label(unsigned button);
std::string_view joystick_number_label(unsigned number);
std::string_view joystick_hat_label(unsigned hat, std::uint8_t value);

std::string_view hat_direction_name(std::uint8_t value);
// Digits 0 to 9 have glyphs; "" above 9.
std::string_view joystick_number_glyph(unsigned number);
std::string_view hat_direction_glyph(std::uint8_t value);

// The UTF-8 text of one private-use code point (static storage per code point).
std::string_view prompt_glyph(char32_t code_point);

} // namespace tvl
