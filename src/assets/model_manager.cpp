// Model manager: batched bank uploads, installed background banks, single-model updates and
// bank releases through the deletion queues.
#include "assets/model_manager.hpp"

#include <exception>
#include <stdexcept>

#include "assets/gpu_model.hpp"
#include "assets/object_loader.hpp"
#include "assets/object_loader_registry.hpp"
#include "assets/object_model.hpp"
#include "assets/transfer_batch.hpp"
#include "render/deferred_submissions.hpp"
#include "render/deletion_queue.hpp"
#include "render/gpu_buffer.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

namespace {

ModelManager* model_manager_instance = nullptr;

bool bank_in_range(int bank) { return bank >= 0 && bank < ModelManager::bank_count; }

void check_bank(int bank) {
  if (!bank_in_range(bank)) throw std::out_of_range("Model bank outside the model manager's banks");
}

} // namespace

ModelManager::ModelManager(VulkanContext& context, SamplerCache& samplers, DeletionQueues& deletion)
    : context(context), samplers(samplers), deletion_queues(deletion) {
  transfer_fence = context.device.createFence(vk::FenceCreateInfo{});
  model_manager_instance = this;
}

ModelManager::~ModelManager() {
  context.device.destroyFence(transfer_fence);
  if (model_manager_instance == this) model_manager_instance = nullptr;
  for (auto& bank : models) bank.clear();
}

ModelManager* ModelManager::instance() { return model_manager_instance; }

void ModelManager::retire(std::unique_ptr<GpuModel>& model) {
  if (!model) return;
  release_buffer(std::move(model->vertex_buffer));
  release_buffer(std::move(model->index_buffer));
  model.reset();
}

void ModelManager::release_buffer(std::unique_ptr<GpuBuffer> buffer) {
  if (!buffer) return;
  // An upload submitted without a wait, and not yet seen done, may still write it.
  context.collect_finished_uploads();
  if (context.uploads().pending() > 0) {
    release_after_gpu_use(context.uploads(), deletion_queues.release_queue(),
                          std::shared_ptr<GpuBuffer>(std::move(buffer)));
    return;
  }
  deletion_queues.release_queue().push_buffer(std::move(buffer));
}

void ModelManager::reserve_bank(int bank, int count) {
  check_bank(bank);
  if (count > 0 && models[bank].size() < std::size_t(count)) models[bank].resize(std::size_t(count));
}

void ModelManager::upload(ObjectLoader& loader) {
  const int bank = loader.index();
  check_bank(bank);
  const int n = loader.object_count();
  reserve_bank(bank, n);

  // Declared before the command buffer: a failure while recording frees them with it, nothing
  // having been submitted.
  std::vector<std::unique_ptr<GpuModel>> fresh(static_cast<std::size_t>(n));
  std::vector<std::unique_ptr<GpuBuffer>> staging;
  std::vector<vk::BufferMemoryBarrier2> release;
  std::vector<vk::BufferMemoryBarrier2> acquire;
  staging.reserve(2 * std::size_t(n));
  release.reserve(2 * std::size_t(n));

  CommandBufferGuard commands(context.device, context.command_pool,
                              begin_single_time_commands(context.command_pool, context.device));
  ModelGeometry geometry;
  for (int i = 0; i < n; ++i) {
    // Models are read by load_asset_group; one that is not is read now.
    const ObjectModel& m = loader.get_model(i);
    if (!all_parts_have_three_vertices(m.parts)) continue;
    convert_model_geometry(geometry, loader, m, samplers);
    auto model = std::make_unique<GpuModel>(context);
    ModelStagingBuffers pair;
    model->stage_geometry(pair, geometry, commands.get(), true, VK_QUEUE_FAMILY_IGNORED,
                          VK_QUEUE_FAMILY_IGNORED, release, acquire);
    fresh[std::size_t(i)] = std::move(model);
    if (pair.vertices) staging.push_back(std::move(pair.vertices));
    if (pair.indices) staging.push_back(std::move(pair.indices));
  }
  record_barriers(commands.get(), release);
  // Submitted without a wait: the frames that draw the bank are submitted after it on the same
  // queue, and its buffers are only ever destroyed past the pending uploads (retire). The staging
  // buffers go once it is done.
  std::vector<std::shared_ptr<void>> keep;
  keep.reserve(staging.size());
  for (auto& buffer : staging) keep.push_back(std::shared_ptr<GpuBuffer>(std::move(buffer)));
  staging.clear();
  context.submit_upload(commands.release(), std::move(keep));

  ++generations[std::size_t(bank)];
  for (int i = 0; i < n; ++i) {
    if (!fresh[std::size_t(i)]) continue;
    auto& slot = models[bank][std::size_t(i)];
    retire(slot);
    slot = std::move(fresh[std::size_t(i)]);
  }
}

void ModelManager::set_bank_models(int bank, std::vector<std::unique_ptr<GpuModel>>&& bank_models) {
  check_bank(bank);
  // A bank left by an earlier loader of this number may still be drawn by frames in flight.
  for (auto& model : models[bank]) retire(model);
  ++generations[std::size_t(bank)];
  models[bank] = std::move(bank_models);
  bank_models.clear();
}

void ModelManager::update(ObjectModel& model) {
  const int bank = asset_handle_loader(model.handle);
  const std::int32_t index = asset_handle_index(model.handle);
  const std::shared_ptr<ObjectLoader> loader = get_object_loader(bank);
  check_bank(bank);
  if (index < 0) throw std::out_of_range("Model index outside the model manager's banks");
  if (models[bank].size() <= std::size_t(index)) models[bank].resize(std::size_t(index) + 1);
  auto& slot = models[bank][std::size_t(index)];
  ++generations[std::size_t(bank)];
  if (slot) {
    std::vector<std::unique_ptr<GpuBuffer>> retired;
    std::exception_ptr failure;
    try {
      slot->update(*loader, model, samplers, retired);
    } catch (...) {
      failure = std::current_exception();
    }
    // Also after a failure: what the update retired may still be read by frames in flight.
    for (auto& buffer : retired) release_buffer(std::move(buffer));
    if (failure) std::rethrow_exception(failure);
    return;
  }
  create_gpu_model(slot, context, *loader, model, samplers);
}

GpuModel* ModelManager::get_model(AssetHandle handle) const {
  const int bank = asset_handle_loader(handle);
  if (!bank_in_range(bank)) return nullptr;
  const std::uint32_t index = std::uint32_t(asset_handle_index(handle));
  if (index >= models[bank].size()) return nullptr;
  return models[bank][index].get();
}

void ModelManager::release_bank(int bank) {
  if (!bank_in_range(bank)) return;
  for (auto& model : models[bank]) retire(model);
  ++generations[std::size_t(bank)];
  models[bank].clear();
}

} // namespace tvl
