// Rotation-range control of steering wheels by Logitech, Thrustmaster and Fanatec. The
// vendor-specific range reports are not part of the program yet: every controller reports the
// wheel as unsupported and sets nothing.
#pragma once

#include <SDL.h>
#include <cstdint>
#include <memory>
#include <string>

namespace tvl {

struct WheelModelInfo {
  std::uint16_t product_id = 0;
  std::uint16_t min_degrees = 0;
  std::uint16_t max_degrees = 0;
  std::uint16_t method_flags = 0;
};

class WheelRangeController {
public:
  WheelRangeController(std::uint16_t vendor_id, std::uint16_t product_id, std::string vendor_name,
                       SDL_Joystick* joystick);
  virtual ~WheelRangeController() = default;

  // Sets the range in degrees; true on success.
  virtual bool set_range(std::uint16_t degrees);
  // The current range, 0 when it cannot be told.
  virtual std::uint16_t read_range();
  virtual const WheelModelInfo* model_info() const { return model; }

  // Sets the range found at start back, when this controller changed it.
  void restore_initial_range();
  bool has_set_range() const { return set_range_degrees != 0; }

  std::uint16_t vendor_id;
  std::uint16_t product_id;
  std::uint8_t supported = 0;
  std::uint16_t initial_range = 0;
  std::uint16_t set_range_degrees = 0;
  std::string vendor_name;
  std::string joystick_path;
  std::string last_message;
  const WheelModelInfo* model = nullptr;
};

class LogitechWheelRange : public WheelRangeController {
public:
  LogitechWheelRange(SDL_Joystick* joystick, std::uint16_t product_id);
};

class ThrustmasterWheelRange : public WheelRangeController {
public:
  ThrustmasterWheelRange(SDL_Joystick* joystick, std::uint16_t product_id);
};

class FanatecWheelRange : public WheelRangeController {
public:
  FanatecWheelRange(SDL_Joystick* joystick, std::uint16_t product_id);
};

// The controller for a vendor id, or null for other makers.
std::unique_ptr<WheelRangeController>
make_wheel_range_controller(std::uint16_t vendor_id, std::uint16_t product_id, SDL_Joystick* joystick);

} // namespace tvl
