// Glue between asset groups and the GPU managers' banks (bank = object-loader index).
#pragma once

#include "assets/asset_handle.hpp"

#include <cstdint>

namespace tvl {

struct ObjectModel;

// Re-uploads one model whose geometry game code has changed.
void update_gpu_model(ObjectModel& model);
// Gives polygons of a model another texture of the model's own group and uploads the model again:
// a selector of 0 or more picks that one polygon (none when the model has fewer), -1 every polygon
// and -k the first k. Every level of detail changes alike. A texture index outside the group is
// refused, since it would name no picture.
void set_model_polygon_texture(AssetHandle model, std::int32_t selector, std::int32_t texture_index);

} // namespace tvl

namespace tvl::game {

void reserve_texture_bank(int bank, int count);
void reserve_model_bank(int bank, int count);
// These three do nothing while the manager does not exist.
void release_texture(AssetHandle handle);
void release_texture_bank(int bank);
void release_model_bank(int bank);

} // namespace tvl::game
