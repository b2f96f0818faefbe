// ModelManager: the GPU-resident banks of the games' object models (140 banks, one per
// object-loader index).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "assets/asset_handle.hpp"

namespace tvl {

class DeletionQueue;
class DeletionQueues;
class GpuBuffer;
class GpuModel;
class ObjectLoader;
class SamplerCache;
class VulkanContext;
struct ObjectModel;

// Main thread only. Buffers a frame in flight may still read go to the deletion queue of the
// frame that is not current, never straight to destruction.
class ModelManager {
public:
  static constexpr int bank_count = 140;

  // Creates the transfer fence and publishes the process-wide instance.
  ModelManager(VulkanContext& context, SamplerCache& samplers, DeletionQueues& deletion);
  ~ModelManager();
  ModelManager(const ModelManager&) = delete;
  ModelManager& operator=(const ModelManager&) = delete;

  // Null while no manager exists.
  static ModelManager* instance();

  // Grows the bank to at least count slots; never shrinks.
  void reserve_bank(int bank, int count);
  // Converts and uploads every model of the loader that has three vertices in each part, in one
  // batch. On failure the bank is left as it was.
  void upload(ObjectLoader& loader);
  // Installs a finished bank (from a background load).
  void set_bank_models(int bank, std::vector<std::unique_ptr<GpuModel>>&& bank_models);
  // Re-uploads one model that game code changed, creating it when its slot is empty.
  void update(ObjectModel& model);
  // Null for an empty slot and for a handle outside the banks.
  GpuModel* get_model(AssetHandle handle) const;
  void release_bank(int bank);

  VulkanContext& context;
  SamplerCache& samplers;
  DeletionQueues& deletion_queues;
  vk::Fence transfer_fence;
  // Bank b, slot i: model of object (b, i); empty slots are null.
  std::array<std::vector<std::unique_ptr<GpuModel>>, bank_count> models;
  // Moves whenever a model of the bank is replaced, changed or removed: descriptor sets written
  // from a model's slot tables are stale once it differs from the value they were written with.
  std::array<std::uint32_t, bank_count> generations{};
  // 0 for a bank outside the manager.
  std::uint32_t generation(int bank) const {
    return bank >= 0 && bank < bank_count ? generations[std::size_t(bank)] : 0;
  }

private:
  // The model's buffers go to the release queue, then the model is deleted.
  void retire(std::unique_ptr<GpuModel>& model);
  // To the release queue, and while uploads are pending also past them.
  void release_buffer(std::unique_ptr<GpuBuffer> buffer);
};

} // namespace tvl
