// The frame loop's resources and one frame of it.
#include "app/frame_loop.hpp"

#include "app/application.hpp"
#include "app/main_menu.hpp"
#include "app/ui_layer.hpp"
#include "core/app_globals.hpp"
#include "core/logging.hpp"
#include "game/camera_control.hpp"
#include "game/draw_list_registry.hpp"
#include "game/object_draw_lists.hpp"
#include "game/object_tree.hpp"
#include "game/render_state.hpp"
#include "game/scene_lighting.hpp"
#include "game/world_quad_table.hpp"
#include "neov/race_state.hpp"
#include "platform/frame_stalls.hpp"
#include "platform/launch_timeline.hpp"
#include "render/deletion_queue.hpp"
#include "render/descriptor_allocator.hpp"
#include "render/frame_capture.hpp"
#include "render/frame_context.hpp"
#include "render/object_renderer.hpp"
#include "render/overlay_image_renderer.hpp"
#include "render/pipeline_warm_up.hpp"
#include "render/quad_renderer.hpp"
#include "render/scene_uniforms.hpp"
#include "render/swapchain.hpp"
#include "render/view_state.hpp"
#include "render/world_quad_renderer.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace tvl {

namespace {

// GameAction bits of the merged held word.
constexpr std::uint32_t action_start = 1u << 10;
constexpr std::uint32_t action_quit = 1u << 11;

} // namespace

FrameLoop::FrameLoop(Application& app)
    : app_(app),
      launch_open_((platform::launch_step("scene buffers"), platform::launching())),
      scene_(app.vulkan_context) {
  const vk::DescriptorSetLayoutBinding binding = scene_set_binding();
  for (auto& set : scene_sets_)
    app_.global_descriptor_allocator->allocate(scene_.layout, 0, set, {&binding, 1});
  scene_.write_sets(scene_sets_);

  // The renderers of game scenes are built against the first swapchain's render pass.
  VulkanContext& context = app_.vulkan_context;
  const vk::SampleCountFlagBits sample_count = app_.swapchain_manager.swapchain->sample_count();
  const vk::RenderPass render_pass = app_.swapchain_manager.swapchain->render_pass;
  platform::launch_step("overlay renderer");
  overlay_renderer_ = std::make_unique<OverlayImageRenderer>(
      context, render_pass, scene_.layout, sample_count, app_.texture_manager, app_.sampler_cache);
  platform::launch_step("quad renderer");
  quad_renderer_ = std::make_unique<QuadRenderer>(context, render_pass, scene_.layout, sample_count,
                                                  app_.texture_manager, app_.sampler_cache);
  platform::launch_step("world-quad renderer");
  world_quad_renderer_ = std::make_unique<WorldQuadRenderer>(context, render_pass, scene_.layout,
                                                             sample_count, app_.texture_manager);
  platform::launch_step("object renderer");
  object_renderer_ =
      std::make_unique<ObjectRenderer>(context, render_pass, scene_.layout, sample_count, app_.model_manager,
                                       app_.texture_manager, app_.sampler_cache);
  object_lists_ = std::make_unique<game::ObjectDrawLists>();
  // The start-up's GPU work goes to the queue only now: the software driver makes a pipeline
  // wait while its queue runs. First the window's first frame, before the warm-up and the game's
  // boot, which take as long again as everything before them; then the font image, as the warm-up
  // draws with it; the targets' clear after the warm-up, which waits for its draws, so the queue
  // clears beside the game's boot.
  present_start_frame();
  platform::launch_step("start-up uploads");
  app_.ui->submit_font_upload();
  platform::launch_step("pipeline warm-up");
  warm_up_pipelines();
  // A game's launch whose fonts were not built ahead builds them only now, while the driver's
  // queue shows the start frame: they are the CPU's work alone, and no first screen of a game
  // shows them.
  app_.ui->build_deferred_fonts();
  platform::launch_step("render target clear");
  app_.swapchain_manager.swapchain->submit_target_clear();

  app_.enter_game(active_game.load());
  set_main_loop_flush_level();
  requested_game_ = active_game.load();
}

