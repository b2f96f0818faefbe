// The object renderer: pipeline, per-frame uniform buffers, the per-object descriptor-set caches and
// the drawing of one list.
#include "render/object_renderer.hpp"

#include <algorithm>

#include "assets/gpu_model.hpp"
#include "assets/model_manager.hpp"
#include "assets/texture_manager.hpp"
#include "render/descriptor_allocator.hpp"
#include "render/descriptor_writer.hpp"
#include "render/frame_context.hpp"
#include "render/gpu_buffer.hpp"
#include "render/gpu_image.hpp"
#include "render/graphics_pipeline.hpp"
#include "render/pipeline_warm_up.hpp"
#include "render/renderer_layouts.hpp"
#include "render/render_camera.hpp"
#include "render/sampler_cache.hpp"
#include "render/scene_uniforms.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

namespace {

// Lists drawn farthest first; list 1 only in the older game.
// The image record of a bank slot, or the fallback when the slot holds no image.
const vk::DescriptorImageInfo& slot_info(const std::vector<vk::DescriptorImageInfo>* bank, std::int64_t index,
                                         const vk::DescriptorImageInfo& fallback) {
  // A negative index is turned away before the cast, because -1 as a std::size_t would be a huge
  // number. Callers pass a null bank when the bank number lies outside the texture manager's
  // table, so such an object still gets a valid record.
  if (bank == nullptr || index < 0 || std::size_t(index) >= bank->size()) return fallback;
  const vk::DescriptorImageInfo& info = (*bank)[std::size_t(index)];
  return info.imageView ? info : fallback;
}

// The dynamic states an object's draw sets, as the pipeline numbers its draw states.
std::uint32_t object_draw_state(bool depth_test, bool depth_write, bool front_culled) {
  // Bit 0 is the depth test, bit 1 the depth write and bit 2 front-face culling. An object that
  // tests and writes depth gives 1 | 2 = 3, and 7 when the frame is mirrored. warm_up unpacks the
  // same bits by hand, so the two must change together.
  return (depth_test ? 1u : 0u) | (depth_write ? 2u : 0u) | (front_culled ? 4u : 0u);
}
// Three independent bits give 2 * 2 * 2 = 8 states, numbered 0 to 7. A further dynamic state would
// double this.
constexpr std::uint32_t object_draw_states = 8;

} // namespace

ObjectRenderer::ObjectRenderer(VulkanContext& context, vk::RenderPass render_pass,
                               vk::DescriptorSetLayout scene_layout, const vk::SampleCountFlagBits& samples,
                               ModelManager& models, TextureManager& textures, SamplerCache& samplers)
    : context_(&context), samples_(&samples), models_(&models), textures_(&textures), samplers_(&samplers) {
  // The caches get their full size here, so an object number below max_objects can index them
  // directly. An entry with a null set has not been written yet.
  for (auto& cache : set_caches) cache.assign(max_objects, CachedSet{});
  try {
    // The layouts come first because create_pipeline copies pipeline_layout_ into its description.
    create_layouts(scene_layout);
    create_pipeline(render_pass);
    create_uniform_buffers();
    make_default_gpu_image(default_image_, context, samplers);
  } catch (...) {
    this->~ObjectRenderer();
    throw;
  }
}

// Works on a partly built renderer too: the raw handles are tested before they are destroyed, and
// resetting an empty pointer does nothing. Vulkan requires that the GPU has finished with all of
// these objects by now.
ObjectRenderer::~ObjectRenderer() {
  if (pipeline_layout_) context_->device.destroyPipelineLayout(pipeline_layout_);
  pipeline_layout_ = nullptr;
  if (set_layout_) destroy_descriptor_set_layout(context_->device, set_layout_->handle);
  set_layout_.reset();
  for (auto& buffer : uniforms_) buffer.reset();
  default_image_.reset();
  opaque_pipeline_.reset();
  pipeline_.reset();
}

// The ratios mirror the bindings in create_layouts: one block, one combined image, and the full
// sampler and texture arrays. A binding that grows there must grow here as well, or a pool can run
// out of descriptors before it runs out of sets.
void ObjectRenderer::add_pool_ratios(DescriptorAllocatorBuilder& builder) {
  builder.add_ratio(vk::DescriptorType::eSampler, float(sampler_slots));
  builder.add_ratio(vk::DescriptorType::eCombinedImageSampler, 1.0f);
  builder.add_ratio(vk::DescriptorType::eSampledImage, float(texture_slots));
  builder.add_ratio(vk::DescriptorType::eUniformBuffer, 1.0f);
}

