// The boot's offscreen target for the renderers' first draws.
#include "render/pipeline_warm_up.hpp"

#include <array>
#include <cstring>
#include <vector>

#include "render/frame_context.hpp"
#include "render/gpu_buffer.hpp"
#include "render/gpu_image.hpp"
#include "render/swapchain.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

namespace {

// Room for the longest draw of zeroed vertices any renderer makes, and its 16-bit indices.
constexpr vk::DeviceSize zeros_size = 4096;

} // namespace

// Builds the pass first, then the attachments, then the framebuffer that ties them together, and
// last what the draws read. Each step stores its handle in a member at once, so a failure halfway
// leaves release() a record of exactly what exists.
PipelineWarmUp::PipelineWarmUp(VulkanContext& context, SamplerCache& samplers, vk::Format color_format,
                               vk::Format depth_format, vk::SampleCountFlagBits samples)
    : context_(&context), multisampled_(samples != vk::SampleCountFlagBits::e1) {
  try {
    create_render_pass(color_format, depth_format, samples);
    create_target(color_, color_format, samples, vk::ImageUsageFlagBits::eColorAttachment,
                  vk::ImageAspectFlagBits::eColor);
    create_target(depth_, depth_format, samples, vk::ImageUsageFlagBits::eDepthStencilAttachment,
                  vk::ImageAspectFlagBits::eDepth);
    // A framebuffer's views match the pass's attachments by index: colour 0, depth 1 and, only
    // when multisampled, the resolve target 2. The clear values in record() count on the same
    // order.
    std::vector<vk::ImageView> views{color_.view, depth_.view};
    if (multisampled_) {
      create_target(resolve_, color_format, vk::SampleCountFlagBits::e1,
                    vk::ImageUsageFlagBits::eColorAttachment, vk::ImageAspectFlagBits::eColor);
      views.push_back(resolve_.view);
    }
    vk::FramebufferCreateInfo info;
    info.renderPass = render_pass_;
    info.attachmentCount = static_cast<std::uint32_t>(views.size());
    info.pAttachments = views.data();
    info.width = target_size;
    info.height = target_size;
    info.layers = 1;
    framebuffer_ = context.device.createFramebuffer(info);

    // One buffer serves as both vertices and indices, so every index read from it is 0 and names a
    // vertex that is itself all zeros. The memory is mapped and host coherent, which is why the
    // memset needs no flush.
    zeros_ = std::make_unique<GpuBuffer>(
        context, zeros_size, vk::BufferUsageFlagBits::eVertexBuffer | vk::BufferUsageFlagBits::eIndexBuffer,
        vk::MemoryPropertyFlagBits::eHostVisible | vk::MemoryPropertyFlagBits::eHostCoherent,
        k_allocation_mapped | k_allocation_host_access_sequential_write);
    std::memset(zeros_->mapped, 0, std::size_t(zeros_size));
    make_default_gpu_image(image_, context, samplers);
    // These are plain handles; zeros_, image_ and texture_samplers_ own what they name, so
    // inputs() is good only while this object lives.
    inputs_ = {zeros_->buffer, zeros_size, image_->combined_info, {}};
    // Two filter choices times four clamp choices give eight entries in texture_images. The first
    // four are without k_texture_flag_linear and the last four with it, each four in the order no
    // clamp, u, v, both.
    for (const std::uint32_t flags : {0u, k_texture_flag_linear}) {
      for (const std::uint32_t clamp : {0u, k_texture_flag_clamp_u, k_texture_flag_clamp_v,
                                        k_texture_flag_clamp_u | k_texture_flag_clamp_v}) {
        // A fresh description is filled in each round, so no flag carries over from the
        // combination before.
        vk::SamplerCreateInfo description;
        samplers.fill_default_create_info(description);
        apply_texture_flags_to_sampler(description, flags | clamp);
        // Taken with its slot, as a texture's image takes it: an image made later finds this
        // sampler in the cache and leaves the slots alone, and the object renderer binds by slot.
        SharedSampler& sampler = texture_samplers_.emplace_back();
        std::uint32_t slot = 0;
        samplers.get(sampler, description, &slot);
        // The reference from emplace_back is last used here, before the next round adds an element
        // and may move the vector's storage.
        inputs_.texture_images.push_back({*sampler, image_->view, image_->layout});
      }
    }
  } catch (...) {
    // A constructor that throws never gets its destructor run, so what was made so far is given
    // back here.
    release();
    throw;
  }
}

PipelineWarmUp::~PipelineWarmUp() { release(); }

