// Overlay images: element upload from the frame's list and one draw per drawn image.
#include "render/overlay_image_renderer.hpp"

#include "assets/decoded_texture.hpp"
#include "assets/object_loader_registry.hpp"
#include "assets/texture_descriptor.hpp"
#include "assets/texture_manager.hpp"
#include "render/descriptor_allocator.hpp"
#include "render/descriptor_writer.hpp"
#include "render/frame_context.hpp"
#include "render/gpu_buffer.hpp"
#include "render/gpu_image.hpp"
#include "render/graphics_pipeline.hpp"
#include "render/pipeline_warm_up.hpp"
#include "render/renderer_layouts.hpp"
#include "render/view_state.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

namespace {

// Shared by the pipeline layout and the push calls, since Vulkan wants a push to name the stages
// of the range it writes.
constexpr vk::ShaderStageFlags overlay_push_stages =
    vk::ShaderStageFlagBits::eVertex | vk::ShaderStageFlagBits::eFragment;

// Pushed from offset 0 before each draw, so the shaders' push block must have this layout. The
// defaults are what warm_up pushes.
struct OverlayPush {
  float depth = 0.0f;
  float alpha = 1.0f;
};

OverlayElement make_element(const OverlayImage& s, const TextureDescriptor& t, float screen_w,
                            float screen_h) {
  // Bit 0 of byte3 doubles both sides, so a 64 by 32 texture counts as 128 by 64. The ratio below
  // is not affected.
  const float doubling = (t.byte3 & 1) != 0 ? 2.0f : 1.0f;
  const float tw = float(t.width) * doubling, th = float(t.height) * doubling;
  // A height of 0 gives the ratio 1 instead of a division by zero.
  const float r = th > 0.0f ? tw / th : 1.0f;
  const float w = s.width < 0.0f ? game::hud_scale_x * tw : s.width;
  const float h = s.height < 0.0f ? game::hud_scale_y * th : s.height;
  // Maps 0 to screen_w onto -1 to 1. On a screen 640 wide, an x of 160 and a width of 320 give
  // -0.5 and 0.5.
  const float x0 = 2.0f * s.x / screen_w - 1.0f, x1 = 2.0f * (s.x + w) / screen_w - 1.0f;
  // With y upwards, s.y is the top edge and the image hangs down from it. On a screen 480 high, a
  // y of 360 and a height of 240 give 0.5 and -0.5.
  const float y = 2.0f * s.y / screen_h - 1.0f, yt = 2.0f * (s.y - h) / screen_h - 1.0f;
  float u_left = s.rect[2], u_right = s.rect[3];
  // Mirroring swaps the texture coordinates and leaves the corners in place, so the triangles keep
  // their winding.
  if ((s.flags & 0x2u) != 0) std::swap(u_left, u_right);
  // The longer side keeps the full 256 and the shorter one shrinks by the ratio. For 64 by 32 the
  // ratio is 2, so v = 1 becomes 128 * t_scale while u = 1 becomes 256 * s_scale.
  const float fu = r > 1.0f ? 1.0f : r, fv = r > 1.0f ? 1.0f / r : 1.0f;
  const auto U = [&](float u) { return u * 256.0f * fu * t.s_scale; };
  const auto V = [&](float v) { return v * 256.0f * fv * t.t_scale; };
  OverlayElement e;
  e.positions = {{{x0, y}, {x1, y}, {x0, yt}, {x1, yt}}};
  e.texcoords = {{{U(u_left), V(s.rect[0])},
                  {U(u_right), V(s.rect[0])},
                  {U(u_left), V(s.rect[1])},
                  {U(u_right), V(s.rect[1])}}};
  return e;
}

} // namespace

OverlayImageRenderer::OverlayImageRenderer(VulkanContext& context, vk::RenderPass render_pass,
                                           vk::DescriptorSetLayout scene_layout,
                                           vk::SampleCountFlagBits samples, TextureManager& textures,
                                           SamplerCache& samplers)
    : context_(&context), samples_(samples), textures_(&textures) {
  try {
    // The pipeline is built against pipeline_layout_, so the layouts have to exist first.
    create_layouts(scene_layout);
    create_pipeline(render_pass);
    create_element_buffers();
    create_sampler(samplers);
    create_set_pools();
  } catch (...) {
    this->~OverlayImageRenderer();
    throw;
  }
}

