// The "Game Buttons" and "Navigation Buttons" tabs of the input page: game actions and menu keys
// bound to buttons (and, on joysticks, hat directions).
#pragma once

#include "settings/input_capture_popups.hpp"
#include "settings/input_settings_page.hpp"

#include <array>

namespace tvl {

// The slots the game-buttons table shows for actions 0 to 16.
using GamepadActionSlots = std::array<std::array<std::int32_t, 3>, 17>;
using JoystickActionSlots = std::array<std::array<JoystickBinding, 3>, 17>;

// The result comes back by value, indexed by action and then by slot, so it is a snapshot: after a
// bind or clear it has to be built again to show the change.
GamepadActionSlots gamepad_action_slots(const GamepadMapping& mapping);
JoystickActionSlots joystick_action_slots(const JoystickMapping& mapping);
// For each navigation key 0 to 6: the bound button (-1 none) / binding.
std::array<std::int32_t, 7> gamepad_navigation_buttons(const GamepadMapping& mapping);
// There is one binding per key here, against three slots per action in the game-buttons table.
std::array<JoystickBinding, 7> joystick_navigation_bindings(const JoystickMapping& mapping);

class GameButtonsPage final : public InputMappingPage {
public:
  GameButtonsPage(UiContext* ctx, InputPageContext* context)
      : InputMappingPage(ctx, "Game Buttons", context) {}

  void draw_gamepad(InputDeviceEntry& entry, GamepadMapping& mapping, std::uint8_t device_type,
                    bool connected, std::int32_t instance, InputDevice* device) override;
  void draw_joystick(InputDeviceEntry& entry, JoystickMapping& mapping, std::uint8_t device_type,
                     bool connected, std::int32_t instance, InputDevice* device) override;

  void bind_gamepad_button(GamepadMapping& mapping, GameAction action, int button);
  // The captured binding is a button when its kind is 0, named by number alone, and a hat
  // direction when its kind is 1, where number picks the hat and hat_value the direction.
  void bind_joystick_element(JoystickMapping& mapping, GameAction action, JoystickBinding captured);

private:
  // The slot type and the callables are template parameters, so one table layout can serve both
  // plain button numbers and JoystickBinding values. The 17 cells match the 17 actions of the slot
  // arrays, and a change to one count has to be made in both.
  template <class Slots, class Bound, class DrawSlot, class Clear, class Bind>
  void draw_action_table(const std::array<int, 17>& cells, const Slots& slots, Bound&& bound,
                         DrawSlot&& draw_slot, Clear&& clear, Bind&& bind, std::uint8_t type, bool connected,
                         std::int32_t instance, std::uint8_t mode);
  void draw_advanced_options(InputDeviceMapping& mapping, bool connected);
};

class NavigationButtonsPage final : public InputMappingPage {
public:
  NavigationButtonsPage(UiContext* ctx, InputPageContext* context)
      : InputMappingPage(ctx, "Navigation Buttons", context) {}

  void draw_gamepad(InputDeviceEntry& entry, GamepadMapping& mapping, std::uint8_t device_type,
                    bool connected, std::int32_t instance, InputDevice* device) override;
  void draw_joystick(InputDeviceEntry& entry, JoystickMapping& mapping, std::uint8_t device_type,
                     bool connected, std::int32_t instance, InputDevice* device) override;

  void bind_gamepad_button(GamepadMapping& mapping, MenuNavKey key, int button);
  // Takes the same kind of JoystickBinding as the game actions do, so a menu key can sit on a
  // button or on a hat direction.
  void bind_joystick_element(JoystickMapping& mapping, MenuNavKey key, JoystickBinding captured);

private:
  // The key list is a template parameter too, unlike the fixed 17 cells of the action table.
  template <class Keys, class Bound, class DrawSlot, class Clear, class Bind>
  void draw_navigation_table(const Keys& keys, Bound&& bound, DrawSlot&& draw_slot, Clear&& clear,
                             Bind&& bind, std::uint8_t type, bool connected, std::int32_t instance,
                             std::uint8_t mode);
};

} // namespace tvl
