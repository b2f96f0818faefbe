// Texture-slot table and batch drawing of the 2D quads.
#include "render/quad_renderer.hpp"

#include <spdlog/spdlog.h>

#include "assets/object_loader_registry.hpp"
#include "assets/texture_descriptor.hpp"
#include "assets/texture_manager.hpp"
#include "render/descriptor_allocator.hpp"
#include "render/descriptor_writer.hpp"
#include "render/frame_context.hpp"
#include "render/gpu_buffer.hpp"
#include "render/gpu_image.hpp"
#include "render/pipeline_description.hpp"
#include "render/pipeline_warm_up.hpp"
#include "render/quad_batcher.hpp"
#include "render/renderer_layouts.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

namespace {

constexpr vk::ShaderStageFlags quad_push_stages =
    vk::ShaderStageFlagBits::eVertex | vk::ShaderStageFlagBits::eFragment;

struct TextureInfoEntry {
  float width = 0.0f;
  float height = 0.0f;
  float s_scale = 0.0f;
  float t_scale = 0.0f;
};
static_assert(sizeof(TextureInfoEntry) == 16);

// The description of a key whose group is registered; null for the slots of missing groups (the
// null key and the plain texture before any group is loaded). The descriptor, not the decoded
// texture: a bank upload has let the texels go, and reading them again would read the file.
const TextureDescriptor* registered_texture(AssetHandle key) {
  if (!asset_handle_valid(key)) return nullptr;
  const auto& loaders = object_loader_registry().loaders;
  const auto bank = std::size_t(asset_handle_loader(key));
  if (bank >= loaders.size() || !loaders[bank]) return nullptr;
  if (asset_handle_index(key) >= loaders[bank]->texture_loader().texture_count()) return nullptr;
  return get_texture_descriptor(key);
}

void describe_quad_pipeline(PipelineDescription& d) {
  d.rasterization.frontFace = vk::FrontFace::eCounterClockwise;
  d.depth_stencil.depthTestEnable = VK_TRUE;
  d.depth_stencil.depthWriteEnable = VK_FALSE;
  d.dynamic_states.push_back(vk::DynamicState::eFrontFace);
  d.bindings = ScreenVertex::binding_descriptions();
  d.attributes = ScreenVertex::attribute_descriptions();
  d.set_shaders(shader_code::quad_vert, shader_code::quad_frag);
}

} // namespace

QuadRenderer::QuadRenderer(VulkanContext& context, vk::RenderPass render_pass,
                           vk::DescriptorSetLayout scene_layout, vk::SampleCountFlagBits samples,
                           TextureManager& textures, SamplerCache& samplers)
    : textures_(&textures),
      pipeline_(
          context, render_pass, scene_layout, samples, build_block_and_image_layout(context),
          quad_push_stages, describe_quad_pipeline, max_texture_slots,
          {{vk::DescriptorType::eUniformBuffer, 1.0f}, {vk::DescriptorType::eCombinedImageSampler, 1.0f}}) {
  create_frame_uniform_arrays(context, texture_infos_, sizeof(TextureInfoEntry), max_texture_slots);
  samplers.get(sampler_, screen_sampler_description());
  slot_sets_.reserve(max_texture_slots);
  pipeline_.set_name("screen quad");
}

QuadRenderer::~QuadRenderer() = default;

void QuadRenderer::begin_frame(std::uint32_t frame_index) { pipeline_.begin_frame(frame_index); }

void QuadRenderer::upload_texture_info(std::uint32_t frame_index, const QuadBatcher& quads) {
  if (quads.batches().empty()) return;
  GpuBuffer& buffer = *texture_infos_[frame_index];
  const auto& keys = quads.frame_keys();
  // Slots past the buffer are not described; their batches draw with slot 26's entry.
  const std::size_t count = dropped_.frame(keys.size());
  const auto& fonts = quads.fonts();
  for (std::size_t k = 0; k < count; ++k) {
    TextureInfoEntry entry;
    // A missing font's slot may be the first, and so the mapped, slot of AssetHandle 0: it
    // describes that texture rather than an empty one.
    if (k < bitmap_font_count && k < fonts.size() && fonts[k].texture.handle != 0) {
      const TextureRef& t = fonts[k].texture;
      entry = {t.width, t.height, t.s_scale, t.t_scale};
    } else if (const TextureDescriptor* t = registered_texture(keys[k])) {
      entry = {float(t->width), float(t->height), t->s_scale, t->t_scale};
    }
    buffer.write_element(&entry, static_cast<std::uint32_t>(k), sizeof(entry));
  }
  buffer.flush(0, VK_WHOLE_SIZE);
  slot_sets_.assign(count, vk::DescriptorSet{});
}