void FrameLoop::present_start_frame() {
  platform::launch_step("start frame");
  // The shell's menu comes up in its own background, which the start frame shows already.
  if (active_game.load() == 0) set_clear_color(MainMenuWindow::background_for_blend(0.0f));
  // Nothing to show on (a minimised window): the game's first frame is the first.
  if (!app_.swapchain_manager.present_plain_frame()) return;
  platform::mark_first_frame();
  ++start_frames_;
}

void FrameLoop::warm_up_pipelines() {
  const Swapchain& swapchain = *app_.swapchain_manager.swapchain;
  warm_up_ = std::make_unique<PipelineWarmUp>(app_.vulkan_context, app_.sampler_cache, swapchain.color_format,
                                              swapchain.depth_format, swapchain.sample_count());
  FrameContext frame;
  frame.scene_set = scene_sets_[0];
  frame.small_allocator = app_.small_descriptor_allocators[0].get();
  frame.large_allocator = app_.large_descriptor_allocators[0].get();
  // What the first frame draws, before it: the shell's first frame is its menu (the interface).
  // Submitted without a wait: the driver builds its code on its queue meanwhile, and the first
  // frame follows on that queue. A game's first frame is the blank screen its boot starts on
  // (the older game's pictures and the newer game's sprites come frames later, past the boot's
  // blank second), so nothing holds it or the boot's texture views, which the driver makes wait
  // while its queue runs. The rest comes after the first frame: the interface right after it
  // (warm_up_interface), the scenes' renderers and the other screens' in the frame after
  // (warm_up_scene_pipelines), inside that blank second.
  const unsigned first = active_game.load() == 0 ? warm_interface : 0;
  if (first != 0) warm_up_->submit(frame, [&](FrameContext& f) { warm_up_screens(f, first); });
  screens_left_to_warm_ = (warm_overlays | warm_quads | warm_interface) & ~first;
}

void FrameLoop::warm_up_screens(FrameContext& frame, unsigned parts) {
  const WarmUpInputs& inputs = warm_up_->inputs();
  if (parts & warm_overlays) overlay_renderer_->warm_up(frame, inputs);
  if (parts & warm_quads) quad_renderer_->warm_up(frame, inputs);
  if (parts & warm_interface)
    app_.ui->warm_up(frame.command_buffer, float(PipelineWarmUp::target_size),
                     float(PipelineWarmUp::target_size));
}

void FrameLoop::warm_up_interface() {
  if (!(screens_left_to_warm_ & warm_interface) || !warm_up_) return;
  screens_left_to_warm_ &= ~warm_interface;
  // On its own and waited for: the interface's back end takes each draw's vertices from a ring
  // of buffers it reuses without waiting, so this draw must be done before a frame writes there.
  const platform::OutsideFrameScope warm_up;
  FrameContext frame;
  warm_up_->draw(frame, [&](FrameContext& f) { warm_up_screens(f, warm_interface); });
}

void FrameLoop::warm_up_scene_pipelines(FrameContext& frame) {
  // Not in the game's first frame, which ends the launch.
  if (!warm_up_ || launch_open_ || scenes_warmed_) return;
  scenes_warmed_ = true;
  const WarmUpInputs& inputs = warm_up_->inputs();
  const platform::OutsideFrameScope warm_up;
  // All in the first frame after the launch's, whatever it draws: a scene or screen drawn in a
  // later frame finds its states built. On the frame's slot, whose overlay and quad blocks the
  // frame writes again after these draws are recorded.
  const unsigned screens = screens_left_to_warm_ & (warm_overlays | warm_quads);
  screens_left_to_warm_ &= ~screens;
  warm_up_->record(frame, [&](FrameContext& f) {
    warm_up_screens(f, screens);
    object_renderer_->warm_up(f, inputs);
    world_quad_renderer_->warm_up(f, inputs);
  });
}

InterfaceFrameTarget FrameLoop::interface_target(const Swapchain& swapchain) const {
  InterfaceFrameTarget target;
  target.clear_red = clear_color.red;
  target.clear_green = clear_color.green;
  target.clear_blue = clear_color.blue;
  target.width = swapchain.extent.width;
  target.height = swapchain.extent.height;
  target.format = static_cast<std::uint32_t>(swapchain.color_format);
  target.samples = static_cast<std::uint32_t>(swapchain.sample_count());
  target.swapchain_generation = app_.swapchain_manager.generation;
  return target;
}

