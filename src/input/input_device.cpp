// Shared behaviour of the input devices: edge words, modes, pedals and axis bindings.
#include "input/input_device.hpp"

#include "core/axis_mapping.hpp"

#include <fmt/format.h>

namespace tvl {

// Holds the state the concrete devices share and the helpers that fill it from their events.
// Button events set held bits and one-frame edge bits, pedal actions then become full or zero
// pedal values, and axis events pass through a binding's response into an analog value. The
// axes_updated bits tell the manager's merge which analog values to take. Edges last until
// clear_frame_edges, while held bits last until a release or a mode change.
InputDevice::InputDevice(Config& config_, std::string name_, SDL_JoystickID instance_id_,
                         InputDeviceType type_, std::uint8_t mode_)
    : config(config_), name(std::move(name_)), instance_id(instance_id_), type(type_), mode(mode_) {}

bool InputDevice::handle_event(const SDL_Event&) { return false; }

void InputDevice::set_mode(std::uint8_t new_mode) {
  if (new_mode == mode) return;
  // The state of the mode being left is dropped, since a release arriving in the other mode would
  // not reach it and the button would stay held.
  if (mode == device_mode_ui)
    clear_navigation_state();
  else if (mode == device_mode_game)
    clear_game_state();
  mode = new_mode;
}

void InputDevice::clear_frame_edges() {
  actions_pressed = 0;
  actions_released = 0;
  nav_pressed = 0;
  nav_released = 0;
  axes_updated = 0;
}

void InputDevice::clear_navigation_state() {
  nav_held = 0;
  nav_pressed = 0;
  nav_released = 0;
}

void InputDevice::clear_game_state() {
  accelerator = brake = clutch = 0.0f;
  steering.store(0.0f);
  actions_held = actions_pressed = actions_released = 0;
}

bool InputDevice::apply_action_bits(std::uint32_t bits, std::uint32_t type_, std::uint32_t down_type,
                                    std::uint32_t up_type) {
  if (bits == 0) return false;
  if (type_ == down_type) {
    actions_held |= bits;
    // A press and release within one frame leave the bit in both edge words but not in the held
    // word.
    actions_pressed |= bits;
  } else if (type_ == up_type) {
    actions_held &= ~bits;
    actions_released |= bits;
  } else {
    return false;
  }
  return true;
}

bool InputDevice::apply_nav_bits(std::uint16_t bits, std::uint32_t type_, std::uint32_t down_type,
                                 std::uint32_t up_type) {
  // Only the low seven bits are navigation keys; a value of 0x80 becomes 0 and is not consumed.
  bits &= 0x7F;
  if (bits == 0) return false;
  if (type_ == down_type) {
    nav_held |= bits;
    nav_pressed |= bits;
  } else if (type_ == up_type) {
    nav_held &= static_cast<std::uint16_t>(~bits);
    nav_released |= bits;
  } else {
    return false;
  }
  return true;
}

void InputDevice::update_pedals_from_actions() {
  struct Pedal {
    GameAction action;
    float InputDevice::*value;
    std::uint8_t bit;
  };
  static constexpr Pedal pedals[] = {
      {GameAction::accelerator, &InputDevice::accelerator, axis_bit_accelerator},
      {GameAction::brake, &InputDevice::brake, axis_bit_brake},
      {GameAction::clutch, &InputDevice::clutch, axis_bit_clutch},
  };
  // A key pressed and let go within one frame leaves its pedal up: the key's state at the end
  // of the frame drives it, not the order of the frame's edges.
  for (const auto& pedal : pedals) {
    std::uint32_t bit = input_bit(static_cast<std::int32_t>(pedal.action));
    // A pedal without an edge this frame is skipped, so an unrelated button does not reset a pedal
    // that an axis has set.
    if (((actions_pressed | actions_released) & bit) == 0) continue;
    this->*pedal.value = (actions_held & bit) != 0 ? 1.0f : 0.0f;
    axes_updated |= pedal.bit;
  }
}

bool InputDevice::apply_axis(const AxisMapping& binding, std::int16_t raw) {
  float* target = nullptr;
  std::uint8_t bit = 0;
  switch (binding.input) {
    case AxisInput::accelerator:
      target = &accelerator;
      bit = axis_bit_accelerator;
      break;
    case AxisInput::brake:
      target = &brake;
      bit = axis_bit_brake;
      break;
    case AxisInput::clutch:
      target = &clutch;
      bit = axis_bit_clutch;
      break;
    case AxisInput::steering: {
      const float value = binding.steering_response(raw);
      if (value != steering.load() || value > 0.0f) {
        steering.store(value);
        axes_updated |= axis_bit_steering;
      }
      return true;
    }
    default: return false;
  }
  const float value = binding.pedal_response(raw);
  // A pedal resting at 0 sets no update bit, so its repeated events cannot override another device
  // in the merge. A pedal at 0.4 sets the bit on every event, and the drop from 0.4 to 0 sets it
  // once.
  if (value != *target || value > 0.0f) {
    *target = value;
    axes_updated |= bit;
  }
  return true;
}

std::string sanitize_device_name(const char* name) {
  std::string out;
  if (!name) return out;
  for (const char* p = name; *p; ++p) {
    // Without the unsigned cast, UTF-8 bytes from 0x80 up would be negative where char is signed,
    // and would be dropped as control characters.
    auto c = static_cast<unsigned char>(*p);
    // Printable ASCII and the bytes of UTF-8 sequences stay.
    if (c >= 0x20 && c != 0x7F) out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string make_vendor_product_id(std::uint16_t vendor, std::uint16_t product) {
  // Padding keeps both parts four digits wide: 0x12AB and 0x3 give 12AB-0003.
  return fmt::format("{:04X}-{:04X}", vendor, product);
}

std::string make_guid_id(SDL_JoystickGUID guid) {
  // Room for 32 hex digits and the terminating zero.
  char text[33] = {};
  SDL_JoystickGetGUIDString(guid, text, sizeof text);
  return text;
}

} // namespace tvl
