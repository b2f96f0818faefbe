// Streaming textures: the staging buffer and the hand-back of their images.
#include "assets/streaming_texture.hpp"

#include "assets/texture_manager.hpp"
#include "render/deletion_queue.hpp"
#include "render/gpu_buffer.hpp"
#include "render/gpu_image.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

StreamingTexture::StreamingTexture(VulkanContext& context, TextureManager& manager)
    : context(context), manager(manager) {}

StreamingTexture::~StreamingTexture() {
  images[1].reset();
  images[0].reset();
  staging.reset();
}

void StreamingTexture::release_resources(DeletionQueue& queue) {
  queue.push_buffer(std::move(staging));
  queue.push_image(std::move(images[0]));
  queue.push_image(std::move(images[1]));
  for (const AssetHandle handle : handles)
    if (handle != no_asset) queue.push_image(manager.take_image(handle));
}

void StreamingTexture::create_staging_buffer(vk::DeviceSize size) {
  staging.reset();
  staging = std::make_unique<GpuBuffer>(context, size, 2, k_staging_usage, k_staging_memory, 1,
                                        k_staging_allocation);
}

} // namespace tvl
