// The keyboard device.
#include "input/keyboard_mouse_device.hpp"

#include "core/config.hpp"

namespace tvl {
namespace {
// Shift, Ctrl, Alt and GUI; NumLock, CapsLock, Mode and ScrollLock do not count.
constexpr std::uint16_t held_modifier_mask = 0xFC3;
} // namespace

std::uint16_t escape_nav_bit(SDL_Keycode key, std::uint16_t modifiers) {
  if (key == SDLK_ESCAPE && (modifiers & held_modifier_mask) == 0) return menu_nav_bit(MenuNavKey::back);
  return 0;
}

// The keyboard has no SDL joystick behind it: the instance id is a fixed 0 and the id a fixed
// text, and identify() has nothing to do.
KeyboardMouseDevice::KeyboardMouseDevice(Config& config_, std::uint8_t mode_)
    : InputDevice(config_, "Keyboard and Mouse", 0, InputDeviceType::kbd_mouse, mode_),
      bindings(config_.keyboard_mouse_mapping()) {
  id = "KBM";
}

void KeyboardMouseDevice::refresh_mapping() { bindings = config.keyboard_mouse_mapping(); }

bool KeyboardMouseDevice::handle_event(const SDL_Event& event) {
  if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return false;
  // Auto-repeat sends further key-down events while a key is held; dropping them leaves one press
  // and one release.
  if (event.key.repeat != 0) return false;
  return on_key(event.key);
}

// In UI mode only Escape can yield a navigation bit. In game mode Escape is tested before the
// bindings, so an action bound to it is reached only with Shift, Ctrl, Alt or GUI held.
bool KeyboardMouseDevice::on_key(const SDL_KeyboardEvent& key) {
  std::uint16_t escape = escape_nav_bit(key.keysym.sym, key.keysym.mod);
  if (mode == device_mode_ui) return apply_nav_bits(escape, key.type, SDL_KEYDOWN, SDL_KEYUP);
  if (mode != device_mode_game) return false;
  if (escape != 0) return apply_nav_bits(escape, key.type, SDL_KEYDOWN, SDL_KEYUP);
  GameAction action = bindings.key_action(key.keysym.sym);
  if (action == GameAction::none) return false;
  bool consumed =
      apply_action_bits(input_bit(static_cast<std::int32_t>(action)), key.type, SDL_KEYDOWN, SDL_KEYUP);
  update_pedals_from_actions();
  return consumed;
}

} // namespace tvl