void ObjectRenderer::create_layouts(vk::DescriptorSetLayout scene_layout) {
  DescriptorLayoutBuilder builder(*context_, 4);
  // Binding 0 is the object's ObjectUniforms block, which both shader stages can read.
  builder.set_binding(0, vk::DescriptorType::eUniformBuffer,
                      vk::ShaderStageFlagBits::eVertex | vk::ShaderStageFlagBits::eFragment, 1);
  builder.set_binding(1, vk::DescriptorType::eSampler, vk::ShaderStageFlagBits::eFragment, sampler_slots);
  builder.set_binding(2, vk::DescriptorType::eCombinedImageSampler, vk::ShaderStageFlagBits::eFragment, 1);
  builder.set_binding(3, vk::DescriptorType::eSampledImage, vk::ShaderStageFlagBits::eFragment,
                      texture_slots);
  // Bindings 1 to 3 may keep unwritten descriptors that the shader does not read. Binding 0 is
  // left out because each set gets its uniform block.
  for (std::uint32_t b = 1; b < 4; ++b) builder.set_partially_bound(b);
  set_layout_ = builder.build();
  // The scene's set is number 0 and the object's own set number 1, which the bind calls below rely
  // on. There are no push constants, hence the empty stages and the size 0.
  pipeline_layout_ =
      create_renderer_pipeline_layout(context_->device, scene_layout, set_layout_->handle, {}, 0);
}

void ObjectRenderer::create_pipeline(vk::RenderPass render_pass) {
  PipelineDescription d;
  d.set_defaults();
  // With these three states dynamic, one pipeline serves all eight depth and cull combinations. In
  // return they must be set on the command buffer before a draw, as draw_object and warm_up do.
  d.dynamic_states.push_back(vk::DynamicState::eDepthWriteEnable);
  d.dynamic_states.push_back(vk::DynamicState::eDepthTestEnable);
  d.dynamic_states.push_back(vk::DynamicState::eCullMode);
  d.bindings = model_vertex_bindings();
  d.attributes = model_vertex_attributes();
  d.set_sample_count(*samples_);
  d.layout = pipeline_layout_;
  d.render_pass = render_pass;
  // The vertices of one draw can name different texture slots, so the index into the image array
  // may vary within the draw. The fragment shader is picked by whether the device supports such
  // non-uniform indexing.
  d.set_shaders(
      shader_code::object_vert,
      shader_code::object_frag_for(context_->descriptor_indexing.sampled_image_array_non_uniform_indexing));
  pipeline_ = std::make_unique<GraphicsPipeline>(*context_, d);
  pipeline_->name = "object";
  // The second pipeline reuses the description with this one state changed, so the line has to
  // stay between the two constructions. Any other difference would make an object look different
  // depending on which pipeline it gets.
  d.blend_attachment.blendEnable = VK_FALSE;
  opaque_pipeline_ = std::make_unique<GraphicsPipeline>(*context_, d);
  opaque_pipeline_->name = "object (opaque)";
}

void ObjectRenderer::create_uniform_buffers() {
  create_frame_uniform_arrays(*context_, uniforms_, sizeof(ObjectUniforms), max_objects);
}

void ObjectRenderer::begin_frame(std::uint32_t frame_index, bool large_pool_reset) {
  // Resetting a pool frees the sets allocated from it, so the cached handles must go before the
  // frame's first draw, or freed sets would be bound. Without a reset the entries carry over and
  // unchanged objects need no descriptor writes.
  if (large_pool_reset) set_caches[frame_index].assign(max_objects, CachedSet{});
}

ObjectUniformTarget ObjectRenderer::uniform_target(std::uint32_t frame_index) const {
  const GpuBuffer& buffer = *uniforms_[frame_index];
  // Writers must step by the buffer's stride and not by sizeof(ObjectUniforms). A uniform buffer
  // offset has to meet the device's alignment: with an alignment of 64, the 212 bytes need a step
  // of at least 256.
  return {static_cast<std::byte*>(buffer.mapped), std::size_t(buffer.stride),
          std::size_t(buffer.element_count)};
}

