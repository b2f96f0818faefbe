// A frame of the program's 2D and world-quad drawing on the software driver: window, swapchain,
// texture manager over generated asset groups, the quad batchers and renderers, the scene block and
// a read-back target; frames are recorded in the main loop's order.
#pragma once

#include <array>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <vulkan/vulkan.hpp>

#include "core/app_globals.hpp"
#include "app/application.hpp"
#include "core/asset_store.hpp"
#include "core/config.hpp"
#include "core/settings_records.hpp"
#include "support/asset_rom_writer.hpp"
#include "assets/texture_manager.hpp"
#include "gpu_fixture.hpp"
#include "render/deletion_queue.hpp"
#include "render/descriptor_allocator.hpp"
#include "render/frame_context.hpp"
#include "render/overlay_image_renderer.hpp"
#include "render/quad_batcher.hpp"
#include "render/quad_renderer.hpp"
#include "render/render_camera.hpp"
#include "render/sampler_cache.hpp"
#include "render/scene_buffers.hpp"
#include "render/swapchain_manager.hpp"
#include "render/view_state.hpp"
#include "render/world_quad_batcher.hpp"
#include "render/world_quad_renderer.hpp"
#include "support/temp_dir.hpp"

namespace tvl::test {

using Rgb = std::array<int, 3>;

// Whether a read-back pixel's colour lies within tolerance of rgb in every channel.
inline bool near(std::array<std::uint8_t, 4> a, Rgb rgb, int tolerance = 3) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(int{a[i]} - rgb[i]) > tolerance) return false;
  }
  return true;
}

inline std::string describe(std::array<std::uint8_t, 4> p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// The 8-bit value a 5-bit channel decodes to.
int expand_565_five(int c);

class QuadRig {
public:
  QuadRig(int width, int height);
  ~QuadRig();

  // Writes the group below the asset folder, registers it (textures read on use) and returns
  // its bank.
  int add_group(std::string_view directory, RomGroup& group);
  // Uploads the texture of handle into the texture manager, as a group upload would.
  void prepare(AssetHandle handle);

  // One frame in the main loop's order. fill adds this frame's quads, draw_3d records inside
  // the render pass before the 2D layers, after_passes on the frame's command buffer once its
  // passes have ended. Returns false when the frame was skipped.
  bool frame(const std::function<void()>& fill, const std::function<void(FrameContext&)>& draw_3d = {},
             const std::function<void(FrameContext&)>& after_passes = {});

  std::array<std::uint8_t, 4> pixel(std::uint32_t x, std::uint32_t y) const { return target->pixel(x, y); }
  std::uint32_t width() const { return target->extent.width; }
  std::uint32_t height() const { return target->extent.height; }
  void save(const char* name) const;
  void set_perspective();
  SceneUniforms scene_block() const;

  TempDir dir{"tvl-quads"};
  std::unique_ptr<Config> config;
  std::unique_ptr<AssetStore> store;
  ApplicationFrameState app;
  GpuTestWindow window;
  VulkanContext& context;
  DisplaySettings display;
  std::uint8_t resized = 0;
  SwapchainManager manager;
  DeletionQueues deletion;
  SamplerCache samplers;
  TextureManager textures;
  SceneBuffers scene;
  std::unique_ptr<DescriptorAllocator> global;
  std::array<std::unique_ptr<DescriptorAllocator>, 2> small;
  std::array<vk::DescriptorSet, 2> scene_sets;
  QuadBatcher quads;
  WorldQuadBatcher world_quads;
  OverlayImageRenderer overlay_renderer;
  QuadRenderer quad_renderer;
  WorldQuadRenderer world_quad_renderer;
  std::unique_ptr<ReadbackTarget> target;
  RenderCamera camera{1.0f};
  SceneLightingValues lighting;
  float hud_position_bias = 1.0f;
  std::uint8_t mirrored = 0;
  std::int64_t world_quad_count = 0;
};

} // namespace tvl::test
