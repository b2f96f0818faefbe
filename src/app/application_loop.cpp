// The frame loop: events, game switches, the active game's frame, the scene block, the
// render pass with the UI, and presentation; entering and leaving games.
#include "app/application.hpp"

#include "core/app_globals.hpp"
#include "core/logging.hpp"
#include "app/ui_layer.hpp"
#include "game/game_clock.hpp"
#include "game/camera_control.hpp"
#include "game/draw_list_registry.hpp"
#include "game/game_entry.hpp"
#include "game/object_tree.hpp"
#include "game/scene_lighting.hpp"
#include "game/world_quad_table.hpp"
#include "neov/race_state.hpp"
#include "render/descriptor_allocator.hpp"
#include "render/descriptor_layout_builder.hpp"
#include "render/descriptor_writer.hpp"
#include "render/frame_context.hpp"
#include "render/gpu_buffer.hpp"
#include "render/overlay_image_renderer.hpp"
#include "render/quad_renderer.hpp"
#include "render/object_renderer.hpp"
#include "render/scene_uniforms.hpp"
#include "render/swapchain.hpp"
#include "render/view_state.hpp"
#include "render/world_quad_renderer.hpp"

#include <SDL2/SDL.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <cstring>

namespace tvl {

namespace {

// GameAction bits of the merged held word.
constexpr std::uint32_t action_start = 1u << 10;
constexpr std::uint32_t action_quit = 1u << 11;
// How long a frame that could not be drawn waits for a window event.
constexpr int idle_wait_ms = 100;

bool is_alt_enter(const SDL_Event& event) {
  return event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_RETURN &&
         (event.key.keysym.mod & KMOD_ALT) != 0 && event.key.repeat == 0;
}

// The loop's scene block resources, released on every way out of the loop.
struct SceneResources {
  explicit SceneResources(VulkanContext& context) : context(context) {}
  ~SceneResources() {
    if (layout) context.device.destroyDescriptorSetLayout(layout->handle);
    layout.reset();
    for (auto& buffer : buffers) buffer.reset();
  }
  SceneResources(const SceneResources&) = delete;
  SceneResources& operator=(const SceneResources&) = delete;

