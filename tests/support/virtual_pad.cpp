// A virtual game controller for the tests.
#include "support/virtual_pad.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace tvl::test {

VirtualPad::VirtualPad() {
  // Test windows share one display and only one has the input focus; a pad must still reach the
  // others, as a real pad reaches a program in a window of its own.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1u;
  desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1u;
  desc.name = "Virtual test pad";
  device_index_ = SDL_JoystickAttachVirtualEx(&desc);
  if (device_index_ < 0)
    throw std::runtime_error(std::string("SDL_JoystickAttachVirtualEx: ") + SDL_GetError());
  joystick_ = SDL_JoystickOpen(device_index_);
  if (joystick_ == nullptr) throw std::runtime_error(std::string("SDL_JoystickOpen: ") + SDL_GetError());
  // Triggers rest released, not half pulled.
  set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.0f);
  set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.0f);
}

VirtualPad::~VirtualPad() {
  const SDL_JoystickID id = instance_id();
  SDL_JoystickClose(joystick_);
  // Detach takes the device index of the moment, which the pad's instance id finds.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id) {
      SDL_JoystickDetachVirtual(i);
      break;
    }
  }
}

void VirtualPad::set_axis(SDL_GameControllerAxis axis, float value) {
  const bool trigger = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
  // A trigger's mapping spreads the joystick's whole range over released .. fully pulled.
  value = trigger ? std::clamp(value, 0.0f, 1.0f) * 2.0f - 1.0f : std::clamp(value, -1.0f, 1.0f);
  const auto raw = static_cast<Sint16>(std::lround(value >= 0.0f ? value * 32767.0f : value * 32768.0f));
  SDL_JoystickSetVirtualAxis(joystick_, axis, raw);
}

void VirtualPad::set_button(SDL_GameControllerButton button, bool down) {
  SDL_JoystickSetVirtualButton(joystick_, button, down ? SDL_PRESSED : SDL_RELEASED);
}

} // namespace tvl::test
