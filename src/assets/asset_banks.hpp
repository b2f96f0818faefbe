// Glue between asset groups and the GPU managers' banks (bank = object-loader index).
#pragma once

#include "assets/asset_handle.hpp"

namespace tvl {

struct ObjectModel;

// Re-uploads one model whose geometry game code has changed.
void update_gpu_model(ObjectModel& model);

} // namespace tvl

namespace tvl::game {

void reserve_texture_bank(int bank, int count);
void reserve_model_bank(int bank, int count);
// These three do nothing while the manager does not exist.
void release_texture(AssetHandle handle);
void release_texture_bank(int bank);
void release_model_bank(int bank);

} // namespace tvl::game
