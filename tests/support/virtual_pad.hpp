// A gamepad that exists only in SDL: attached as a virtual game controller, so the program finds
// it as it finds a real pad (the device-added event, its mapping, its events), with the sticks,
// triggers and buttons a test sets. SDL must be initialised with its joystick and game
// controller parts while the pad lives.
#pragma once

#include <SDL.h>

namespace tvl::test {

class VirtualPad {
public:
  VirtualPad();
  ~VirtualPad();
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  // -1 .. 1 for a stick, 0 .. 1 for a trigger; SDL reports it at its next event pump.
  void set_axis(SDL_GameControllerAxis axis, float value);
  void set_button(SDL_GameControllerButton button, bool down);
  SDL_JoystickID instance_id() const { return SDL_JoystickInstanceID(joystick_); }

private:
  int device_index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

} // namespace tvl::test