// Runs from the destructor and from a constructor that failed partway, so each handle is tested
// before it is destroyed and nulled afterwards. It does not wait for the device: work submitted on
// the target must have finished by now.
void PipelineWarmUp::release() {
  const vk::Device device = context_->device;
  texture_samplers_.clear();
  image_.reset();
  zeros_.reset();
  // The framebuffer refers to the views and the views to the images, so they go in that order.
  if (framebuffer_) device.destroyFramebuffer(framebuffer_);
  framebuffer_ = nullptr;
  // Without multisampling resolve_ was never filled, and its null handles make this round do
  // nothing.
  for (Target* target : {&resolve_, &depth_, &color_}) {
    if (target->view) device.destroyImageView(target->view);
    if (target->image) context_->allocator->destroy_image(target->image, target->allocation);
    *target = Target{};
  }
  if (render_pass_) device.destroyRenderPass(render_pass_);
  render_pass_ = nullptr;
}

void PipelineWarmUp::create_render_pass(vk::Format color_format, vk::Format depth_format,
                                        vk::SampleCountFlagBits samples) {
  // The frame's own pass but for the layout the image is left in, so the pipelines built for
  // that pass draw here.
  render_pass_ = create_frame_render_pass(context_->device, color_format, depth_format, samples,
                                          vk::ImageLayout::eColorAttachmentOptimal);
}

// Fills target in two steps, image and then view. If the view cannot be created, the image is
// already recorded in target and the constructor's catch frees it.
void PipelineWarmUp::create_target(Target& target, vk::Format format, vk::SampleCountFlagBits samples,
                                   vk::ImageUsageFlags usage, vk::ImageAspectFlags aspect) {
  vk::ImageCreateInfo info;
  info.imageType = vk::ImageType::e2D;
  info.format = format;
  info.extent = vk::Extent3D{target_size, target_size, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = samples;
  info.tiling = vk::ImageTiling::eOptimal;
  info.usage = usage;
  info.sharingMode = vk::SharingMode::eExclusive;
  info.initialLayout = vk::ImageLayout::eUndefined;
  allocate_image(*context_->allocator, context_->optional_features.memory_priority, info, target.image,
                 target.allocation, GpuMemoryUsage::gpu_only, 0.0f);
  vk::ImageViewCreateInfo view;
  view.image = target.image;
  view.viewType = vk::ImageViewType::e2D;
  view.format = format;
  view.subresourceRange = vk::ImageSubresourceRange{aspect, 0, 1, 0, 1};
  target.view = context_->device.createImageView(view);
}

// Puts a newly begun command buffer into frame, replacing the one it held, and leaves it there on
// return. A frame that goes on to record its own work must first be given its own command buffer.
// draw() and submit() differ only in how they hand the result to the queue.
vk::CommandBuffer PipelineWarmUp::record_one_time(FrameContext& frame,
                                                  const std::function<void(FrameContext&)>& draws) {
  frame.command_buffer = begin_single_time_commands(context_->command_pool, context_->device);
  try {
    record(frame, draws);
  } catch (...) {
    // The buffer was never submitted, so it can be freed at once with no wait.
    free_command_buffer(context_->command_pool, context_->device, frame.command_buffer);
    throw;
  }
  return frame.command_buffer;
}

void PipelineWarmUp::draw(FrameContext& frame, const std::function<void(FrameContext&)>& draws) {
  context_->end_single_time_commands(record_one_time(frame, draws));
}

void PipelineWarmUp::submit(FrameContext& frame, const std::function<void(FrameContext&)>& draws) {
  context_->submit_upload(record_one_time(frame, draws), {});
}

void PipelineWarmUp::record(FrameContext& frame, const std::function<void(FrameContext&)>& draws) {
  const vk::CommandBuffer cb = frame.command_buffer;
  // One value per cleared attachment, by index: colour all zeros, then depth 1.0, the far end of
  // the viewport's depth range set below. The resolve attachment, when there is one, gets none.
  std::array<vk::ClearValue, 2> clears{};
  clears[1].depthStencil = vk::ClearDepthStencilValue{1.0f, 0};
  vk::RenderPassBeginInfo begin;
  begin.renderPass = render_pass_;
  begin.framebuffer = framebuffer_;
  begin.renderArea = vk::Rect2D{{0, 0}, {target_size, target_size}};
  begin.clearValueCount = static_cast<std::uint32_t>(clears.size());
  begin.pClearValues = clears.data();
  cb.beginRenderPass(begin, vk::SubpassContents::eInline);
  // As the frame sets them: y flipped.
  const auto size = float(target_size);
  // The viewport starts at the bottom edge with a negative height: with size 8, clip y -1 lands on
  // row 8 and +1 on row 0. It is dynamic state, so it must be set on this command buffer before
  // the draws.
  cb.setViewport(0, vk::Viewport{0.0f, size, size, -size, 0.0f, 1.0f});
  cb.setScissor(0, vk::Rect2D{{0, 0}, {target_size, target_size}});
  // A command buffer starts with nothing bound, and frame may still remember a pipeline from
  // another one. Without this reset a renderer's bind() could take its pipeline as bound and skip
  // it.
  frame.bound_pipeline = BoundPipeline::none;
  draws(frame);
  cb.endRenderPass();
  // What follows on the command buffer binds its own pipelines.
  frame.bound_pipeline = BoundPipeline::none;
}

} // namespace tvl