void FrameLoop::end_launch_timeline() {
  launch_open_ = false;
  platform::end_launch();
  // Each step's wall and CPU milliseconds: on a loaded machine the wall time stretches, the CPU time
  // does not.
  spdlog::info("Launch: first frame after {:.0f} ms, the game's or menu's first frame after {:.0f} ms, "
               "{:.0f} ms of the process's CPU: {}",
               platform::launch_first_frame_ms(), platform::launch_total_ms(),
               platform::launch_process_cpu_ms(), platform::describe_launch(platform::launch_steps(), true));
}

FrameLoop::~FrameLoop() {
  try {
    app_.vulkan_context.wait_idle();
  } catch (const std::exception& e) {
    spdlog::error("Waiting for the GPU at the end of the frame loop failed: {}", e.what());
  }
}

void FrameLoop::read_input() {
  app_.input.begin_frame();
  app_.return_to_shell_after_failure(requested_game_);
  app_.tell_player_notices();
  if (requested_game_ != active_game.load()) {
    app_.leave_game(active_game.load());
    active_game = requested_game_;
    app_.enter_game(requested_game_);
  }
  app_.pump_events(running_);
  if (active_game.load() == 0 && !app_.ui->slot(MainMenu).open) app_.ui->open_window(MainMenu);
  app_.input.merge_device_states();
  if (app_.input.actions_active.load() & action_quit) running_ = false;
  app_.update_focus_volume();
  if ((app_.input.actions_active.load() & action_start) && active_game.load() != 0)
    app_.ui->open_window(PauseMenu);
}

bool FrameLoop::step(const FrameOptions& options) {
  const platform::FrameScope frame_scope;
  UndrawnFrameClock& clock = options.undrawn_clock != nullptr ? *options.undrawn_clock : window_clock_;
  const UndrawnFrameClock::Clock::time_point frame_start = clock.now();
  if (launch_open_) platform::launch_step("first frame: input");
  // Uploads the game submitted without waiting free their staging once done, drawn frame or not.
  app_.vulkan_context.collect_finished_uploads();
  read_input();

  vk::CommandBuffer cb;
  if (options.draw) {
    if (launch_open_) platform::launch_step("first frame: acquire");
    // A minimised window shows nothing, whatever image the driver would still give.
    if (!app_.window.minimised) app_.swapchain_manager.begin_frame(cb);
    if (!cb) {
      app_.deletion_queues.flush_finished();
      // Nothing to draw on (a minimised window, a surface of no size, a window system that keeps
      // its images): wait for the window system instead of spinning, then run the game's frame
      // undrawn. The simulation runs on, and a game whose frames stopped would find its cars far
      // from where it last saw them: the newer game puts back a car that went further in a frame
      // than it could drive, the older game misses a checkpoint a car drove through. The
      // deadline keeps game switches and failures handled.
      if (running_ && options.idle_wait) undrawn_pace_.wait(clock, frame_start);
    } else {
      undrawn_pace_.frame_drawn();
    }
  }

  if (launch_open_) platform::launch_step("first frame: game");
  app_.quad_batcher.begin_frame();
  app_.tick_game(active_game.load());
  if (options.after_game_frame) options.after_game_frame();
  if (cb) {
    app_.world_quad_batcher.build_batches(game::world_quads, game::world_quad_count);
    app_.world_quad_batcher.upload(cb);
    app_.quad_batcher.build_batches();
    app_.quad_batcher.upload(cb);
  }
  app_.input.update_force_feedback();
  game::update_view_from_camera();
  const vk::Extent2D extent = app_.swapchain_manager.swapchain->extent;
  app_.camera.set_perspective(view_state.vertical_fov,
                              static_cast<float>(extent.width) /
                                  static_cast<float>(std::max(1u, extent.height)),
                              view_state.near_plane, view_state.far_plane);
  app_.camera.update_from_game();

  if (!cb) {
    app_.quad_batcher.clear_quads();
    app_.quad_batcher.end_frame();
    app_.deletion_queues.flush_finished();
    return running_;
  }
  if (launch_open_) platform::launch_step("first frame: draw");
  const std::uint32_t f = draw_or_stop_game(cb, options.capture);
  app_.world_quad_batcher.clear_batches();
  app_.quad_batcher.clear_quads();
  app_.quad_batcher.end_frame();
  app_.deletion_queues.frames[f].flush();
  app_.ui->end_frame();
  if (launch_open_) end_launch_timeline();
  warm_up_interface();
  return running_;
}

