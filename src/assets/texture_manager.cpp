// Texture manager: GPU residency of game textures.
#include "assets/texture_manager.hpp"

#include <algorithm>
#include <stdexcept>

#include "assets/decoded_texture.hpp"
#include "assets/streaming_texture.hpp"
#include "render/deletion_queue.hpp"
#include "render/gpu_image.hpp"

namespace tvl {
namespace {
TextureManager* texture_manager_instance = nullptr;

void grow_bank(std::vector<std::unique_ptr<GpuImage>>& images, std::vector<vk::DescriptorImageInfo>& combined,
               std::vector<vk::DescriptorImageInfo>& sampled, std::size_t count) {
  if (images.size() < count) images.resize(count);
  if (combined.size() < count) combined.resize(count);
  if (sampled.size() < count) sampled.resize(count);
}
} // namespace

TextureManager::TextureManager(VulkanContext& context, SamplerCache& samplers, DeletionQueues& deletion)
    : context_(&context), samplers_(&samplers), deletion_(&deletion) {
  texture_manager_instance = this;
}

TextureManager::~TextureManager() {
  for (const auto& s : streaming_textures_) s->release_resources(deletion_->shared);
  streaming_textures_.clear();
  if (texture_manager_instance == this) texture_manager_instance = nullptr;
}

TextureManager* TextureManager::instance() { return texture_manager_instance; }

void TextureManager::reserve_bank(int bank, int count) {
  if (count <= 0) return;
  grow_bank(images_[bank], sampler_infos[bank], sampled_infos[bank], std::size_t(count));
}

void TextureManager::upload_bank(ObjectLoader&) {}
void TextureManager::release_texture(AssetHandle) {}
void TextureManager::release_bank(int) {}

GpuImage* TextureManager::get_prepared_image(AssetHandle handle) {
  const auto bank = std::uint32_t(asset_handle_loader(handle));
  const auto index = std::uint32_t(asset_handle_index(handle));
  if (bank >= std::uint32_t(bank_count) || index >= images_[bank].size() || !images_[bank][index]) {
    throw std::runtime_error("Texture was not prepared prior to use");
  }
  return images_[bank][index].get();
}

GpuImage* TextureManager::create_texture_image(const DecodedTexture& texture) {
  const int bank = asset_handle_loader(texture.handle);
  const int index = asset_handle_index(texture.handle);
  auto& images = images_[bank];
  if (std::size_t(index) < images.size() && images[std::size_t(index)])
    return images[std::size_t(index)].get();
  std::unique_ptr<GpuImage> image;
  make_gpu_image_from_texture(image, *context_, *samplers_, texture);
  put_image(texture.handle, std::move(image));
  return images[std::size_t(index)].get();
}

std::unique_ptr<GpuImage> TextureManager::take_image(AssetHandle handle) {
  const int bank = asset_handle_loader(handle);
  const auto index = std::size_t(std::uint32_t(asset_handle_index(handle)));
  if (index >= images_[bank].size()) return nullptr;
  sampler_infos[bank][index] = vk::DescriptorImageInfo{};
  sampled_infos[bank][index] = vk::DescriptorImageInfo{};
  return std::move(images_[bank][index]);
}

void TextureManager::put_image(AssetHandle handle, std::unique_ptr<GpuImage> image) {
  const int bank = asset_handle_loader(handle);
  const auto index = std::size_t(std::uint32_t(asset_handle_index(handle)));
  grow_bank(images_[bank], sampler_infos[bank], sampled_infos[bank], index + 1);
  sampler_infos[bank][index] = image->combined_info;
  sampled_infos[bank][index] = image->sampled_info;
  images_[bank][index] = std::move(image);
}

std::shared_ptr<StreamingTexture> TextureManager::create_streaming_texture() {
  auto streaming = std::make_shared<StreamingTexture>(*context_, *this);
  streaming_textures_.push_back(streaming);
  return streaming;
}

// Each frame gets an image of its own size; the image of the frame two uploads back goes to the
// deletion queue, since a frame in flight may still sample it.
void TextureManager::upload_streaming_texture(const DecodedTexture& texture, StreamingTexture& s) {
  const AssetHandle h = texture.handle;
  if (h == s.handles[0] || h == s.handles[1]) return;
  const std::uint32_t d = s.current;
  std::unique_ptr<GpuImage> image;
  make_gpu_image_from_texture(image, *context_, *samplers_, texture);
  if (s.handles[d] != no_asset) deletion_->release_queue().push_image(take_image(s.handles[d]));
  s.handles[d] = h;
  put_image(h, std::move(image));
  s.current = 1 - s.current;
}

void TextureManager::release_streaming_texture(StreamingTexture* streaming) {
  const auto it = std::find_if(streaming_textures_.begin(), streaming_textures_.end(),
                               [&](const auto& s) { return s.get() == streaming; });
  if (it == streaming_textures_.end()) return;
  (*it)->release_resources(deletion_->release_queue());
  streaming_textures_.erase(it);
}

} // namespace tvl
