// The effect slots that keep each newer-game car's objects in step with its state every frame:
// the body (its model, wrecked or whole, its reflection inside and outside tunnels, hidden from
// the in-car view), the brake lights and the four wheels (height, spin, steering, blur), all drawn
// translucent while the car is a ghost after a reset.
#pragma once

#include "game/car_effect_slot.hpp"

#include <cstddef>
#include <cstdint>

namespace tvl::neov {

// Slot layout of a car's race record: the crash flash takes slot 0 and the shadow the last.
inline constexpr std::size_t body_effect_slot = 1;
inline constexpr std::size_t brake_light_effect_slot = 2;
inline constexpr std::size_t first_wheel_blur_slot = 3;

// Each installs its slot over the car's object of the car object table (nothing for a car
// outside 0..7 or a wheel outside 0..3).
void attach_body_callback(std::int32_t car);
void attach_brake_light_callback(std::int32_t car);
void attach_wheel_blur_callback(std::int32_t car, std::int32_t wheel);

void update_body(game::CarEffectSlot& slot, std::int32_t run);
void update_brake_light(game::CarEffectSlot& slot, std::int32_t run);
void update_wheel_blur(game::CarEffectSlot& slot, std::int32_t run);

} // namespace tvl::neov