std::uint32_t FrameLoop::draw_or_stop_game(vk::CommandBuffer cb, FrameCapture* capture) {
  draw_stage_ = DrawStage::starting;
  try {
    return draw(cb, capture);
  } catch (const std::exception& e) {
    // As a failed game step does: the game goes back to the shell with the reason, and the
    // program goes on. The shell has no such way back, an interface frame that did not begin
    // cannot be ended, and a frame at its present has nothing left to show.
    const std::uint8_t game = active_game.load();
    if (game == 0 || draw_stage_ == DrawStage::starting || draw_stage_ == DrawStage::presenting) throw;
    spdlog::error("Render: game {} had to stop: its frame could not be drawn: {}", game, e.what());
    if (app_.game_frame_error.empty()) app_.game_frame_error = e.what();
    return present_failed_frame(cb, capture);
  }
}

std::uint32_t FrameLoop::present_failed_frame(vk::CommandBuffer cb, FrameCapture* capture) {
  const std::uint32_t f = app_.swapchain_manager.frame_index;
  // The interface's frame ends unseen, as the next one expects.
  app_.ui->build_draw_data();
  Swapchain& swapchain = *app_.swapchain_manager.swapchain;
  const std::uint32_t image_index = app_.swapchain_manager.image_index;
  // What was recorded stays: a pass begun ends with what it drew, else the image is cleared.
  PresentableWriter writer = PresentableWriter::render_pass;
  if (draw_stage_ == DrawStage::in_render_pass) {
    swapchain.end_render_pass(cb);
  } else if (swapchain.record_plain_frame(image_index, cb)) {
    writer = PresentableWriter::copy;
  }
  // Not a picture that a later frame may show again from a copy.
  frame_key_.clear();
  last_frame_key_.clear();
  still_frame_kept_ = false;
  if (capture != nullptr) capture->record(cb, swapchain, image_index, writer);
  draw_stage_ = DrawStage::presenting;
  app_.swapchain_manager.end_frame();
  return f;
}

