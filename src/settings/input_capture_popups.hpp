// The popups that wait for a control to be pressed or moved while a binding is captured, and the
// button that shows a joystick's button or hat binding.
#pragma once

#include "ui/ui_context.hpp"

#include <cstdint>
#include <string_view>

namespace tvl {

class InputManager;
struct InputPageContext;

// A joystick button or hat binding; the first three bytes of a captured value read the same.
struct JoystickBinding {
  // 0 button, 1 hat, 255 empty.
  std::uint8_t kind = 255;
  std::uint8_t number = 0;
  // 1 up, 2 right, 4 down, 8 left.
  std::uint8_t hat_value = 0;

  static JoystickBinding from_captured(std::int32_t captured) {
    return JoystickBinding{static_cast<std::uint8_t>(captured & 0xff),
                           static_cast<std::uint8_t>((captured >> 8) & 0xff),
                           static_cast<std::uint8_t>((captured >> 16) & 0xff)};
  }
};

// "Input Mapping Prep": asks for the controls to be released before a joystick axis capture.
void draw_axis_capture_prep(const UiContext& ctx, InputManager& input, std::uint8_t device_type,
                            std::int32_t instance);
// "Input Mapping": true while open; the caller then reads the captured value, closes the popup when
// something was captured, and ends it with ui::end_modal.
bool draw_capture_prompt(const UiContext& ctx, InputManager& input, std::uint8_t device_type,
                         std::string_view element_name, std::uint8_t element);
bool draw_joystick_binding_button(const UiContext& ctx, const InputPageContext& context,
                                  JoystickBinding binding);

} // namespace tvl
