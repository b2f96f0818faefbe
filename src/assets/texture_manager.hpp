// The GPU-resident banks of the games' assets (140 banks).
// Only construction exists so far; the banks come later.
#pragma once

namespace tvl {

class VulkanContext;
class SamplerCache;
class DeletionQueues;

class TextureManager {
public:
  TextureManager(VulkanContext& context, SamplerCache& samplers, DeletionQueues& deletion)
      : context_(&context), samplers_(&samplers), deletion_(&deletion) {}
  TextureManager(const TextureManager&) = delete;
  TextureManager& operator=(const TextureManager&) = delete;

private:
  VulkanContext* context_;
  SamplerCache* samplers_;
  DeletionQueues* deletion_;
};

} // namespace tvl
