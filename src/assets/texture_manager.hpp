// The GPU-resident banks of the games' textures (140 banks, indexed by object-loader index).
// Construction and the calls of the loader registry exist so far; the banks come later.
#pragma once

#include "assets/asset_handle.hpp"

namespace tvl {

class VulkanContext;
class SamplerCache;
class DeletionQueues;
class ObjectLoader;

class TextureManager {
public:
  static constexpr int bank_count = 140;

  // Publishes the process-wide instance.
  TextureManager(VulkanContext& context, SamplerCache& samplers, DeletionQueues& deletion);
  ~TextureManager();
  TextureManager(const TextureManager&) = delete;
  TextureManager& operator=(const TextureManager&) = delete;

  // Null while no manager exists.
  static TextureManager* instance();

  void reserve_bank(int bank, int count);
  void upload_bank(ObjectLoader& loader);
  void release_texture(AssetHandle handle);
  void release_bank(int bank);

private:
  VulkanContext* context_;
  SamplerCache* samplers_;
  DeletionQueues* deletion_;
};

} // namespace tvl