void ObjectRenderer::flush_uniforms(std::uint32_t frame_index) {
  // Mapped memory need not be host coherent, so the blocks have to be flushed before the frame's
  // commands are submitted.
  uniforms_[frame_index]->flush(0, VK_WHOLE_SIZE);
}

void ObjectRenderer::draw_list(FrameContext& frame, std::span<ObjectDrawEntry> entries,
                               std::size_t object_count, bool sort_by_depth) {
  if (entries.empty()) return;
  // The sort works on the caller's own entries, so the list stays reordered after the call.
  if (sort_by_depth) sort_list_by_depth(entries);
  for (const ObjectDrawEntry& entry : entries) {
    if (entry.object == -1) break;
    // Uniform elements and cache entries exist for the listed objects only.
    if (entry.object < 0 || std::size_t(entry.object) >= std::min<std::size_t>(object_count, max_objects))
      continue;
    draw_object(frame, entry);
  }
}

void ObjectRenderer::bind_pipeline(FrameContext& frame, BoundPipeline which) {
  const BoundPipeline was = frame.bound_pipeline;
  // Consecutive objects of the same kind cost no pipeline bind.
  if (was == which) return;
  // The overlay image renderer reads and sets this field too. It has to follow each bind, or the
  // next renderer would take the wrong pipeline as bound and skip its own.
  frame.bound_pipeline = which;
  (which == BoundPipeline::object_opaque ? opaque_pipeline_ : pipeline_)->bind(frame.command_buffer);
  // Both pipelines share the layout, so the scene set stays bound from one to the other.
  if (was != BoundPipeline::object && was != BoundPipeline::object_opaque)
    frame.command_buffer.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pipeline_layout_, 0,
                                            frame.scene_set, {});
}

void ObjectRenderer::draw_object(FrameContext& frame, const ObjectDrawEntry& entry) {
  const ObjectDrawSource& object = entry.source;
  const std::uint8_t lod = entry.lod;
  // A model that is not resident (or has no geometry for the level) is left out of the frame.
  const GpuModel* model = models_->get_model(object.model);
  // The level indexes the model's parts, so one past the end is left out here before anything is
  // bound.
  if (model == nullptr || !model->vertex_buffer || lod >= model->parts.size()) return;
  // A model without indices is drawn without an index buffer, so a missing one matters for indexed
  // models alone.
  if (model->indexed && !model->index_buffer) return;
  const vk::CommandBuffer cb = frame.command_buffer;
  // The set is fetched before the pipeline is bound because its opaque flag takes part in choosing
  // the pipeline.
  const CachedSet& set = get_object_descriptor_set(frame, object, entry.object, *model);
  // Blending a fragment of full alpha leaves exactly its own colour.
  const bool opaque = set.opaque && !object.translucent;
  bind_pipeline(frame, opaque ? BoundPipeline::object_opaque : BoundPipeline::object);
  cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pipeline_layout_, 1, set.set, {});
  cb.setDepthTestEnable(object.depth_test);
  cb.setDepthWriteEnable(object.depth_write);
  // Mirroring the view reverses the winding of the triangles on screen. The faces turned to the
  // viewer then count as back faces, so the culled side is swapped.
  cb.setCullMode(frame.mirrored != 0 ? vk::CullModeFlagBits::eFront : vk::CullModeFlagBits::eBack);
  (opaque ? opaque_pipeline_ : pipeline_)
      ->note_draw_state(object_draw_state(object.depth_test, object.depth_write, frame.mirrored != 0));
  model->bind_part_buffers(cb, lod);
  draw_model_part(model->indexed, model->parts, cb, lod);
  opaque_draws += opaque ? 1 : 0;
}