OverlayImageRenderer::~OverlayImageRenderer() {
  if (pipeline_layout_) context_->device.destroyPipelineLayout(pipeline_layout_);
  pipeline_layout_ = nullptr;
  // The sets in element_sets_ are not freed one by one; they go with their pools.
  for (auto& pool : set_pools_) pool.reset();
  for (auto& buffer : elements_) buffer.reset();
  sampler_.reset();
  if (set_layout_) destroy_descriptor_set_layout(context_->device, set_layout_->handle);
  set_layout_.reset();
  pipeline_.reset();
}

void OverlayImageRenderer::create_layouts(vk::DescriptorSetLayout scene_layout) {
  set_layout_ = build_block_and_image_layout(*context_);
  pipeline_layout_ = create_renderer_pipeline_layout(context_->device, scene_layout, set_layout_->handle,
                                                     overlay_push_stages, sizeof(OverlayPush));
}

void OverlayImageRenderer::create_pipeline(vk::RenderPass render_pass) {
  PipelineDescription d;
  d.set_defaults();
  // With neither depth test nor depth write, a later image is painted over an earlier one, so the
  // list order decides what is on top.
  d.depth_stencil.depthTestEnable = VK_FALSE;
  d.depth_stencil.depthWriteEnable = VK_FALSE;
  d.set_sample_count(samples_);
  d.layout = pipeline_layout_;
  d.render_pass = render_pass;
  d.set_shaders(shader_code::overlay_vert, shader_code::overlay_frag);
  pipeline_ = std::make_unique<GraphicsPipeline>(*context_, d);
  pipeline_->name = "overlay image";
}

void OverlayImageRenderer::create_element_buffers() {
  create_frame_uniform_arrays(*context_, elements_, sizeof(OverlayElement), max_elements);
}

void OverlayImageRenderer::create_sampler(SamplerCache& samplers) {
  samplers.get(sampler_, screen_sampler_description());
}

void OverlayImageRenderer::create_set_pools() {
  for (std::size_t f = 0; f < set_pools_.size(); ++f) {
    // A pool for each frame slot, sized for one set per element: one uniform block and one image
    // each. The sets are kept from frame to frame.
    set_pools_[f] = std::make_unique<DescriptorAllocator>(
        *context_, max_elements, vk::DescriptorPoolCreateFlags{},
        std::vector<PoolSizeRatio>{{vk::DescriptorType::eUniformBuffer, 1.0f},
                                   {vk::DescriptorType::eCombinedImageSampler, 1.0f}});
    element_sets_[f].assign(max_elements, ElementSet{});
  }
}

vk::DescriptorSet OverlayImageRenderer::element_set(std::uint32_t frame_index, std::uint32_t element,
                                                    const ElementImage& image) {
  ElementSet& cached = element_sets_[frame_index][element];
  const std::uint32_t generation = textures_->generation(image.bank);
  // The view alone would not do: a new view can get the handle value of a destroyed one. The bank
  // and its generation tell the two apart.
  if (cached.set && cached.view == image.image->view && cached.bank == image.bank &&
      cached.generation == generation)
    return cached.set;
  const GpuBuffer& buffer = *elements_[frame_index];
  vk::DescriptorBufferInfo info;
  make_element_buffer_info(buffer.buffer, buffer.stride, info, element);
  info.range = sizeof(OverlayElement);
  const vk::DescriptorImageInfo image_info{*sampler_, image.image->view, image.image->layout};
  DescriptorWriter writer(*set_layout_, *set_pools_[frame_index]);
  writer.write_buffer(info);
  writer.write_image(1, image_info);
  // This frame's last use of the set has ended: begin_frame waited for it.
  if (cached.set) {
    writer.update_set(cached.set);
  } else {
    writer.allocate_and_update(cached.set);
  }
  // These are the values compared at the next use, so they must describe exactly what was just
  // written.
  cached.view = image.image->view;
  cached.bank = image.bank;
  cached.generation = generation;
  return cached.set;
}

