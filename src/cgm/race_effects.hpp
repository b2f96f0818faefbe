// The effect slots that keep each older-game car's objects in step with its state every frame:
// body and hood models, brake lights, scrape sparks, wheels (height, spin, steering, blur),
// damageable panels and their reflections, all drawn translucent while the car is a ghost after a
// reset; and the race's per-car objects (car parts, shadow, smoke ring, crash flash).
#pragma once

#include "game/car_effect_slot.hpp"

#include <cstddef>
#include <cstdint>

namespace tvl::cgm {

// Slot layout of a car's race record: the crash flash takes slot 0 and the shadow the last.
inline constexpr std::size_t body_effect_slot = 1;
inline constexpr std::size_t light_effect_slot = 2;
inline constexpr std::size_t first_spark_slot = 3;
inline constexpr std::size_t first_wheel_slot = 6;
inline constexpr std::size_t first_damage_part_slot = 10;
inline constexpr std::size_t first_reflection_slot = 15;

void attach_body_callback(std::int32_t car);
void attach_light_callback(std::int32_t car);
void attach_spark_callbacks(std::int32_t car);
void attach_wheel_callback(std::int32_t car, std::int32_t wheel);
// Parts 0..3 the side panels (front right, front left, rear right, rear left), 4 the top.
void attach_damage_part_callback(std::int32_t car, std::int32_t part);
void attach_reflection_callback(std::int32_t car, std::int32_t part);
// The three body effects, each wheel's three effects and the top panel's damage (sparks not in
// demo races).
void attach_car_part_effects(std::int32_t car);

void update_body(game::CarEffectSlot& slot, std::int32_t run);
void update_brake_light(game::CarEffectSlot& slot, std::int32_t run);
void update_spark(game::CarEffectSlot& slot, std::int32_t run);
void update_wheel(game::CarEffectSlot& slot, std::int32_t run);
void update_damage_part(game::CarEffectSlot& slot, std::int32_t run);
void update_part_reflection(game::CarEffectSlot& slot, std::int32_t run);

// For every active car: its objects with parts, part effects and shadow, its 48 smoke objects and
// its hidden crash-flash object under the body; the flash wrecks the car through apply_car_model.
void create_race_car_objects();

} // namespace tvl::cgm
