// Background loading and GPU upload of asset groups.
// Only the calls the application makes exist so far; the loader comes later.
#pragma once

namespace tvl {

class VulkanContext;
class SamplerCache;

class AssetLoader {
public:
  AssetLoader(VulkanContext& context, SamplerCache& samplers) : context_(&context), samplers_(&samplers) {}
  AssetLoader(const AssetLoader&) = delete;
  AssetLoader& operator=(const AssetLoader&) = delete;
  // Stops the upload worker; further calls do nothing.
  void stop() {}

private:
  VulkanContext* context_;
  SamplerCache* samplers_;
};

} // namespace tvl
