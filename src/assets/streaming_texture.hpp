// StreamingTexture: a double-buffered texture slot for pictures replaced every few frames (the
// frames of a movie clip), reusing two GPU images, one staging buffer of two elements and, per
// buffer, one command buffer and the fence of its last upload.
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
  // Creates both fences signalled and allocates both command buffers from the context's pool.
  StreamingTexture(VulkanContext& context, TextureManager& manager);
  // Destroys what it still owns at once (after waiting for its own uploads): image 1, image 0,
  // the staging buffer, the command buffers and the fences.
  ~StreamingTexture();
  StreamingTexture(const StreamingTexture&) = delete;
  StreamingTexture& operator=(const StreamingTexture&) = delete;

  // Hands the staging buffer, both buffer images, the bank images of both handles, and the
  // command buffers and fences (destroyed once their uploads are done) to queue.
  void release_resources(DeletionQueue& queue);
  // The same, destroyed once both queue (a frame slot's deletion queue: the frames that read the
  // images) and an empty submission made after the uploads are done with them, so no frame waits
  // for an upload. Main thread.
  void release_after_uploads(DeletionQueue& queue);
  // Two elements of size bytes. The old buffer may still be copied from by the other buffer's
  // upload, which is waited for first: only a frame larger than every earlier one gets here.
  void create_staging_buffer(vk::DeviceSize size);
  // Whether buffer d's last upload has finished with its staging element and command buffer.
  bool upload_done(std::uint32_t d) const;
  // Waits for buffer d's last upload alone, not for the frames before it.
  void wait_for_upload(std::uint32_t d) const;

  VulkanContext& context;
  TextureManager& manager;
  // The buffer (0 or 1) the next upload uses.
  std::uint32_t current = 0;
  // Texture handle last uploaded through each buffer; none once the manager's slot of it no longer
  // holds that upload (the manager forgets it).
  std::array<AssetHandle, 2> handles{no_asset, no_asset};
  std::unique_ptr<GpuBuffer> staging;
  // Hold a buffer's image only while an upload runs.
  std::array<std::unique_ptr<GpuImage>, 2> images;
  std::array<vk::CommandBuffer, 2> commands{};
  // Signalled when buffer d's last upload has finished; checked, not waited for, on the frame path.
  std::array<vk::Fence, 2> fences{};

private:
  void destroy_sync_objects();
};

} // namespace tvl
