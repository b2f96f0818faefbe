// The engine half of the running program that the games stand on: every long-lived part from the
// task pool to the simulation thread, built in a fixed order and torn down in reverse. The shell
// (app/application.hpp) derives from it and adds its UI layer and frame loop on top.
#pragma once

#include "core/asset_store.hpp"
#include "core/config.hpp"
#include "core/save_data_folder.hpp"
#include "core/task_pool.hpp"
#include "render/window.hpp"
#include "assets/asset_loader.hpp"
#include "assets/model_manager.hpp"
#include "assets/object_loader_registry.hpp"
#include "assets/texture_manager.hpp"
#include "audio/audio_system.hpp"
#include "game/clock_thread.hpp"
#include "game/simulation_thread.hpp"
#include "input/input_manager.hpp"
#include "platform/launch_timeline.hpp"
#include "render/deletion_queue.hpp"
#include "render/descriptor_allocator.hpp"
#include "render/movie_clip_drawer.hpp"
#include "render/quad_batcher.hpp"
#include "render/render_camera.hpp"
#include "render/sampler_cache.hpp"
#include "render/swapchain_manager.hpp"
#include "render/vulkan_context.hpp"
#include "render/world_quad_batcher.hpp"

#include <array>
#include <memory>
#include <mutex>
#include <string_view>

namespace tvl::game {

// Number of task-pool threads for a reported hardware thread count (0 when unknown).
unsigned task_pool_thread_count(unsigned hardware_threads);
unsigned task_pool_thread_count();

// Watches the program's long-lived parts being built and torn down (tests inject failures here).
class BuildStepObserver {
public:
  virtual ~BuildStepObserver() = default;
  // Called just before a member is built; may throw to fail that member's construction.
  virtual void building(std::string_view member) = 0;
  // Called right after a member was destroyed.
  virtual void destroyed(std::string_view member) = 0;
};

// Main thread only; null outside tests.
extern BuildStepObserver* build_step_observer;

// A marker placed before each member: reports the member's build (and times it as a step of the
// launch) and, destroyed right after it, the member's teardown.
class BuildStep {
public:
  explicit BuildStep(const char* member) : member_(member) {
    platform::launch_step(member_);
    if (build_step_observer != nullptr) build_step_observer->building(member_);
  }
  ~BuildStep() {
    if (build_step_observer != nullptr) build_step_observer->destroyed(member_);
  }
  BuildStep(const BuildStep&) = delete;
  BuildStep& operator=(const BuildStep&) = delete;

private:
  const char* member_;
};

// Clears the asset store's process-wide pointer just before the store is destroyed, also
// when the construction unwinds.
struct StoreInstanceGuard {
  StoreInstanceGuard() = default;
  ~StoreInstanceGuard();
  StoreInstanceGuard(const StoreInstanceGuard&) = delete;
  StoreInstanceGuard& operator=(const StoreInstanceGuard&) = delete;
};

class Runtime : public ApplicationFrameState {
public:
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  void wait_idle_and_flush();
  void start_game_clock();

protected:
  // Takes the configuration over from main; the caller's pointer is null afterwards.
  explicit Runtime(std::unique_ptr<Config>&& config);
  // The owner waits for the device and flushes before its own parts go; see Application.
  ~Runtime() = default;
  // The owner calls this last in its construction, once every part stands.
  void build_descriptor_allocators();

public:
  BuildStep step_task_pool{"task pool"};
  // Outlives every window of the UI layer, which is built after it.
  TaskPool task_pool;
  BuildStep step_config{"configuration"};
  std::unique_ptr<Config> config;
  BuildStep step_asset_store{"asset store"};
  AssetStore asset_store;
  StoreInstanceGuard asset_store_instance_guard;
  BuildStep step_save_data_folder{"save-data folder"};
  SaveDataFolder save_data_folder;
  BuildStep step_window{"window"};
  Window window;
  BuildStep step_vulkan_context{"Vulkan context"};
  VulkanContext vulkan_context;
  BuildStep step_swapchain_manager{"swapchain manager"};
  SwapchainManager swapchain_manager;
  BuildStep step_deletion_queues{"deletion queues"};
  DeletionQueues deletion_queues;
  BuildStep step_camera{"render camera"};
  RenderCamera camera;
  BuildStep step_input{"input"};
  InputManager input;
  BuildStep step_audio{"audio"};
  AudioSystem audio;
  BuildStep step_sampler_cache{"sampler cache"};
  SamplerCache sampler_cache;
  BuildStep step_global_allocator{"global descriptor allocator"};
  std::unique_ptr<DescriptorAllocator> global_descriptor_allocator;
  BuildStep step_small_allocators{"small descriptor allocators"};
  std::array<std::unique_ptr<DescriptorAllocator>, 2> small_descriptor_allocators;
  BuildStep step_large_allocators{"large descriptor allocators"};
  std::array<std::unique_ptr<DescriptorAllocator>, 2> large_descriptor_allocators;
  BuildStep step_asset_loader{"asset loader"};
  AssetLoader asset_loader;
  BuildStep step_texture_manager{"texture manager"};
  TextureManager texture_manager;
  BuildStep step_model_manager{"model manager"};
  ModelManager model_manager;
  BuildStep step_world_quad_batcher{"world-quad batcher"};
  WorldQuadBatcher world_quad_batcher;
  BuildStep step_quad_batcher{"quad batcher"};
  QuadBatcher quad_batcher;
  BuildStep step_movie_clip_drawer{"movie-clip drawer"};
  MovieClipDrawer movie_clip_drawer;
  BuildStep step_clock_thread{"clock thread"};
  ClockThread clock_thread;
  BuildStep step_simulation_mutex{"simulation mutex"};
  // Held by the simulation thread for each tick and by frame and menu code touching game state.
  std::mutex simulation_mutex;
  BuildStep step_simulation_thread{"simulation thread"};
  SimulationThread simulation_thread;
};

} // namespace tvl::game
