// The controls latched once per simulation tick.
#include "game/tick_inputs.hpp"
#include "game/boot_reset.hpp"

#include <algorithm>
#include <cmath>

#include <SDL.h>

#include "game/race_state.hpp"
#include "game/steering_model.hpp"
#include "core/game_action.hpp"
#include "core/input_device_type.hpp"
#include "input/input_manager.hpp"

namespace tvl::game {

// Takes one snapshot of the controls per simulation tick and offers the frame code its own reads
// of them. latch_tick_inputs copies pedals, steering and device properties from the input manager
// into plain variables for the tick, and the pedals also into the frame_pedals atomics. The frame
// code uses those atomics or the manager itself for gear, brake and the menus' accelerator press.
float accelerator_input = 0.0f;
float brake_input = 0.0f;
float clutch_input = 0.0f;
float accelerator_pedal = 0.0f;
float brake_pedal = 0.0f;
float clutch_pedal = 0.0f;
std::int16_t accelerator_fixed = 0;
std::int16_t brake_fixed = 0;
std::int16_t clutch_fixed = 0;
float steering_input = 0.0f;
bool steering_changed = false;
bool steering_not_gamepad = false;
std::array<float, 3> wheel_force_gains{100.0f, 100.0f, 100.0f};
std::array<std::atomic<float>, 3> frame_pedals{};
std::int16_t brake_fixed_latched = 0;
std::array<std::uint8_t, 8> car_model_applied{};

std::int16_t pedal_fixed(float value) {
  // A device that reports no number leaves the pedal released rather than at an undefined value.
  if (std::isnan(value)) return 0;
  // Clamps before rounding so that the result fits 16 bits: 0.5 gives 2048, while 8.0 would give
  // 32768 and is held at 32767.
  return static_cast<std::int16_t>(std::lround(std::clamp(value * 4096.0f, -32768.0f, 32767.0f)));
}

bool steering_differs(float previous, float current) {
  // NaN compares unequal to everything, itself included: a NaN on either side is a change.
  return !(previous == current);
}

void attach_input_manager(InputManager& input) {
  // The reset comes first, so code that finds the manager through game_input meets a cleared
  // steering model.
  reset_steering_model();
  game_input = &input;
}

void latch_tick_inputs(InputManager& input) {
  const auto latch = [](float value, float& latched, std::int16_t& fixed, float& pedal) {
    latched = value;
    fixed = pedal_fixed(value);
    pedal = value;
  };
  latch(input.accelerator.load(), accelerator_input, accelerator_fixed, accelerator_pedal);
  latch(input.brake.load(), brake_input, brake_fixed, brake_pedal);
  latch(input.clutch.load(), clutch_input, clutch_fixed, clutch_pedal);
  frame_pedals[0].store(accelerator_pedal, std::memory_order_relaxed);
  frame_pedals[1].store(brake_pedal, std::memory_order_relaxed);
  frame_pedals[2].store(clutch_pedal, std::memory_order_relaxed);

  // SDL refreshes its joystick state here, so the steering read has to follow it.
  SDL_JoystickUpdate();

  const float steering = input.read_steering();
  // Must be compared before the old value is overwritten. read_steering_position uses the result
  // to tell a fresh reading from a repeated one.
  steering_changed = steering_differs(steering_input, steering);
  steering_input = steering;

  const auto type = static_cast<InputDeviceType>(input.steering_device_type());
  steering_not_gamepad = type != InputDeviceType::joystick_gamecontroller &&
                         input_device_category(type) != InputDeviceCategory::gamepad;

  wheel_force_gains = input.steering_device_force_gains();
}

void update_shifter_gear() {
  const InputManager* input = game_input.load();
  // Without a manager the last gear and shifter type stay as they are.
  if (input == nullptr) return;
  // Loaded once, so the whole gear decision rests on the same set of held buttons.
  const std::uint32_t held = input->actions_held.load();
  std::uint8_t gear = 0;
  const bool h_pattern = input->gear_follows_held_button.load() != 0;
  shifter_type = h_pattern ? shifter_h_pattern : shifter_buttons;
  if (h_pattern) {
    for (const GameAction button :
         {GameAction::gear1, GameAction::gear2, GameAction::gear3, GameAction::gear4}) {
      if (held & input_bit(static_cast<std::int32_t>(button))) {
        // The button's own enum value serves as the gear number; with no gear button held, gear
        // stays 0.
        gear = static_cast<std::uint8_t>(button);
        break;
      }
    }
  } else {
    gear = static_cast<std::uint8_t>(effective_gear(input->gear.load(), held));
  }
  selected_gear = gear;
}

std::int32_t latch_brake_fixed() {
  brake_fixed_latched = pedal_fixed(frame_pedals[1].load(std::memory_order_relaxed));
  return brake_fixed_latched;
}

void reset_player_model_latch() { car_model_applied.fill(0); }

namespace {
// Main thread: the menus' accelerator edge detector.
bool accelerator_armed = true;
} // namespace

// The controls the last session latched, until the first tick latches them anew, and the menus'
// edge detector armed as a new process has it.
const BootValues tick_inputs_boot_values{
    shared_boot_resets(), accelerator_input, brake_input,          clutch_input,      accelerator_pedal,
    brake_pedal,          clutch_pedal,      accelerator_fixed,    brake_fixed,       clutch_fixed,
    steering_input,       steering_changed,  steering_not_gamepad, wheel_force_gains, brake_fixed_latched,
    car_model_applied,    accelerator_armed};

std::uint32_t held_actions() {
  const InputManager* input = game_input.load();
  return input != nullptr ? input->actions_held.load() : 0;
}

bool accelerator_pressed() {
  latch_brake_fixed();
  // The frame's merged pedal: the tick's latched copy belongs to the simulation thread.
  const InputManager* input = game_input.load();
  const std::int16_t a = pedal_fixed(input != nullptr ? input->accelerator.load()
                                                      : frame_pedals[0].load(std::memory_order_relaxed));
  // The wide gap between the two thresholds keeps a wavering pedal from firing twice. A pedal at
  // 0.7 (2867) returns true once; easing to 0.5 (2048) and pressing again returns false, and only
  // a drop to, say, 0.05 (205) arms it again.
  if (a < 273) {
    accelerator_armed = true;
    return false;
  }
  if (a >= 2731 && accelerator_armed) {
    accelerator_armed = false;
    return true;
  }
  return false;
}

// Disarming makes a pedal that is already down count only after it has been released below 273;
// arming lets a held pedal fire on the next call.
void set_accelerator_armed(bool armed) { accelerator_armed = armed; }

} // namespace tvl::game
