// The older game's cars in the scene: each car's objects (body, hood views, wheels, windows,
// damageable panels, crash blast and sparks), the models chosen by damage and view, the per-frame
// object step, the car's shadow, and the release of its objects when the race ends.
#pragma once

#include "assets/asset_handle.hpp"
#include "cgm/race_models.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace tvl::game {
struct CarEffectSlot;
}

namespace tvl::cgm {

// Object-tree nodes of one car, -1 for none.
struct CarObjects {
  std::int32_t body = -1;
  std::int32_t hood = -1;
  std::int32_t brakes = -1;
  std::int32_t crash_blast = -1;
  std::array<std::int32_t, 4> windows{-1, -1, -1, -1};
  std::array<std::int32_t, 4> wheels{-1, -1, -1, -1};
  // Front right, front left, rear right, rear left.
  std::array<std::int32_t, 4> side_panels{-1, -1, -1, -1};
  std::int32_t top_panel = -1;
  // Race cars only.
  std::array<std::int32_t, 3> sparks{-1, -1, -1};
  // The car's shadow quad in the world-quad table, -1 none.
  std::int32_t shadow_quad = -1;
};

inline constexpr std::size_t car_object_slots = 12;
// Main thread.
extern std::array<CarObjects, car_object_slots> car_objects;

// The 29 part names (after "TEMP") in their handle order, and the race textures' names.
extern const std::array<std::string_view, 29> car_part_names;
extern const std::array<std::string_view, 39> race_texture_names;

// Indices into a car's 29 part handles.
enum CarPart : std::uint8_t {
  part_frame = 0,
  part_wheel = 1,
  part_brakes = 3,
  part_windows = 4,
  part_hood_left = 8,
  part_hood_right = 9,
  part_front_right = 14,
  part_front_left = 17,
  part_rear_right = 20,
  part_rear_left = 23,
  part_top = 26,
};
// Indices into the shared objects.
inline constexpr std::size_t shared_wreck = 0;
inline constexpr std::size_t shared_crash_blast = 8;
inline constexpr std::size_t shared_sparks = 23;
// Indices into the race textures.
inline constexpr std::size_t texture_shadow = 6;

// The model number of the wreck.
inline constexpr std::int16_t wreck_model = 12;
// Bits of a car race record's flags: the car is a wreck, and its panels' damage levels.
inline constexpr std::uint32_t wreck_bit = 0x10;
inline constexpr std::uint32_t damage_bits = 0xFFC00000u;
// The effect slot of a race record that holds the car's shadow.
inline constexpr std::size_t shadow_effect_slot = 19;

// Per car model 0..11: side, forward and rearward spread of its shadow.
extern const std::array<std::array<float, 3>, 12> car_shadow_shapes;

// The handle of car `car`'s part (none outside 0..11 and 0..28).
AssetHandle car_part_handle(std::size_t car, std::size_t part);
std::int32_t create_car_part_object(AssetHandle model, std::int32_t parent, std::uint32_t flags);
// Car index limited to 0..11.
void create_car_objects(std::int32_t car, bool with_parts);
void reset_car_part_objects(std::int32_t car);
void apply_car_model(std::int32_t car, std::int32_t model, bool full);
AssetHandle car_model_handle(std::int32_t car, std::int32_t model);
// Re-applies the viewed car's model when its body no longer matches the view (switching into or
// out of an in-car view), so that the eye never sits inside the full body. A wreck stays a wreck.
void refresh_viewed_car_model();
void set_car_part_reflections(std::int32_t car, std::size_t panel_texture, std::size_t body_texture,
                              float amount);
void show_car_part(std::int32_t node, bool shown);
void update_car_object(std::int32_t car);
void release_car_objects(std::int32_t car);
// Stops one effect slot: its callback's last run, or without one its node hidden.
void release_car_part_objects(game::CarEffectSlot& slot);
void start_car_shadow(std::int32_t car);
void update_car_shadow(game::CarEffectSlot& slot, std::int32_t run);

} // namespace tvl::cgm
