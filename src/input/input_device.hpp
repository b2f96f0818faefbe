// One physical controller's view of input: its SDL events turned into held, pressed and released
// action and navigation bits and four analog values, which the input manager merges each frame.
#pragma once

#include "core/game_action.hpp"
#include "core/input_device_mapping.hpp"
#include "core/input_device_type.hpp"

#include <SDL.h>
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace tvl {

class Config;
struct AxisMapping;

inline constexpr std::uint8_t device_mode_game = 0;
inline constexpr std::uint8_t device_mode_ui = 1;

// axes_updated bits.
inline constexpr std::uint8_t axis_bit_accelerator = 1;
inline constexpr std::uint8_t axis_bit_brake = 2;
inline constexpr std::uint8_t axis_bit_clutch = 4;
inline constexpr std::uint8_t axis_bit_steering = 8;

class InputDevice {
public:
  InputDevice(Config& config, std::string name, SDL_JoystickID instance_id, InputDeviceType type,
              std::uint8_t mode);
  virtual ~InputDevice() = default;
  InputDevice(const InputDevice&) = delete;
  InputDevice& operator=(const InputDevice&) = delete;

  virtual void open() = 0;
  // skip_restore: leave a wheel's rotation range as it is (the device is already gone).
  virtual void close(bool skip_restore) = 0;
  virtual void identify() = 0;
  // True when the event was consumed.
  virtual bool handle_event(const SDL_Event& event);
  virtual void update_force_feedback() {}
  virtual void refresh_mapping() = 0;
  virtual const InputDeviceMapping* mapping() const { return nullptr; }
  virtual float read_steering() { return 0.0f; }

  void set_mode(std::uint8_t new_mode);
  void clear_frame_edges();
  void clear_navigation_state();
  void clear_game_state();

  // Down or up edges of bits for the event type; false (not consumed) when bits is 0 or the
  // type is neither.
  bool apply_action_bits(std::uint32_t bits, std::uint32_t type, std::uint32_t down_type,
                         std::uint32_t up_type);
  bool apply_nav_bits(std::uint16_t bits, std::uint32_t type, std::uint32_t down_type, std::uint32_t up_type);
  // Accelerator, brake and clutch actions set their pedal to 1 on press and 0 on release.
  void update_pedals_from_actions();
  // Runs a raw axis value through its binding's response into the matching analog value.
  bool apply_axis(const AxisMapping& binding, std::int16_t raw);

  Config& config;
  std::string name;
  std::string id;
  SDL_JoystickID instance_id;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  InputDeviceType type;
  std::uint8_t mode;
  std::uint8_t axes_updated = 0;
  float accelerator = 0.0f;
  float brake = 0.0f;
  float clutch = 0.0f;
  // Written by the main thread's events and by the simulation thread's steering reads.
  std::atomic<float> steering{0.0f};
  std::uint32_t actions_held = 0;
  std::uint32_t actions_pressed = 0;
  std::uint32_t actions_released = 0;
  std::uint16_t nav_held = 0;
  std::uint16_t nav_pressed = 0;
  std::uint16_t nav_released = 0;
  std::array<float, 3> force_gains{60.0f, 80.0f, 100.0f};
};

// The name with every non-printable character removed.
std::string sanitize_device_name(const char* name);
// "{:04X}-{:04X}", vendor first.
std::string make_vendor_product_id(std::uint16_t vendor, std::uint16_t product);
// SDL's 32-digit GUID text.
std::string make_guid_id(SDL_JoystickGUID guid);

} // namespace tvl