std::uint32_t FrameLoop::draw(vk::CommandBuffer cb, FrameCapture* capture) {
  app_.ui->begin_frame();
  draw_stage_ = DrawStage::recording;
  app_.ui->process_actions(running_, requested_game_);

  const std::uint32_t f = app_.swapchain_manager.frame_index;
  app_.small_descriptor_allocators[f]->reset();
  quad_renderer_->begin_frame(f);
  world_quad_renderer_->begin_frame(f);
  const bool large_reset = app_.descriptor_reset_frames > 0;
  if (large_reset) {
    --app_.descriptor_reset_frames;
    app_.large_descriptor_allocators[f]->reset();
  }

  FrameContext frame;
  frame.frame_index = f;
  frame.bound_pipeline = BoundPipeline::none;
  frame.game = active_game.load();
  frame.mirrored = frame.game == 2 ? neov::mirror_track : 0;
  frame.deletion_queue = &app_.deletion_queues.frames[f];
  frame.command_buffer = cb;
  frame.view = &view_state;
  frame.camera = &app_.camera;
  frame.scene_set = scene_sets_[f];
  frame.small_allocator = app_.small_descriptor_allocators[f].get();
  frame.large_allocator = app_.large_descriptor_allocators[f].get();

  std::vector<game::ObjectNode>& nodes = game::object_tree.nodes;
  object_renderer_->begin_frame(f, large_reset);
  // Before the frame's objects are written: the object renderer's warm-up writes a block of its own.
  warm_up_scene_pipelines(frame);
  object_lists_->clear_counts();
  const std::int32_t root = game::object_tree.root;
  view_state.root_node = root;
  if (root >= 0) game::update_light_direction();

  const SceneLightingValues lighting = game::scene_lighting();
  const SceneUniforms scene = make_scene_uniforms(
      app_.camera, view_state, lighting, app_.window.pixel_size.w, app_.window.pixel_size.h,
      app_.config->display.hud_position_bias, frame.mirrored != 0);
  scene_.write(f, scene);

  if (frame.game == 2) game::clear_draw_list_marks();
  game::build_object_draw_lists(*object_lists_, *object_renderer_, frame, scene, nodes);
  game::list_overlay_images(overlay_images_);
  overlay_renderer_->upload(f, overlay_images_);
  quad_renderer_->upload_texture_info(f, app_.quad_batcher);

  Swapchain& swapchain = *app_.swapchain_manager.swapchain;
  const std::uint32_t image_index = app_.swapchain_manager.image_index;
  const bool atlas_written = app_.ui->record_uploads(cb, f);
  const ImDrawData* interface_lists = app_.ui->build_draw_data();
  // The interface never tests depth: a frame of nothing else leaves the depth target unloaded.
  depth_tested_ = root >= 0 || !app_.world_quad_batcher.batches().empty() ||
                  !app_.quad_batcher.batches().empty() || !overlay_images_.empty();

  const auto present = [&] {
    draw_stage_ = DrawStage::presenting;
    if (launch_open_) platform::launch_step("first frame: submit and present");
    app_.swapchain_manager.end_frame();
  };
  // A frame that draws nothing, as the blank screen a game's boot starts on, is its clear colour
  // alone: cleared on the swapchain image as the start frame is, without the multisampled pass
  // and its resolve, whose code the software driver builds at their first use.
  if (!depth_tested_ && !atlas_written &&
      (interface_lists == nullptr || interface_lists->TotalVtxCount == 0)) {
    frame_key_.clear();
    frame_key_.swap(last_frame_key_);
    still_frame_kept_ = false;
    const bool cleared_by_copy = swapchain.record_plain_frame(image_index, cb);
    if (capture != nullptr)
      capture->record(cb, swapchain, image_index,
                      cleared_by_copy ? PresentableWriter::copy : PresentableWriter::render_pass);
    ++frames_cleared_;
    present();
    return f;
  }

  // A frame of the interface alone that draws what the frame before drew is shown again from a
  // copy of that picture: the software driver would fill every pixel of it once more. A frame
  // that wrote the atlas draws, whatever its lists: the texels they sample changed.
  DeletionQueue& retired = app_.deletion_queues.for_release(f);
  if (depth_tested_ && still_frame_) still_frame_->release(retired);
  if (depth_tested_ || atlas_written || !StillFrameCache::supports(swapchain) ||
      !frame_key_.build(interface_lists, interface_target(swapchain)))
    frame_key_.clear();
  const bool held_still = frame_key_.same_picture(last_frame_key_);
  frame_key_.swap(last_frame_key_);
  if (!held_still) still_frame_kept_ = false;
  if (held_still && still_frame_kept_) {
    still_frame_->record_show(cb, swapchain, image_index);
    if (capture != nullptr) capture->record(cb, swapchain, image_index, PresentableWriter::copy);
    ++frames_copied_;
    present();
    return f;
  }

  swapchain.begin_render_pass(image_index, cb, depth_tested_);
  draw_stage_ = DrawStage::in_render_pass;
  const auto draw_objects = [&](int list) {
    game::draw_object_list(*object_lists_, *object_renderer_, frame, nodes, list);
  };
  if (root >= 0) {
    switch (frame.game) {
      case 1:
        draw_objects(0);
        world_quad_renderer_->draw(frame, app_.world_quad_batcher);
        draw_objects(1);
        break;
      case 2:
        draw_objects(3);
        world_quad_renderer_->draw(frame, app_.world_quad_batcher);
        for (int list : {4, 0, 2, 1, 5}) draw_objects(list);
        break;
      default:
        draw_objects(0);
        draw_objects(1);
        break;
    }
  }
  overlay_renderer_->draw(frame);
  quad_renderer_->draw(frame, app_.quad_batcher);
  app_.ui->render(cb);
  swapchain.end_render_pass(cb);
  draw_stage_ = DrawStage::recording;
  // The picture held still for two frames: the next that draws it again is shown from the copy.
  if (held_still) {
    if (!still_frame_) still_frame_ = std::make_unique<StillFrameCache>(app_.vulkan_context);
    still_frame_->record_store(cb, swapchain, image_index, retired);
    still_frame_kept_ = true;
  }
  if (capture != nullptr) capture->record(cb, swapchain, image_index);
  ++frames_drawn_;
  present();
  return f;
}

} // namespace tvl
