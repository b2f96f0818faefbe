// Wheel rotation-range controllers.
#include "input/wheel_range_controller.hpp"

namespace tvl {

WheelRangeController::WheelRangeController(std::uint16_t vendor, std::uint16_t product,
                                           std::string vendor_name_, SDL_Joystick* joystick)
    : vendor_id(vendor), product_id(product), vendor_name(std::move(vendor_name_)) {
  if (joystick) {
    if (const char* path = SDL_JoystickPath(joystick)) joystick_path = path;
  }
}

bool WheelRangeController::set_range(std::uint16_t) {
  last_message = "Setting the rotation range of this wheel is not supported.";
  return false;
}

std::uint16_t WheelRangeController::read_range() { return 0; }

void WheelRangeController::restore_initial_range() {
  if (set_range_degrees != 0 && initial_range != 0 && set_range(initial_range)) set_range_degrees = 0;
}

LogitechWheelRange::LogitechWheelRange(SDL_Joystick* joystick, std::uint16_t product)
    : WheelRangeController(0x046D, product, "Logitech", joystick) {}

ThrustmasterWheelRange::ThrustmasterWheelRange(SDL_Joystick* joystick, std::uint16_t product)
    : WheelRangeController(0x044F, product, "Thrustmaster", joystick) {}

FanatecWheelRange::FanatecWheelRange(SDL_Joystick* joystick, std::uint16_t product)
    : WheelRangeController(0x0EB7, product, "Fanatec", joystick) {}

std::unique_ptr<WheelRangeController>
make_wheel_range_controller(std::uint16_t vendor_id, std::uint16_t product_id, SDL_Joystick* joystick) {
  switch (vendor_id) {
    case 0x046D: return std::make_unique<LogitechWheelRange>(joystick, product_id);
    case 0x044F: return std::make_unique<ThrustmasterWheelRange>(joystick, product_id);
    case 0x0EB7: return std::make_unique<FanatecWheelRange>(joystick, product_id);
    default: return nullptr;
  }
}

} // namespace tvl
