// A joystick or wheel that SDL does not treat as a gamepad: buttons, hats and axes through its
// joystick bindings, force feedback through SDL haptics and the wheel's rotation range.
#pragma once

#include "input/input_device.hpp"
#include "core/joystick_mapping.hpp"
#include "input/wheel_range_controller.hpp"

#include <SDL_haptic.h>
#include <array>
#include <memory>

namespace tvl {

class JoystickDevice : public InputDevice {
public:
  // Takes ownership of the opened joystick.
  JoystickDevice(Config& config, std::string name, SDL_Joystick* joystick, InputDeviceType type,
                 std::uint8_t mode);
  ~JoystickDevice() override;

  void open() override;
  void close(bool skip_restore) override;
  void identify() override;
  bool handle_event(const SDL_Event& event) override;
  void update_force_feedback() override;
  void refresh_mapping() override;
  const InputDeviceMapping* mapping() const override { return &bindings; }
  float read_steering() override;

  bool on_button(const SDL_JoyButtonEvent& button, std::uint32_t type);
  bool on_nav_button(const SDL_JoyButtonEvent& button, std::uint32_t type);
  bool on_hat(std::uint8_t hat, std::uint8_t value);
  bool on_axis(std::uint8_t axis, std::int16_t value);

  std::int16_t steering_axis_index() const;
  void compute_force_gains();
  void setup_haptics();
  void apply_force(float level);
  void create_wheel_range_controller();
  void apply_wheel_range(std::uint16_t degrees);

  SDL_Joystick* joystick;
  SDL_Haptic* haptic = nullptr;
  // Hats 0..7 only; later hats are ignored.
  std::array<std::uint8_t, 8> last_hat_values{};
  JoystickMapping bindings;
  std::int16_t steering_axis = -1;
  std::uint8_t force_feedback_supported = 0;
  std::int32_t haptic_axes = 0;
  std::int32_t max_haptic_effects = 0;
  std::uint32_t haptic_effect_types = 0;
  float last_force_level = 0.0f;
  std::int32_t effect_id = -1;
  SDL_HapticEffect effect{};
  std::unique_ptr<WheelRangeController> wheel_range;
};

// The constant-effect level for a force level: the sign is inverted, a positive force pushing
// with a negative level.
std::int16_t force_to_effect_level(float level);

} // namespace tvl