vk::DescriptorSet QuadRenderer::slot_set(FrameContext& frame, std::uint32_t slot, std::uint64_t key) {
  if (slot_sets_[slot]) return slot_sets_[slot];
  const GpuImage* image = textures_->resident_image(key);
  if (image == nullptr) {
    // Said once per group: a movie names a new picture every frame. A group loaded later under
    // the same number is another group.
    const std::int32_t bank = asset_handle_loader(key);
    if (missing_groups_reported_.emplace(bank, groups_loaded_into(bank)).second)
      spdlog::warn("Render: picture {} of group {} is not on the GPU: its screen quads are left out",
                   asset_handle_index(key), bank);
    return {};
  }
  vk::DescriptorBufferInfo info;
  make_element_buffer_info(texture_infos_[frame.frame_index]->buffer,
                           texture_infos_[frame.frame_index]->stride, info, slot);
  info.range = sizeof(TextureInfoEntry);
  const vk::DescriptorImageInfo image_info{*sampler_, image->view, image->layout};
  // The slot's buffer element is the frame slot's own, so the image alone tells a kept set.
  const FrameSetCache::Key set_key{image->view, *sampler_, VkImageLayout(image->layout), slot};
  return slot_sets_[slot] = pipeline_.kept_set(frame.frame_index, set_key, [&](DescriptorWriter& writer) {
    writer.write_buffer(info);
    writer.write_image(1, image_info);
  });
}

void QuadRenderer::draw(FrameContext& frame, const QuadBatcher& quads) {
  const auto& batches = quads.batches();
  if (batches.empty() || slot_sets_.empty()) return;
  const vk::CommandBuffer cb = frame.command_buffer;
  pipeline_.bind(frame, BoundPipeline::quad);
  bool bound = false;
  AssetHandle bound_key = 0;
  for (const QuadBatch& batch : batches) {
    if (!bound || batch.texture != bound_key) {
      const std::uint32_t slot = quads.slot_of(batch.texture).value_or(QuadBatcher::null_texture_slot);
      // A key registered past the frame's described slots has no entry: its quads are left out.
      if (slot >= slot_sets_.size()) continue;
      // A quad whose picture is not on the GPU (its group let go while the game still names it)
      // is left out rather than ending the frame.
      const vk::DescriptorSet set = slot_set(frame, slot, batch.texture);
      if (!set) continue;
      pipeline_.bind_set(cb, set);
      bound = true;
      bound_key = batch.texture;
    }
    const auto flags = static_cast<std::uint32_t>(static_cast<std::uint16_t>(batch.flags));
    const bool clockwise = frame.mirrored != 0 && (flags & 0x40u) != 0 && (flags & 0x100u) == 0;
    cb.setFrontFace(clockwise ? vk::FrontFace::eClockwise : vk::FrontFace::eCounterClockwise);
    pipeline_.note_draw_state(clockwise ? 1 : 0);
    pipeline_.draw(cb, flags, quads.vertex_buffer().buffer, batch.vertex_offset, quads.index_buffer().buffer,
                   6 * batch.count);
  }
}

void QuadRenderer::warm_up(FrameContext& frame, const WarmUpInputs& inputs) {
  const vk::DescriptorBufferInfo info =
      zeroed_first_element<TextureInfoEntry>(*texture_infos_[frame.frame_index]);
  // The renderer's own sampler, as its frames draw with.
  const vk::DescriptorImageInfo image{*sampler_, inputs.image.imageView, inputs.image.imageLayout};
  const FrameSetCache::Key key{image.imageView, image.sampler, VkImageLayout(image.imageLayout), 0};
  const vk::DescriptorSet set = pipeline_.kept_set(frame.frame_index, key, [&](DescriptorWriter& writer) {
    writer.write_buffer(info);
    writer.write_image(1, image);
  });
  const vk::CommandBuffer cb = frame.command_buffer;
  pipeline_.bind(frame, BoundPipeline::quad);
  pipeline_.bind_set(cb, set);
  for (const bool clockwise : {false, true}) {
    cb.setFrontFace(clockwise ? vk::FrontFace::eClockwise : vk::FrontFace::eCounterClockwise);
    pipeline_.note_draw_state(clockwise ? 1 : 0);
    pipeline_.draw(cb, 0, inputs.zeros, 0, inputs.zeros, 6);
  }
}

} // namespace tvl