  VulkanContext& context;
  std::array<std::unique_ptr<GpuBuffer>, 2> buffers;
  std::unique_ptr<DescriptorSetLayout> layout;
};

// Waits for the device when the loop is left, an error included: frames in flight still use the
// loop's renderers, layouts and buffers, which are destroyed right after this.
class DeviceIdleOnExit {
public:
  explicit DeviceIdleOnExit(VulkanContext& context) : context_(context) {}
  ~DeviceIdleOnExit() {
    try {
      context_.wait_idle();
    } catch (const std::exception& e) {
      spdlog::error("Waiting for the GPU at the end of the frame loop failed: {}", e.what());
    }
  }
  DeviceIdleOnExit(const DeviceIdleOnExit&) = delete;
  DeviceIdleOnExit& operator=(const DeviceIdleOnExit&) = delete;

private:
  VulkanContext& context_;
};

} // namespace

void Application::create_scene_uniform_buffers(std::array<std::unique_ptr<GpuBuffer>, 2>& buffers) {
  for (auto& buffer : buffers) {
    buffer = std::make_unique<GpuBuffer>(
        vulkan_context, sizeof(SceneUniforms), 1, vk::BufferUsageFlagBits::eUniformBuffer,
        vk::MemoryPropertyFlagBits::eHostVisible, vulkan_context.uniform_buffer_alignment,
        k_allocation_mapped | k_allocation_host_access_sequential_write);
  }
}

void Application::run() {
  SceneResources scene_resources(vulkan_context);
  auto& scene_buffers = scene_resources.buffers;
  create_scene_uniform_buffers(scene_buffers);

  DescriptorLayoutBuilder layout_builder(vulkan_context, 1);
  layout_builder.set_binding(0, vk::DescriptorType::eUniformBuffer, vk::ShaderStageFlags(0x1F), 1);
  scene_resources.layout = layout_builder.build();
  const DescriptorSetLayout& scene_layout = *scene_resources.layout;

  std::array<vk::DescriptorSet, 2> scene_sets;
  for (std::size_t i = 0; i < 2; ++i) {
    vk::DescriptorBufferInfo info(scene_buffers[i]->buffer, 0, VK_WHOLE_SIZE);
    DescriptorWriter writer(scene_layout, *global_descriptor_allocator);
    writer.write_buffer(info);
    writer.allocate_and_update(scene_sets[i]);
  }

  // The renderers of game scenes are built against the first swapchain's render pass.
  const vk::SampleCountFlagBits sample_count = swapchain_manager.swapchain->sample_count();
  const vk::RenderPass render_pass = swapchain_manager.swapchain->render_pass;
  OverlayImageRenderer overlay_renderer(vulkan_context, render_pass, scene_layout.handle, sample_count,
                                        texture_manager, sampler_cache);
  QuadRenderer quad_renderer(vulkan_context, render_pass, scene_layout.handle, sample_count, texture_manager,
                             sampler_cache);
  WorldQuadRenderer world_quad_renderer(vulkan_context, render_pass, scene_layout.handle, sample_count,
                                        texture_manager);
  ObjectRenderer object_renderer(vulkan_context, render_pass, scene_layout.handle, sample_count,
                                 model_manager, texture_manager, sampler_cache);
  std::vector<game::ObjectNode>& nodes = game::object_tree.nodes;
  // Declared after everything the frames use, so it runs before any of it is destroyed.
  const DeviceIdleOnExit idle_on_exit(vulkan_context);

  enter_game(active_game.load());
  set_main_loop_flush_level();

  bool running = true;
  std::uint8_t requested_game = active_game.load();
  while (running) {
    input.begin_frame();
    return_to_shell_after_failure(requested_game);
    if (requested_game != active_game.load()) {
      leave_game(active_game.load());
      active_game = requested_game;
      enter_game(requested_game);
    }
    pump_events(running);
    if (active_game.load() == 0 && !ui->slot(MainMenu).open) ui->open_window(MainMenu);
    input.merge_device_states();
    if (input.actions_held.load() & action_quit) running = false;
    update_focus_volume();
    if ((input.actions_held.load() & action_start) && active_game.load() != 0) ui->open_window(PauseMenu);

    vk::CommandBuffer cb;
    swapchain_manager.begin_frame(cb);
    if (!cb) {
      // Nothing to draw on (a minimised window, a surface of no size): wait for the window
      // system instead of spinning. The timeout keeps game switches and failures handled.
      if (running) SDL_WaitEventTimeout(nullptr, idle_wait_ms);
      continue;
    }

    quad_batcher.begin_frame();
    tick_game(active_game.load());
    world_quad_batcher.build_batches(game::world_quad_count);
    world_quad_batcher.upload(cb);
    quad_batcher.build_batches();
    quad_batcher.upload(cb);
    input.update_force_feedback();
    game::update_view_from_camera();
    const vk::Extent2D extent = swapchain_manager.swapchain->extent;
    camera.set_perspective(view_state.vertical_fov,
                           static_cast<float>(extent.width) / static_cast<float>(std::max(1u, extent.height)),
                           view_state.near_plane, view_state.far_plane);
    camera.update_from_game();

    ui->begin_frame();
    ui->process_actions(running, requested_game);

    const std::uint32_t f = swapchain_manager.frame_index;
    small_descriptor_allocators[f]->reset();
    const bool large_reset = descriptor_reset_frames > 0;
    if (large_reset) {
      --descriptor_reset_frames;
      large_descriptor_allocators[f]->reset();
    }

    FrameContext frame;
    frame.frame_index = f;
    frame.bound_pipeline = BoundPipeline::none;
    frame.game = active_game.load();
    frame.mirrored = frame.game == 2 ? neov::mirror_track : 0;
    frame.deletion_queue = &deletion_queues.frames[f];
    frame.command_buffer = cb;
    frame.view = &view_state;
    frame.camera = &camera;
    frame.scene_set = scene_sets[f];
    frame.small_allocator = small_descriptor_allocators[f].get();
    frame.large_allocator = large_descriptor_allocators[f].get();

    object_renderer.begin_frame(f, large_reset);
    const std::int32_t root = game::object_tree.root;
    view_state.root_node = root;
    if (root >= 0) game::update_light_direction();

    const SceneLightingValues lighting = game::scene_lighting();
    const SceneUniforms scene =
        make_scene_uniforms(camera, view_state, lighting, window.pixel_size.w, window.pixel_size.h,
                            config->display.hud_position_bias, frame.mirrored != 0);
    scene_buffers[f]->write_element(&scene, 0, sizeof(scene));
    scene_buffers[f]->flush(0, sizeof(scene));

    if (frame.game == 2) game::clear_draw_list_marks();
    object_renderer.build_draw_lists(frame, scene, nodes);
    overlay_renderer.upload(f);
    quad_renderer.upload_texture_info(f, quad_batcher);

    swapchain_manager.swapchain->begin_render_pass(swapchain_manager.image_index, cb);
    if (root >= 0) {
      switch (frame.game) {
        case 1:
          object_renderer.draw_pass(frame, nodes, 0);
          world_quad_renderer.draw(frame, world_quad_batcher);
          object_renderer.draw_pass(frame, nodes, 1);
          break;
        case 2:
          object_renderer.draw_pass(frame, nodes, 3);
          world_quad_renderer.draw(frame, world_quad_batcher);
          for (int list : {4, 0, 2, 1, 5}) object_renderer.draw_pass(frame, nodes, list);
          break;
        default:
          object_renderer.draw_pass(frame, nodes, 0);
          object_renderer.draw_pass(frame, nodes, 1);
          break;
      }
    }
    overlay_renderer.draw(frame);
    quad_renderer.draw(frame, quad_batcher);
    ui->render(cb);
    swapchain_manager.swapchain->end_render_pass(cb);
    swapchain_manager.end_frame();

    world_quad_batcher.clear_batches();
    quad_batcher.clear_quads();
    quad_batcher.end_frame();
    frame.deletion_queue->flush();
    ui->end_frame();
  }

  wait_idle_and_flush();
  simulation_thread.request_stop();
  clock_thread.request_stop();
  audio.signal_stop();
  simulation_thread.join();
  clock_thread.join();
  audio.stop_game_threads();
  asset_loader.stop();
}

void Application::return_to_shell_after_failure(std::uint8_t& requested_game) {
  if (!simulation_thread.failed()) return;
  const std::string error = simulation_thread.take_error();
  // The thread has ended on its own; leaving the game joins it and stops the game's sound.
  requested_game = 0;
  ui->show_message("Game Stopped", fmt::format("The game had to stop because of an error:\n\n{}", error));
}

void Application::enter_game(std::uint8_t game) {
  // A boot builds a fresh object tree whose nodes start again at change count 0: the object
  // sets cached for the old tree would pass for theirs, so both frames' pools are reset.
  if (game == 1 || game == 2) descriptor_reset_frames = 2;
  switch (game) {
    case 1:
      start_game_sound(1);
      game::game_entry(1).boot(*this);
      simulation_thread.start();
      break;
    case 2:
      start_game_sound(2);
      game::game_entry(2).boot(*this);
      simulation_thread.start();
      break;
    default:
      // The shell draws no 3D view of its own, but the frame still builds a projection from it:
      // without this the field of view would be 0 and the projection would divide by tan(0).
      reset_view_projection();
      game::frame_counter = 0;
      game::reset_clocks();
      start_game_clock();
      ui->open_window(MainMenu);
      break;
  }
}

void Application::start_game_sound(std::uint8_t game) {
  audio.start_game_audio(game);
  if (!audio.has_game_audio(game))
    ui->show_message("No Sound",
                     fmt::format("The game runs without sound:\n\n{}", audio.game_audio_error(game)));
}

void Application::leave_game(std::uint8_t game) {
  if (game != 0) {
    // What the game asked to load in the background nobody will take now.
    asset_loader.abandon_requests();
    audio.stop_game_audio(game);
    simulation_thread.request_stop();
    simulation_thread.join();
  } else {
    ui->close_window(MainMenu);
  }
}

void Application::tick_game(std::uint8_t game) {
  switch (game) {
    case 1:
    case 2: game::game_entry(game).tick_frame(*this); break;
    default: ++game::frame_counter; break;
  }
}

void Application::pump_events(bool& running) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    const bool ui_wants = ui->handle_event(event);
    if (is_alt_enter(event)) {
      window.toggle_fullscreen();
      continue;
    }
    if (ui_wants) {
      if (event.type == SDL_KEYDOWN) {
        if (event.key.repeat == 0) input.handle_event(event);
      } else if (event.type == SDL_KEYUP) {
        input.handle_event(event);
      }
      continue;
    }
    if (event.type == SDL_QUIT) {
      running = false;
      continue;
    }
    input.handle_event(event);
  }
}

void Application::update_focus_volume() {
  if (window.focus_changed == 0) return;
  const float g = config->audio.game_volume;
  const float a = config->audio.attract_volume;
  const float b = config->audio.background_volume;
  const bool focused = window.focused != 0;
  if (audio.has_game_audio(1)) {
    long game_level = std::lroundf(g * 120.0f);
    long attract_level = std::lroundf(a * 120.0f);
    if (!focused) {
      const long c = std::lroundf(b * 120.0f);
      game_level = std::min(game_level, c);
      attract_level = std::min(attract_level, c);
    }
    audio.cgm_volume.game_level = static_cast<int>(game_level);
    audio.cgm_volume.attract_level = static_cast<int>(attract_level);
  }
  if (audio.has_game_audio(2)) {
    if (focused) {
      audio.neov_volume.background_active = 0;
    } else {
      audio.neov_volume.background_active = 1;
      audio.neov_volume.background_volume = b;
    }
    audio.request_neov_levels(static_cast<std::uint8_t>(std::lroundf(g * 185.0f)),
                              static_cast<std::uint8_t>(std::lroundf(a * 185.0f)));
  }
  window.focus_changed = 0;
}

} // namespace tvl
