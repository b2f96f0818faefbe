// StreamingTexture: a double-buffered texture slot for pictures replaced every few frames (the
// frames of a movie clip), reusing two GPU images and one staging buffer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <vulkan/vulkan.hpp>

#include "assets/asset_handle.hpp"

namespace tvl {

class DeletionQueue;
class GpuBuffer;
class GpuImage;
class TextureManager;
class VulkanContext;

class StreamingTexture {
public:
  StreamingTexture(VulkanContext& context, TextureManager& manager);
  // Destroys what it still owns at once: image 1, image 0, then the staging buffer.
  ~StreamingTexture();
  StreamingTexture(const StreamingTexture&) = delete;
  StreamingTexture& operator=(const StreamingTexture&) = delete;

  // Hands the staging buffer, both buffer images and the bank images of both handles to queue.
  void release_resources(DeletionQueue& queue);
  // Two elements of size bytes; an old buffer is destroyed at once (no upload is in flight).
  void create_staging_buffer(vk::DeviceSize size);

  VulkanContext& context;
  TextureManager& manager;
  // The buffer (0 or 1) the next upload uses.
  std::uint32_t current = 0;
  // Texture handle last uploaded through each buffer.
  std::array<AssetHandle, 2> handles{no_asset, no_asset};
  std::unique_ptr<GpuBuffer> staging;
  // Hold a buffer's image only while an upload runs.
  std::array<std::unique_ptr<GpuImage>, 2> images;
};

} // namespace tvl
