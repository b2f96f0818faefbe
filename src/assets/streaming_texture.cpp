// A streaming texture's own resources and their hand-over to a deletion queue.
#include "assets/streaming_texture.hpp"

#include "assets/texture_manager.hpp"
#include "render/deletion_queue.hpp"
#include "render/gpu_buffer.hpp"
#include "render/gpu_image.hpp"

namespace tvl {

StreamingTexture::StreamingTexture(VulkanContext& context, TextureManager& manager)
    : context(&context), manager(&manager) {}

StreamingTexture::~StreamingTexture() {
  images[1].reset();
  images[0].reset();
  staging.reset();
}

void StreamingTexture::release_resources(DeletionQueue& queue) {
  queue.push_buffer(std::move(staging));
  queue.push_image(std::move(images[0]));
  queue.push_image(std::move(images[1]));
  for (AssetHandle h : handles) {
    if (h != no_asset) queue.push_image(manager->take_image(h));
  }
}

} // namespace tvl