void ObjectRenderer::warm_up(FrameContext& frame, const WarmUpInputs& inputs) {
  // Element 0 of the frame slot's blocks, zeroed: every vertex lands on one point.
  const ObjectUniforms zeroed{};
  // This replaces the block that element 0 held, so the real block of object 0 has to be written
  // after the warm-up.
  uniforms_[frame.frame_index]->write_element(&zeroed, 0, sizeof(zeroed));
  uniforms_[frame.frame_index]->flush(0, VK_WHOLE_SIZE);
  const GpuBuffer& buffer = *uniforms_[frame.frame_index];
  vk::DescriptorBufferInfo uniform_info;
  make_element_buffer_info(buffer.buffer, buffer.stride, uniform_info, 0);
  uniform_info.range = sizeof(ObjectUniforms);
  // The combined record is split in two, since bindings 1 and 3 hold samplers and images
  // separately. Binding 2 takes it whole.
  const vk::DescriptorImageInfo sampler{inputs.image.sampler, {}, {}};
  const vk::DescriptorImageInfo image{{}, inputs.image.imageView, inputs.image.imageLayout};
  DescriptorWriter writer(*set_layout_, *frame.large_allocator);
  writer.write_buffer(uniform_info);
  writer.write_binding1_images(&sampler, 1, &sampler);
  writer.write_image(2, inputs.image);
  writer.write_binding3_images(&image, 1, &image);
  vk::DescriptorSet set;
  // The set comes from the frame's large pool but is not entered in set_caches, so no object picks
  // it up later.
  writer.allocate_and_update(set);

  const vk::CommandBuffer cb = frame.command_buffer;
  // Two pipelines, eight states and two kinds of draw make 32 draws in all.
  for (const BoundPipeline which : {BoundPipeline::object, BoundPipeline::object_opaque}) {
    bind_pipeline(frame, which);
    GraphicsPipeline& pipeline = which == BoundPipeline::object_opaque ? *opaque_pipeline_ : *pipeline_;
    cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pipeline_layout_, 1, set, {});
    // The same zeroed buffer serves as vertices and as indices, so the indexed draw reads vertex 0
    // three times.
    cb.bindVertexBuffers(0, inputs.zeros, vk::DeviceSize{0});
    cb.bindIndexBuffer(inputs.zeros, 0, vk::IndexType::eUint16);
    for (std::uint32_t state = 0; state < object_draw_states; ++state) {
      // Reverses object_draw_state: state 5 is 1 + 4, so the depth test is on, the depth write off
      // and front faces are culled.
      const bool depth_test = (state & 1u) != 0, depth_write = (state & 2u) != 0, front = (state & 4u) != 0;
      cb.setDepthTestEnable(depth_test);
      cb.setDepthWriteEnable(depth_write);
      cb.setCullMode(front ? vk::CullModeFlagBits::eFront : vk::CullModeFlagBits::eBack);
      pipeline.note_draw_state(object_draw_state(depth_test, depth_write, front));
      // Both ways a model part is drawn.
      cb.drawIndexed(3, 1, 0, 0, 0);
      cb.draw(3, 1, 0, 0);
    }
  }
}

ObjectRenderer::SetSource ObjectRenderer::set_source(const ObjectDrawSource& object,
                                                     const GpuModel& model) const {
  SetSource source;
  source.model = &model;
  // A number or pointer can stay the same while what lies behind it is replaced. The generations
  // are stored beside them so that such a replacement makes the comparison fail.
  source.model_generation = models_->generation(asset_handle_loader(object.model));
  // An object's own texture bank wins; with -1 the textures come from the bank the model belongs
  // to.
  source.texture_bank = object.texture_bank != -1 ? object.texture_bank : asset_handle_loader(object.model);
  source.texture_generation = textures_->generation(source.texture_bank);
  source.reflection_bank = asset_handle_loader(object.reflection_texture);
  source.reflection_generation = textures_->generation(source.reflection_bank);
  return source;
}

bool ObjectRenderer::slot_opaque(std::int32_t bank, std::int32_t index) const {
  // This has to settle on the same image as slot_info does for the set, fallback included. If the
  // two disagreed, an image with partial alpha could be drawn without blending.
  const GpuImage* image = index >= 0 ? textures_->resident_image(make_asset_handle(bank, index)) : nullptr;
  return image != nullptr && image->view ? image->opaque : default_image_->opaque;
}

