// Menu choices stepped by keys and pads, or picked by a wheel's position.
#include "game/choice_stepper.hpp"

#include "core/game_action.hpp"
#include "core/input_device_type.hpp"
#include "game/game_clock.hpp"
#include "game/steering_model.hpp"
#include "input/input_manager.hpp"

#include <algorithm>

namespace tvl::game {

namespace {

// Turns one frame of steering input into a menu choice. read_choice_controls gathers keys, stick
// position, clock and device kind; ChoiceStepper::step then picks by wheel position or moves by
// one for each push, with timed repeats while it is held. push_direction reduces the input to -1,
// 0 or 1, keys first, and needs the direction held last frame to choose its threshold. A stepper
// carries state between frames, so each menu choice needs its own.
std::int32_t push_direction(const ChoiceControls& c, std::int32_t held_direction) {
  if (c.keys != 0) return c.keys;
  if (c.positional || c.keys_only) return 0;
  // Hysteresis: a push holds until the stick is back near the centre.
  const std::int32_t threshold = held_direction != 0 ? choice_release_position : choice_push_position;
  // A stick thrown straight from one side to the other reads as 0 for one frame, and the new push
  // counts from the next.
  if (c.position >= threshold) return held_direction < 0 ? 0 : 1;
  if (c.position <= -threshold) return held_direction > 0 ? 0 : -1;
  return 0;
}

} // namespace

std::int32_t ChoiceStepper::step(std::int32_t current, std::int32_t count, const ChoiceControls& controls) {
  // A count of 0 or less is treated as 1, so the choice is then 0.
  const std::int32_t top = std::max(count, 1) - 1;
  std::int32_t choice = std::clamp(current, 0, top);
  if (controls.positional && controls.wheel_choice != wheel_seen_) {
    // A turn of the wheel (and its first reading) picks by position; keys step from there.
    wheel_seen_ = controls.wheel_choice;
    choice = std::clamp(controls.wheel_choice, 0, top);
  }
  const std::int32_t direction = push_direction(controls, direction_);
  // A new push steps at once; a release only records the 0, so the next push counts as new.
  if (direction != direction_) {
    direction_ = direction;
    if (direction == 0) return choice;
    repeat_at_ = controls.now + choice_first_repeat_ms;
    return std::clamp(choice + direction, 0, top);
  }
  // The signed difference keeps the test right when the 32-bit clock wraps. Held from 0 ms, a push
  // steps at 0, 450, 630 and 810 ms.
  if (direction != 0 && static_cast<std::int32_t>(controls.now - repeat_at_) >= 0) {
    // Counted from now, so a slow frame gives one step and not a burst of late ones.
    repeat_at_ = controls.now + choice_repeat_ms;
    return std::clamp(choice + direction, 0, top);
  }
  return choice;
}

bool steering_is_keys() {
  InputManager* input = game_input.load();
  if (input == nullptr) return true;
  const auto type = static_cast<InputDeviceType>(input->steering_device_type());
  return type == InputDeviceType::unknown || type == InputDeviceType::kbd_mouse;
}

bool steering_holds_position() {
  InputManager* input = game_input.load();
  if (input == nullptr) return false;
  // Without a device the steer keys are the steering; a gamepad's stick springs back.
  const auto type = static_cast<InputDeviceType>(input->steering_device_type());
  return type != InputDeviceType::unknown && type != InputDeviceType::kbd_mouse &&
         type != InputDeviceType::joystick_gamecontroller &&
         input_device_category(type) != InputDeviceCategory::gamepad;
}

ChoiceControls read_choice_controls(std::int32_t count, std::int32_t range) {
  ChoiceControls c;
  c.position = steering_position.load();
  c.now = static_cast<std::uint32_t>(millisecond_clock.load());
  if (InputManager* input = game_input.load()) {
    const std::uint32_t held = input->actions_active.load();
    const bool left = (held & input_bit(static_cast<std::int32_t>(GameAction::steer_left))) != 0;
    const bool right = (held & input_bit(static_cast<std::int32_t>(GameAction::steer_right))) != 0;
    // Both keys held cancel out, as does neither.
    c.keys = left == right ? 0 : (left ? -1 : 1);
  }
  c.positional = steering_holds_position();
  c.keys_only = steering_is_keys();
  if (c.positional) c.wheel_choice = wheel_choice(count, range);
  return c;
}

std::int32_t step_choice(ChoiceStepper& stepper, std::int32_t current, std::int32_t count,
                         std::int32_t range) {
  return stepper.step(current, count, read_choice_controls(count, range));
}

} // namespace tvl::game
