// The asset upload thread: request loop, group reading, batched texture and model uploads with
// queue-family hand-over, and failures turned into results the requester sees.
#include "assets/asset_upload_worker.hpp"

#include <algorithm>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "assets/asset_loader.hpp"
#include "assets/gpu_model.hpp"
#include "assets/object_loader.hpp"
#include "assets/object_loader_registry.hpp"
#include "platform/thread_name.hpp"
#include "assets/texture_manager.hpp"
#include "assets/transfer_batch.hpp"
#include "core/asset_store.hpp"
#include "render/gpu_buffer.hpp"
#include "render/gpu_image.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

namespace {

// Runs the upload thread: it sleeps until a request is queued, reads the files and groups from
// disk, uploads textures and then models, and posts a result even when loading failed. Each upload
// phase records its copies into one transfer command buffer and waits for the GPU before it
// returns. Where graphics work uses another queue, a second submission waits on the semaphore
// transfer_done_ and takes the resources over there. The four fences and the semaphore are reused
// from request to request, so a phase that fails must leave them fit for the next one.
constexpr std::uint64_t fragment_shader_stage = 0x80; // VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT
constexpr std::uint64_t vertex_input_stage = 0x4;     // VK_PIPELINE_STAGE_2_VERTEX_INPUT_BIT

// Reads one group as the request's flags ask; errors name the group.
std::unique_ptr<ObjectLoader> read_group(const std::string& name, std::int32_t flags, std::uint8_t game) {
  try {
    // Index 0 is a placeholder; the real one comes when the main thread registers the loader.
    auto loader = std::make_unique<ObjectLoader>(0, name, game);
    loader->read_index();
    if (flags & asset_load_models) loader->read_all_models();
    if (flags & asset_load_textures) loader->texture_loader().read_all_textures();
    return loader;
  } catch (const std::exception& e) {
    // The name is added because a request can hold several groups and its result carries a single
    // error text.
    throw std::runtime_error(fmt::format("Asset group \"{}\": {}", name, e.what()));
  }
}

// The whole file, or its first max_bytes; a file that cannot be opened is reported as not found,
// one that fails while it is read fails the request.
LoadedAssetFile read_file(const AssetFileRead& wanted, std::uint8_t game) {
  LoadedAssetFile file;
  file.name = wanted.name;
  const AssetStore* store = AssetStore::instance();
  if (store == nullptr) return file;
  std::ifstream in;
  // Opened at its end, so that tellg gives the size before anything is read.
  store->open_asset(in, wanted.name, std::ios::binary | std::ios::ate, game);
  if (!in.is_open()) return file;
  file.found = true;
  const std::streamoff end = in.tellg();
  if (end < 0)
    throw std::runtime_error(fmt::format("Data file \"{}\": its size cannot be read", wanted.name));
  file.size = static_cast<std::uint64_t>(end);
  // The full size stays in file.size, so the code that parses the file can tell a cut one: 5000
  // bytes with a limit of 4096 keeps 4096.
  const std::uint64_t keep = std::min(file.size, wanted.max_bytes);
  file.bytes.resize(static_cast<std::size_t>(keep));
  in.seekg(0);
  in.read(file.bytes.data(), static_cast<std::streamsize>(keep));
  // Fewer bytes than expected means that the read failed or the file shrank after it was measured.
  if (static_cast<std::uint64_t>(in.gcount()) != keep)
    throw std::runtime_error(fmt::format("Data file \"{}\": cannot be read", wanted.name));
  return file;
}

} // namespace

// The command buffers of one upload phase and the wait for its submissions; pending goes first,
// so a failure frees the command buffers (and what the caller declared earlier) only after the GPU.
struct UploadPhase {
  // The transfer buffer is recording from the start; the graphics guard stays empty until
  // submit_phase needs a second submission.
  UploadPhase(AssetLoader& owner, vk::Device device)
      : transfer(device, owner.command_pool(transfer_queue_kind), owner.begin_transfer_commands()),
        graphics(device, owner.command_pool(graphics_queue_kind), nullptr),
        pending(device) {}

  CommandBufferGuard transfer;
  CommandBufferGuard graphics;
  PendingFences pending;
};

// Only stores references and settings: the owner is still being constructed and its command pools
// do not exist yet.
AssetUploadWorker::AssetUploadWorker(AssetLoader& owner, VulkanContext& context, SamplerCache& samplers)
    : owner_(owner),
      context_(context),
      samplers_(samplers),
      families_(context.queue_families),
      same_queue_(context.upload_handover == UploadHandover::same_queue) {}

