// The GPU-resident banks of the games' textures (140 banks, indexed by object-loader index).
// Construction and the calls of the loader registry exist so far; the banks come later.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "assets/asset_handle.hpp"

namespace tvl {

class VulkanContext;
class SamplerCache;
class DeletionQueues;
class ObjectLoader;
class GpuImage;
class StreamingTexture;
struct DecodedTexture;

class TextureManager {
public:
  static constexpr int bank_count = 140;

  // Publishes the process-wide instance.
  TextureManager(VulkanContext& context, SamplerCache& samplers, DeletionQueues& deletion);
  ~TextureManager();
  TextureManager(const TextureManager&) = delete;
  TextureManager& operator=(const TextureManager&) = delete;

  // Null while no manager exists.
  static TextureManager* instance();

  void reserve_bank(int bank, int count);
  void upload_bank(ObjectLoader& loader);
  void release_texture(AssetHandle handle);
  void release_bank(int bank);

  // Throws "Texture was not prepared prior to use" for an index outside the bank or an empty slot.
  GpuImage* get_prepared_image(AssetHandle handle);
  // The image in the texture's slot, uploaded now when the slot is empty.
  GpuImage* create_texture_image(const DecodedTexture& texture);
  std::shared_ptr<StreamingTexture> create_streaming_texture();
  void upload_streaming_texture(const DecodedTexture& texture, StreamingTexture& streaming);
  void release_streaming_texture(StreamingTexture* streaming);
  // Moves the image out of its slot (null for an index outside the bank or an empty slot).
  std::unique_ptr<GpuImage> take_image(AssetHandle handle);
  void put_image(AssetHandle handle, std::unique_ptr<GpuImage> image);

  // {sampler, view, layout} of each slot of each bank: the combined-image-sampler form.
  std::array<std::vector<vk::DescriptorImageInfo>, bank_count> sampler_infos;
  // {null sampler, view, layout}: the sampled-image form.
  std::array<std::vector<vk::DescriptorImageInfo>, bank_count> sampled_infos;

private:
  VulkanContext* context_;
  SamplerCache* samplers_;
  DeletionQueues* deletion_;
  std::vector<std::shared_ptr<StreamingTexture>> streaming_textures_;
  std::array<std::vector<std::unique_ptr<GpuImage>>, bank_count> images_;
};

} // namespace tvl
