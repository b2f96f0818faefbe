// ObjectRenderer: the 3D objects of both games. Each frame the game writes one uniform block per
// object into the renderer's buffer and lists the objects to draw; the renderer draws one list at
// a time in the main loop's passes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "assets/model_geometry.hpp"
#include "render/descriptor_layout_builder.hpp"
#include "render/frame_context.hpp"
#include "render/object_draw_entry.hpp"
#include "render/object_uniforms.hpp"

namespace tvl {

class DescriptorAllocatorBuilder;
class GpuBuffer;
class GpuImage;
class GpuModel;
class GraphicsPipeline;
class ModelManager;
class SamplerCache;
class TextureManager;
class VulkanContext;
struct WarmUpInputs;

class ObjectRenderer {
public:
  // Uniform elements and descriptor-cache entries per frame: one per object.
  static constexpr std::uint32_t max_objects = 4096;
  static constexpr std::uint32_t sampler_slots = max_model_sampler_slots;
  static constexpr std::uint32_t texture_slots = max_model_texture_slots;

  // What one object set takes of a pool, per set: the per-frame allocators that serve the
  // renderer are sized with these.
  static void add_pool_ratios(DescriptorAllocatorBuilder& builder);

  // samples is read when the pipeline is built.
  ObjectRenderer(VulkanContext& context, vk::RenderPass render_pass, vk::DescriptorSetLayout scene_layout,
                 const vk::SampleCountFlagBits& samples, ModelManager& models, TextureManager& textures,
                 SamplerCache& samplers);
  ~ObjectRenderer();
  ObjectRenderer(const ObjectRenderer&) = delete;
  ObjectRenderer& operator=(const ObjectRenderer&) = delete;

  // After the frame's large pool was reset, empties its set cache.
  void begin_frame(std::uint32_t frame_index, bool large_pool_reset);
  // Where the frame's uniform blocks are written, and their one flush once written.
  ObjectUniformTarget uniform_target(std::uint32_t frame_index) const;
  void flush_uniforms(std::uint32_t frame_index);
  // Draws the entries in order (farthest first after sorting them, with sort_by_depth) up to the
  // first empty one; an entry of an object at or past object_count is passed over.
  void draw_list(FrameContext& frame, std::span<ObjectDrawEntry> entries, std::size_t object_count,
                 bool sort_by_depth);

  // Draws once in every depth and cull state draw_list uses, on zeroed inputs (a boot's warm-up).
  void warm_up(FrameContext& frame, const WarmUpInputs& inputs);

  const GpuBuffer& uniform_buffer(std::uint32_t frame_index) const { return *uniforms_[frame_index]; }

  // What a node's set binds besides the node's own fields: the set is reused only while all of
  // it is unchanged, so it never binds an image view or slot table that was replaced.
  struct SetSource {
    // The model the set was written for: a node index reused for another model must not draw
    // through the old model's slot tables.
    const GpuModel* model = nullptr;
    std::uint32_t model_generation = 0;
    std::int32_t texture_bank = -1;
    std::uint32_t texture_generation = 0;
    std::int32_t reflection_bank = -1;
    std::uint32_t reflection_generation = 0;
    bool operator==(const SetSource&) const = default;
  };
  // One entry of a frame's descriptor-set cache, indexed by node.
  struct CachedSet {
    vk::DescriptorSet set;
    std::uint32_t change_count = 0;
    SetSource source;
    // Every image the set binds has full alpha: an object drawn at full opacity through it draws
    // the same without blending, which the software driver spends a good part of a frame on.
    bool opaque = false;
  };
  std::array<std::vector<CachedSet>, 2> set_caches;
  // Sets written (allocated or updated) since construction; the cache's effect shows here.
  std::uint64_t sets_written = 0;
  // Draws through the pipeline without blending since construction.
  std::uint64_t opaque_draws = 0;

private:
  void create_layouts(vk::DescriptorSetLayout scene_layout);
  void create_pipeline(vk::RenderPass render_pass);
  void create_uniform_buffers();
  // which: BoundPipeline::object (blended) or BoundPipeline::object_opaque.
  void bind_pipeline(FrameContext& frame, BoundPipeline which);
  void draw_object(FrameContext& frame, const ObjectDrawEntry& entry);
  SetSource set_source(const ObjectDrawSource& object, const GpuModel& model) const;
  const CachedSet& get_object_descriptor_set(FrameContext& frame, const ObjectDrawSource& object,
                                             std::int32_t index, const GpuModel& model);
  // Whether the image a slot binds (the fallback when the slot is empty) has full alpha.
  bool slot_opaque(std::int32_t bank, std::int32_t index) const;

  VulkanContext* context_;
  const vk::SampleCountFlagBits* samples_;
  ModelManager* models_;
  TextureManager* textures_;
  SamplerCache* samplers_;
  std::unique_ptr<GraphicsPipeline> pipeline_;
  // The same without blending.
  std::unique_ptr<GraphicsPipeline> opaque_pipeline_;
  vk::PipelineLayout pipeline_layout_;
  std::array<std::unique_ptr<GpuBuffer>, 2> uniforms_;
  std::unique_ptr<DescriptorSetLayout> set_layout_;
  // What a slot holds when its texture or sampler is not resident, and binding 2 without a
  // reflection texture: the shader may read it, so it is never left unwritten.
  std::unique_ptr<GpuImage> default_image_;
  // Scratch of one set's image records; no allocation per object.
  std::array<vk::DescriptorImageInfo, sampler_slots> sampler_infos_{};
  std::array<vk::DescriptorImageInfo, texture_slots> texture_infos_{};
};

} // namespace tvl
