// The gamepad device.
#include "input/gamepad_device.hpp"

#include "core/config.hpp"

#include <spdlog/spdlog.h>

namespace tvl {

// Turns one SDL gamepad's button and axis events into the action bits, navigation bits, pedals and
// steering kept by the base class. The constructor's order matters: open sets the id, the id
// selects the bindings, and the bindings give the steering axis. After that handle_event feeds the
// base class's helpers according to the current mode, while read_steering polls the pad directly
// without waiting for an event.
GamepadDevice::GamepadDevice(Config& config_, std::string name_, SDL_GameController* gamepad_,
                             InputDeviceType type_, std::uint8_t mode_)
    : InputDevice(config_, sanitize_device_name(name_.c_str()),
                  SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gamepad_)), type_, mode_),
      gamepad(gamepad_) {
  open();
  bindings = config.gamepad_mapping(id, name, type);
  steering_axis = steering_axis_index();
}

GamepadDevice::~GamepadDevice() { close(false); }

void GamepadDevice::open() {
  identify();
  spdlog::info("SDL: Gamepad({}) - Identified as \"{}\"", instance_id, name);
  if (SDL_GameControllerHasRumble(gamepad))
    spdlog::info("SDL: Gamepad({}) - Rumble available", instance_id);
  else
    spdlog::info("SDL: Gamepad({}) - Rumble unavailable", instance_id);
}

void GamepadDevice::close(bool) {
  // Clearing the handle makes a second close harmless, as when the destructor runs after a removal
  // has already closed the pad.
  if (gamepad) {
    SDL_GameControllerClose(gamepad);
    gamepad = nullptr;
  }
}

void GamepadDevice::identify() {
  vendor_id = SDL_GameControllerGetVendor(gamepad);
  product_id = SDL_GameControllerGetProduct(gamepad);
  // SDL gives 0 for an unknown vendor or product, so both must be set; otherwise the GUID text
  // serves as the id.
  if (vendor_id != 0 && product_id != 0)
    id = make_vendor_product_id(vendor_id, product_id);
  else
    id = make_guid_id(SDL_JoystickGetGUID(SDL_GameControllerGetJoystick(gamepad)));
}

void GamepadDevice::refresh_mapping() {
  // The cached axis index must be recomputed with the bindings, or read_steering would apply the
  // wrong slot's response.
  bindings = config.gamepad_mapping(id, name, type);
  steering_axis = steering_axis_index();
}

std::int32_t GamepadDevice::steering_axis_index() const {
  // A slot's position is also its SDL axis number, which lets read_steering cast the result
  // straight to an SDL axis.
  for (std::size_t i = 0; i < bindings.axes.size(); ++i)
    if (bindings.axes[i].input == AxisInput::steering) return static_cast<std::int32_t>(i);
  return -1;
}

float GamepadDevice::read_steering() {
  if (steering_axis < 0 || !gamepad) return 0.0f;
  auto raw = SDL_GameControllerGetAxis(gamepad, static_cast<SDL_GameControllerAxis>(steering_axis));
  const float value = bindings.axes[static_cast<std::size_t>(steering_axis)].steering_response(raw);
  steering.store(value);
  return value;
}

bool GamepadDevice::handle_event(const SDL_Event& event) {
  switch (event.type) {
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      // Returning false lets the manager offer the event to the next device; the button limit also
      // guards both table lookups below.
      if (event.cbutton.which != instance_id || event.cbutton.button >= gamepad_button_count) return false;
      if (mode == device_mode_game) {
        GameAction action = bindings.buttons[event.cbutton.button];
        if (action == GameAction::none) return false;
        apply_action_bits(input_bit(static_cast<std::int32_t>(action)), event.type, SDL_CONTROLLERBUTTONDOWN,
                          SDL_CONTROLLERBUTTONUP);
        // Must follow the bit update, because the pedals are worked out from the edges just
        // recorded.
        update_pedals_from_actions();
        return true;
      }
      if (mode == device_mode_ui) {
        MenuNavKey key = bindings.nav_buttons[event.cbutton.button];
        if (key == MenuNavKey::none) return false;
        apply_nav_bits(menu_nav_bit(key), event.type, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP);
        return true;
      }
      return false;
    }
    case SDL_CONTROLLERAXISMOTION: {
      if (event.caxis.which != instance_id || mode != device_mode_game ||
          event.caxis.axis >= gamepad_axis_count)
        return false;
      const AxisMapping& binding = bindings.axes[event.caxis.axis];
      if (!binding.is_set()) return false;
      return apply_axis(binding, event.caxis.value);
    }
    default: return false;
  }
}

} // namespace tvl
