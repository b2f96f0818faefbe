// The 2D drawing rig: generated groups, texture uploads and main-loop-ordered frames.
#include "quad_rig.hpp"

#include <cmath>
#include <fstream>

#include "assets/object_loader_registry.hpp"
#include "game/render_state.hpp"
#include "render/gpu_image.hpp"
#include "render/swapchain.hpp"

namespace tvl::test {

namespace {

// Builds a 2D drawing stack over a temporary asset folder and records every frame twice, first
// into a read-back image and then on screen, so that tests can check pixels. A test writes groups
// with add_group, creates their textures with prepare, then calls frame, whose fill callback
// queues the quads. The rig also writes process-wide state such as active_game, view_state and
// game::screen_size, which two live rigs would share.
std::unique_ptr<Config> make_config(const std::filesystem::path& dir) {
  std::ofstream(dir / "tarnvale.toml") << "[display]\n";
  auto config = std::make_unique<Config>(dir / "tarnvale.toml", false);
  config->set_asset_folder(dir);
  return config;
}

// The cap is per pool user: 4 for the scene sets, which take one per frame slot, and 100 for each
// slot's own allocator.
std::unique_ptr<DescriptorAllocator> make_allocator(VulkanContext& context, std::uint32_t sets) {
  DescriptorAllocatorBuilder builder(context, 2);
  builder.set_max_sets(sets);
  builder.add_ratio(vk::DescriptorType::eCombinedImageSampler, 1.0f);
  builder.add_ratio(vk::DescriptorType::eUniformBuffer, 1.0f);
  return builder.build();
}

} // namespace

// The clamp matters at the top: c = 31 gives 16360 / 64 = 255.6, which rounds to 256. In the
// middle, c = 16 gives 8455 / 64, which rounds to 132.
int expand_565_five(int c) {
  return std::min(255, static_cast<int>(std::lround(float(c * 527 + 23) / 64.0f)));
}

// Members are built in their declaration order. The manager must precede the renderers, which take
// the render pass and sample count from its swapchain.
QuadRig::QuadRig(int width, int height)
    : config(make_config(dir.path())),
      store(std::make_unique<AssetStore>(config.get())),
      window(width, height),
      context(*window.context),
      manager(window.window, &resized, context, display),
      deletion(&manager),
      samplers(context, display),
      textures(context, samplers, deletion),
      scene(context),
      global(make_allocator(context, 4)),
      small{make_allocator(context, 100), make_allocator(context, 100)},
      quads(context, deletion),
      world_quads(context, deletion),
      overlay_renderer(context, manager.swapchain->render_pass, scene.layout,
                       manager.swapchain->sample_count(), textures, samplers),
      quad_renderer(context, manager.swapchain->render_pass, scene.layout, manager.swapchain->sample_count(),
                    textures, samplers),
      world_quad_renderer(context, manager.swapchain->render_pass, scene.layout,
                          manager.swapchain->sample_count(), textures),
      target(std::make_unique<ReadbackTarget>(context, *manager.swapchain)) {
  // Globals outlive a rig, so whatever an earlier test in this process left is cleared first.
  active_game = 0;
  unload_all_asset_groups(app);
  for (auto& set : scene_sets) global->allocate(scene.layout, 0, set);
  scene.write_sets(scene_sets);
  set_clear_color(0);
  set_perspective();
  game::screen_size = {static_cast<float>(width), static_cast<float>(height)};
  view_state.screen_width = static_cast<float>(width);
  view_state.screen_height = static_cast<float>(height);
}

QuadRig::~QuadRig() {
  // The GPU may still be using what the next lines release.
  context.device.waitIdle();
  unload_all_asset_groups(app);
  std::fill(game::world_quads.begin(), game::world_quads.end(), game::WorldQuad{});
  // Flushed after the unload, so anything that queues is released while the device still exists.
  deletion.flush_all();
  AssetStore::clear_instance();
}

int QuadRig::add_group(std::string_view directory, RomGroup& group) {
  write_group(dir.path(), directory, group);
  return load_asset_group(directory, false);
}

// The handle must name a texture of a registered group, because the lookup result is dereferenced
// at once.
void QuadRig::prepare(AssetHandle handle) { textures.create_texture_image(*game::texture_by_key(handle)); }

void QuadRig::set_perspective() {
  const vk::Extent2D e = manager.swapchain->extent;
  // The casts keep the aspect fractional: 640 / 480 in integers would be 1, not 1.333.
  camera.set_perspective(0.60241574f, float(e.width) / float(e.height), 1.0f, 16776960.0f);
}

SceneUniforms QuadRig::scene_block() const {
  const vk::Extent2D e = manager.swapchain->extent;
  return make_scene_uniforms(camera, view_state, lighting, std::int32_t(e.width), std::int32_t(e.height),
                             hud_position_bias, mirrored != 0);
}

void QuadRig::save(const char* name) const {
  // The copy into the read-back target must have finished before the host reads it.
  context.device.waitIdle();
  write_png(artifact_path(name), width(), height(), target->rgba());
}

bool QuadRig::frame(const std::function<void()>& fill, const std::function<void(FrameContext&)>& draw_3d,
                    const std::function<void(FrameContext&)>& after_passes) {
  vk::CommandBuffer cb;
  manager.begin_frame(cb);
  // A skipped frame leaves before any callback runs, so no quads are queued for it.
  if (!cb) return false;
  quads.begin_frame();
  if (fill) fill();
  world_quads.build_batches(game::world_quads, world_quad_count);
  // Both uploads are recorded ahead of the render pass, since Vulkan allows no transfer commands
  // inside one.
  world_quads.upload(cb);
  quads.build_batches();
  quads.upload(cb);

  Swapchain& swapchain = *manager.swapchain;
  set_perspective();
  const std::uint32_t f = manager.frame_index;
  // Only this slot's sets are dropped; the other slot's frame may still be in flight.
  small[f]->reset();
  quad_renderer.begin_frame(f);
  world_quad_renderer.begin_frame(f);
  FrameContext frame;
  frame.frame_index = f;
  frame.mirrored = mirrored;
  frame.deletion_queue = &deletion.frames[f];
  frame.command_buffer = cb;
  frame.view = &view_state;
  frame.camera = &camera;
  frame.scene_set = scene_sets[f];
  frame.small_allocator = small[f].get();
  scene.write(f, scene_block());
  std::vector<OverlayImage> overlay_images;
  game::list_overlay_images(overlay_images);
  overlay_renderer.upload(f, overlay_images);
  quad_renderer.upload_texture_info(f, quads);

  // Runs once per pass, so draw_3d is called twice a frame. Resetting bound_pipeline makes the
  // second pass start without relying on what the first one bound last.
  const auto record = [&] {
    frame.bound_pipeline = BoundPipeline::none;
    if (draw_3d) draw_3d(frame);
    overlay_renderer.draw(frame);
    quad_renderer.draw(frame, quads);
  };
  // Once into the read-back target (through the swapchain's own render pass), once on screen.
  std::swap(swapchain.framebuffers[manager.image_index], target->framebuffer);
  // The read-back framebuffer sits in the swapchain's array just for this call. The swap after it
  // restores both, so the second pass reaches the screen and each owner keeps its own framebuffer.
  swapchain.begin_render_pass(manager.image_index, cb);
  std::swap(swapchain.framebuffers[manager.image_index], target->framebuffer);
  record();
  swapchain.end_render_pass(cb);
  target->record_copy(cb);
  swapchain.begin_render_pass(manager.image_index, cb);
  record();
  swapchain.end_render_pass(cb);
  if (after_passes) after_passes(frame);
  manager.end_frame();

  world_quads.clear_batches();
  quads.clear_quads();
  quads.end_frame();
  frame.deletion_queue->flush();
  return true;
}

} // namespace tvl::test