const ObjectRenderer::CachedSet& ObjectRenderer::get_object_descriptor_set(FrameContext& frame,
                                                                           const ObjectDrawSource& object,
                                                                           std::int32_t index,
                                                                           const GpuModel& model) {
  CachedSet& cached = set_caches[frame.frame_index][std::size_t(index)];
  const auto change_count = static_cast<std::uint32_t>(object.change_count);
  const SetSource source = set_source(object, model);
  // The change count covers the object's own fields and the source covers the assets behind them.
  // A difference in either leads to a full rewrite of the set below.
  if (cached.set && cached.change_count == change_count && cached.source == source) return cached;

  const GpuBuffer& buffer = *uniforms_[frame.frame_index];
  vk::DescriptorBufferInfo uniform_info;
  make_element_buffer_info(buffer.buffer, buffer.stride, uniform_info, std::uint32_t(index));
  // The shader sees the block's own 212 bytes, without the padding up to the next element.
  uniform_info.range = sizeof(ObjectUniforms);

  const vk::DescriptorImageInfo& fallback = default_image_->combined_info;
  const vk::DescriptorImageInfo sampler_fallback{fallback.sampler, {}, {}};
  const vk::DescriptorImageInfo image_fallback{{}, fallback.imageView, fallback.imageLayout};

  // The scratch arrays and the bindings have a fixed size, so slots of the model past it are
  // ignored.
  const auto sampler_count = std::uint32_t(std::min<std::size_t>(model.sampler_slots.size(), sampler_slots));
  for (std::uint32_t i = 0; i < sampler_count; ++i) {
    const vk::Sampler sampler = samplers_->sampler_at(model.sampler_slots[i]);
    sampler_infos_[i] = sampler ? vk::DescriptorImageInfo{sampler, {}, {}} : sampler_fallback;
  }

  const std::int32_t bank = source.texture_bank;
  // A bank outside the table leaves this null, and slot_info then returns the fallback for any
  // index.
  const std::vector<vk::DescriptorImageInfo>* sampled =
      bank >= 0 && bank < TextureManager::bank_count ? &textures_->sampled_infos[std::size_t(bank)] : nullptr;
  std::uint32_t texture_count = 0;
  bool opaque = true;
  // An override replaces all of the model's textures with one in element 0, which matches the
  // texture_selector of 0 in the object's block.
  if (object.texture_override != -1) {
    texture_infos_[0] = slot_info(sampled, object.texture_override, image_fallback);
    opaque = slot_opaque(bank, object.texture_override);
    texture_count = 1;
  } else {
    texture_count = std::uint32_t(std::min<std::size_t>(model.texture_slots.size(), texture_slots));
    for (std::uint32_t i = 0; i < texture_count; ++i) {
      texture_infos_[i] = slot_info(sampled, model.texture_slots[i], image_fallback);
      // One texture without full alpha clears the flag for the whole set, and the remaining slots
      // are then not looked up. A model without texture slots keeps it true.
      opaque = opaque && slot_opaque(bank, model.texture_slots[i]);
    }
  }

  // Always written: an environment-mapped object may sample it whether or not it has a reflection.
  const vk::DescriptorImageInfo* reflection = &fallback;
  // The handle counts as absent when both of its halves are -1. A half-set handle goes on to the
  // bank check below.
  if (asset_handle_loader(object.reflection_texture) != -1 ||
      asset_handle_index(object.reflection_texture) != -1) {
    const std::int32_t reflection_bank = asset_handle_loader(object.reflection_texture);
    if (reflection_bank >= 0 && reflection_bank < TextureManager::bank_count) {
      // Binding 2 is a combined image sampler, so the record comes from sampler_infos and not from
      // the sampled_infos used for binding 3.
      reflection = &slot_info(&textures_->sampler_infos[std::size_t(reflection_bank)],
                              asset_handle_index(object.reflection_texture), fallback);
      opaque = opaque && slot_opaque(reflection_bank, asset_handle_index(object.reflection_texture));
    }
  }

  DescriptorWriter writer(*set_layout_, *frame.large_allocator);
  writer.write_buffer(uniform_info);
  // Without partial binding, descriptors the shader could use must be valid even when unread, so
  // the array is written for a count of 0 as well. With it, an empty array can be left alone.
  if (sampler_count > 0 || !context_->descriptor_indexing.descriptor_binding_partially_bound)
    writer.write_binding1_images(sampler_infos_.data(), sampler_count, &sampler_fallback);
  writer.write_image(2, *reflection);
  if (texture_count > 0 || !context_->descriptor_indexing.descriptor_binding_partially_bound)
    writer.write_binding3_images(texture_infos_.data(), texture_count, &image_fallback);
  // Rewriting an existing set in place takes nothing more from the pool, however often the object
  // changes.
  if (cached.set) {
    writer.update_set(cached.set);
  } else {
    writer.allocate_and_update(cached.set);
  }
  ++sets_written;
  // The key is stored after the write. If the writer throws, the old key stays and the entry is
  // written again at its next use.
  cached.change_count = change_count;
  cached.source = source;
  cached.opaque = opaque;
  return cached;
}

} // namespace tvl
