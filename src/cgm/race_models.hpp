// The older game's race model table: 29 part models for each of 12 cars, then the race's 203
// shared objects (hulk, markers, crash flash, smoke, track objects) that bodies, effects and track
// objects address by their index in the shared list.
#pragma once

#include "assets/asset_handle.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tvl::cgm {

inline constexpr std::size_t car_part_count = 29;
inline constexpr std::size_t model_table_cars = 12;
inline constexpr std::size_t shared_object_count = 203;
inline constexpr std::size_t shared_object_base = car_part_count * model_table_cars;
inline constexpr std::size_t car_model_handle_count = shared_object_base + shared_object_count;

extern const std::array<std::string_view, shared_object_count> shared_object_names;

// Main thread: resolved at race set-up, read by the race frame.
extern std::array<AssetHandle, car_model_handle_count> car_model_handles;

// Index of the name in the shared list, -1 when it is not there.
std::int16_t shared_object_index(std::string_view name);
// The handle of shared object `index`; no_asset outside the list.
AssetHandle shared_object_handle(std::int32_t index);
// Looks every shared object up by name among the loaded groups (no_asset when none has it).
void resolve_shared_objects();

// Well-known places in the shared list.
inline constexpr std::int16_t hulk_model = 0;
inline constexpr std::int16_t crash_flash_first_model = 8;

} // namespace tvl::cgm
