// Gamepad binding records, the bindings a new gamepad receives, and gamepad control names.
#include "core/gamepad_mapping.hpp"

#include "core/input_binding_tables.hpp"

namespace tvl {

// Converts gamepad buttons and axes to their configuration names and back by position in the name
// tables, and builds gamepad binding records. An index past the table gives an empty name, and an
// unknown name gives no index. A record starts with its buttons unbound; make_default then lays
// the driving buttons, three axes and the menu navigation over it.
std::string_view gamepad_button_name(std::size_t button) {
  return button < input_tables::gamepad_button_names.size() ? input_tables::gamepad_button_names[button]
                                                            : std::string_view{};
}

std::optional<std::size_t> parse_gamepad_button_name(std::string_view text) {
  for (std::size_t i = 0; i < input_tables::gamepad_button_names.size(); ++i) {
    if (input_tables::gamepad_button_names[i] == text) return i;
  }
  return std::nullopt;
}

std::string_view gamepad_axis_name(std::size_t axis) {
  return axis < input_tables::gamepad_axis_names.size() ? input_tables::gamepad_axis_names[axis]
                                                        : std::string_view{};
}

std::optional<std::size_t> parse_gamepad_axis_name(std::string_view text) {
  for (std::size_t i = 0; i < input_tables::gamepad_axis_names.size(); ++i) {
    if (input_tables::gamepad_axis_names[i] == text) return i;
  }
  return std::nullopt;
}

// The fills are needed because the button arrays have no initializer of their own, and a zero
// would not mean unbound: 0 is gear_reverse among the actions and up among the navigation keys.
GamepadMapping::GamepadMapping() : InputDeviceMapping(1) {
  buttons.fill(GameAction::none);
  nav_buttons.fill(MenuNavKey::none);
}

GamepadMapping::GamepadMapping(std::string name, std::string guid, InputDeviceType device_type)
    : InputDeviceMapping(std::move(name), std::move(guid), device_type, 1) {
  buttons.fill(GameAction::none);
  nav_buttons.fill(MenuNavKey::none);
}

// Sets these seven buttons and leaves the rest alone. The configuration reader also calls it for a
// gamepad whose navigation table is missing or empty.
void GamepadMapping::add_default_navigation() {
  nav_buttons[gamepad_button::south] = MenuNavKey::action;
  nav_buttons[gamepad_button::east] = MenuNavKey::back;
  nav_buttons[gamepad_button::start] = MenuNavKey::escape;
  nav_buttons[gamepad_button::dpad_up] = MenuNavKey::up;
  nav_buttons[gamepad_button::dpad_down] = MenuNavKey::down;
  nav_buttons[gamepad_button::dpad_left] = MenuNavKey::left;
  nav_buttons[gamepad_button::dpad_right] = MenuNavKey::right;
}

GamepadMapping GamepadMapping::make_default(const std::string& name, const std::string& guid,
                                            InputDeviceType device_type) {
  GamepadMapping mapping(name, guid, device_type);
  // Buttons the table does not list keep the none set by the constructor.
  for (const auto& binding : input_tables::default_gamepad_buttons) {
    mapping.buttons[binding.button] = binding.action;
  }
  // The third range number is the span of the first two: 32767 - (-32768) = 65535 for the stick.
  mapping.axes[gamepad_axis::left_x] =
      AxisMapping(AxisInput::steering, {-32768, 32767, 65535}, 1.5f, 0.025f, 0.0f);
  // The triggers rest at 0 instead of in the middle, so their span is 32767 - 0 = 32767.
  mapping.axes[gamepad_axis::left_trigger] =
      AxisMapping(AxisInput::brake, {0, 32767, 32767}, 1.0f, 0.0f, 0.0f);
  mapping.axes[gamepad_axis::right_trigger] =
      AxisMapping(AxisInput::accelerator, {0, 32767, 32767}, 1.0f, 0.0f, 0.0f);
  mapping.add_default_navigation();
  return mapping;
}

} // namespace tvl