AssetUploadWorker::~AssetUploadWorker() {
  request_stop();
  // The thread creates and uses the fences and the semaphore, so it must have ended before they
  // are destroyed. Some handles can be null, when the thread never ran or their creation failed.
  join();
  for (vk::Fence& fence : fences_) {
    if (fence) context_.device.destroyFence(fence);
    fence = nullptr;
  }
  if (transfer_done_) context_.device.destroySemaphore(transfer_done_);
}

void AssetUploadWorker::start() {
  {
    std::lock_guard lock(mutex_);
    if (running_) return;
    // Set before the thread exists, because run() returns as soon as it finds running_ false. A
    // failed thread creation sets it back, so that start can be called again.
    running_ = true;
  }
  try {
    thread_ = std::thread(&AssetUploadWorker::run, this);
  } catch (...) {
    std::lock_guard lock(mutex_);
    running_ = false;
    throw;
  }
}

void AssetUploadWorker::request_stop() {
  std::lock_guard lock(mutex_);
  running_ = false;
  wake_.notify_all();
}

void AssetUploadWorker::wake() {
  // With the mutex held, the notification cannot fall between the thread's look at the queue and
  // its going to sleep, where it would be lost.
  std::lock_guard lock(mutex_);
  wake_.notify_all();
}

void AssetUploadWorker::join() {
  // Needs request_stop first, or it would wait for a loop that does not end. A second call finds
  // nothing to join and returns.
  if (thread_.joinable()) thread_.join();
}

void AssetUploadWorker::create_sync_objects() {
  for (vk::Fence& fence : fences_) fence = context_.device.createFence(vk::FenceCreateInfo{});
  transfer_done_ = context_.device.createSemaphore(vk::SemaphoreCreateInfo{});
}

void AssetUploadWorker::run() {
  platform::set_current_thread_name("TvlAssetUpload");
  // Without its fences the thread cannot upload, but it still answers every request.
  std::string setup_error;
  try {
    create_sync_objects();
  } catch (const std::exception& e) {
    setup_error = e.what();
    spdlog::error("Assets: the upload thread could not create its fences: {}", setup_error);
  }
  for (;;) {
    std::unique_ptr<AssetLoadRequest> request;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !running_ || owner_.has_requests(); });
      // Stopping wins over waiting requests, which stay in the owner's queue.
      if (!running_) return;
      request = owner_.pop_request();
    }
    // The main thread can abandon the request between the test of the queue and the pop, which
    // then returns null.
    if (!request) continue;
    try {
      std::unique_ptr<AssetLoadResult> result;
      std::string error;
      try {
        // A failed setup is thrown again for each request, so each requester gets the reason and
        // none polls forever.
        if (!setup_error.empty()) throw std::runtime_error(setup_error);
        result = process_request(*request);
      } catch (const std::exception& e) {
        error = e.what();
      } catch (...) {
        error = "unknown error";
      }
      if (!result) {
        spdlog::error("Assets: background load {:d} failed: {}", request->id, error);
        // The next request uses the same semaphore, so it is put right before this failure is
        // reported.
        recover_semaphore();
        result = std::make_unique<AssetLoadResult>();
        result->id = request->id;
        // AssetLoadResult::failed() looks only at whether the text is empty, so an exception with
        // an empty message still needs some text.
        result->error = error.empty() ? std::string("unknown error") : error;
      }
      owner_.post_result(std::move(result));
    } catch (const std::exception& e) {
      // An exception leaving the thread function would end the program, so a failure to post is
      // logged and the loop goes on.
      spdlog::error("Assets: background load {:d} could not post its result: {}", request->id, e.what());
    }
    delete_asset_load_request(std::move(request));
  }
}

void AssetUploadWorker::recover_semaphore() {
  // The flag is set only when a phase threw after its transfer submission and before the graphics
  // submission that waits on the semaphore was accepted. Nothing will then consume the signal, and
  // a binary semaphore must not be signalled again before a wait has consumed it, so it is
  // replaced.
  if (!semaphore_signalled_) return;
  try {
    context_.device.destroySemaphore(transfer_done_);
    // Cleared so that a failed creation leaves no destroyed handle for the destructor to destroy
    // again.
    transfer_done_ = nullptr;
    transfer_done_ = context_.device.createSemaphore(vk::SemaphoreCreateInfo{});
    semaphore_signalled_ = false;
  } catch (const std::exception& e) {
    spdlog::error("Assets: the upload thread could not replace its semaphore: {}", e.what());
  }
}