void OverlayImageRenderer::upload(std::uint32_t frame_index, std::span<const OverlayImage> list) {
  auto& images = element_images_[frame_index];
  // Cleared before the early returns, so a frame with an empty list or no screen size does not
  // draw the images of the slot's previous use.
  images.clear();
  // Told of an empty list too, so its figures follow each upload. The cut itself is made by the
  // loop below.
  dropped_.frame(list.size());
  if (list.empty()) return;
  const float screen_w = view_state.screen_width, screen_h = view_state.screen_height;
  // make_element divides by both sizes.
  if (screen_w <= 0.0f || screen_h <= 0.0f) return;
  GpuBuffer& buffer = *elements_[frame_index];
  std::uint32_t i = 0;
  for (const OverlayImage& overlay : list) {
    if (i == max_elements) break;
    ElementImage image;
    if (overlay.drawn) {
      // The descriptor holds what the element needs: the texels, which a bank upload has let go,
      // are read only for a texture that is not resident yet.
      const TextureDescriptor& descriptor = *get_texture_descriptor(overlay.texture);
      const OverlayElement element = make_element(overlay, descriptor, screen_w, screen_h);
      buffer.write_element(&element, i, sizeof(element));
      image.image = textures_->resident_image(descriptor.handle);
      if (image.image == nullptr)
        image.image = textures_->create_texture_image(*game::texture_by_key(overlay.texture));
      image.bank = asset_handle_loader(descriptor.handle);
      image.depth = overlay.depth;
      image.transparency = overlay.transparency;
    }
    // An image that is not drawn is stored with a null image pointer. That keeps the place in this
    // vector equal to the element index, which draw uses for both the block and the set.
    images.push_back(image);
    ++i;
  }
  // One flush after the loop covers all elements, ahead of the draws that read them.
  buffer.flush(0, VK_WHOLE_SIZE);
}

void OverlayImageRenderer::draw(FrameContext& frame) {
  const auto& images = element_images_[frame.frame_index];
  bool any = false;
  // When nothing is to be drawn, the bound pipeline and the command buffer are left untouched.
  for (const ElementImage& image : images) any = any || image.image != nullptr;
  if (!any) return;
  const vk::CommandBuffer cb = frame.command_buffer;
  if (frame.bound_pipeline != BoundPipeline::overlay_image) {
    frame.bound_pipeline = BoundPipeline::overlay_image;
    pipeline_->bind(cb);
    cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pipeline_layout_, 0, frame.scene_set, {});
  }
  for (std::uint32_t i = 0; i < images.size(); ++i) {
    if (images[i].image == nullptr) continue;
    // Transparency runs against alpha: 0 gives 1.0, 51 gives 204 / 255 = 0.8 and 255 gives 0.
    const OverlayPush push{images[i].depth, float(255 - images[i].transparency) / 255.0f};
    cb.pushConstants(pipeline_layout_, overlay_push_stages, 0, sizeof(push), &push);
    // element_set may rewrite the descriptor set, and it does so before the bind is recorded.
    // Updating a set after binding it would invalidate the command buffer.
    cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pipeline_layout_, 1,
                          element_set(frame.frame_index, i, images[i]), {});
    pipeline_->note_draw_state(0);
    // Six vertices make the two triangles of the quad. No vertex buffer is bound; the corners come
    // from the element's block.
    cb.draw(6, 1, 0, 0);
  }
}

void OverlayImageRenderer::warm_up(FrameContext& frame, const WarmUpInputs& inputs) {
  // This uses element 0 of the frame slot, so the slot's real elements have to be uploaded
  // afterwards.
  const vk::DescriptorBufferInfo info = zeroed_first_element<OverlayElement>(*elements_[frame.frame_index]);
  // From the slot's pool but not kept: the element's own set is written at its first frame.
  // The renderer's own sampler, as its frames draw with.
  const vk::DescriptorImageInfo image{*sampler_, inputs.image.imageView, inputs.image.imageLayout};
  DescriptorWriter writer(*set_layout_, *set_pools_[frame.frame_index]);
  writer.write_buffer(info);
  writer.write_image(1, image);
  vk::DescriptorSet set;
  writer.allocate_and_update(set);
  const vk::CommandBuffer cb = frame.command_buffer;
  // Recorded here as in draw, so that a following draw in the same frame knows what is bound.
  frame.bound_pipeline = BoundPipeline::overlay_image;
  pipeline_->bind(cb);
  cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pipeline_layout_, 0, frame.scene_set, {});
  const OverlayPush push{};
  cb.pushConstants(pipeline_layout_, overlay_push_stages, 0, sizeof(push), &push);
  cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pipeline_layout_, 1, set, {});
  pipeline_->note_draw_state(0);
  cb.draw(6, 1, 0, 0);
}

} // namespace tvl
