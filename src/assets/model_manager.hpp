// The GPU-resident banks of the games' assets (140 banks).
// Only construction exists so far; the banks come later.
#pragma once

namespace tvl {

class VulkanContext;
class SamplerCache;
class DeletionQueues;

class ModelManager {
public:
  ModelManager(VulkanContext& context, SamplerCache& samplers, DeletionQueues& deletion)
      : context_(&context), samplers_(&samplers), deletion_(&deletion) {}
  ModelManager(const ModelManager&) = delete;
  ModelManager& operator=(const ModelManager&) = delete;

private:
  VulkanContext* context_;
  SamplerCache* samplers_;
  DeletionQueues* deletion_;
};

} // namespace tvl
