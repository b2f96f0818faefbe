// The GPU-resident banks of the games' object models (140 banks, indexed by object-loader index).
// Construction and the calls of the loader registry exist so far; the banks come later.
#pragma once

namespace tvl {

class VulkanContext;
class SamplerCache;
class DeletionQueues;
class ObjectLoader;
struct ObjectModel;

class ModelManager {
public:
  static constexpr int bank_count = 140;

  // Publishes the process-wide instance.
  ModelManager(VulkanContext& context, SamplerCache& samplers, DeletionQueues& deletion);
  ~ModelManager();
  ModelManager(const ModelManager&) = delete;
  ModelManager& operator=(const ModelManager&) = delete;

  // Null while no manager exists.
  static ModelManager* instance();

  void reserve_bank(int bank, int count);
  void upload(ObjectLoader& loader);
  void update(ObjectModel& model);
  void release_bank(int bank);

private:
  VulkanContext* context_;
  SamplerCache* samplers_;
  DeletionQueues* deletion_;
};

} // namespace tvl
