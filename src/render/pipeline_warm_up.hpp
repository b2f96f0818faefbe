// PipelineWarmUp: a small offscreen target whose pass matches the frame's, on which the renderers
// draw each draw state they use once at boot. The software driver builds a pipeline's machine code
// for a draw state only at its first draw; drawn here, behind the boot, no frame waits for it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "render/gpu_allocator.hpp"
#include "render/sampler_cache.hpp"

namespace tvl {

class GpuBuffer;
class GpuImage;
class VulkanContext;
struct FrameContext;

// What a renderer's warm-up draws read: zeroed vertices and indices (every vertex at one point,
// so nothing covers a pixel) and an image for every texture binding, also with each sampler a
// game texture can have (the driver builds a pipeline's code for the sampler it draws with).
struct WarmUpInputs {
  vk::Buffer zeros;
  vk::DeviceSize zeros_size = 0;
  vk::DescriptorImageInfo image;
  std::vector<vk::DescriptorImageInfo> texture_images;
};

class PipelineWarmUp {
public:
  // The target's width and height: the draws cover nothing, only their states matter.
  static constexpr std::uint32_t target_size = 8;

  // A target of the frame pass's colour and depth formats and sample count, so pipelines built
  // for that pass draw on it.
  PipelineWarmUp(VulkanContext& context, SamplerCache& samplers, vk::Format color_format,
                 vk::Format depth_format, vk::SampleCountFlagBits samples);
  ~PipelineWarmUp();
  PipelineWarmUp(const PipelineWarmUp&) = delete;
  PipelineWarmUp& operator=(const PipelineWarmUp&) = delete;

  const WarmUpInputs& inputs() const { return inputs_; }
  // Records draws inside the target's pass on frame's command buffer (set here, with the viewport
  // and scissor), submits and waits for them. Not inside a frame: the wait is the point.
  void draw(FrameContext& frame, const std::function<void(FrameContext&)>& draws);
  // The same submitted without a wait, as an upload the frames recorded afterwards follow on the
  // queue: the driver builds the code while the caller goes on. The target must outlive it, so at
  // least until a frame submitted after it has been waited for.
  void submit(FrameContext& frame, const std::function<void(FrameContext&)>& draws);
  // Records draws inside the target's pass on frame's own command buffer, outside the frame's
  // pass: the driver builds their code on the queue with that frame. The target must outlive
  // the frame's execution.
  void record(FrameContext& frame, const std::function<void(FrameContext&)>& draws);

private:
  struct Target {
    GpuAllocation allocation = nullptr;
    vk::Image image;
    vk::ImageView view;
  };

  // Records draws inside the target's pass on a one-time command buffer of its own, set in frame.
  vk::CommandBuffer record_one_time(FrameContext& frame, const std::function<void(FrameContext&)>& draws);
  void create_render_pass(vk::Format color_format, vk::Format depth_format, vk::SampleCountFlagBits samples);
  void create_target(Target& target, vk::Format format, vk::SampleCountFlagBits samples,
                     vk::ImageUsageFlags usage, vk::ImageAspectFlags aspect);
  void release();

  VulkanContext* context_;
  vk::RenderPass render_pass_;
  Target color_;
  Target depth_;
  // The single-sample colour target the pass resolves into when it is multisampled.
  Target resolve_;
  bool multisampled_ = false;
  vk::Framebuffer framebuffer_;
  std::unique_ptr<GpuBuffer> zeros_;
  std::unique_ptr<GpuImage> image_;
  std::vector<SharedSampler> texture_samplers_;
  WarmUpInputs inputs_;
};

} // namespace tvl
