// The keyboard (and mouse) as an input device: key codes through the keyboard bindings.
#pragma once

#include "input/input_device.hpp"
#include "core/keyboard_mouse_mapping.hpp"

namespace tvl {

class KeyboardMouseDevice : public InputDevice {
public:
  KeyboardMouseDevice(Config& config, std::uint8_t mode);

  void open() override {}
  void close(bool) override {}
  void identify() override {}
  bool handle_event(const SDL_Event& event) override;
  void refresh_mapping() override;
  const InputDeviceMapping* mapping() const override { return &bindings; }

  bool on_key(const SDL_KeyboardEvent& key);

  KeyboardMouseMapping bindings;
};

// The navigation bit Escape gives when no Shift, Ctrl, Alt or GUI key is held, else 0.
std::uint16_t escape_nav_bit(SDL_Keycode key, std::uint16_t modifiers);

} // namespace tvl
