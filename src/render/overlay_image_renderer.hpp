// OverlayImageRenderer: draws a frame's overlay-image list (the games' HUD sprites), one textured
// rectangle per drawn image, over the 3D scene.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "render/descriptor_layout_builder.hpp"
#include "render/overflow_report.hpp"
#include "render/overlay_image.hpp"
#include "render/sampler_cache.hpp"

namespace tvl {

class DescriptorAllocator;
class GpuBuffer;
class GpuImage;
class GraphicsPipeline;
class TextureManager;
class VulkanContext;
struct FrameContext;
struct WarmUpInputs;

// Uniform block of the overlay vertex shader: corners in normalised device coordinates, then
// their texture coordinates.
struct OverlayElement {
  std::array<std::array<float, 2>, 4> positions{};
  std::array<std::array<float, 2>, 4> texcoords{};
};
static_assert(sizeof(OverlayElement) == 64);

class OverlayImageRenderer {
public:
  // Overlay images one frame can draw; images listed past it are left out of the frame.
  static constexpr std::uint32_t max_elements = 1000;

  OverlayImageRenderer(VulkanContext& context, vk::RenderPass render_pass,
                       vk::DescriptorSetLayout scene_layout, vk::SampleCountFlagBits samples,
                       TextureManager& textures, SamplerCache& samplers);
  ~OverlayImageRenderer();
  OverlayImageRenderer(const OverlayImageRenderer&) = delete;
  OverlayImageRenderer& operator=(const OverlayImageRenderer&) = delete;

  // Writes the elements of the frame's list; images past max_elements are left out.
  void upload(std::uint32_t frame_index, std::span<const OverlayImage> images);
  void draw(FrameContext& frame);
  // Draws once, on a zeroed element (a boot's warm-up).
  void warm_up(FrameContext& frame, const WarmUpInputs& inputs);

  const GpuBuffer& element_buffer(std::uint32_t frame_index) const { return *elements_[frame_index]; }

private:
  struct ElementImage {
    const GpuImage* image = nullptr;
    std::int32_t bank = -1;
    float depth = 0.0f;
    std::uint8_t transparency = 0;
  };

  void create_layouts(vk::DescriptorSetLayout scene_layout);
  void create_pipeline(vk::RenderPass render_pass);
  void create_element_buffers();
  void create_sampler(SamplerCache& samplers);
  void create_set_pools();
  vk::DescriptorSet element_set(std::uint32_t frame_index, std::uint32_t element, const ElementImage& image);

  VulkanContext* context_;
  vk::SampleCountFlagBits samples_;
  TextureManager* textures_;
  std::unique_ptr<GraphicsPipeline> pipeline_;
  vk::PipelineLayout pipeline_layout_;
  std::array<std::unique_ptr<GpuBuffer>, 2> elements_;
  std::unique_ptr<DescriptorSetLayout> set_layout_;
  SharedSampler sampler_;
  // Per frame: the image of each element written by the last upload (null: not drawn) and the
  // texture bank it lies in.
  std::array<std::vector<ElementImage>, 2> element_images_;
  // Per frame and element: the set binding that element and the image it was written with. A
  // set is kept while its image and that image's bank are unchanged, so steady sprites write no
  // sets; the sets live in pools of their own, never reset.
  struct ElementSet {
    vk::DescriptorSet set;
    vk::ImageView view;
    std::int32_t bank = -1;
    std::uint32_t generation = 0;
  };
  std::array<std::vector<ElementSet>, 2> element_sets_;
  std::array<std::unique_ptr<DescriptorAllocator>, 2> set_pools_;
  OverflowReport dropped_{"overlay images", max_elements};
};

} // namespace tvl
