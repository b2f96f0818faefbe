// GpuModel: one object's vertex and index buffers on the GPU with its draw ranges and slot
// tables, and how the object pipeline reads and draws them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "assets/model_geometry.hpp"

namespace tvl {

class GpuBuffer;
class ObjectLoader;
class SamplerCache;
class VulkanContext;
struct ObjectModel;

// The staging pair a recorded model upload needs until its submission has completed.
struct ModelStagingBuffers {
  std::unique_ptr<GpuBuffer> vertices;
  std::unique_ptr<GpuBuffer> indices;
};

std::vector<vk::VertexInputBindingDescription> model_vertex_bindings();
std::vector<vk::VertexInputAttributeDescription> model_vertex_attributes();

// Host-visible, coherent, mapped transfer source of count elements.
std::unique_ptr<GpuBuffer> make_staging_buffer(VulkanContext& context, vk::DeviceSize element_size,
                                               uint32_t count);

class GpuModel {
public:
  // Empty: no buffers, loader index -1.
  explicit GpuModel(VulkanContext& context);
  // Takes the geometry's tables and submits the upload of its data on the graphics queue without
  // waiting (VulkanContext::submit_upload): the model is read by frames submitted later, and it
  // is destroyed only through a deletion path that outlives the pending uploads.
  GpuModel(VulkanContext& context, ModelGeometry&& geometry);
  ~GpuModel();
  GpuModel(const GpuModel&) = delete;
  GpuModel& operator=(const GpuModel&) = delete;

  // Fill the staging buffer, make a new device buffer (the old one destroyed at once) and record
  // the copy. An empty array leaves no buffer.
  void upload_vertices(vk::CommandBuffer command_buffer, GpuBuffer& staging,
                       const std::vector<ObjectVertex>& vertices);
  void upload_indices(vk::CommandBuffer command_buffer, GpuBuffer& staging,
                      const std::vector<std::uint16_t>& indices);
  // Records the upload into command_buffer for the caller to submit; appends the buffers' release
  // barriers (and, from a transfer queue of its own, acquire barriers). A geometry without vertices (a model
  // without parts) gives a model without buffers and no barriers.
  void stage_geometry(ModelStagingBuffers& out, ModelGeometry& geometry, vk::CommandBuffer command_buffer,
                      bool same_queue, uint32_t transfer_family, uint32_t graphics_family,
                      std::vector<vk::BufferMemoryBarrier2>& release,
                      std::vector<vk::BufferMemoryBarrier2>& acquire);
  // Re-converts the model and submits the upload of what changed without waiting (its staging
  // buffers kept by the submission); device buffers the GPU may still read go to retired. Throws
  // std::invalid_argument for a model of another loader.
  void update(const ObjectLoader& loader, const ObjectModel& model, const SamplerCache& samplers,
              std::vector<std::unique_ptr<GpuBuffer>>& retired);
  void bind_part_buffers(vk::CommandBuffer command_buffer, std::size_t part) const;

  VulkanContext* context = nullptr;
  std::unique_ptr<GpuBuffer> vertex_buffer;
  std::unique_ptr<GpuBuffer> index_buffer;
  std::int32_t loader_index = -1;
  bool indexed = false;
  std::vector<GpuModelPart> parts;
  std::vector<std::uint16_t> texture_slots;
  std::vector<std::uint16_t> sampler_slots;
  std::uint64_t vertex_hash = 0;
  std::uint64_t index_hash = 0;

private:
  void take_tables(ModelGeometry& geometry);
  void replace_vertices(vk::CommandBuffer command_buffer, const ModelGeometry& geometry,
                        std::vector<std::unique_ptr<GpuBuffer>>& retired,
                        std::vector<std::shared_ptr<void>>& staging);
  void replace_indices(vk::CommandBuffer command_buffer, const ModelGeometry& geometry,
                       std::vector<std::unique_ptr<GpuBuffer>>& retired,
                       std::vector<std::shared_ptr<void>>& staging);
};

// Converts and submits the upload without waiting.
void create_gpu_model(std::unique_ptr<GpuModel>& out, VulkanContext& context, const ObjectLoader& loader,
                      const ObjectModel& model, const SamplerCache& samplers);

// One level of detail, with the buffers bound by GpuModel::bind_part_buffers.
void draw_model_part(bool indexed, const std::vector<GpuModelPart>& parts, vk::CommandBuffer command_buffer,
                     std::size_t part);

} // namespace tvl
