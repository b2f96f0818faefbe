// Effects that follow the older game's cars: skid marks laid by sliding wheels, tyre and body smoke,
// and the crash flash shown in a car's first effect slot.
#pragma once

#include "game/car_effect_slot.hpp"
#include "game/effect_nodes.hpp"
#include "game/vec3.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvl::cgm {

// Per frame and wheel: the shared skid marks, dark as the wheel's squeal for the viewed car.
void update_skid_mark(std::int32_t car, std::int32_t wheel, bool skidding);

// Each car's ring of 48 smoke objects; race set-up creates them, puffs take them in turn.
inline constexpr std::size_t smoke_ring_size = 48;
struct SmokeRing {
  std::array<std::int32_t, smoke_ring_size> objects{};
  std::uint8_t position = 0;
};
// Main thread.
extern std::array<SmokeRing, 8> smoke_rings;
// Creates the car's 48 hidden smoke objects (no parent) and starts its ring at 0.
void create_smoke_objects(std::int32_t car);
// One puff of tyre smoke (wheel 0..3) or body smoke (wheel 4); skipped when the pool is empty.
void start_tyre_smoke(std::int32_t car, std::int32_t wheel, bool flag);
void update_smoke_puff(game::EffectNode& node, std::int32_t run);
// The race textures the sparks (0 to 5) and the body smoke (8 to 31, the smoke texture list) show.
inline constexpr std::size_t first_smoke_texture = 8;
// Draws the object with race texture k (cgm::race_textures) instead of its model's own.
void set_node_race_texture(std::int32_t object, std::size_t texture);

// The crash flash: the car's flash object cycles through 15 frames, 40 ms each, the car turning
// into its wreck at the seventh.
void start_crash_flash(std::int32_t car);
void step_crash_flash(game::CarEffectSlot& slot, std::int32_t run);
// Called when the flash turns the car into its wreck (model kind 12); race set-up installs it.
extern void (*apply_wrecked_model)(std::int32_t car);
// Each car's flash object (object-tree index, -1 none); race set-up fills it.
extern std::array<std::int32_t, 8> crash_flash_objects;

} // namespace tvl::cgm
