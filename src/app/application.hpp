// The application object: owns every long-lived part, built in a fixed order and torn down
// in reverse, and runs the frame loop.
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
#include "render/deletion_queue.hpp"
#include "render/descriptor_allocator.hpp"
#include "render/movie_clip_drawer.hpp"
#include "render/quad_batcher.hpp"
#include "render/render_camera.hpp"
#include "render/sampler_cache.hpp"
#include "render/swapchain_manager.hpp"
#include "render/vulkan_context.hpp"
#include "render/world_quad_batcher.hpp"

#include <vulkan/vulkan.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

namespace tvl {

class UiLayer;
class DescriptorSetLayout;
class OverlayImageRenderer;
class QuadRenderer;
class WorldQuadRenderer;
class ObjectRenderer;

// Number of task-pool threads for a reported hardware thread count (0 when unknown).
unsigned task_pool_thread_count(unsigned hardware_threads);
unsigned task_pool_thread_count();

// Watches the application's members being built and torn down (tests inject failures here).
class ApplicationBuildObserver {
public:
  virtual ~ApplicationBuildObserver() = default;
  // Called just before a member is built; may throw to fail that member's construction.
  virtual void building(std::string_view member) = 0;
  // Called right after a member was destroyed.
  virtual void destroyed(std::string_view member) = 0;
};

// Main thread only; null outside tests.
extern ApplicationBuildObserver* application_build_observer;

// A marker placed before each member: reports the member's build and, destroyed right after
// it, the member's teardown.
class BuildStep {
public:
  explicit BuildStep(const char* member) : member_(member) {
    if (application_build_observer != nullptr) application_build_observer->building(member_);
  }
  ~BuildStep() {
    if (application_build_observer != nullptr) application_build_observer->destroyed(member_);
  }
  BuildStep(const BuildStep&) = delete;
  BuildStep& operator=(const BuildStep&) = delete;

private:
  const char* member_;
};

// Clears the asset store's process-wide pointer just before the store is destroyed, also
// when the application's construction unwinds.
struct StoreInstanceGuard {
  StoreInstanceGuard() = default;
  ~StoreInstanceGuard();
  StoreInstanceGuard(const StoreInstanceGuard&) = delete;
  StoreInstanceGuard& operator=(const StoreInstanceGuard&) = delete;
};

class Application : public ApplicationFrameState {
public:
  // Takes the configuration over from main; the caller's pointer is null afterwards.
  explicit Application(std::unique_ptr<Config>&& config);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  void wait_idle_and_flush();
  // Steps a FrameLoop until the program is to end, then end_frame_loop.
  void run();
  // After the last frame: the device idle and flushed, the game, clock and sound threads stopped
  // and joined, background loading ended.
  void end_frame_loop();
  void enter_game(std::uint8_t game);
  void leave_game(std::uint8_t game);
  // Starts the game's sound; when it cannot start the game runs on silent and a "No Sound"
  // message says why.
  void start_game_sound(std::uint8_t game);
  void tick_game(std::uint8_t game);
  void start_game_clock();
  void pump_events(bool& running);
  void update_focus_volume();
  // When the simulation thread or the game's frame failed, or a data file the game needs could
  // not be read: the shell requested, and a message saying why.
  void return_to_shell_after_failure(std::uint8_t& requested_game);
  // Why the game's last frame failed; main thread, empty while it runs.
  std::string game_frame_error;

private:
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
  game::ClockThread clock_thread;
  BuildStep step_simulation_mutex{"simulation mutex"};
  // Held by the simulation thread for each tick and by frame and menu code touching game state.
  std::mutex simulation_mutex;
  BuildStep step_simulation_thread{"simulation thread"};
  game::SimulationThread simulation_thread;
  BuildStep step_ui{"UI layer"};
  std::unique_ptr<UiLayer> ui;
};

} // namespace tvl