// A fence may be reset only when no pending submission uses it. That holds here because the phases
// of the request before waited for theirs, even when they failed.
void AssetUploadWorker::reset_fences() { context_.device.resetFences(fences_); }

std::unique_ptr<AssetLoadResult> AssetUploadWorker::process_request(AssetLoadRequest& request) {
  auto result = std::make_unique<AssetLoadResult>();
  result->id = request.id;
  result->files.reserve(request.files.size());
  // Files and groups are all read before any GPU work, so a read error ends the request with
  // nothing submitted.
  for (const AssetFileRead& file : request.files) result->files.push_back(read_file(file, request.game));
  result->groups.resize(request.group_names.size());
  for (std::size_t k = 0; k < request.group_names.size(); ++k)
    result->groups[k].loader = read_group(request.group_names[k], request.flags, request.game);

  // Declared after the result: freed before it, and only once the phases waited for the GPU.
  std::vector<std::unique_ptr<GpuBuffer>> staging;
  if (request.flags & asset_load_reserve_staging)
    staging.reserve(std::size_t(count_transfer_resources(result->groups, unsigned(request.flags))));
  // Once is enough for both phases: textures use fences 0 and 1, models 2 and 3.
  reset_fences();
  if (request.flags & asset_load_textures) upload_textures(*result, staging);
  if (request.flags & asset_load_models) upload_models(*result, staging);
  // Both phases have waited for the GPU by now, so no copy still reads these buffers.
  staging.clear();
  // Comes after upload_textures, which needs the decoded textures for the copies and again for the
  // sampler flags.
  if (!(request.flags & asset_load_keep_texels))
    for (LoadedAssetGroup& group : result->groups) group.loader->texture_loader().unload_all_textures();
  return result;
}

// Goes through the textures twice, so that one batch of barriers prepares all images before the
// first copy and another follows the last. The images belong to their groups, while the staging
// buffers go into the shared list and have to live until the GPU is done.
void AssetUploadWorker::upload_textures(AssetLoadResult& result,
                                        std::vector<std::unique_ptr<GpuBuffer>>& staging) {
  const auto count = std::size_t(total_texture_count(result.groups));
  std::vector<vk::ImageMemoryBarrier2> pre_copy;
  std::vector<vk::ImageMemoryBarrier2> post_copy;
  std::vector<vk::ImageMemoryBarrier2> acquire;
  pre_copy.reserve(count);
  post_copy.reserve(count);
  if (!same_queue_) acquire.reserve(count);

  UploadPhase phase(owner_, context_.device);
  const vk::CommandBuffer transfer = phase.transfer.get();
  std::vector<std::size_t> first_staging(result.groups.size());
  for (std::size_t k = 0; k < result.groups.size(); ++k) {
    LoadedAssetGroup& group = result.groups[k];
    TextureLoader& textures = group.loader->texture_loader();
    group.images.resize(std::size_t(textures.texture_count()));
    // Where the group's buffers begin in the shared list: after a first group of 3 textures the
    // second begins at 3, and its texture 1 finds its buffer at 4.
    first_staging[k] = staging.size();
    for (int i = 0; i < textures.texture_count(); ++i) {
      auto image = std::make_unique<GpuImage>(context_);
      std::unique_ptr<GpuBuffer> buffer;
      image->stage_texels(buffer, textures.decoded_texture_at(i));
      image->barrier_to_transfer_dst(pre_copy.emplace_back());
      group.images[std::size_t(i)] = std::move(image);
      staging.push_back(std::move(buffer));
    }
  }
  record_barriers(transfer, pre_copy);
  for (std::size_t k = 0; k < result.groups.size(); ++k) {
    LoadedAssetGroup& group = result.groups[k];
    TextureLoader& textures = group.loader->texture_loader();
    for (std::size_t i = 0; i < group.images.size(); ++i) {
      group.images[i]->record_upload(textures.decoded_texture_at(int(i)), transfer,
                                     *staging[first_staging[k] + i]);
      // On separate queues this is the releasing half of a hand-over; the barrier recorded on the
      // graphics queue below is the acquiring half and names the same two families.
      group.images[i]->barrier_to_shader_read(post_copy.emplace_back(), same_queue_,
                                              families_.transfer_family, families_.graphics_family);
    }
  }
  record_barriers(transfer, post_copy);
  // The callback runs only when the queues differ, which is why acquire had space reserved only in
  // that case.
  submit_phase(phase, 0, fragment_shader_stage, texture_fence_timeout, [&](vk::CommandBuffer graphics) {
    for (const LoadedAssetGroup& group : result.groups)
      for (const auto& image : group.images)
        image->barrier_acquire_shader_read(acquire.emplace_back(), families_.transfer_family,
                                           families_.graphics_family);
    record_barriers(graphics, acquire);
  });
  finish_images(result, result.groups.size());
}

