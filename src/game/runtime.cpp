// The engine half of the running program: its parts built in a fixed order and torn down in
// reverse.
#include "game/runtime.hpp"

#include "core/app_globals.hpp"
#include "core/version.hpp"
#include "game/window_layout.hpp"
#include "render/object_renderer.hpp"

#include <fmt/format.h>

#include <stdexcept>
#include <thread>

namespace tvl::game {

BuildStepObserver* build_step_observer = nullptr;

namespace {

// Of staging and of texture memory each: about what a game's boot uploads.
constexpr vk::DeviceSize upload_prefault_bytes = 24ull << 20;

} // namespace

unsigned task_pool_thread_count(unsigned hardware_threads) {
  if (hardware_threads <= 4) return 2;
  if (hardware_threads == 5) return 3;
  return 4;
}

unsigned task_pool_thread_count() { return task_pool_thread_count(std::thread::hardware_concurrency()); }

StoreInstanceGuard::~StoreInstanceGuard() { AssetStore::clear_instance(); }

namespace {

Config& checked(const std::unique_ptr<Config>& config) {
  if (!config) throw std::invalid_argument("Application needs a configuration");
  return *config;
}

} // namespace

Runtime::Runtime(std::unique_ptr<Config>&& config_in)
    : task_pool(task_pool_thread_count()),
      config(std::move(config_in)),
      asset_store(&checked(config)),
      save_data_folder(*config),
      window(config.get(), fmt::format("{} {}", product_name, version_number), follow_window_layout),
      vulkan_context(window),
      swapchain_manager(window, vulkan_context, *config),
      deletion_queues(&swapchain_manager),
      camera(config->display.draw_distance_bias),
      input(*config),
      audio(*config, asset_store),
      sampler_cache(vulkan_context, *config),
      asset_loader(vulkan_context, sampler_cache),
      texture_manager(vulkan_context, sampler_cache, deletion_queues),
      model_manager(vulkan_context, sampler_cache, deletion_queues),
      world_quad_batcher(vulkan_context, deletion_queues),
      quad_batcher(vulkan_context, deletion_queues),
      movie_clip_drawer(texture_manager, quad_batcher),
      simulation_thread(*this, simulation_mutex) {
  // A start straight into the older game reads its sound ROMs beside the rest of the start-up.
  if (active_game.load() == 1) audio.read_game_audio_ahead(1, task_pool);
  // And the memory the boot's uploads write first is made resident meanwhile.
  vulkan_context.prefault_upload_memory(upload_prefault_bytes);
}

void Runtime::build_descriptor_allocators() {
  {
    DescriptorAllocatorBuilder builder(vulkan_context, 1);
    builder.set_max_sets(2);
    builder.add_ratio(vk::DescriptorType::eUniformBuffer, 1.0f);
    global_descriptor_allocator = builder.build();
  }
  {
    DescriptorAllocatorBuilder builder(vulkan_context, 2);
    builder.set_max_sets(100);
    builder.add_ratio(vk::DescriptorType::eCombinedImageSampler, 1.0f);
    builder.add_ratio(vk::DescriptorType::eUniformBuffer, 1.0f);
    for (auto& allocator : small_descriptor_allocators) allocator = builder.build();
  }
  {
    // The object renderer's sets: a pool sized per set of its layout holds as many as it has sets.
    DescriptorAllocatorBuilder builder(vulkan_context, 4);
    builder.set_max_sets(1000);
    ObjectRenderer::add_pool_ratios(builder);
    for (auto& allocator : large_descriptor_allocators) allocator = builder.build();
  }
}

void Runtime::wait_idle_and_flush() {
  vulkan_context.wait_idle();
  deletion_queues.flush_all();
  vulkan_context.wait_idle();
}

void Runtime::start_game_clock() { clock_thread.start(); }

} // namespace tvl::game
