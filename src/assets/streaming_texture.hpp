// StreamingTexture: a double-buffered texture slot for pictures replaced often (movie frames).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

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
  ~StreamingTexture();
  StreamingTexture(const StreamingTexture&) = delete;
  StreamingTexture& operator=(const StreamingTexture&) = delete;

  // Hands the staging buffer, the images of both buffers and the images installed in the bank
  // slots of both handles to the queue.
  void release_resources(DeletionQueue& queue);

  VulkanContext* context;
  TextureManager* manager;
  // The buffer (0 or 1) the next upload uses.
  std::uint32_t current = 0;
  // What each buffer last uploaded; no_asset for none.
  std::array<AssetHandle, 2> handles{no_asset, no_asset};
  std::unique_ptr<GpuBuffer> staging;
  std::array<std::unique_ptr<GpuImage>, 2> images;
};

} // namespace tvl
