// Asset loader: the request queue and result map shared with the upload thread, its command pools
// and submissions, and the installation of finished groups on the main thread.
#include "assets/asset_loader.hpp"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

#include "core/app_globals.hpp"
#include "core/asset_store.hpp"
#include "assets/gpu_model.hpp"
#include "assets/model_manager.hpp"
#include "assets/object_loader.hpp"
#include "assets/object_loader_registry.hpp"
#include "assets/texture_manager.hpp"
#include "render/gpu_image.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

// Carries asset groups from the main thread to the upload thread and back. queue_request numbers a
// request and wakes the worker, which pops it, builds the result and posts it; the main thread
// then takes the result by id and installs its groups into the registry and the managers' banks.
// The queue and the result map have a lock each, and the functions here never hold both at once.
// The abandon calls have to cover a request in each of its states: queued, being worked on, or
// posted.
LoadedAssetGroup::LoadedAssetGroup() = default;
LoadedAssetGroup::LoadedAssetGroup(LoadedAssetGroup&&) noexcept = default;
LoadedAssetGroup& LoadedAssetGroup::operator=(LoadedAssetGroup&&) noexcept = default;

LoadedAssetGroup::~LoadedAssetGroup() {
  images.clear();
  models.clear();
  loader.reset();
}

std::istringstream loaded_file_stream(const AssetStore& store, LoadedAssetFile& file) {
  // A file of 5000 bytes read with max_bytes 4096 arrives with size 5000 and 4096 bytes, and is
  // refused here rather than parsed cut short.
  if (file.found && file.size > file.bytes.size())
    throw std::runtime_error(fmt::format("\"{}\" is longer than {} bytes", file.name, file.bytes.size()));
  if (!file.found) store.note_missing_file(file.name);
  // The bytes leave the file here, so a file can be turned into a stream only once.
  std::istringstream in(std::move(file.bytes));
  if (!file.found) in.setstate(std::ios::failbit);
  return in;
}

void delete_asset_load_result(std::unique_ptr<AssetLoadResult> result) {
  if (!result) return;
  result->groups.clear();
  result.reset();
}

void delete_asset_load_request(std::unique_ptr<AssetLoadRequest> request) { request.reset(); }

std::vector<int> install_loaded_asset_groups(AssetLoadResult& result) {
  std::vector<int> indices;
  indices.reserve(result.groups.size());
  for (LoadedAssetGroup& group : result.groups) {
    // A group without a loader gets no index, so the returned list can be shorter than the list of
    // groups.
    if (!group.loader) continue;
    const int index = register_object_loader(std::move(group.loader));
    // Set while the group still owns the models: the next step moves them into the manager.
    for (const auto& model : group.models)
      if (model) model->loader_index = index;
    if (ModelManager* models = ModelManager::instance())
      models->set_bank_models(index, std::move(group.models));
    if (TextureManager* textures = TextureManager::instance())
      textures->set_bank_images(index, std::move(group.images));
    indices.push_back(index);
  }
  // Also frees models and images that stayed in their group because a manager does not exist.
  result.groups.clear();
  return indices;
}

// The worker receives a reference to this loader before the pools exist, so its thread is started
// only after both have been created. The destructor does not run when a constructor throws, so the
// handler destroys the pools itself; the graphics pool is still null if its own creation failed.
AssetLoader::AssetLoader(VulkanContext& context, SamplerCache& samplers)
    : context(context), worker_(*this, context, samplers) {
  transfer_pool_ = create_command_pool(context, transfer_queue_kind);
  try {
    graphics_pool_ = create_command_pool(context, graphics_queue_kind);
    worker_.start();
  } catch (...) {
    if (graphics_pool_) context.device.destroyCommandPool(graphics_pool_);
    context.device.destroyCommandPool(transfer_pool_);
    throw;
  }
}

AssetLoader::~AssetLoader() {
  // The thread records into buffers of these pools, so it has to be joined before they are
  // destroyed.
  stop();
  context.device.destroyCommandPool(transfer_pool_);
  context.device.destroyCommandPool(graphics_pool_);
}

vk::CommandPool AssetLoader::create_command_pool(VulkanContext& context, int queue_kind) {
  std::uint32_t family = 0;
  // Bit 0 is tested first: kind 5 gives the graphics family although its transfer bit is set, kind
  // 4 gives the transfer family, and 0 and 2 throw.
  if (queue_kind & graphics_queue_kind)
    family = context.queue_families.graphics_family;
  else if (queue_kind < transfer_queue_kind)
    throw std::invalid_argument("Unexpected value when creating command pool");
  else
    family = context.queue_families.transfer_family;
  vk::CommandPoolCreateInfo info;
  info.flags = vk::CommandPoolCreateFlagBits::eTransient | vk::CommandPoolCreateFlagBits::eResetCommandBuffer;
  info.queueFamilyIndex = family;
  return context.device.createCommandPool(info);
}

std::int32_t AssetLoader::queue_request(std::vector<std::string>&& names, std::int32_t flags,
                                        std::vector<AssetFileRead>&& files) {
  std::int32_t id = 0;
  {
    std::unique_lock lock(request_lock_);
    // Taking the id under the lock keeps the queue in id order, and lets abandon_requests read a
    // limit that splits old requests exactly from later ones.
    id = next_request_id_.fetch_add(1);
    auto request = std::make_unique<AssetLoadRequest>();
    request->id = id;
    request->flags = flags;
    request->group_names = std::move(names);
    request->files = std::move(files);
    request->game = active_game.load();
    requests_.push_back(std::move(request));
  }
  names.clear();
  files.clear();
  // Called with request_lock_ released. The worker takes its own mutex and then request_lock_ to
  // look at the queue, so waking it from inside the lock would take the two in opposite order and
  // could deadlock.
  worker_.wake();
  return id;
}

