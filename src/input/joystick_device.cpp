// The joystick device.
#include "input/joystick_device.hpp"

#include "core/config.hpp"
#include "input/force_feedback.hpp"

#include <algorithm>
#include <cmath>
#include <spdlog/spdlog.h>

namespace tvl {

// Runs an SDL joystick from opening to closing. Construction first identifies the device, then
// loads its bindings, and from those derives the steering axis, the force gains and the wheel
// range. After that, SDL events come in through handle_event and are turned by the bindings into
// action or navigation bits, with mode deciding which. Force travels the other way:
// update_force_feedback compares the wanted level with the last one and keeps a single constant
// haptic effect in step with it. effect_id is the state shared by these steps, and a negative
// value means that no effect exists.
std::int16_t force_to_effect_level(float level) {
  // A 16-bit integer reaches one further down than up, so each sign has its own scale: 1.0 gives
  // -32768, -1.0 gives 32767 and 0.5 gives -16384. Levels beyond 1 are cut by the clamp below, so
  // 1.5 also ends at -32768.
  double scaled = level > 0.0f ? level * -32768.0 : level * -32767.0;
  long rounded = std::lround(scaled);
  return static_cast<std::int16_t>(std::clamp<long>(rounded, -32768, 32767));
}

JoystickDevice::JoystickDevice(Config& config_, std::string name_, SDL_Joystick* joystick_,
                               InputDeviceType type_, std::uint8_t mode_)
    : InputDevice(config_, sanitize_device_name(name_.c_str()), SDL_JoystickInstanceID(joystick_), type_,
                  mode_),
      joystick(joystick_) {
  // Must come first: identify() inside it fills id, which the mapping lookup on the next line
  // uses, and the vendor and product ids that the range controller needs.
  open();
  bindings = config.joystick_mapping(id, name, type);
  steering_axis = steering_axis_index();
  compute_force_gains();
  if (haptic) setup_haptics();
  // Comes after the mapping is loaded because it applies the configured wheel range at once.
  create_wheel_range_controller();
}

JoystickDevice::~JoystickDevice() { close(false); }

void JoystickDevice::open() {
  identify();
  spdlog::info("SDL: Joystick({}) - Identified as \"{}\"", instance_id, name);
  if (SDL_JoystickIsHaptic(joystick) == SDL_TRUE) {
    haptic = SDL_HapticOpenFromJoystick(joystick);
    if (!haptic)
      spdlog::error("SDL: Joystick({}) - Error while opening haptics: {}", instance_id, SDL_GetError());
    else
      spdlog::info("SDL: Joystick({}) - Haptics available", instance_id);
  } else {
    spdlog::info("SDL: Joystick({}) - Haptics not available", instance_id);
  }
}

// Releases in reverse order of acquisition: the effect belongs to the haptic handle, and the
// haptic handle was opened from the joystick. Each handle is cleared once released, so the
// destructor can call this again after an explicit close without releasing anything twice.
void JoystickDevice::close(bool skip_restore) {
  if (!skip_restore && wheel_range && wheel_range->has_set_range()) wheel_range->restore_initial_range();
  if (haptic && effect_id >= 0) {
    SDL_HapticDestroyEffect(haptic, effect_id);
    effect_id = -1;
  }
  if (haptic) {
    SDL_HapticClose(haptic);
    haptic = nullptr;
  }
  if (joystick) {
    SDL_JoystickClose(joystick);
    joystick = nullptr;
  }
}

// SDL reports 0 for a vendor or product id it can't tell, so the id is built from the pair only
// when both are known and from the GUID otherwise.
void JoystickDevice::identify() {
  vendor_id = SDL_JoystickGetVendor(joystick);
  product_id = SDL_JoystickGetProduct(joystick);
  if (vendor_id != 0 && product_id != 0)
    id = make_vendor_product_id(vendor_id, product_id);
  else
    id = make_guid_id(SDL_JoystickGetGUID(joystick));
}

// The steering axis and the gains are derived from bindings, so they are recomputed whenever
// bindings is replaced. A configured wheel range of 0 leaves the wheel as it is.
void JoystickDevice::refresh_mapping() {
  bindings = config.joystick_mapping(id, name, type);
  steering_axis = steering_axis_index();
  compute_force_gains();
  if (bindings.force_feedback.wheel_range != 0) apply_wheel_range(bindings.force_feedback.wheel_range);
}

// When several axes are bound to steering, the lowest index wins; -1 tells read_steering that
// there is none.
std::int16_t JoystickDevice::steering_axis_index() const {
  std::size_t count = bindings.axes.size() % 256;
  for (std::size_t i = 0; i < count; ++i)
    if (bindings.axes[i].input == AxisInput::steering) return static_cast<std::int16_t>(i);
  return -1;
}

// Both factors are on a scale of 100: a global gain of 50 with a gain level of 80 gives 40, and a
// global gain of 100 leaves the level unchanged.
void JoystickDevice::compute_force_gains() {
  const auto& ff = bindings.force_feedback;
  for (std::size_t i = 0; i < 3; ++i)
    force_gains[i] = static_cast<float>(ff.global_gain) * static_cast<float>(ff.gain_levels[i]) / 100.0f;
}

// Polls the axis directly instead of waiting for a motion event. With no steering axis or after
// close it returns 0 and leaves the stored steering value untouched.
float JoystickDevice::read_steering() {
  if (steering_axis < 0 || !joystick) return 0.0f;
  std::int16_t raw = SDL_JoystickGetAxis(joystick, steering_axis);
  AxisMapping unset;
  const AxisMapping& binding = static_cast<std::size_t>(steering_axis) < bindings.axes.size()
                                   ? bindings.axes[static_cast<std::size_t>(steering_axis)]
                                   : unset;
  const float value = binding.steering_response(raw);
  steering.store(value);
  return value;
}

bool JoystickDevice::handle_event(const SDL_Event& event) {
  switch (event.type) {
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      // SDL queues the events of all joysticks together, so those of other instances are turned
      // down here.
      if (event.jbutton.which != instance_id) return false;
      if (mode == device_mode_game) return on_button(event.jbutton, event.type);
      if (mode == device_mode_ui) return on_nav_button(event.jbutton, event.type);
      return false;
    case SDL_JOYHATMOTION:
      if (event.jhat.which != instance_id) return false;
      return on_hat(event.jhat.hat, event.jhat.value);
    case SDL_JOYAXISMOTION:
      if (event.jaxis.which != instance_id) return false;
      return on_axis(event.jaxis.axis, event.jaxis.value);
    default: return false;
  }
}

// The event type goes along with its press and release values, which lets one path handle both.
// Buttons beyond the bindings or bound to nothing are reported as not consumed.
bool JoystickDevice::on_button(const SDL_JoyButtonEvent& button, std::uint32_t type_) {
  if (button.button >= bindings.buttons.size()) return false;
  GameAction action = bindings.buttons[button.button];
  if (action == GameAction::none) return false;
  apply_action_bits(input_bit(static_cast<std::int32_t>(action)), type_, SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP);
  update_pedals_from_actions();
  return true;
}

bool JoystickDevice::on_nav_button(const SDL_JoyButtonEvent& button, std::uint32_t type_) {
  if (button.button >= bindings.nav_buttons.size()) return false;
  MenuNavKey key = bindings.nav_buttons[button.button];
  if (key == MenuNavKey::none) return false;
  apply_nav_bits(menu_nav_bit(key), type_, SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP);
  return true;
}

// Compares the new position with the stored one by XOR. Going from up to up-right changes only the
// right bit, so up stays held and right is pressed in the second pass.
bool JoystickDevice::on_hat(std::uint8_t hat, std::uint8_t value) {
  if (hat >= last_hat_values.size()) return false;
  // Leaves before the stored value is updated, so the next event in game or UI mode is compared
  // with the last position handled in one of those modes.
  if (mode != device_mode_game && mode != device_mode_ui) return false;
  const std::uint8_t old = last_hat_values[hat];
  const std::uint8_t changed = old ^ value;
  bool consumed = false;
  // Every changed direction counts (a diagonal back to centre releases both), releases first so
  // an action bound to two directions stays held while one of them is.
  for (int pass = 0; pass < 2; ++pass) {
    const bool pressing = pass == 1;
    for (std::uint8_t direction : {hat_up, hat_right, hat_down, hat_left}) {
      // Skips directions that did not change and those whose new state belongs to the other pass.
      if (!(changed & direction) || ((value & direction) != 0) != pressing) continue;
      const HatKey key = make_hat_key(hat, direction);
      const std::uint32_t down = pressing ? 1u : 0u;
      if (mode == device_mode_game) {
        auto it = bindings.hats.find(key);
        if (it == bindings.hats.end()) continue;
        // The |= has no short circuit, so every changed direction is applied even after one was
        // consumed.
        consumed |= apply_action_bits(input_bit(static_cast<std::int32_t>(it->second)), down, 1u, 0u);
      } else {
        auto it = bindings.nav_hats.find(key);
        if (it == bindings.nav_hats.end()) continue;
        consumed |= apply_nav_bits(menu_nav_bit(it->second), down, 1u, 0u);
      }
    }
  }
  // Stored even when no binding matched, since the next comparison needs the real position.
  last_hat_values[hat] = value;
  return consumed;
}

bool JoystickDevice::on_axis(std::uint8_t axis, std::int16_t value) {
  if (mode != device_mode_game) return false;
  AxisMapping unset;
  const AxisMapping& binding = axis < bindings.axes.size() ? bindings.axes[axis] : unset;
  if (!binding.is_set()) return false;
  return apply_axis(binding, value);
}

// Probes what the haptic device can do. A failed query is logged and leaves its count at 0, which
// makes the support test at the end fail without further checks.
void JoystickDevice::setup_haptics() {
  if (const char* path = SDL_JoystickPath(joystick))
    spdlog::info("SDL: Joystick({}) - Device path: {}", instance_id, path);
  else
    spdlog::warn("SDL: Joystick({}) - Device path unavailable: {}", instance_id, SDL_GetError());
  if (SDL_HapticStopAll(haptic) == 0)
    spdlog::info("SDL: Joystick({}) - Stopped all haptics", instance_id);
  else
    spdlog::error("SDL: Joystick({}) - Failed to stop all haptic effects. Error: {}", instance_id,
                  SDL_GetError());
  int axes = SDL_HapticNumAxes(haptic);
  if (axes < 0) {
    spdlog::error("SDL: Joystick({}) - Failed to determine number of haptic axes: {}", instance_id,
                  SDL_GetError());
  } else {
    spdlog::info("SDL: Joystick({}) - Haptic axes available: {}", instance_id, axes);
    haptic_axes = axes;
  }
  int effects = SDL_HapticNumEffects(haptic);
  if (effects < 0) {
    spdlog::error("SDL: Joystick({}) - Failed to determine number of haptic effects that can be stored: {}",
                  instance_id, SDL_GetError());
  } else {
    spdlog::info("SDL: Joystick({}) - Number of haptics effects that can be stored: {}", instance_id,
                 effects);
    max_haptic_effects = effects;
  }
  unsigned features = SDL_HapticQuery(haptic);
  bool constant = false;
  if (features != 0) {
    // Keeps only part of the feature bits, dropping bits 2, 12 to 14 and 16 upward. The
    // constant-effect test reads the unmasked value.
    haptic_effect_types = features & 0x8FFB;
    constant = (features & SDL_HAPTIC_CONSTANT) != 0;
  } else {
    spdlog::error("SDL: Joystick({}) - Failed to determine supported haptic effects and features: {}",
                  instance_id, SDL_GetError());
  }
  // apply_force needs exactly these: the constant effect type, an axis to push on and room to
  // store one effect.
  force_feedback_supported = (constant && haptic_axes > 0 && max_haptic_effects > 0) ? 1 : 0;
  if (force_feedback_supported)
    spdlog::info("SDL: Joystick({}) - Device has necessary support for force feedback!", instance_id);
  else
    spdlog::info("SDL: Joystick({}) - Device lacks the necessary support for force feedback", instance_id);
}

void JoystickDevice::update_force_feedback() {
  if (!haptic || !force_feedback_supported || !bindings.force_feedback.enabled) return;
  // UI mode forces the level to 0, so a running effect is stopped while menus are shown.
  float level = mode == device_mode_ui ? 0.0f : force_feedback_level.load(std::memory_order_relaxed);
  // Only changes reach the device. As last_force_level starts at 0, no effect is created before
  // the first non-zero level.
  if (level == last_force_level) return;
  apply_force(level);
  last_force_level = level;
}

// Level 0 stops and destroys the effect, a level with an effect present updates it in place, and a
// level without one creates and starts it.
void JoystickDevice::apply_force(float level) {
  if (level == 0.0f) {
    if (effect_id >= 0) {
      if (SDL_HapticStopEffect(haptic, effect_id) != 0)
        spdlog::error("SDL: Joystick({}) - Could not stop haptic effect: {}", instance_id, SDL_GetError());
      SDL_HapticDestroyEffect(haptic, effect_id);
      effect_id = -1;
    }
    return;
  }
  if (effect_id >= 0) {
    // Only the level changes; the other fields still hold what was set at creation, as SDL takes
    // the whole structure on an update.
    effect.constant.level = force_to_effect_level(level);
    if (SDL_HapticUpdateEffect(haptic, effect_id, &effect) != 0)
      spdlog::error("SDL: Joystick({}) - Could not update haptic effect: {}", instance_id, SDL_GetError());
    return;
  }
  effect = SDL_HapticEffect{};
  effect.type = SDL_HAPTIC_CONSTANT;
  effect.constant.type = SDL_HAPTIC_CONSTANT;
  effect.constant.direction.type = SDL_HAPTIC_STEERING_AXIS;
  // Without a time limit the force holds until a later call changes or stops it.
  effect.constant.length = SDL_HAPTIC_INFINITY;
  effect.constant.level = force_to_effect_level(level);
  effect_id = SDL_HapticNewEffect(haptic, &effect);
  // effect_id stays negative here, so the next non-zero level that differs tries to create the
  // effect again.
  if (effect_id < 0) {
    spdlog::error("SDL: Joystick({}) - Could not create haptic effect: {}", instance_id, SDL_GetError());
    return;
  }
  if (SDL_HapticRunEffect(haptic, effect_id, SDL_HAPTIC_INFINITY) != 0)
    spdlog::error("SDL: Joystick({}) - Could not run haptic effect: {}", instance_id, SDL_GetError());
}

void JoystickDevice::create_wheel_range_controller() {
  if (auto controller = make_wheel_range_controller(vendor_id, product_id, joystick))
    wheel_range = std::move(controller);
  if (bindings.force_feedback.wheel_range != 0) apply_wheel_range(bindings.force_feedback.wheel_range);
}

void JoystickDevice::apply_wheel_range(std::uint16_t degrees) {
  if (!wheel_range) return;
  // last_message keeps the text of the latest failure, so a success has to clear it.
  if (wheel_range->set_range(degrees)) wheel_range->last_message.clear();
}

} // namespace tvl
