// TextureManager: the GPU-resident banks of the games' textures (140 banks, one per object-loader
// index) with the descriptor records the renderers bind, and streamed movie frames.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "assets/asset_handle.hpp"

namespace tvl {

class DeletionQueue;
class DeletionQueues;
class GpuImage;
class ObjectLoader;
class SamplerCache;
class StreamingTexture;
class VulkanContext;
struct DecodedTexture;

// What a streamed frame's upload does when its buffer is still being copied from.
enum class StreamingUpload : std::uint8_t { defer, wait };

// Gives an uploaded image its read-only layout, view, shared sampler (the texture's flags over
// the cache's defaults) and descriptor records.
void finish_texture_image(GpuImage& image, SamplerCache& samplers, std::int32_t sampler_flags);

// Main thread only. Images a frame in flight may still sample go to the deletion queue of the
// frame that is not current, never straight to destruction.
class TextureManager {
public:
  static constexpr int bank_count = 140;

  // Creates the transfer fence and publishes the process-wide instance.
  TextureManager(VulkanContext& context, SamplerCache& samplers, DeletionQueues& deletion);
  ~TextureManager();
  TextureManager(const TextureManager&) = delete;
  TextureManager& operator=(const TextureManager&) = delete;

  // Null while no manager exists.
  static TextureManager* instance();

  // Grows the bank's three vectors to at least count; never shrinks.
  void reserve_bank(int bank, int count);
  // Throws std::runtime_error "Texture was not prepared prior to use" outside the bank or for an
  // empty slot.
  GpuImage* get_prepared_image(AssetHandle handle);
  // Null outside the banks and for an empty slot.
  GpuImage* resident_image(AssetHandle handle) const;
  // The image of the texture's own handle; when the slot is empty one is made and its upload
  // submitted without a wait (frames submitted afterwards sample it).
  GpuImage* create_texture_image(const DecodedTexture& texture);
  // Uploads every texture of the loader into its bank in one batch, then frees the loader's
  // decoded texels. On failure the bank is left as it was.
  void upload_bank(ObjectLoader& loader);
  // Installs a finished bank (from a background load); the infos follow the images.
  void set_bank_images(int bank, std::vector<std::unique_ptr<GpuImage>>&& bank_images);
  // Handles outside the banks release nothing.
  void release_texture(AssetHandle handle);
  void release_bank(int bank);

  std::shared_ptr<StreamingTexture> create_streaming_texture();
  // Submits the frame's upload into the streaming texture's next buffer, without waiting for it,
  // and installs the image in the bank slot of the frame's handle; true once the frame is
  // resident (a frame already resident in either buffer costs nothing). While the GPU still
  // copies that buffer's previous frame, defer returns false and uploads nothing (show the
  // previous frame and call again); wait waits for that upload alone.
  bool upload_streaming_texture(const DecodedTexture& texture, StreamingTexture& streaming,
                                StreamingUpload when_busy = StreamingUpload::defer);
  void release_streaming_texture(StreamingTexture* streaming);

  // Moves the image out of its slot (null outside the bank or for an empty slot), zeroing the infos.
  std::unique_ptr<GpuImage> take_image(AssetHandle handle);
  // Stores the image in its slot, growing the bank to the index when needed.
  void put_image(AssetHandle handle, std::unique_ptr<GpuImage> image);

  VulkanContext& context;
  SamplerCache& samplers;
  DeletionQueues& deletion_queues;
  vk::Fence transfer_fence;
  std::list<std::shared_ptr<StreamingTexture>> streaming_textures;
  // Bank b, slot i: texture (b, i); empty slots are null and their infos zero.
  std::array<std::vector<std::unique_ptr<GpuImage>>, bank_count> images;
  // {sampler, view, layout}: the combined-image-sampler form.
  std::array<std::vector<vk::DescriptorImageInfo>, bank_count> sampler_infos;
  // {null sampler, view, layout}: the sampled-image form.
  std::array<std::vector<vk::DescriptorImageInfo>, bank_count> sampled_infos;
  // Moves whenever an image of the bank is replaced or removed: descriptor sets written from the
  // bank's infos are stale once it differs from the value they were written with.
  std::array<std::uint32_t, bank_count> generations{};
  // 0 for a bank outside the manager.
  std::uint32_t generation(int bank) const {
    return bank >= 0 && bank < bank_count ? generations[std::size_t(bank)] : 0;
  }

private:
  DeletionQueue& release_queue();
  // To the release queue, and while uploads are pending also past them.
  void retire_image(std::unique_ptr<GpuImage> image);
  // A streaming texture names the frames it uploaded by their handles, counts them resident and
  // takes a frame's image back for a later upload: once a slot no longer holds the image it put
  // there (the slot emptied or filled anew, its bank released or replaced, the number given to
  // another group), it must do neither. Index -1: the whole bank.
  void forget_streamed_frames(int bank, std::int64_t index);
  // Stores into an existing slot; a previous occupant goes to the release queue.
  void install(int bank, std::size_t index, std::unique_ptr<GpuImage> image);
  void resize_bank(int bank, std::size_t count);
};

} // namespace tvl
