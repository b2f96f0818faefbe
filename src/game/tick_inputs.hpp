// The controls latched once per simulation tick, the shifter and brake reads of the games' frame
// code, and the input manager the games read.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tvl {
class InputManager;
}

namespace tvl::game {

// Written and read by the simulation thread inside its ticks (and by resets while it is
// stopped).

// The pedal values of this tick, 0..1.
extern float accelerator_input;
extern float brake_input;
extern float clutch_input;
// The same values for the car and HUD code.
extern float accelerator_pedal;
extern float brake_pedal;
extern float clutch_pedal;
// The same values x 4096, rounded to nearest (0..4096).
extern std::int16_t accelerator_fixed;
extern std::int16_t brake_fixed;
extern std::int16_t clutch_fixed;
// The steering value of this tick, -1..1.
extern float steering_input;
// The value differs from the previous tick's (a NaN on either side counts as different).
extern bool steering_changed;
// The device driving steering is not a gamepad.
extern bool steering_not_gamepad;
// The steering device's three force gains in percent, one per force level 0..2.
extern std::array<float, 3> wheel_force_gains;

// Written by the simulation thread with the values above, read by the frame code: this tick's
// pedals, 0..1 (accelerator, brake, clutch). The frame never reads the tick's own copies, which
// the next tick rewrites while the frame runs.
extern std::array<std::atomic<float>, 3> frame_pedals;

// Main thread (the games' frame code).
// The brake x 4096 that the older game's menus read.
extern std::int16_t brake_fixed_latched;
// One latch per car slot: the frame code applies a car's model once, then sets its latch.
extern std::array<std::uint8_t, 8> car_model_applied;

// A pedal value x 4096, rounded to the nearest integer with halves away from zero.
std::int16_t pedal_fixed(float value);
// Whether this tick's steering value counts as a change from the previous one.
bool steering_differs(float previous, float current);

// Resets the steering model, then makes the manager the one the games read.
void attach_input_manager(InputManager& input);
// First thing in every simulation tick: the pedals, the steering value and its device's kind and
// force gains.
void latch_tick_inputs(InputManager& input);
// selected_gear from the attached manager: the held gear button of an H-pattern shifter (the
// lowest wins, none held is neutral), else the sequential gear with 255 for reverse.
void update_shifter_gear();
// brake_fixed_latched := pedal_fixed of the tick's brake (frame_pedals); returns it.
std::int32_t latch_brake_fixed();
void reset_player_model_latch();
// The attached manager's held actions (0 without one).
std::uint32_t held_actions();
// The menus' accelerator edge: latches the brake, then true once when the pedal reaches 2731 of
// 4096 while armed; it re-arms below 273.
bool accelerator_pressed();
void set_accelerator_armed(bool armed);

} // namespace tvl::game