bool AssetLoader::is_request_done(std::int32_t id) const {
  std::shared_lock lock(result_lock_);
  return results_.count(id) != 0;
}

std::unique_ptr<AssetLoadResult> AssetLoader::take_result(std::int32_t id) {
  std::unique_lock lock(result_lock_);
  const auto it = results_.find(id);
  if (it == results_.end()) return nullptr;
  std::unique_ptr<AssetLoadResult> result = std::move(it->second);
  results_.erase(it);
  return result;
}

void AssetLoader::stop() {
  if (stopped_) return;
  stopped_ = true;
  // The thread finishes the request it is working on but starts no other; requests still queued
  // stay in requests_.
  worker_.request_stop();
  worker_.join();
}

void AssetLoader::abandon_request(std::int32_t id) {
  std::unique_ptr<AssetLoadRequest> request;
  {
    std::unique_lock lock(request_lock_);
    const auto it = std::find_if(requests_.begin(), requests_.end(),
                                 [id](const std::unique_ptr<AssetLoadRequest>& r) { return r->id == id; });
    if (it != requests_.end()) {
      request = std::move(*it);
      requests_.erase(it);
    }
  }
  if (request) {
    delete_asset_load_request(std::move(request));
    return;
  }
  std::unique_ptr<AssetLoadResult> result;
  {
    // The request may have been popped, and even posted, since the first lock was released.
    // post_result works under this same lock, so either its result is found here or the id is
    // noted before the result arrives.
    std::unique_lock lock(result_lock_);
    if (const auto it = results_.find(id); it != results_.end()) {
      result = std::move(it->second);
      results_.erase(it);
    } else if (id > 0 && id < next_request_id_.load()) {
      abandoned_ids_.insert(id);
    }
  }
  // Nothing of an untaken result was ever installed, so no frame uses it: freed at once.
  delete_asset_load_result(std::move(result));
}

void AssetLoader::abandon_requests() {
  std::deque<std::unique_ptr<AssetLoadRequest>> requests;
  std::unordered_map<std::int32_t, std::unique_ptr<AssetLoadResult>> results;
  {
    std::unique_lock lock(request_lock_);
    // With the next id at 8, results of ids up to 7 are dropped when posted and 8 is kept. A
    // result posted between the two locks is either refused by this limit or swapped out below.
    abandoned_below_ = next_request_id_.load();
    requests.swap(requests_);
  }
  {
    std::unique_lock lock(result_lock_);
    results.swap(results_);
    // The limit now covers each id that was noted singly.
    abandoned_ids_.clear();
  }
  // Nothing of an untaken result was ever installed, so no frame uses it: freed at once.
  for (auto& [id, result] : results) delete_asset_load_result(std::move(result));
  for (auto& request : requests) delete_asset_load_request(std::move(request));
}

bool AssetLoader::has_requests() const {
  std::shared_lock lock(request_lock_);
  return !requests_.empty();
}

std::unique_ptr<AssetLoadRequest> AssetLoader::pop_request() {
  std::unique_lock lock(request_lock_);
  if (requests_.empty()) return nullptr;
  std::unique_ptr<AssetLoadRequest> request = std::move(requests_.front());
  requests_.pop_front();
  // Raised before the lock is released, so busy() cannot find the queue empty and the count still
  // at zero while a request changes hands.
  in_progress_.fetch_add(1);
  return request;
}

void AssetLoader::post_result(std::unique_ptr<AssetLoadResult> result) {
  // The request stops counting as in progress once its result is visible, or the post failed.
  struct Settled {
    std::atomic<std::int32_t>& count;
    std::atomic<std::uint64_t>& settled;
    ~Settled() {
      // Counted as settled before it stops being in progress, so a waiter that sees the loader
      // idle also sees the new total.
      settled.fetch_add(1);
      count.fetch_sub(1);
    }
  } settled{in_progress_, settled_};
  // Declared outside the lock's scope, so a dropped result frees its GPU objects after
  // result_lock_ is released.
  std::unique_ptr<AssetLoadResult> dropped;
  {
    std::unique_lock lock(result_lock_);
    const std::int32_t id = result->id;
    // The erase is both test and cleanup: it succeeds once for an abandoned id and forgets it.
    if (id < abandoned_below_.load() || results_.count(id) != 0 || abandoned_ids_.erase(id) != 0)
      dropped = std::move(result);
    else
      results_.emplace(id, std::move(result));
  }
}

vk::CommandPool AssetLoader::command_pool(int queue_kind) const {
  if (queue_kind & graphics_queue_kind) return graphics_pool_;
  if (queue_kind < transfer_queue_kind)
    throw std::invalid_argument("Unexpected value when getting a command pool");
  return transfer_pool_;
}

vk::CommandBuffer AssetLoader::begin_commands(int queue_kind) {
  return begin_single_time_commands(command_pool(queue_kind), context.device);
}

void AssetLoader::submit_transfer(vk::CommandBuffer command_buffer, vk::Fence fence, vk::Semaphore signal) {
  command_buffer.end();
  vk::SubmitInfo info;
  info.commandBufferCount = 1;
  info.pCommandBuffers = &command_buffer;
  // Without a semaphore the fence is the only sign that the transfer has finished.
  if (signal) {
    info.signalSemaphoreCount = 1;
    info.pSignalSemaphores = &signal;
  }
  context.transfer_queue->submit(info, fence);
}

void AssetLoader::free_commands(vk::CommandBuffer command_buffer, int queue_kind) {
  // The kind has to be the one the buffer was begun with, since it selects the pool the buffer is
  // returned to.
  context.device.freeCommandBuffers(command_pool(queue_kind), command_buffer);
}

} // namespace tvl
