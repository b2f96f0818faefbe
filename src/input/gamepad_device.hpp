// A gamepad as an input device: SDL's gamepad buttons and axes through its gamepad bindings.
#pragma once

#include "core/gamepad_mapping.hpp"
#include "input/input_device.hpp"

namespace tvl {

class GamepadDevice : public InputDevice {
public:
  // Takes ownership of the opened gamepad.
  GamepadDevice(Config& config, std::string name, SDL_GameController* gamepad, InputDeviceType type,
                std::uint8_t mode);
  ~GamepadDevice() override;

  void open() override;
  void close(bool skip_restore) override;
  void identify() override;
  bool handle_event(const SDL_Event& event) override;
  void refresh_mapping() override;
  const InputDeviceMapping* mapping() const override { return &bindings; }
  float read_steering() override;

  // The first axis slot bound to steering, or -1.
  std::int32_t steering_axis_index() const;

  SDL_GameController* gamepad;
  std::int32_t steering_axis = -1;
  GamepadMapping bindings;
};

} // namespace tvl
