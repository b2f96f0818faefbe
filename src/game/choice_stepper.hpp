// Menu choices for every kind of steering control. A wheel holds its position, so its position
// picks the choice as the arcade cabinets read it; the steer keys and a pad's self-centring stick
// only ever rest at the centre or at full lock, so there each push steps the choice by one, and a
// held push repeats.
#pragma once

#include <cstdint>

namespace tvl::game {

// One frame's controls as the stepper reads them.
struct ChoiceControls {
  // The steer keys held: -1 left, 1 right, 0 neither or both.
  std::int32_t keys = 0;
  // The steering position, -2048 full left .. 2048 full right.
  std::int32_t position = 0;
  // The steering device holds its position (a wheel); false for the keys and a pad's stick.
  bool positional = false;
  // The steer keys are the only steering: the position they turn the wheel to lags behind them
  // and is no push of its own.
  bool keys_only = false;
  // The wheel's choice of the position (read only when positional).
  std::int32_t wheel_choice = 0;
  // The millisecond clock.
  std::uint32_t now = 0;
};

// A push of the stick counts beyond half lock and ends back inside a quarter.
inline constexpr std::int32_t choice_push_position = 1024;
inline constexpr std::int32_t choice_release_position = 512;
// A held push steps again after the first delay, then at the repeat interval.
inline constexpr std::uint32_t choice_first_repeat_ms = 450;
inline constexpr std::uint32_t choice_repeat_ms = 180;

// One choice's stepping state (main thread). reset() when its screen opens.
class ChoiceStepper {
public:
  // The choice of `count` (0 .. count - 1) after this frame's controls, from `current`.
  std::int32_t step(std::int32_t current, std::int32_t count, const ChoiceControls& controls);
  void reset() { *this = ChoiceStepper{}; }

private:
  std::int32_t direction_ = 0;
  std::uint32_t repeat_at_ = 0;
  // The wheel's choice last seen, -1 before the first frame.
  std::int32_t wheel_seen_ = -1;
};

// The game's steering device holds its position (a wheel or joystick), rather than the steer keys
// or a gamepad's stick.
bool steering_holds_position();
// The steer keys are the game's steering (no device, or the keyboard).
bool steering_is_keys();
// This frame's controls from the game's input manager and the steering model; the wheel's
// choice is game::wheel_choice(count, range).
ChoiceControls read_choice_controls(std::int32_t count, std::int32_t range);
// step() on the controls read for (count, range).
std::int32_t step_choice(ChoiceStepper& stepper, std::int32_t current, std::int32_t count,
                         std::int32_t range = 1);

} // namespace tvl::game