void AssetUploadWorker::upload_models(AssetLoadResult& result,
                                      std::vector<std::unique_ptr<GpuBuffer>>& staging) {
  const auto count = std::size_t(total_object_count(result.groups));
  std::vector<vk::BufferMemoryBarrier2> release;
  std::vector<vk::BufferMemoryBarrier2> acquire;
  // Two barriers for each model, one for its vertex buffer and one for its index buffer.
  release.reserve(2 * count);
  if (!same_queue_) acquire.reserve(2 * count);

  UploadPhase phase(owner_, context_.device);
  const vk::CommandBuffer transfer = phase.transfer.get();
  ModelGeometry geometry;
  for (LoadedAssetGroup& group : result.groups) {
    ObjectLoader& loader = *group.loader;
    group.models.resize(std::size_t(loader.object_count()));
    for (int j = 0; j < loader.object_count(); ++j) {
      const ObjectModel& model = loader.object_model_at(j);
      // The slot stays null, and slots of later models still match their object numbers.
      if (!all_parts_have_three_vertices(model.parts)) continue;
      convert_model_geometry(geometry, loader, model, samplers_);
      auto gpu_model = std::make_unique<GpuModel>(context_);
      ModelStagingBuffers pair;
      gpu_model->stage_geometry(pair, geometry, transfer, same_queue_, families_.transfer_family,
                                families_.graphics_family, release, acquire);
      group.models[std::size_t(j)] = std::move(gpu_model);
      // The copies run only after submission, so the buffers must outlive this loop;
      // process_request frees them after the wait.
      if (pair.vertices) staging.push_back(std::move(pair.vertices));
      if (pair.indices) staging.push_back(std::move(pair.indices));
    }
  }
  record_barriers(transfer, release);
  submit_phase(phase, 2, vertex_input_stage, model_fence_timeout,
               [&](vk::CommandBuffer graphics) { record_barriers(graphics, acquire); });
}

void AssetUploadWorker::submit_phase(UploadPhase& phase, std::size_t fence, std::uint64_t acquire_stage,
                                     const char* timeout_message,
                                     const std::function<void(vk::CommandBuffer)>& record_acquire) {
  // On a single queue nothing would wait on the semaphore, so none is signalled.
  owner_.submit_transfer(phase.transfer.get(), fences_[fence], same_queue_ ? nullptr : transfer_done_);
  // Added straight after the submission: if a step below throws, the phase still waits for the
  // transfer before its command buffers are freed.
  phase.pending.add(fences_[fence]);
  if (!same_queue_) {
    semaphore_signalled_ = true;
    phase.graphics.reset(owner_.begin_graphics_commands());
    record_acquire(phase.graphics.get());
    context_.submit_single_time_commands(phase.graphics.get(), fences_[fence + 1], transfer_done_,
                                         acquire_stage);
    // The accepted graphics submission will consume the signal, so the semaphore can serve the
    // next phase.
    semaphore_signalled_ = false;
    phase.pending.add(fences_[fence + 1]);
  }
  phase.pending.wait(timeout_message);
  // Freed only after the wait, since a command buffer must not be freed while the GPU may still
  // execute it.
  phase.transfer.reset();
  phase.graphics.reset();
}

void AssetUploadWorker::finish_images(AssetLoadResult& result, std::size_t group_count) {
  for (std::size_t k = 0; k < group_count && k < result.groups.size(); ++k) {
    LoadedAssetGroup& group = result.groups[k];
    // The sampler flags come from the decoded textures, so this has to run before process_request
    // unloads them.
    TextureLoader& textures = group.loader->texture_loader();
    for (std::size_t i = 0; i < group.images.size(); ++i)
      if (group.images[i])
        finish_texture_image(*group.images[i], samplers_, textures.decoded_texture_at(int(i)).sampler_flags);
  }
}

} // namespace tvl
